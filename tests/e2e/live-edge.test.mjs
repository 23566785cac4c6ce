// Live radio through MSE at the live edge: played near the newest audio
// though the station sends seconds at once, and the catch-up rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SECOND, where, behind, heldAtLeast, liveApp, playFirst } from './lib/live.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('live-edge');

test('MP3 goes through MSE and plays near the newest audio, though the station sends seconds at once', async (t) => {
  const { page } = await liveApp(t, tone.mp3);
  await playFirst(page);
  assert.equal(await page.evaluate(() => window.twDebug.usesMse()), true);
  // The station's first three seconds come at once; played from their start the lag would stay ~3 s.
  const w = await where(page);
  assert.ok(w.lag < 1.5, `lag ${w.lag.toFixed(2)} s`);
  assert.equal(await behind(page), '', 'at the live edge nothing shows behind live');
  assert.equal(await page.locator('#liveGo').isDisabled(), true);
  assert.equal(await page.locator('#live').isVisible(), true);
});

test('catch-up: audio arriving three times faster than it plays never leaves the playhead far behind', async (t) => {
  const { page } = await liveApp(t, tone.mp3, { bytesPerSecond: 3 * SECOND });
  await playFirst(page);
  // Without the rule the lag grows by two seconds each second: past 20 s by the time 12 s of audio are held.
  await heldAtLeast(page, 36);
  const w = await where(page);
  assert.ok(w.lag < 7, `lag ${w.lag.toFixed(2)} s`);
  assert.equal(await behind(page), '', 'the listener asked for nothing: no behind-live figure');
});
