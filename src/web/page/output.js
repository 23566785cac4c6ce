// The Web Audio output chain behind the audio element, built at the first
// play: preamp, ten peaking bands, a limiter and the fader that eases the
// sound in and out. The chain is this module's own; others ask through the
// functions below.
import { BANDS, bandFrequency, equalizerGains } from './equalizer-values.js';
import { levellingNodes, watchOutput } from './levelling.js';
import { library } from './library.js';

const chain = { context: null, preamp: null, filters: [], limiter: null, fader: null };

export const FADE_SECONDS = 0.4;
export const SLEEP_FADE_SECONDS = 10;

const fadeWanted = () => library.fade !== false;

// Builds the chain on first use and makes sure it runs.
export function startOutputChain(audio) {
  if (!chain.context) {
    const Context = window.AudioContext || window.webkitAudioContext;
    const ctx = new Context();
    chain.context = ctx;
    const source = ctx.createMediaElementSource(audio);
    chain.preamp = ctx.createGain();
    chain.filters = BANDS.map((f) => {
      const n = ctx.createBiquadFilter();
      n.type = 'peaking';
      n.frequency.value = bandFrequency(f, ctx.sampleRate);
      n.Q.value = 1.4;
      n.gain.value = 0;
      return n;
    });
    const limiter = ctx.createDynamicsCompressor();
    limiter.threshold.value = -2;
    limiter.knee.value = 0;
    limiter.ratio.value = 20;
    limiter.attack.value = 0.003;
    limiter.release.value = 0.15;
    chain.limiter = limiter;
    // The fader eases the sound in and out; it is at 1 whenever fading is off.
    chain.fader = ctx.createGain();
    chain.fader.gain.value = fadeWanted() ? 0 : 1;
    let node = source;
    for (const next of [chain.preamp, ...chain.filters, ...levellingNodes(ctx, source), limiter, chain.fader]) {
      node.connect(next);
      node = next;
    }
    chain.fader.connect(ctx.destination);
    watchOutput(chain.fader);
    applyEqualizer();
  }
  // A refused resume leaves the context suspended; the next play asks again.
  if (chain.context.state !== 'running') chain.context.resume().catch(() => {});
}

// The fader's last moves as asked of the audio graph, in the context's
// seconds, for the test seam: a ramp runs on the audio clock, which a page
// timer sampling the gain on a busy machine can miss.
const faderMoves = [];
const MOVES_KEPT = 32;

// From a level at `start` to another at `end`: a straight ramp, or a step when both times are one.
function moveFader(gain, from, to, start, end) {
  gain.setValueAtTime(from, start);
  if (end > start) gain.linearRampToValueAtTime(to, end);
  faderMoves.push({ from, to, start, end });
  if (faderMoves.length > MOVES_KEPT) faderMoves.shift();
}

// Moves the fader to a level: along a straight ramp when fading is on and the
// chain runs, at once otherwise. Returns the milliseconds the ramp takes.
export function fadeTo(level, seconds) {
  const { context, fader } = chain;
  if (!fader) return 0;
  const gain = fader.gain;
  const now = context.currentTime;
  gain.cancelScheduledValues(now);
  if (!fadeWanted()) {
    moveFader(gain, 1, 1, now, now);
    return 0;
  }
  if (!seconds || context.state !== 'running') {
    moveFader(gain, level, level, now, now);
    return 0;
  }
  moveFader(gain, gain.value, level, now, now + seconds);
  return seconds * 1000;
}

// Brings the bands and the preamp to the stored equalizer.
export function applyEqualizer() {
  const { context, preamp, filters } = chain;
  if (!context) return;
  const { bands, preamp: level } = equalizerGains(library.eq);
  const now = context.currentTime;
  filters.forEach((n, i) => n.gain.setTargetAtTime(bands[i], now, 0.015));
  preamp.gain.setTargetAtTime(level, now, 0.02);
}

// What the chain is set to now, for the test seam (nothing on screen shows
// it); null before the first play.
export function outputSettings() {
  const { context, preamp, filters, limiter, fader } = chain;
  if (!context) return null;
  return {
    sampleRate: context.sampleRate,
    preamp: preamp.gain.value,
    bands: filters.map((n) => ({ type: n.type, frequency: n.frequency.value, q: n.Q.value, gain: n.gain.value })),
    limiter: { threshold: limiter.threshold.value, knee: limiter.knee.value, ratio: limiter.ratio.value, attack: limiter.attack.value, release: limiter.release.value },
    fader: fader.gain.value,
    faderMoves: faderMoves.map((m) => ({ ...m })),
    time: context.currentTime,
  };
}

// The loudest sample now after the fader, for the test seam and the benches
// that time the first sound; the analyser is made at the first ask.
let probe = null;
export function soundLevel() {
  const { context, fader } = chain;
  if (!context) return 0;
  if (!probe) {
    probe = { node: context.createAnalyser(), data: null };
    probe.node.fftSize = 512;
    probe.data = new Float32Array(probe.node.fftSize);
    fader.connect(probe.node);
  }
  probe.node.getFloatTimeDomainData(probe.data);
  let peak = 0;
  for (const v of probe.data) peak = Math.max(peak, Math.abs(v));
  return peak;
}
