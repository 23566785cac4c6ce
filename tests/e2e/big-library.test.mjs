// A big library in the page: long tables draw the rows in view only, keep
// their keys and Tab stop, and say in the accessibility tree what each row
// is; titles are announced when asked for.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('big');
let mp3;
before(() => {
  mp3 = makeMP3(media, 10);
});

// Compact records: 10,000 full directory records would pass the 8 MiB the player stores.
const many = (n) =>
  Array.from({ length: n }, (_, i) => ({ stationuuid: 'uuid-' + (i + 1), name: 'Station ' + (i + 1), url_resolved: `http://radio${i + 1}.example/`, country: 'Ireland', codec: 'MP3', bitrate: 128 }));
const drawn = (page) => page.locator('#list .station').count();

test('10,000 favorites: a few dozen rows drawn, the rest there by scrolling and keys; a heart finds its row by key', async (t) => {
  const favorites = many(10000);
  const app = await openApp(t, { state: { favorites } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('#list .station').first().waitFor();
  assert.equal(await page.locator('#notice').textContent(), '10000 stations');
  const first = await drawn(page);
  assert.ok(first > 5 && first < 200, `${first} rows drawn of 10000`);
  // The grid tells how many rows it has, and each drawn row its place.
  assert.deepEqual(await page.locator('#list').evaluate((l) => [l.getAttribute('role'), l.getAttribute('aria-rowcount'), l.getAttribute('aria-label')]), ['grid', '10001', 'Saved stations']);

  // Scrolled to the end, the last rows are drawn (and no more than before).
  await page.locator('main').evaluate((m) => (m.scrollTop = m.scrollHeight));
  await page.locator('#list .station .station-name', { hasText: /^Station 10000$/ }).waitFor();
  assert.ok((await drawn(page)) < 200);
  assert.equal(await page.locator('#list .station').last().getAttribute('aria-rowindex'), '10001');

  // Keys walk the whole table: Home from the last row reaches the first, End the last again.
  await page.locator('#list .station').last().click();
  await page.locator('#list .station').last().focus();
  await page.keyboard.press('Home');
  await page.waitForFunction(() => document.activeElement && document.activeElement.getAttribute('aria-rowindex') === '2');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.station-name').textContent), 'Station 1');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '3');
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '10001');
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '10000');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.station-name').textContent), 'Station 9999');

  // A heart near the end: the row leaves, the rest stay.
  await page.getByRole('button', { name: 'Favorite Station 9998', exact: true }).click();
  await page.waitForFunction(() => document.getElementById('notice').textContent === '9999 stations');
  const stored = await waitForStored(app, (s) => s.favorites.length === 9999);
  assert.equal(stored.favorites.some((f) => f.name === 'Station 9998'), false);
  assert.ok((await drawn(page)) < 200);
});

test('the table in the accessibility tree: a grid of named rows with their states, hearts pressed or not, buttons named by station', async (t) => {
  const station = await icyStation(mp3, { title: 'First Song' });
  t.after(() => station.close());
  const live = makeStation(1, { name: 'Harbour Live', url_resolved: station.base + '/live' });
  const app = await openApp(t, { answer: () => [live, makeStation(2, { name: 'Quiet Bay' })], state: { favorites: [live] } });
  const { page } = app;
  await page.locator('#list .station').first().waitFor();
  const grid = page.getByRole('grid', { name: 'Popular worldwide' });
  assert.equal(await grid.getByRole('columnheader').count(), 6);
  const harbour = grid.getByRole('row', { name: 'Harbour Live', exact: true });
  const quiet = grid.getByRole('row', { name: 'Quiet Bay', exact: true });
  assert.equal(await harbour.getAttribute('aria-selected'), 'false');
  await harbour.getByRole('button', { name: 'Favorite Harbour Live', pressed: true }).waitFor();
  await quiet.getByRole('button', { name: 'Favorite Quiet Bay', pressed: false }).waitFor();
  assert.equal(await harbour.getByRole('gridcell').count(), 6);

  await quiet.click();
  assert.equal(await grid.getByRole('row', { name: 'Quiet Bay', selected: true }).count(), 1);
  await quiet.getByRole('button', { name: 'Favorite Quiet Bay' }).click();
  await quiet.getByRole('button', { name: 'Favorite Quiet Bay', pressed: true }).waitFor();
  // The panel's buttons carry the station's name too.
  await page.locator('#inspector').getByRole('button', { name: 'Play station Quiet Bay' }).waitFor();
  await page.locator('#inspector').getByRole('button', { name: 'Favorite Quiet Bay', pressed: true }).waitFor();

  await harbour.dblclick();
  await statusIs(page, 'Live');
  await grid.getByRole('row', { name: 'Harbour Live, playing', exact: true }).waitFor();
  assert.equal(await page.locator('#nowFav').getAttribute('aria-pressed'), 'true');
  // Nothing is announced until asked for.
  await page.locator('#nowDetail', { hasText: 'First Song' }).waitFor({ timeout: 15000 });
  assert.equal(await page.locator('#announcer').textContent(), '');

  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Announce song titles').check();
  await waitForStored(app, (s) => s.announceTitles === true);
  assert.equal(await page.locator('#announcer').getAttribute('aria-live'), 'polite');
  station.title = 'Second Song';
  await page.locator('#announcer', { hasText: 'Now playing: Second Song' }).waitFor({ timeout: 15000 });
  // The songs heard name their copy buttons by the song.
  await page.locator('.nav', { hasText: 'History' }).click();
  await page.locator('#songs').getByRole('button', { name: 'Copy title Second Song' }).waitFor();
  await page.locator('#songs').getByRole('button', { name: 'Copy title First Song' }).waitFor();
});
