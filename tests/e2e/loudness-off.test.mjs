// Evening out loudness, off: the stations play as they come, 12 dB apart,
// even with gains learned for both stored.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './lib/env.mjs';
import { loudnessMedia, outputLevel, played, playRow, stations } from './lib/loudness.mjs';

const music = loudnessMedia();

test('off, two stations 12 dB apart play 12 dB apart, their learned gains unused', async (t) => {
  const [a, b] = await stations(t, music);
  // Gains as the levelling learns them for these two (loudness-levelled.test.mjs).
  const loudnessGains = { [a.stationuuid]: -3, [b.stationuuid]: 9 };
  const app = await openApp(t, { answer: () => [a, b], state: { levelLoudness: false, loudnessGains } });
  const { page } = app;
  const levels = {};
  for (const r of [b, a]) {
    await playRow(page, r.name);
    await played(page, 1);
    levels[r.name] = await outputLevel(page);
    const l = await page.evaluate(() => window.twDebug.levelling());
    assert.deepEqual([l.key, l.startGain, l.level], [r.stationuuid, 0, 1]);
  }
  const [loudOff, quietOff] = [levels['Loud Radio'], levels['Quiet Radio']];
  t.diagnostic(`not levelled: ${loudOff.toFixed(2)} and ${quietOff.toFixed(2)} dB`);
  assert.ok(Math.abs(loudOff - quietOff - 12) <= 1, `not levelled: ${loudOff.toFixed(1)} dB and ${quietOff.toFixed(1)} dB`);
});
