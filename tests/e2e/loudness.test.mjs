// Evening out loudness: two stations of the same music 12 dB apart, the
// levelling on (the default) and off, the gain learned per station and the
// station's own volume in the inspector. Levels are read by an analyser
// after the fader, through the test seam; waits are on the audio's own clock.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMusic, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('loudness');
let loudMp3;
let quietMp3;
before(() => {
  loudMp3 = makeMusic(media, 'loud', 0);
  quietMp3 = makeMusic(media, 'quiet', -12);
});

const audioTime = (page) => page.evaluate(() => document.getElementById('audio').currentTime);

// Waits until this many seconds more of the stream have played.
async function played(page, seconds) {
  const from = await audioTime(page);
  await page.waitForFunction((t) => document.getElementById('audio').currentTime >= t, from + seconds, { timeout: seconds * 4000 + 20000 });
}

// The output's level in dB over about 3.5 s: the mean power of twelve
// overlapping readings a quarter second of audio apart (the music's tremolo
// evens out), leaving out the highest and the lowest, so that a hiccup of a
// loaded machine does not count.
async function outputLevel(page) {
  await page.evaluate(() => window.twDebug.outputLevel());
  await played(page, 0.75);
  const powers = [];
  for (let i = 0; i < 12; i++) {
    await played(page, 0.25);
    powers.push(10 ** ((await page.evaluate(() => window.twDebug.outputLevel())) / 10));
  }
  const kept = powers.sort((x, y) => x - y).slice(1, -1);
  return 10 * Math.log10(kept.reduce((x, y) => x + y, 0) / kept.length);
}

async function playRow(page, name) {
  await page.locator('.station', { hasText: name }).dblclick();
  await statusIs(page, 'Live');
}

async function stations(t) {
  const loud = await icyStation(loudMp3, { title: 'Loud - Song' });
  const quiet = await icyStation(quietMp3, { title: 'Quiet - Song' });
  t.after(() => Promise.all([loud.close(), quiet.close()]));
  return [makeStation(1, { name: 'Loud Radio', url_resolved: loud.base + '/a' }), makeStation(2, { name: 'Quiet Radio', url_resolved: quiet.base + '/b' })];
}

test('after 10 s of each, two stations 12 dB apart play within 2 dB; off, 12 dB apart; the next start begins at the learned gain', async (t) => {
  const [a, b] = await stations(t);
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

  // Off: the stations play as they come, 12 dB apart.
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const box = page.getByLabel('Even out loudness');
  assert.equal(await box.isChecked(), true);
  await box.uncheck();
  const stored = await waitForStored(app, (s) => s.levelLoudness === false && s.loudnessGains && a.stationuuid in s.loudnessGains && b.stationuuid in s.loudnessGains);
  const learned = [stored.loudnessGains[a.stationuuid], stored.loudnessGains[b.stationuuid]];
  assert.ok(learned[0] < 0 && learned[1] > 0 && Math.abs(learned[1] - learned[0] - 12) <= 2, `learned ${learned}`);
  const quietOff = await outputLevel(page);
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await playRow(page, 'Loud Radio');
  await played(page, 1);
  const loudOff = await outputLevel(page);
  t.diagnostic(`not levelled: ${loudOff.toFixed(2)} and ${quietOff.toFixed(2)} dB; learned ${learned}`);
  assert.ok(Math.abs(loudOff - quietOff - 12) <= 1, `not levelled: ${loudOff.toFixed(1)} dB and ${quietOff.toFixed(1)} dB`);
  assert.equal((await page.evaluate(() => window.twDebug.levelling())).level, 1);

  // On again, a new start of the quiet station begins at its learned gain.
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Even out loudness').check();
  await waitForStored(app, (s) => s.levelLoudness === true);
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await playRow(page, 'Quiet Radio');
  const start = await page.evaluate(() => window.twDebug.levelling());
  assert.equal(start.key, b.stationuuid);
  assert.ok(Math.abs(start.startGain - learned[1]) < 0.2, `began at ${start.startGain} dB, learned ${learned[1]}`);
  // And the gain node carries it.
  await page.waitForFunction((db) => Math.abs(20 * Math.log10(window.twDebug.levelling().level) - db) < 0.5, learned[1], { timeout: 5000 });
});

test('the station volume in the inspector sits on top of the levelling and is kept', async (t) => {
  const [a] = await stations(t);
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
  const low = await outputLevel(page);
  const gain = (await page.evaluate(() => window.twDebug.levelling())).gain;
  // Back to 0 dB: 6 dB louder, and the levelling does not take it back.
  await slider.focus();
  for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowRight');
  await waitForStored(app, (s) => !(a.stationuuid in s.stationVolumes));
  const high = await outputLevel(page);
  assert.ok(Math.abs(high - low - 6) <= 1, `${low.toFixed(1)} dB, then ${high.toFixed(1)} dB`);
  assert.ok(Math.abs((await page.evaluate(() => window.twDebug.levelling())).gain - gain) < 0.5);

  // The main volume is the listener's: turned down, the levelling does not bring it back up.
  const main = page.getByRole('slider', { name: 'Volume', exact: true });
  await main.fill('30');
  await main.dispatchEvent('change');
  await played(page, 2);
  const after30 = (await page.evaluate(() => window.twDebug.levelling())).gain;
  assert.ok(Math.abs(after30 - gain) < 0.5, `levelling gain ${gain.toFixed(2)} dB, at volume 30 ${after30.toFixed(2)} dB`);
  const quieter = await outputLevel(page);
  assert.ok(Math.abs(high - quieter - 20 * Math.log10(75 / 30)) <= 1, `${high.toFixed(1)} dB at 75, ${quieter.toFixed(1)} dB at 30`);
});
