// A station's own volume in the inspector: a step in dB on the output, kept
// in the stored document, on top of the levelling, which does not take it
// back, nor the main volume.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, waitForStored } from './lib/env.mjs';
import { loudnessMedia, outputAndGain, outputLevel, played, playRow, stations } from './lib/loudness.mjs';

const music = loudnessMedia();

test('the station volume in the inspector sits on top of the levelling and is kept', async (t) => {
  const [a] = await stations(t, music);
  const app = await openApp(t, { answer: () => [a], state: { levelLoudness: false } });
  const { page } = app;
  await playRow(page, 'Loud Radio');
  await played(page, 1);
  const before = await outputLevel(page);
  const slider = page.locator('#inspector').getByRole('slider', { name: 'Station volume' });
  assert.equal(await slider.inputValue(), '0');
  await slider.focus();
  for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowLeft');
  assert.equal(await page.locator('#inspector .station-volume-value').textContent(), '−6 dB');
  assert.equal(await slider.getAttribute('aria-valuetext'), '−6 dB');
  await waitForStored(app, (s) => s.stationVolumes && s.stationVolumes[a.stationuuid] === -6);
  const after = await outputLevel(page);
  assert.ok(Math.abs(before - after - 6) <= 1, `${before.toFixed(1)} dB, then ${after.toFixed(1)} dB`);

  // With the levelling on the station's own volume still comes on top of it.
  await page.evaluate(() => window.twDebug.setLevellingPace({ rate: 40, window: 1, minimum: 0.3 }));
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Even out loudness').check();
  await page.waitForFunction(() => {
    const l = window.twDebug.levelling();
    return l.loudness !== null && Math.abs(l.gain - (-16 - l.loudness)) < 0.3;
  }, null, { timeout: 30000 });
  // The levelling follows the music's short-term loudness at this pace, and on a
  // loaded machine from few readings: its gain wanders by a dB or so. So each
  // level comes with the levelling's mean gain over the same readings, and a
  // step is what the output moved beyond that gain. Taking the station's
  // volume back, or bringing the main volume back up, would move the gain by
  // the whole step (6 and 8 dB).
  const beyondLevelling = (x, y) => x.level - x.gain - (y.level - y.gain);
  const low = await outputAndGain(page);
  // Back to 0 dB: 6 dB louder, and the levelling does not take it back.
  await slider.focus();
  for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowRight');
  await waitForStored(app, (s) => !(a.stationuuid in s.stationVolumes));
  const high = await outputAndGain(page);
  const shown = (x) => `${x.level.toFixed(1)} dB (levelling ${x.gain.toFixed(2)} dB, ${x.gaps} readings with gaps taken again)`;
  t.diagnostic(`at -6 dB ${shown(low)}, at 0 dB ${shown(high)}`);
  assert.ok(Math.abs(beyondLevelling(high, low) - 6) <= 1, `${shown(low)}, then ${shown(high)}`);
  assert.ok(Math.abs(high.gain - low.gain) < 2, `levelling ${low.gain.toFixed(2)} dB, then ${high.gain.toFixed(2)} dB`);

  // The main volume is the listener's: turned down, the levelling does not bring it back up.
  const main = page.getByRole('slider', { name: 'Volume', exact: true });
  await main.fill('30');
  await main.dispatchEvent('change');
  await played(page, 2);
  const quieter = await outputAndGain(page);
  t.diagnostic(`at volume 30 ${shown(quieter)}`);
  assert.ok(Math.abs(quieter.gain - high.gain) < 2, `levelling gain ${high.gain.toFixed(2)} dB, at volume 30 ${quieter.gain.toFixed(2)} dB`);
  assert.ok(Math.abs(beyondLevelling(high, quieter) - 20 * Math.log10(75 / 30)) <= 1, `${shown(high)} at 75, ${shown(quieter)} at 30`);
});
