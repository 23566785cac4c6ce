// Live radio through MSE paused: it keeps receiving and resumes where it
// paused, a drop while paused reconnects meanwhile, and the watchdog and the
// sleep timer while paused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { statusIs, until } from './lib/env.mjs';
import { where, behindSeconds, waitFor, liveApp, playFirst } from './lib/live.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('live-pause');

test('pause keeps receiving; play resumes where it paused, behind live; Live jumps back', async (t) => {
  const { station, page } = await liveApp(t, tone.mp3);
  await playFirst(page);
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
  // Where it paused, not at the live edge, which had moved on by at least 4 s.
  assert.ok(resumed.t - paused.t < 3, 'resumed where it paused');
  assert.ok((await behindSeconds(page)) >= 3);
  // Behind live by the listener's choice: no catch-up pulls it forward.
  assert.equal(await page.locator('#liveGo').isEnabled(), true);
  await page.locator('#liveGo').click();
  await waitFor(page, () => document.getElementById('liveBehind').textContent === '');
  assert.ok((await where(page)).lag < 1.5);
});

test('a drop while paused reconnects meanwhile and stays paused', async (t) => {
  const { station, page } = await liveApp(t, tone.mp3);
  await playFirst(page);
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
  const { page } = await liveApp(t, tone.mp3, {}, { clock: true });
  await playFirst(page);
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
