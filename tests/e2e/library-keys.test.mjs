// The per-station keys and the new settings in the library document: an older
// document loads and is saved back as it was; keys of the wrong type read as
// their defaults and are left alone until used.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, storedAfterSave, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

const fav = makeStation(1, { name: 'Old Favorite' });
// A document as the player wrote it before these keys existed.
const older = {
  favorites: [fav],
  history: [fav],
  volume: 60,
  theme: 'light',
  eq: { enabled: true, values: [1, 0, 0, 0, 0, 0, 0, 0, 0, 2], preset: 'Custom' },
  songs: [{ title: 'A - B', station: 'Old Favorite', time: '2026-01-01T10:00:00.000Z' }],
  resume: false,
  fade: true,
  keepSongs: true,
  ownStations: [],
  somethingElse: { kept: [1, 2] },
};

test('an older document is saved back unchanged', async (t) => {
  const app = await openApp(t, { state: older });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.getByLabel('Even out loudness').isChecked(), true);
  assert.equal(await page.getByLabel('Song notifications').isChecked(), false);
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station').first().click();
  assert.equal(await page.locator('#inspector').getByLabel('Title encoding').inputValue(), '');
  assert.equal(await page.locator('#inspector').getByRole('slider', { name: 'Station volume' }).inputValue(), '0');
  assert.equal(await page.getByLabel('Sort by').inputValue(), 'own');
  assert.equal(await page.getByLabel('Show groups').isChecked(), true);
  assert.equal(await page.locator('#list .group-head').count(), 0);
  assert.equal(await page.locator('#inspector').getByLabel('Group').count(), 0, 'no groups, no group choice');
  assert.deepEqual(await storedAfterSave(app), older);
});

test('new keys of the wrong type read as their defaults, stay until used, and are then replaced', async (t) => {
  const wrong = { ...older, titleEncodings: 'windows-1251', loudnessGains: [3], stationVolumes: { [fav.stationuuid]: 'loud' }, levelLoudness: 'no', songNotices: 1, favoriteSort: ['name'], favoriteChecks: 'x', failedPlays: [3] };
  const app = await openApp(t, { state: wrong });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.getByLabel('Even out loudness').isChecked(), true);
  assert.equal(await page.getByLabel('Song notifications').isChecked(), false);
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.equal(await page.getByLabel('Sort by').inputValue(), 'own');
  await page.locator('.station').first().click();
  assert.equal(await page.locator('.station-mark').count(), 0, 'mistyped marks mark nothing');
  const box = page.locator('#inspector').getByLabel('Title encoding');
  assert.equal(await box.inputValue(), '');
  assert.equal(await page.locator('#inspector').getByRole('slider', { name: 'Station volume' }).inputValue(), '0');
  assert.deepEqual(await storedAfterSave(app), wrong);
  await box.selectOption('koi8-r');
  const used = await waitForStored(app, (s) => typeof s.titleEncodings === 'object');
  assert.deepEqual(used, { ...wrong, titleEncodings: { [fav.stationuuid]: 'koi8-r' } });
});

test('the favorites’ groups: mistyped keys read as no groups, shown in groups, until a group is made', async (t) => {
  const wrong = { ...older, favoriteGroups: { g1: 'Jazz' }, favoriteGroupOf: ['g1'], favoritesInGroups: 'no' };
  const app = await openApp(t, { state: wrong });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station').first().waitFor();
  assert.equal(await page.getByLabel('Show groups').isChecked(), true);
  assert.equal(await page.locator('#list .group-head').count(), 0);
  assert.deepEqual(await storedAfterSave(app), wrong);
  await page.getByRole('button', { name: 'Groups', exact: true }).click();
  await page.getByRole('dialog').getByLabel('New group').fill('Jazz');
  await page.keyboard.press('Enter');
  const used = await waitForStored(app, (s) => Array.isArray(s.favoriteGroups));
  assert.deepEqual(used, { ...wrong, favoriteGroups: [{ id: 'g1', name: 'Jazz' }] });
  await page.locator('#list .group-head', { hasText: 'No group' }).waitFor();
});

test('the favorites’ sort: a mistyped one reads as the own order until chosen, then is stored as a text', async (t) => {
  const second = makeStation(2, { name: 'Another Favorite' });
  const wrong = { ...older, favorites: [fav, second], favoriteSort: 7 };
  const app = await openApp(t, { state: wrong });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station').first().waitFor();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Old Favorite', 'Another Favorite']);
  assert.deepEqual(await storedAfterSave(app), wrong);
  await page.getByLabel('Sort by').selectOption('name');
  const used = await waitForStored(app, (s) => s.favoriteSort === 'name');
  assert.deepEqual(used, { ...wrong, favoriteSort: 'name' });
});
