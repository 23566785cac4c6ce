// Evening out loudness: a K-weighted tap on the sound as it comes in feeds
// an analyser, and two gain nodes before the limiter carry the levelling
// gain, moved slowly toward the target, and the station's own volume. The
// gain learned is kept per station, so the next start begins at it.
import { library, saveLibrary, setStationValue, setting } from './library.js';
import { LEVELLING, dbToGain, gainStep, gatedLoudness } from './loudness-values.js';
import { learnedGainOf, stationVolumeOf } from './station-settings.js';

const meter = {
  context: null,
  analyser: null,
  samples: null,
  level: null, // the levelling gain node
  own: null, // the station volume's gain node
  element: null, // the audio element behind the graph
  output: null, // the chain's last node, for the test seam's level reading
  probe: null,
  key: '', // the station measured
  live: false,
  blocks: [], // { at, square } of the last few seconds
  lastTick: 0,
  gain: 0, // dB of the levelling now
  measured: 0, // seconds the gain followed this station
  applyAtStart: true, // the new station's gains wait until its sound begins
  startGain: null, // dB the levelling began this station's sound at (for the test seam)
};

// The adaptation speed; only the test seam changes it.
let pace = LEVELLING;

const levelWanted = () => setting('levelLoudness', true);
const TICK_MS = 100;

// Builds the tap on `source` and returns the gain nodes to put before the limiter.
export function levellingNodes(ctx, source) {
  meter.context = ctx;
  meter.element = source.mediaElement;
  // K-weighting, approximately: the head's shelf above 1.5 kHz, then the
  // high-pass that leaves out the lowest bass.
  const shelf = ctx.createBiquadFilter();
  shelf.type = 'highshelf';
  shelf.frequency.value = 1500;
  shelf.gain.value = 4;
  const highpass = ctx.createBiquadFilter();
  highpass.type = 'highpass';
  highpass.frequency.value = 38;
  highpass.Q.value = 0.5;
  meter.analyser = ctx.createAnalyser();
  meter.analyser.fftSize = 4096;
  meter.samples = new Float32Array(meter.analyser.fftSize);
  source.connect(shelf);
  shelf.connect(highpass);
  highpass.connect(meter.analyser);
  meter.level = ctx.createGain();
  meter.own = ctx.createGain();
  meter.level.connect(meter.own);
  setGains(true);
  setInterval(tick, TICK_MS);
  return [meter.level, meter.own];
}

// The last node of the chain, for the test seam's reading of the output.
export function watchOutput(node) {
  meter.output = node;
}

function setGains(atOnce) {
  if (!meter.level) return;
  const now = meter.context.currentTime;
  const level = dbToGain(levelWanted() ? meter.gain : 0);
  const own = dbToGain(stationVolumeOf(library, meter.key));
  for (const [param, value] of [
    [meter.level.gain, level],
    [meter.own.gain, own],
  ]) {
    param.cancelScheduledValues(now);
    if (atOnce) param.setValueAtTime(value, now);
    else param.setTargetAtTime(value, now, 0.08);
  }
}

function tick() {
  if (!meter.live || !meter.analyser) return;
  const now = meter.context.currentTime;
  // Hidden windows run timers less often; a long gap is not a long measurement.
  const seconds = Math.min(1, Math.max(0, now - meter.lastTick));
  meter.lastTick = now;
  // Chromium applies the element's volume before the graph: the measure is
  // taken back to the station's own level, so that the levelling never
  // undoes the volume slider. At no volume there is nothing to measure.
  const volume = meter.element.muted ? 0 : meter.element.volume;
  if (!(volume > 0)) return;
  meter.analyser.getFloatTimeDomainData(meter.samples);
  let sum = 0;
  for (const x of meter.samples) sum += x * x;
  meter.blocks.push({ at: now, square: sum / meter.samples.length / (volume * volume) });
  while (meter.blocks.length && meter.blocks[0].at < now - pace.window) meter.blocks.shift();
  if (!levelWanted() || now - meter.blocks[0].at < pace.minimum) return;
  const loudness = gatedLoudness(meter.blocks.map((b) => b.square));
  if (loudness === null) return; // silence tells nothing
  meter.gain = gainStep(meter.gain, loudness, seconds, pace);
  meter.measured += seconds;
  meter.level.gain.setTargetAtTime(dbToGain(meter.gain), now, 0.05);
}

// Keeps the gain learned for the station measured, once it had time to learn.
function keepLearned() {
  if (!meter.key || meter.measured < pace.window) return;
  const db = Math.round(meter.gain * 10) / 10;
  if (db === learnedGainOf(library, meter.key)) return;
  setStationValue('loudnessGains', meter.key, db);
  saveLibrary();
}

// Called on every change of the station or of whether it plays: `key` of
// the station current, `live` while its sound comes.
export function followStation(key, live) {
  if (key !== meter.key) {
    keepLearned();
    meter.key = key;
    meter.gain = learnedGainOf(library, key);
    meter.measured = 0;
    meter.blocks = [];
    meter.applyAtStart = true;
  }
  if (live === meter.live) return;
  if (!live) keepLearned();
  meter.measured = live ? meter.measured : 0;
  meter.live = live;
  meter.blocks = [];
  if (meter.context) meter.lastTick = meter.context.currentTime;
  // The fader is down when a connection begins to sound: the new gains go in at once.
  if (live && meter.applyAtStart) {
    meter.applyAtStart = false;
    meter.startGain = levelWanted() ? meter.gain : 0;
    setGains(true);
  }
}

// After the setting or the station's volume changed.
export function applyLevelling() {
  if (!levelWanted()) keepLearned();
  setGains(false);
}

// ---- The test seam ----

export function levellingState() {
  const loudness = meter.blocks.length ? gatedLoudness(meter.blocks.map((b) => b.square)) : null;
  return { key: meter.key, live: meter.live, gain: meter.gain, startGain: meter.startGain, loudness, level: meter.level ? meter.level.gain.value : null, own: meter.own ? meter.own.gain.value : null };
}

// Faster adaptation for tests: { rate, window, minimum }; no argument restores the shipped pace.
export function setLevellingPace(change) {
  pace = change ? { ...LEVELLING, ...change } : LEVELLING;
}

// The output's level in dBFS (unweighted) over the last ~0.7 s, and the
// longest run of samples at exactly zero in it, in seconds: sound a starved
// machine did not deliver in time (music is never exactly zero for long).
export function outputReading() {
  if (!meter.output) return null;
  if (!meter.probe) {
    meter.probe = meter.context.createAnalyser();
    meter.probe.fftSize = 32768;
    meter.output.connect(meter.probe);
  }
  const x = new Float32Array(meter.probe.fftSize);
  meter.probe.getFloatTimeDomainData(x);
  let sum = 0;
  let run = 0;
  let longest = 0;
  for (const v of x) {
    sum += v * v;
    run = v === 0 ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return { db: sum > 0 ? 10 * Math.log10(sum / x.length) : -Infinity, gap: longest / meter.context.sampleRate };
}

export function outputLevel() {
  const r = outputReading();
  return r ? r.db : null;
}
