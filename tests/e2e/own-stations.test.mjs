import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, recordStatus, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, listen } from './lib/fakes.mjs';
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
  // The stations of this test run on 127.0.0.1, which the harness's player lets through.
  await page.evaluate(() => window.twDebug.allowLoopbackStations(true));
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

test('the dialog says at once that an address on this computer or a local network will not play, and completes a bare host name', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.getByRole('button', { name: 'Add station' }).click();
  const dialog = page.locator('dialog.station-dialog');
  const error = dialog.locator('.dialog-error');
  const stream = dialog.getByLabel('Stream address');
  for (const [address, message] of [
    ['http://192.168.1.20:8000/live', 'The player plays only stations on the public internet; this address is on a local network.'],
    ['10.1.2.3/stream', 'The player plays only stations on the public internet; this address is on a local network.'],
    ['http://127.0.0.1:8000/', 'The player plays only stations on the public internet; this address points to this computer.'],
    ['http://localhost/live', 'The player plays only stations on the public internet; this address points to this computer.'],
  ]) {
    await fillDialog(page, { Name: 'Local', 'Stream address': address });
    assert.equal(await error.textContent(), message, address);
    // The field at fault takes the focus and is marked.
    assert.equal(await stream.evaluate((i) => i === document.activeElement && i.getAttribute('aria-invalid')), 'true');
  }
  assert.equal(await stream.inputValue(), 'http://localhost/live');
  // A name without a scheme means http://, shown in the field once it is left.
  await stream.fill('radio.example/stream');
  await dialog.getByLabel('Name', { exact: true }).focus();
  assert.equal(await stream.inputValue(), 'http://radio.example/stream');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  const stored = await waitForStored(app, (s) => (s.favorites || []).length === 1);
  assert.equal(stored.favorites[0].url, 'http://radio.example/stream');
});

test('an own station that can never play says why at once, without reconnecting', async (t) => {
  const html = await listen((req, res) => res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>Not radio</title>'));
  t.after(() => html.close());
  const closed = await listen(() => {});
  const closedPort = closed.base;
  await closed.close();
  const cases = [
    // the player's public-address rule refuses it: 502
    ['http://10.255.255.1/stream', 'This station cannot be reached'],
    // nothing listens there: 502
    [closedPort + '/stream', 'This station cannot be reached'],
    // a web page: 415
    [html.base + '/page', 'This address is not an audio stream'],
  ];
  const favorites = cases.map(([url], i) => ({ name: 'Own ' + i, url, url_resolved: '' }));
  const app = await openApp(t, { state: { favorites, ownStations: favorites.map((f) => f.url) } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  for (const [i, [url, message]] of cases.entries()) {
    const statuses = await recordStatus(page);
    await page.locator('.station').nth(i).dblclick();
    await statusIs(page, message);
    assert.ok(!(await statuses()).some((s) => /^Reconnecting/.test(s)), url + ': ' + (await statuses()).join(', '));
    assert.ok(app.routeCalls('stream').some((u) => new URL(u).searchParams.get('url') === url));
  }
});
