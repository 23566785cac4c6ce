// Shared by the live-radio browser tests: the element's timeline as the
// tests read it, the behind-live display, the system's media actions, and a
// page playing a live-rate MP3 station.
import { openApp, statusIs } from './env.mjs';
import { icyStation, makeStation } from './fakes.mjs';

// 128 kbps: 16000 bytes are a second of audio.
export const SECOND = 16000;

// The element's timeline: where it plays, and what it holds.
export const where = (page) =>
  page.evaluate(() => {
    const a = document.getElementById('audio');
    const b = a.buffered;
    const start = b.length ? b.start(0) : 0;
    const end = b.length ? b.end(b.length - 1) : 0;
    return { t: a.currentTime, start, end, lag: end - a.currentTime, held: end - start, paused: a.paused };
  });
export const behind = (page) => page.locator('#liveBehind').textContent();
// "−1:05" in seconds.
export const behindSeconds = async (page) => {
  const m = /^\u2212(\d+):(\d\d)$/.exec(await behind(page));
  return m ? Number(m[1]) * 60 + Number(m[2]) : 0;
};
export const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, { timeout, polling: 50 });
export const heldAtLeast = (page, seconds, timeout) =>
  waitFor(page, (s) => {
    const b = document.getElementById('audio').buffered;
    return b.length > 0 && b.end(b.length - 1) - b.start(0) >= s;
  }, seconds, timeout);

// Records the page's media session handlers so that a test can press the system's keys.
export const recordActions = () => {
  window.__actions = {};
  const ms = navigator.mediaSession;
  const original = ms.setActionHandler.bind(ms);
  ms.setActionHandler = (action, handler) => {
    window.__actions[action] = handler;
    original(action, handler);
  };
};
export const press = (page, action, details = {}) => page.evaluate(([a, d]) => window.__actions[a]({ action: a, ...d }), [action, details]);

export async function liveApp(t, mp3, stationOptions = {}, appOptions = {}) {
  const station = await icyStation(mp3, stationOptions);
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Tideline', url_resolved: station.base + '/live', codec: 'MP3', bitrate: 128 });
  const app = await openApp(t, { answer: () => [rec], init: recordActions, ...appOptions });
  return { station, app, page: app.page };
}


// Plays the first station of the list and waits until it is live. The bound
// is wide: on a starved machine the first connection of a fresh browser can
// take most of 15 s, and the bar may go back to Buffering… for a moment.
export async function playFirst(page) {
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live', 45000);
}
