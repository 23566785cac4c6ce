import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, waitForStored } from './lib/env.mjs';
import { makeStation, sampleStations } from './lib/fakes.mjs';

const favKeys = (s) => s.favorites.map((f) => f.stationuuid || f.url_resolved || f.url);

test('favorites toggle from a row, the inspector and the player bar, and survive a reload', async (t) => {
  const sample = sampleStations();
  const app = await openApp(t, { answer: () => sample });
  let { page } = app;
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  const row = (name) => page.locator('#list .station', { hasText: name });

  // Row heart: on, without selecting the row.
  await row('Harbour Lights FM').getByRole('button', { name: 'Favorite Harbour Lights FM' }).click();
  assert.match(await row('Harbour Lights FM').locator('.icon').first().getAttribute('class'), /\bon\b/);
  assert.doesNotMatch(await row('Harbour Lights FM').getAttribute('class'), /selected/);
  assert.equal(await page.locator('#inspector h2').textContent(), 'Select a station');
  await waitForStored(app, (s) => favKeys(s).join() === sample[0].stationuuid);

  // Inspector heart for a selected row.
  await row('Radio Nordlicht').click();
  assert.match(await row('Radio Nordlicht').getAttribute('class'), /selected/);
  assert.equal(await page.locator('#inspector h2').textContent(), 'Radio Nordlicht — Jazz & Soul (24/7)');
  assert.equal(await page.locator('#inspector .location').textContent(), 'Germany · Hamburg');
  assert.deepEqual(await page.locator('#inspector .fact').allInnerTexts(), ['Country\nGermany', 'Language\ngerman,english', 'Format\nAAC+', 'Bitrate\n64 kbps']);
  assert.equal(await page.locator('#inspector .tags').textContent(), 'jazz, soul, smooth jazz');
  const site = page.locator('#inspector a.site');
  assert.equal(await site.getAttribute('href'), 'http://nordlicht.example/');
  assert.equal(await site.getAttribute('target'), '_blank');
  assert.equal(await site.getAttribute('rel'), 'noopener noreferrer');
  // The panel's heart is named by its station and says whether it is on.
  const heart = page.locator('#inspector').getByRole('button', { name: 'Favorite Radio Nordlicht — Jazz & Soul (24/7)', exact: true });
  assert.deepEqual([await heart.getAttribute('title'), await heart.getAttribute('aria-pressed')], ['Favorite', 'false']);
  await heart.click();
  await page.locator('#inspector').getByRole('button', { name: 'Favorite Radio Nordlicht — Jazz & Soul (24/7)', pressed: true }).waitFor();
  await waitForStored(app, (s) => favKeys(s).join() === [sample[1].stationuuid, sample[0].stationuuid].join());
  assert.match(await row('Radio Nordlicht').locator('.icon').first().getAttribute('class'), /\bon\b/);

  // Player bar heart for the current station (keyed by url_resolved, no uuid).
  assert.equal(await page.locator('#nowFav').isDisabled(), true);
  await row('Keyed by url_resolved').locator('.play').click();
  await page.locator('#nowFav').click();
  assert.match(await page.locator('#nowFav').getAttribute('class'), /\bon\b/);
  await page.locator('#toggle').click();
  const stored = await waitForStored(app, (s) => s.favorites.length === 3);
  assert.equal(stored.favorites[0].url_resolved, 'http://nouuid.example/a.mp3');
  assert.deepEqual(stored.favorites[1], sample[1], 'records are stored whole');

  // Removing from a row takes it out again.
  await row('Harbour Lights FM').getByRole('button', { name: 'Favorite Harbour Lights FM' }).click();
  await waitForStored(app, (s) => s.favorites.length === 2);

  page = await app.restart();
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('h1', { hasText: 'Favorites' }).waitFor();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Keyed by url_resolved (no uuid)', 'Radio Nordlicht — Jazz & Soul (24/7)']);
  assert.equal(await page.locator('#notice').textContent(), '2 stations');
});

