// Check favorites: one action asks the directory about every favorite with a
// station id, takes over a changed address, name or logo, marks a station the
// directory no longer knows, and says how it went; the marks are kept in the
// library, nothing is removed. A station whose last three plays failed is
// marked "Not playing lately" until a play starts.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, pauseClock, statusIs, storedAfterSave, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('favorite-check');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

const row = (page, name) => page.locator('#list .station').filter({ has: page.locator('.station-name', { hasText: new RegExp('^' + name + '$') }) });
const marksOf = (page, name) => row(page, name).locator('.station-mark').allTextContents();
const result = (page) => page.locator('#checkResult');

async function openFavorites(page) {
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('#list .station').first().waitFor();
}

test('Check favorites takes over what changed, marks the station gone, and a second check comes from the cache', async (t) => {
  const moved = makeStation(1, { name: 'Moved Stream' });
  const renamed = makeStation(2, { name: 'Old Name', favicon: 'https://radio2.example/old.png' });
  const same = makeStation(3, { name: 'Same Station' });
  const gone = makeStation(4, { name: 'Gone Station' });
  const own = { name: 'My Own', url: 'http://own.example/live', url_resolved: '' };
  const state = { favorites: [moved, renamed, same, gone, own], ownStations: [own.url], history: [], other: { kept: 1 } };
  const directory = [
    { ...moved, url_resolved: 'https://edge.radio1.example/live', votes: 500, tags: 'changed,too' },
    { ...renamed, name: 'New Name', favicon: 'https://radio2.example/new.png' },
    { ...same, clickcount: 4 },
  ];
  const app = await openApp(t, { state });
  const { page } = app;
  app.dir.lookUp = (ids) => directory.filter((r) => ids.includes(r.stationuuid));
  await openFavorites(page);

  // By keyboard: Tab from Add station reaches the action.
  await page.getByRole('button', { name: 'Add station' }).focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Check favorites');
  await page.keyboard.press('Enter');
  await page.locator('#checkResult', { hasText: 'Updated' }).waitFor();
  assert.equal(await result(page).textContent(), 'Updated 2 stations. 1 station is no longer in the directory.');
  assert.equal(await result(page).getAttribute('role'), 'status');

  // One look-up for the four directory stations (in id order), none for the own one.
  assert.deepEqual(app.dir.lookups, [[moved, renamed, same, gone].map((f) => f.stationuuid).sort()]);
  assert.deepEqual(await marksOf(page, 'Gone Station'), ['No longer in the directory']);
  assert.equal(await row(page, 'Gone Station').getAttribute('aria-label'), 'Gone Station, No longer in the directory');
  for (const name of ['Moved Stream', 'New Name', 'Same Station', 'My Own']) assert.deepEqual(await marksOf(page, name), [], name);
  await row(page, 'Gone Station').click();
  assert.equal(await page.locator('#inspector .station-mark').textContent(), 'No longer in the directory');

  // Only the three fields changed, in the favorites that have them; nothing removed.
  const stored = await waitForStored(app, (s) => s.favorites[1].name === 'New Name' && s.favoriteChecks);
  assert.deepEqual(stored.favorites, [{ ...moved, url_resolved: 'https://edge.radio1.example/live' }, { ...renamed, name: 'New Name', favicon: 'https://radio2.example/new.png' }, same, gone, own]);
  assert.deepEqual(stored.favoriteChecks, { [gone.stationuuid]: { missing: true } });
  assert.deepEqual(stored.other, { kept: 1 });
  assert.equal(stored.failedPlays, undefined);

  // The same stations again within ten minutes: the player's cache answers.
  await page.getByRole('button', { name: 'Check favorites' }).click();
  await page.locator('#checkResult', { hasText: 'No changes.' }).waitFor();
  assert.equal(await result(page).textContent(), 'No changes. 1 station is no longer in the directory.');
  assert.equal(app.dir.lookups.length, 1);

  // After a restart the mark is still there.
  const again = await app.restart();
  await openFavorites(again);
  assert.deepEqual(await marksOf(again, 'Gone Station'), ['No longer in the directory']);
  assert.deepEqual(app.pageErrors, []);
});

