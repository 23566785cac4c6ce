// Live radio through MSE paused for longer than the page holds: the bound on
// what is held, and what the controls say once the oldest audio goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { statusIs } from './lib/env.mjs';
import { SECOND, where, waitFor, heldAtLeast, liveApp, playFirst } from './lib/live.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('live-held');

test('paused for longer than the page holds: at least 10 minutes at 128 kbps stay, then the oldest goes and the controls say so', async (t) => {
  const { station, page } = await liveApp(t, tone.mp3);
  await playFirst(page);
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  // Once paused, eighty seconds of audio a second: ten minutes arrive in under eight.
  station.bytesPerSecond = 80 * SECOND;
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