test('the Favorites page counts its rows and drops a removed one at once', async (t) => {
  const recs = [makeStation(1, { name: 'Only one' })];
  const app = await openApp(t, { state: { favorites: recs } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.equal(await page.locator('#notice').textContent(), '1 station');
  assert.equal(await page.locator('.sectionline h2').textContent(), 'Saved stations');
  assert.equal(await page.locator('#refresh').isDisabled(), true);
  await page.getByRole('button', { name: 'Favorite Only one' }).click();
  assert.equal(await page.locator('#notice').textContent(), '0 stations');
  assert.equal(await page.locator('#list .empty').textContent(), 'No favorites yet. Select the heart beside any station to save it.');
  await waitForStored(app, (s) => s.favorites.length === 0);
  await page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await page.locator('#list .empty').textContent(), 'Your listening history will appear here.');
  assert.equal(await page.locator('#notice').textContent(), '0 stations');
});

test('entries of a hand-edited library that are not station records are skipped, not fatal', async (t) => {
  const app = await openApp(t, { state: { favorites: [null, 7, 'text', makeStation(1, { name: 'Real one' })], history: [[], makeStation(2)] } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Real one']);
  await page.locator('.nav', { hasText: 'History' }).click();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Station 2']);
  assert.deepEqual(app.pageErrors, []);
});

test('the M3U export holds exactly the favorites', async (t) => {
  const favorites = [
    makeStation(1, { name: 'Line\r\nBreak FM', url_resolved: 'http://one.example:8000/live' }),
    makeStation(2, { name: 'Fallback', url_resolved: '', url: 'https://two.example/stream?x=1' }),
    makeStation(3, { name: 'No address', url_resolved: 'rtsp://three.example/x' }),
    { stationuuid: '5a7e0000-0000-4000-8000-00000000000f', url: 'http://four.example/' },
  ];
  const init = () => {
    const make = URL.createObjectURL;
    window.__blobTypes = [];
    URL.createObjectURL = (b) => (window.__blobTypes.push(b.type), make(b));
  };
  const app = await openApp(t, { state: { favorites }, init });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export M3U' }).click()]);
  assert.equal(download.suggestedFilename(), 'TideWhistle Radio.m3u');
  const text = fs.readFileSync(await download.path(), 'utf8');
  // A directory station's id and details ride in attributes, so that an import brings it back whole.
  const details = (n) =>
    ` station-id="5a7e0000-0000-4000-8000-00000000000${n}" station-country="Ireland" station-countrycode="IE" station-language="english"` +
    ` station-tags="pop,rock" station-codec="MP3" station-bitrate="128" station-hls="0" homepage="https://radio${n}.example/"`;
  assert.equal(
    text,
    `#EXTM3U\n#EXTINF:-1${details(1)},Line  Break FM\nhttp://one.example:8000/live\n#EXTINF:-1${details(2)},Fallback\nhttps://two.example/stream?x=1\n` +
      `#EXTINF:-1${details(3)},No address\n\n#EXTINF:-1 station-id="5a7e0000-0000-4000-8000-00000000000f",\nhttp://four.example/\n`,
  );
  assert.deepEqual(await page.evaluate(() => window.__blobTypes), ['audio/x-mpegurl']);
});

test('the M3U export with no favorites is the header and one line feed', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export M3U' }).click()]);
  assert.equal(fs.readFileSync(await download.path(), 'utf8'), '#EXTM3U\n');
});

test('clearing the history asks first; cancel keeps it, confirm empties it', async (t) => {
  const history = [makeStation(1, { name: 'Heard before' }), makeStation(2, { name: 'Heard earlier' })];
  const app = await openApp(t, { state: { history, volume: 60, extra: { keep: true } } });
  const { page } = app;
  await page.locator('.resume', { hasText: 'Heard before' }).waitFor();
  assert.equal(await page.locator('.resume .detail').textContent(), 'Continue listening');
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const asked = [];
  page.once('dialog', (d) => {
    asked.push(d.message());
    d.dismiss();
  });
  await page.getByRole('button', { name: 'Clear history' }).click();
  assert.deepEqual(asked, ['Clear your listening history?']);
  await page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await page.locator('#notice').textContent(), '2 stations');
  assert.equal(app.requests.filter((u) => u.endsWith('/state')).length, 1, 'only the start-up load: no save after cancel');
  assert.deepEqual(app.storedState().history, history);

  await page.locator('.nav', { hasText: 'Settings' }).click();
  page.once('dialog', (d) => d.accept());
  await page.getByRole('button', { name: 'Clear history' }).click();
  const stored = await waitForStored(app, (s) => s.history.length === 0);
  assert.deepEqual(stored.extra, { keep: true });
  await page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await page.locator('#notice').textContent(), '0 stations');
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await page.locator('#notice').filter({ hasText: '1–' }).waitFor();
  assert.equal(await page.locator('.resume').count(), 0);
});
