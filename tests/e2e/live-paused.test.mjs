// Live radio through MSE while paused: the held bound, a drop while paused,
// the watchdog and the sleep timer.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { statusIs, until } from './lib/env.mjs';
import { SECOND, where, waitFor, heldAtLeast, liveApp } from './lib/live.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('live-paused');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

test('paused for longer than the page holds: at least 10 minutes at 128 kbps stay, then the oldest goes and the controls say so', async (t) => {
  // Forty seconds of audio a second: ten minutes arrive in fifteen.
  const { page } = await liveApp(t, mp3, { bytesPerSecond: 40 * SECOND });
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
  const { station, page } = await liveApp(t, mp3);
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
  const { page } = await liveApp(t, mp3, {}, { clock: true });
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
  // The rest of the quarter hour at once (due timers fire once), then the sleep timer's fade.
  await page.clock.fastForward(14 * 60000);
  await page.clock.runFor(30000);
  await statusIs(page, 'Stopped');
});
