// Live radio through MSE: near the live edge, the catch-up rule, pause that
// keeps receiving, back and forward, the start of a song, back to live, the
// titles that follow the audio, the held bound, and a drop while paused.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, until, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('live');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

// 128 kbps: 16000 bytes are a second of audio.
const SECOND = 16000;

// The element's timeline: where it plays, and what it holds.
const where = (page) =>
  page.evaluate(() => {
    const a = document.getElementById('audio');
    const b = a.buffered;
    const start = b.length ? b.start(0) : 0;
    const end = b.length ? b.end(b.length - 1) : 0;
    return { t: a.currentTime, start, end, lag: end - a.currentTime, held: end - start, paused: a.paused };
  });
const behind = (page) => page.locator('#liveBehind').textContent();
// "−1:05" in seconds.
const behindSeconds = async (page) => {
  const m = /^\u2212(\d+):(\d\d)$/.exec(await behind(page));
  return m ? Number(m[1]) * 60 + Number(m[2]) : 0;
};
const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, { timeout, polling: 50 });
const heldAtLeast = (page, seconds, timeout) =>
  waitFor(page, (s) => {
    const b = document.getElementById('audio').buffered;
    return b.length > 0 && b.end(b.length - 1) - b.start(0) >= s;
  }, seconds, timeout);

const recordActions = () => {
  window.__actions = {};
  const ms = navigator.mediaSession;
  const original = ms.setActionHandler.bind(ms);
  ms.setActionHandler = (action, handler) => {
    window.__actions[action] = handler;
    original(action, handler);
  };
};
const press = (page, action, details = {}) => page.evaluate(([a, d]) => window.__actions[a]({ action: a, ...d }), [action, details]);

async function liveApp(t, stationOptions = {}, appOptions = {}) {
  const station = await icyStation(mp3, stationOptions);
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Tideline', url_resolved: station.base + '/live', codec: 'MP3', bitrate: 128 });
  const app = await openApp(t, { answer: () => [rec], init: recordActions, ...appOptions });
  return { station, app, page: app.page };
}

test('MP3 goes through MSE and plays near the newest audio, though the station sends seconds at once', async (t) => {
  const { page } = await liveApp(t);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  assert.equal(await page.evaluate(() => window.twDebug.usesMse()), true);
  // The station's first three seconds come at once; played from their start the lag would stay ~3 s.
  const w = await where(page);
  assert.ok(w.lag < 1.5, `lag ${w.lag.toFixed(2)} s`);
  assert.equal(await behind(page), '', 'at the live edge nothing shows behind live');
  assert.equal(await page.locator('#liveGo').isDisabled(), true);
  assert.equal(await page.locator('#live').isVisible(), true);
});

test('catch-up: audio arriving three times faster than it plays never leaves the playhead far behind', async (t) => {
  const { page } = await liveApp(t, { bytesPerSecond: 3 * SECOND });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  // Without the rule the lag grows by two seconds each second: past 20 s by the time 12 s of audio are held.
  await heldAtLeast(page, 36);
  const w = await where(page);
  assert.ok(w.lag < 7, `lag ${w.lag.toFixed(2)} s`);
  assert.equal(await behind(page), '', 'the listener asked for nothing: no behind-live figure');
});

test('pause keeps receiving; play resumes where it paused, behind live; Live jumps back', async (t) => {
  const { station, page } = await liveApp(t);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'paused');
  assert.equal(await page.locator('#livePause').textContent(), 'Resume');
  const paused = await where(page);
  assert.equal(paused.paused, true);
  // The edge moves on while paused, on the same connection.
  await waitFor(page, () => /^\u22120:0[4-9]$/.test(document.getElementById('liveBehind').textContent));
  const later = await where(page);
  assert.ok(later.end > paused.end + 2, 'audio kept arriving');
  assert.equal(later.t, paused.t, 'the playhead stayed');
  assert.equal(station.connections, 1);
  await page.locator('#livePause').click();
  await statusIs(page, 'Live');
  const resumed = await where(page);
  assert.ok(resumed.t - paused.t < 1.5, 'resumed where it paused');
  assert.ok((await behindSeconds(page)) >= 3);
  // Behind live by the listener's choice: no catch-up pulls it forward.
  assert.equal(await page.locator('#liveGo').isEnabled(), true);
  await page.locator('#liveGo').click();
  await waitFor(page, () => document.getElementById('liveBehind').textContent === '');
  assert.ok((await where(page)).lag < 1.5);
});

