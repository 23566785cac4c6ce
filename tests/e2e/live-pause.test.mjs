// Live radio through MSE paused: it keeps receiving and resumes where it
// paused, a drop while paused reconnects meanwhile, and the watchdog and the
// sleep timer while paused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pauseClock, statusIs, until } from './lib/env.mjs';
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
  await pauseClock(page);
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

// On a busy machine a click can come before the media events of the step just
// before it: the page's own seek to the live edge, or a Resume. Those events
// come after the pause then, and once took its place: "Buffering…" (with the
// stall watchdog armed) or "Live" over a paused element. Both steps in one
// task put them in that order every time.
const stepsBeforePause = [
  ['the seek to the live edge', 'seek'],
  ['a Resume', 'resume'],
];
for (const [what, step] of stepsBeforePause) {
  test(`Pause clicked before the events of ${what} arrive stays paused`, async (t) => {
    const { page } = await liveApp(t, tone.mp3);
    await playFirst(page);
    if (step === 'resume') {
      await page.locator('#livePause').click();
      await statusIs(page, 'Paused');
    }
    const seen = await page.evaluate(
      (s) =>
        new Promise((resolve) => {
          const a = document.getElementById('audio');
          const b = document.getElementById('livePause');
          const events = [];
          for (const e of ['waiting', 'playing']) a.addEventListener(e, () => events.push(e));
          // The element's events come in the order they were queued, the pause last.
          const read = () => resolve({ events, status: document.getElementById('status').textContent });
          a.addEventListener('pause', () => setTimeout(read), { once: true });
          if (s === 'seek') a.currentTime = a.buffered.end(a.buffered.length - 1) - 0.5;
          else b.click();
          b.click();
        }),
      step,
    );
    assert.equal(seen.status, 'Paused', `after ${seen.events.join(', ') || 'no event'}`);
    assert.equal(await page.locator('#livePause').textContent(), 'Resume');
    assert.equal((await where(page)).paused, true);
  });
}
