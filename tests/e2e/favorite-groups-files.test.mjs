// The favorites' groups in the library's files: an M3U export writes them
// (#EXTGRP before each entry in a group) and an import into another library
// reads them back, making the groups it lacks; an XSPF track's <album> is
// its group; a backup carries them and a restore brings them back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { answerDialogs, chooseFile } from './lib/files.mjs';

const settings = (page) => page.locator('.nav', { hasText: 'Settings' }).click();
const result = (page) => page.locator('#importResult');
// The Favorites table as drawn: "# Jazz" for a heading row, the name for a station row.
const drawnIs = (page, want) =>
  page.waitForFunction((w) => {
    const got = [...document.querySelectorAll('#list > .group-head, #list > .station')].map((d) => (d.classList.contains('group-head') ? '# ' + d.querySelector('.group-name').textContent : d.querySelector('.station-name').textContent));
    return got.join('|') === w.join('|');
  }, want);
async function favoritesShow(page, want) {
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await drawnIs(page, want);
}
async function download(page, button) {
  await settings(page);
  const [file] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: button }).click()]);
  return fs.readFileSync(await file.path(), 'utf8');
}

const favorites = [makeStation(1, { name: 'Alpha' }), { name: 'Own Bravo', url: 'http://bravo.example/live', url_resolved: '' }, makeStation(3, { name: 'Charlie' }), makeStation(4, { name: 'Delta' })];
const grouped = {
  favorites,
  ownStations: ['http://bravo.example/live'],
  favoriteGroups: [{ id: 'g1', name: 'Jazz' }, { id: 'g2', name: 'Late night' }],
  favoriteGroupOf: { [favorites[0].stationuuid]: 'g2', 'http://bravo.example/live': 'g1', [favorites[3].stationuuid]: 'g2' },
};
const shown = ['# Jazz', 'Own Bravo', '# Late night', 'Alpha', 'Delta', '# No group', 'Charlie'];

test('export and import carry the groups: #EXTGRP lines out, the groups made by name on the way in', async (t) => {
  const first = await openApp(t, { state: grouped });
  const text = await download(first.page, 'Export M3U');
  const lines = text.split('\n');
  assert.deepEqual(lines.filter((l) => l.startsWith('#EXTGRP:') || l.startsWith('#EXTINF')).map((l) => (l.startsWith('#EXTGRP:') ? l : l.slice(l.lastIndexOf(',') + 1))), [
    '#EXTGRP:Late night', 'Alpha', '#EXTGRP:Jazz', 'Own Bravo', 'Charlie', '#EXTGRP:Late night', 'Delta',
  ]);

  // Into a library that has a "jazz" group already and a station of its own in it.
  const mine = makeStation(9, { name: 'Mine' });
  const second = await openApp(t, { state: { favorites: [mine], favoriteGroups: [{ id: 'g1', name: 'jazz' }], favoriteGroupOf: { [mine.stationuuid]: 'g1' } } });
  await settings(second.page);
  await chooseFile(second.page, 'Import playlist', 'TideWhistle Radio.m3u', text);
  await result(second.page).filter({ hasText: 'Added 4 stations, skipped 0. Made 1 group.' }).waitFor();
  const stored = await waitForStored(second, (s) => (s.favoriteGroups || []).length === 2);
  assert.deepEqual(stored.favoriteGroups, [{ id: 'g1', name: 'jazz' }, { id: 'g2', name: 'Late night' }]);
  assert.deepEqual(stored.favoriteGroupOf, { [mine.stationuuid]: 'g1', [favorites[0].stationuuid]: 'g2', 'http://bravo.example/live': 'g1', [favorites[3].stationuuid]: 'g2' });
  await favoritesShow(second.page, ['# jazz', 'Mine', 'Own Bravo', '# Late night', 'Alpha', 'Delta', '# No group', 'Charlie']);

  // The export of a library without groups has no #EXTGRP line, and imports as before.
  const plain = await openApp(t, { state: { favorites } });
  assert.equal((await download(plain.page, 'Export M3U')).includes('#EXTGRP'), false);
});

test('an XSPF track’s <album> is its group', async (t) => {
  const app = await openApp(t, { state: { favoriteGroups: [{ id: 'g1', name: 'News' }] } });
  const { page } = app;
  await settings(page);
  const xspf =
    '<?xml version="1.0" encoding="UTF-8"?><playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>' +
    '<track><location>http://a.example/</location><title>One</title><album>Jazz</album></track>' +
    '<track><location>http://b.example/</location><title>Two</title><album>NEWS</album></track>' +
    '<track><location>http://c.example/</location><title>Three</title></track>' +
    '<track><location>http://d.example/</location><title>Four</title><album> Jazz </album></track></trackList></playlist>';
  await chooseFile(page, 'Import playlist', 'radio.xspf', xspf);
  await result(page).filter({ hasText: 'Added 4 stations, skipped 0. Made 1 group.' }).waitFor();
  await favoritesShow(page, ['# News', 'Two', '# Jazz', 'One', 'Four', '# No group', 'Three']);
  await waitForStored(app, (s) => (s.favoriteGroups || []).length === 2 && Object.keys(s.favoriteGroupOf || {}).length === 3);
});

test('a backup carries the groups and a restore brings them back', async (t) => {
  const source = await openApp(t, { state: { ...grouped, favoritesInGroups: true } });
  const text = await download(source.page, 'Back up library');
  const backup = JSON.parse(text);
  assert.deepEqual([backup.favoriteGroups, backup.favoriteGroupOf, backup.favoritesInGroups, backup.favorites], [grouped.favoriteGroups, grouped.favoriteGroupOf, true, favorites]);

  const app = await openApp(t, { state: { favorites: [makeStation(9, { name: 'Before' })] } });
  const { page } = app;
  answerDialogs(page, [true]);
  await settings(page);
  await chooseFile(page, 'Restore library', 'backup.json', text);
  await page.locator('#restoreResult', { hasText: 'Library restored: 4 favorites, 0 history entries.' }).waitFor();
  await waitForStored(app, (s) => JSON.stringify(s) === JSON.stringify(backup));
  await favoritesShow(page, shown);

  // A backup whose group keys have the wrong type is refused and changes nothing.
  await settings(page);
  await chooseFile(page, 'Restore library', 'bad.json', JSON.stringify({ ...grouped, favoriteGroupOf: ['g1'] }));
  await page.locator('#restoreResult', { hasText: 'This file is not a library backup: “favoriteGroupOf” should be an object.' }).waitFor();
  await favoritesShow(page, shown);
});
