// Evening out loudness, on (the default): two stations of the same music
// 12 dB apart play alike after 10 s of each, the gain learned per station is
// kept when the levelling is turned off, and the next start begins at it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, waitForStored } from './lib/env.mjs';
import { loudnessMedia, outputLevel, played, playRow, stations } from './lib/loudness.mjs';

const music = loudnessMedia();

test('after 10 s of each, two stations 12 dB apart play within 2 dB; turned off, the learned gains are kept and let go; the next start begins at the learned gain', async (t) => {
  const [a, b] = await stations(t, music);
  const app = await openApp(t, { answer: () => [a, b] });
  const { page } = app;

  await playRow(page, 'Loud Radio');
  await played(page, 10);
  const loudOn = await outputLevel(page);
  await playRow(page, 'Quiet Radio');
  await played(page, 10);
  const quietOn = await outputLevel(page);
  t.diagnostic(`levelled: ${loudOn.toFixed(2)} and ${quietOn.toFixed(2)} dB`);
  assert.ok(Math.abs(loudOn - quietOn) <= 2, `levelled: ${loudOn.toFixed(1)} dB and ${quietOn.toFixed(1)} dB`);

  // Off: the gains learned are stored, and the playing station's gain goes back to none
  // (loudness-off.test.mjs measures the stations as they come with learned gains stored).
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const box = page.getByLabel('Even out loudness');
  assert.equal(await box.isChecked(), true);
  await box.uncheck();
  const stored = await waitForStored(app, (s) => s.levelLoudness === false && s.loudnessGains && a.stationuuid in s.loudnessGains && b.stationuuid in s.loudnessGains);
  const learned = [stored.loudnessGains[a.stationuuid], stored.loudnessGains[b.stationuuid]];
  t.diagnostic(`learned ${learned}`);
  assert.ok(learned[0] < 0 && learned[1] > 0 && Math.abs(learned[1] - learned[0] - 12) <= 2, `learned ${learned}`);
  await page.waitForFunction(() => Math.abs(window.twDebug.levelling().level - 1) < 0.01, null, { timeout: 15000 });

  // On again, a new start of the quiet station begins at its learned gain.
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await playRow(page, 'Loud Radio');
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Even out loudness').check();
  await waitForStored(app, (s) => s.levelLoudness === true);
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await playRow(page, 'Quiet Radio');
  const start = await page.evaluate(() => window.twDebug.levelling());
  assert.equal(start.key, b.stationuuid);
  assert.ok(Math.abs(start.startGain - learned[1]) < 0.2, `began at ${start.startGain} dB, learned ${learned[1]}`);
  // And the gain node carries it.
  await page.waitForFunction((db) => Math.abs(20 * Math.log10(window.twDebug.levelling().level) - db) < 0.5, learned[1], { timeout: 15000 });
});
