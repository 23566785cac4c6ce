import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, recordStatus, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';
import { answerDialogs } from './lib/files.mjs';

const media = mediaFolder('own');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

async function fillDialog(page, values) {
  const dialog = page.locator('dialog.station-dialog');
  for (const [label, value] of Object.entries(values)) await dialog.getByLabel(label, { exact: true }).fill(value);
  await dialog.getByRole('button', { name: 'Save' }).click();
}

test('own stations: added with checks, played through the relay without a click report, edited and removed in the inspector', async (t) => {
  const station = await icyStation(mp3);
  t.after(() => station.close());
  const app = await openApp(t);
  const { page } = app;
  const dialogs = answerDialogs(page, []);
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.getByRole('button', { name: 'Add station' }).click();
  const dialog = page.locator('dialog.station-dialog');
  assert.equal(await dialog.locator('h2').textContent(), 'Add a station');
  const error = dialog.locator('.dialog-error');
  for (const [values, message] of [
    [{ Name: ' ', 'Stream address': station.base + '/mine' }, 'Enter a name.'],
    [{ Name: 'Mine', 'Stream address': 'ftp://radio.example/live' }, 'Enter a stream address starting with http:// or https://.'],
    [{ Name: 'Mine', 'Stream address': 'http://user:secret@radio.example/live' }, 'Enter a stream address starting with http:// or https://.'],
    [{ Name: 'Mine', 'Stream address': station.base + '/mine', 'Logo address (optional)': 'javascript:alert(1)' }, 'Enter a logo address starting with http:// or https://, or leave it empty.'],
    [{ 'Logo address (optional)': '', 'Website (optional)': 'mailto:x@example.org' }, 'Enter a website starting with http:// or https://, or leave it empty.'],
  ]) {
    await fillDialog(page, values);
    assert.equal(await error.textContent(), message);
  }
  // Behind the dialog the list still has no row, and nothing was saved.
  assert.equal(await page.locator('#notice').textContent(), '0 stations');
  assert.equal(app.requests.filter((u) => u.endsWith('/state')).length, 1, 'only the start-up load');
  await fillDialog(page, { 'Website (optional)': 'https://mine.example/' });
  await dialog.waitFor({ state: 'detached' });
  const address = station.base + '/mine';
  let stored = await waitForStored(app, (s) => (s.favorites || []).length === 1);
  assert.deepEqual(stored.favorites, [{ name: 'Mine', url: address, url_resolved: '', homepage: 'https://mine.example/' }]);
  assert.deepEqual(stored.ownStations, [address]);
  assert.equal(await page.locator('#notice').textContent(), '1 station');

  // The same address again is refused.
  await page.getByRole('button', { name: 'Add station' }).click();
  await fillDialog(page, { Name: 'Again', 'Stream address': address });
  assert.equal(await error.textContent(), 'This address is already in your favorites.');
  await dialog.getByRole('button', { name: 'Cancel' }).click();

  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  assert.equal(app.routeCalls('stream').length >= 1, true);
  stored = await waitForStored(app, (s) => s.history.length === 1);
  assert.equal(stored.history[0].url, address);
  assert.equal(app.routeCalls('click').length, 0);
  assert.deepEqual(app.dir.clicks, []);

  assert.equal(await page.locator('#inspector .own-mark').textContent(), 'Your own station');
  await page.locator('#inspector').getByRole('button', { name: 'Edit' }).click();
  assert.equal(await dialog.locator('h2').textContent(), 'Edit station');
  assert.equal(await dialog.getByLabel('Stream address').inputValue(), address);
  await fillDialog(page, { Name: 'Mine, renamed' });
  await page.locator('.station .station-name', { hasText: 'Mine, renamed' }).waitFor();
  stored = await waitForStored(app, (s) => s.favorites[0].name === 'Mine, renamed');
  assert.deepEqual(stored.ownStations, [address]);

  // The panel shows where the station streams from.
  assert.deepEqual(await page.locator('#inspector .fact').evaluateAll((rows) => rows.map((r) => r.textContent)), ['Stream' + address]);

  // Remove and the heart do the same: the station goes at once, key and all, and Undo brings it back.
  for (const remove of [
    () => page.locator('#inspector').getByRole('button', { name: 'Remove' }).click(),
    () => page.locator('#list .station').first().getByRole('button', { name: 'Favorite Mine, renamed' }).click(),
  ]) {
    await remove();
    stored = await waitForStored(app, (s) => s.favorites.length === 0);
    assert.deepEqual(stored.ownStations, []);
    const undo = page.locator('#undo');
    assert.equal(await undo.locator('.undo-text').textContent(), 'Removed “Mine, renamed” from your favorites.');
    await undo.getByRole('button', { name: 'Undo' }).click();
    stored = await waitForStored(app, (s) => s.favorites.length === 1);
    assert.deepEqual([stored.favorites[0].name, stored.ownStations], ['Mine, renamed', [address]]);
    await page.locator('#list .station .station-name', { hasText: 'Mine, renamed' }).waitFor();
    assert.equal(await undo.count(), 0);
  }
  await page.locator('#inspector').getByRole('button', { name: 'Remove' }).click();
  stored = await waitForStored(app, (s) => s.favorites.length === 0);
  assert.deepEqual(stored.ownStations, []);
  assert.deepEqual(dialogs, [], 'nothing asked: the undo offer stands in for a question');
  // A directory favorite is not marked as own.
  assert.equal(await page.locator('#inspector .own-mark').count(), 0);
});

test('an own station whose address the player refuses ends in the usual playback error', async (t) => {
  const refused = 'http://10.255.255.1/stream';
  const app = await openApp(t, { state: { favorites: [{ name: 'Private net', url: refused, url_resolved: '' }], ownStations: [refused] }, clock: true });
  const { page } = app;
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  const statuses = await recordStatus(page);
  await page.locator('.station').first().dblclick();
  for (const [n, wait] of [[1, 2000], [2, 4000], [3, 8000]]) {
    await statusIs(page, `Reconnecting (${n}/3)`);
    await page.clock.runFor(wait);
  }
  await statusIs(page, 'Station temporarily unavailable');
  assert.ok((await statuses()).includes('Connecting…'));
  assert.ok(app.routeCalls('stream').every((u) => new URL(u).searchParams.get('url') === refused));
  assert.ok(app.routeCalls('stream').length >= 1);
});