test('a station found again loses its mark; a directory that does not answer changes nothing', async (t) => {
  const back = makeStation(5, { name: 'Back Again' });
  const state = { favorites: [back], favoriteChecks: { [back.stationuuid]: { missing: true } } };
  const app = await openApp(t, { state });
  const { page } = app;
  await openFavorites(page);
  assert.deepEqual(await marksOf(page, 'Back Again'), ['No longer in the directory']);
  const before = await storedAfterSave(app);
  assert.deepEqual(before.favoriteChecks, state.favoriteChecks);

  app.dir.lookUp = () => {
    throw new Error('down');
  };
  await page.getByRole('button', { name: 'Check favorites' }).click();
  await page.locator('#checkResult', { hasText: 'Could not reach the directory.' }).waitFor();
  assert.deepEqual(await marksOf(page, 'Back Again'), ['No longer in the directory']);
  assert.deepEqual(await storedAfterSave(app), before);

  app.dir.lookUp = (ids) => (ids.includes(back.stationuuid) ? [back] : []);
  await page.getByRole('button', { name: 'Check favorites' }).click();
  await page.locator('#checkResult', { hasText: 'No changes.' }).waitFor();
  assert.equal(await result(page).textContent(), 'No changes.');
  assert.deepEqual(await marksOf(page, 'Back Again'), []);
  const stored = await waitForStored(app, (s) => Object.keys(s.favoriteChecks || { x: 1 }).length === 0);
  assert.deepEqual(stored, { ...before, favoriteChecks: {} });
});

// Runs a play's three attempts on the page's clock until it gives up.
async function untilGivenUp(page) {
  for (const [n, wait] of [[1, 2000], [2, 4000], [3, 8000]]) {
    await statusIs(page, `Reconnecting (${n}/3)`);
    await page.clock.runFor(wait);
  }
  await statusIs(page, 'Station temporarily unavailable');
}

test('three failed plays in a row show "Not playing lately"; a play that starts clears it', async (t) => {
  // The station refuses until it is back on the air, and then sends as a
  // live station does: a burst and real time after it. (A single burst would
  // show "Live" only for moments before "Buffering…" for good, which a test
  // process slowed by a busy machine can miss.)
  let onAir = false;
  const station = await icyStation(mp3, { onAir: () => onAir });
  t.after(() => station.close());
  const dead = makeStation(6, { name: 'Quiet Station', url: station.base + '/live', url_resolved: station.base + '/live' });
  const app = await openApp(t, { state: { favorites: [dead] }, clock: true });
  const { page } = app;
  await pauseClock(page);
  await openFavorites(page);

  for (const n of [1, 2, 3]) {
    await row(page, 'Quiet Station').dblclick();
    await untilGivenUp(page);
    await waitForStored(app, (s) => s.failedPlays && s.failedPlays[dead.stationuuid] === n);
    assert.deepEqual(await marksOf(page, 'Quiet Station'), n < 3 ? [] : ['Not playing lately'], `after ${n} failed plays`);
  }
  assert.equal(await page.locator('#inspector .station-mark').textContent(), 'Not playing lately');

  onAir = true;
  await row(page, 'Quiet Station').dblclick();
  // The first sound of a fresh browser can be slow on a busy machine (as in playFirst, lib/live.mjs).
  await statusIs(page, 'Live', 45000);
  await page.locator('#list .station-mark').waitFor({ state: 'detached' });
  assert.equal(await page.locator('#inspector .station-mark').count(), 0);
  const stored = await waitForStored(app, (s) => s.failedPlays && !(dead.stationuuid in s.failedPlays));
  assert.deepEqual(stored.failedPlays, {});
});
