// Shared by the fade tests: the fader's level through the page's test seam
// (nothing on screen shows it), a record of it while something happens, the
// ramps asked of the audio graph, and a live station to fade.
import { icyStation, makeStation } from './fakes.mjs';

export const gain = (page) => page.evaluate(() => window.twDebug.output().fader);
export const faderAbove = (page, level) => page.waitForFunction((l) => window.twDebug.output().fader > l, level, { timeout: 3000 });

// The fader's moves asked since the audio clock read `since` (seconds), each
// { from, to, start, end } in the audio clock's seconds.
export const faderMovesSince = (page, since = 0) => page.evaluate((t) => window.twDebug.output().faderMoves.filter((m) => m.start >= t), since);
export const audioClock = (page) => page.evaluate(() => window.twDebug.output().time);
// A move's length in seconds, to the millisecond.
export const rampLength = (m) => +(m.end - m.start).toFixed(3);

// Follows the fader while something happens: window.__fade holds [ms since
// start, gain, whether the audio still has its stream], window.__fadeAtRelease
// the gain at the moment the stream is let go and window.__releasedAtClock the
// audio clock then.
export const watchFader = (page) =>
  page.evaluate(() => {
    const audio = document.getElementById('audio');
    const fader = () => window.twDebug.output().fader;
    window.__fade = [];
    const t0 = performance.now();
    window.__fadeAtRelease = null;
    window.__releasedAtClock = null;
    new MutationObserver(() => {
      if (!audio.hasAttribute('src') && window.__fadeAtRelease === null) {
        window.__fadeAtRelease = fader();
        window.__releasedAtClock = window.twDebug.output().time;
      }
    }).observe(audio, { attributes: true, attributeFilter: ['src'] });
    const id = setInterval(() => {
      window.__fade.push([performance.now() - t0, fader(), audio.hasAttribute('src')]);
      if (window.__fade.length > 150) clearInterval(id);
    }, 5);
  });

// An init script that records the ramps asked of the audio graph (only the
// fader ramps in a straight line): [level, seconds from the context's time of asking].
export const recordRamps = () => {
  window.__ramps = [];
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(o) {
      super(o);
      window.__context = this;
    }
  };
  const original = AudioParam.prototype.linearRampToValueAtTime;
  AudioParam.prototype.linearRampToValueAtTime = function (v, end) {
    window.__ramps.push([v, +(end - window.__context.currentTime).toFixed(1)]);
    return original.call(this, v, end);
  };
};

// A live station looping the MP3, closed after the test; returns its directory record.
export async function liveStation(t, mp3, name = 'Fade Radio', n = 1) {
  const station = await icyStation(mp3);
  t.after(() => station.close());
  return makeStation(n, { name, url_resolved: station.base + '/f' + n });
}