test('back and forward 15 s, the start of the song, keys and the system controls; the title follows the audio', async (t) => {
  // Four seconds of audio a second, so that a minute is held soon.
  const { station, app, page } = await liveApp(t, { bytesPerSecond: 4 * SECOND, title: 'Ayo - One' });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#nowDetail', { hasText: 'Ayo - One' }).waitFor({ timeout: 15000 });
  // The song joined began before the stream: its start is not held.
  assert.equal(await page.locator('#liveSong').isDisabled(), true);
  await heldAtLeast(page, 20);
  station.title = 'Bex - Two';
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 15000 });
  // At 4x the playhead follows by catch-up jumps; the listener then steps back into the new song.
  await heldAtLeast(page, 60);
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  const step = async (action, change) => {
    const before = (await where(page)).t;
    await action();
    await waitFor(page, ([b, c]) => Math.abs(document.getElementById('audio').currentTime - b - c) < 0.6, [before, change], 5000);
  };
  await step(() => page.locator('#liveBack').click(), -15);
  await step(() => page.keyboard.press('j'), -15);
  await step(() => press(page, 'seekbackward'), -15);
  await step(() => page.locator('#liveForward').click(), 15);
  await step(() => page.keyboard.press('l'), 15);
  await step(() => press(page, 'seekforward'), 15);
  assert.equal(await page.locator('#nowDetail').textContent(), 'Bex - Two');
  // Back into the song before: its title shows again, and no song is added twice.
  for (let i = 0; i < 40 && (await page.locator('#nowDetail').textContent()) === 'Bex - Two'; i++) await step(() => page.locator('#liveBack').click(), -15);
  assert.equal(await page.locator('#nowDetail').textContent(), 'Ayo - One');
  // From the start of this song: the first audio after the title change.
  await page.keyboard.press('l');
  await page.keyboard.press('l');
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 5000 });
  await page.locator('#liveSong').click();
  await waitFor(page, () => document.getElementById('liveSong').disabled, null, 5000);
  const songStart = (await where(page)).t;
  // Half a second before it, the song before.
  await page.evaluate(() => (document.getElementById('audio').currentTime -= 0.5));
  await page.locator('#nowDetail', { hasText: 'Ayo - One' }).waitFor({ timeout: 5000 });
  await page.evaluate((s) => (document.getElementById('audio').currentTime = s), songStart);
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 5000 });
  await page.locator('#liveBack').click();
  await page.locator('#nowDetail', { hasText: 'Ayo - One' }).waitFor({ timeout: 5000 });
  // The song joined has no start held: S does nothing.
  const inFirst = (await where(page)).t;
  await page.keyboard.press('s');
  assert.equal((await where(page)).t, inFirst);
  // seekto: seconds from the oldest audio held.
  const held = await where(page);
  await press(page, 'seekto', { seekTime: songStart - held.start + 1 });
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 5000 });
  await page.keyboard.press('e');
  await waitFor(page, () => document.getElementById('liveBehind').textContent === '');
  await statusIs(page, 'Live');
  // Each song once, however often its title showed again.
  const stored = await waitForStored(app, (s) => s.songs && s.songs.length >= 2);
  assert.deepEqual(stored.songs.map((x) => x.title), ['Bex - Two', 'Ayo - One']);
});

test('paused for longer than the page holds: at least 10 minutes at 128 kbps stay, then the oldest goes and the controls say so', async (t) => {
  // Forty seconds of audio a second: ten minutes arrive in fifteen.
  const { page } = await liveApp(t, { bytesPerSecond: 40 * SECOND });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  await heldAtLeast(page, 600, 120000);
  assert.equal(await page.locator('#liveNote').textContent(), '');
  await waitFor(page, () => document.getElementById('liveNote').textContent === 'Older audio let go', null, 120000);
  const w = await where(page);
  // Chromium's bound: about ten minutes at 128 kbps; ten seconds go at a time.
  assert.ok(w.held >= 585 && w.held < 700, `held ${w.held.toFixed(0)} s`);
  assert.ok(w.t >= w.start - 0.1, 'the paused playhead moved onto what is held');
  assert.equal(await page.locator('#liveBack').isDisabled(), true);
  await page.locator('#livePause').click();
  await statusIs(page, 'Live');
});

test('a drop while paused reconnects meanwhile and stays paused', async (t) => {
  const { station, page } = await liveApp(t);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  const before = await where(page);
  station.dropAll();
  await until(() => station.connections >= 2, 'a new connection', 20000);
  await waitFor(page, (end) => {
    const b = document.getElementById('audio').buffered;
    return b.length > 0 && b.end(b.length - 1) > end + 2;
  }, before.end);
  assert.equal(await page.locator('#status').textContent(), 'Paused');
  await page.locator('#livePause').click();
  await statusIs(page, 'Live');
});

test('while paused the watchdog stays quiet and the sleep timer still stops', async (t) => {
  const { page } = await liveApp(t, {}, { clock: true });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.evaluate(() => window.twDebug.setWatchdog(false));
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  await page.evaluate(() => window.twDebug.setWatchdog(true));
  await page.locator('#sleep').selectOption('15');
  await page.clock.runFor(60000);
  assert.equal(await page.locator('#status').textContent(), 'Paused');
  await page.evaluate(() => window.twDebug.setWatchdog(false));
  await page.clock.runFor(14 * 60000);
  await statusIs(page, 'Stopped');
});
