import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, storedAfterSave, until, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { answerDialogs, chooseFile } from './lib/files.mjs';

const settings = (page) => page.locator('.nav', { hasText: 'Settings' }).click();

const richDocument = () => ({
  favorites: [makeStation(1), makeStation(2)],
  history: [makeStation(3), makeStation(4), makeStation(5)],
  volume: 40,
  theme: 'light',
  eq: { enabled: false, values: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], preset: 'Custom' },
  ownStations: [],
  songs: [{ title: 'A - B', station: 'Station 3', time: '2026-01-05T09:00:00.000Z' }],
  resume: false,
  fade: true,
  somethingElse: { kept: [1, 'two'] },
});

test('back up downloads the whole document; restore shows what it holds and, once confirmed, replaces and saves it', async (t) => {
  const source = await openApp(t, { state: richDocument() });
  await settings(source.page);
  const [download] = await Promise.all([source.page.waitForEvent('download'), source.page.getByRole('button', { name: 'Back up library' }).click()]);
  assert.equal(download.suggestedFilename(), 'TideWhistle Radio library.json');
  const text = fs.readFileSync(await download.path(), 'utf8');
  // The stored document needed no normalising: the backup is that document.
  assert.deepEqual(JSON.parse(text), source.storedState());

  const app = await openApp(t, { state: { favorites: [makeStation(9)], note: 'old' } });
  const { page } = app;
  const dialogs = answerDialogs(page, [false, true]);
  await settings(page);
  // Cancelled: nothing changes.
  await chooseFile(page, 'Restore library', 'backup.json', text);
  await until(() => dialogs.length >= 1, 'the confirmation');
  assert.equal(dialogs[0], 'Replace your library with this backup? It holds 2 favorites, 3 history entries.');
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Station 9']);
  assert.equal(app.storedState().note, 'old');
  await settings(page);
  await chooseFile(page, 'Restore library', 'backup.json', text);
  await page.locator('#restoreResult', { hasText: 'Library restored: 2 favorites, 3 history entries.' }).waitFor();
  const stored = await waitForStored(app, (s) => s.favorites.length === 2);
  assert.deepEqual(stored, JSON.parse(text));
  assert.deepEqual(await page.evaluate(() => [document.body.className, document.getElementById('volume').value, document.getElementById('audio').volume]), ['light', '40', 0.4]);
  await page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await page.locator('#notice').textContent(), '3 stations');
});

test('a bad backup file changes nothing and says why', async (t) => {
  const app = await openApp(t, { state: { favorites: [makeStation(1)] } });
  const { page } = app;
  const dialogs = answerDialogs(page, []);
  await settings(page);
  const saves = () => app.requests.filter((u) => u.endsWith('/state')).length;
  const before = saves();
  for (const [content, message] of [
    ['not json at all', 'This file is not a library backup.'],
    ['[1, 2]', 'This file is not a library backup.'],
    ['"text"', 'This file is not a library backup.'],
    ['{"favorites": {"a": 1}}', 'This file is not a library backup: “favorites” should be a list.'],
    ['{"history": "none"}', 'This file is not a library backup: “history” should be a list.'],
    ['{"volume": "loud"}', 'This file is not a library backup: “volume” should be a number.'],
    ['{"theme": 1}', 'This file is not a library backup: “theme” should be a text.'],
    ['{"eq": [1]}', 'This file is not a library backup: “eq” should be an object.'],
    ['{"songs": {}}', 'This file is not a library backup: “songs” should be a list.'],
    ['{"fade": "yes"}', 'This file is not a library backup: “fade” should be true or false.'],
    [Buffer.from([0x7b, 0, 0x7d]), 'This file is not a library backup.'],
  ]) {
    await page.evaluate(() => (document.getElementById('restoreResult').textContent = ''));
    await chooseFile(page, 'Restore library', 'library.json', content);
    await page.locator('#restoreResult', { hasText: message }).waitFor();
    assert.equal(await page.locator('#restoreResult').textContent(), message);
  }
  assert.deepEqual(dialogs, [], 'no confirmation for a bad file');
  assert.equal(saves(), before, 'nothing saved');
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Station 1']);
});

test('documents pass between versions: the new keys leave the original ones as the original normalisation gives, and an older document gains nothing', async (t) => {
  const doc = {
    ...richDocument(),
    volume: '40',
    eq: { enabled: 'text', values: [20, -30, 'abc'], preset: 7 },
    songs: 'not a list',
    ownStations: { not: 'a list' },
  };
  const app = await openApp(t, { state: doc });
  assert.equal(await app.page.locator('#volume').inputValue(), '40');
  const s = await storedAfterSave(app);
  assert.equal(s.volume, 40);
  assert.deepEqual(s.eq, { enabled: true, values: [12, -12, 0, 0, 0, 0, 0, 0, 0, 0], preset: 'Flat' });
  assert.deepEqual([s.favorites, s.history, s.theme, s.somethingElse], [doc.favorites, doc.history, 'light', doc.somethingElse]);
  // Mistyped new keys read as their defaults but stay as they were until used.
  assert.deepEqual([s.songs, s.ownStations], [doc.songs, doc.ownStations]);
  await app.page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await app.page.locator('#songs .empty').textContent(), 'Songs you hear will appear here.');

  const older = { favorites: [makeStation(1)], history: [], volume: 75, theme: 'dark', eq: { enabled: true, values: Array(10).fill(0), preset: 'Flat' }, extra: 1 };
  const other = await openApp(t, { state: older });
  await settings(other.page);
  await other.page.getByLabel('Appearance').selectOption('light');
  const stored = await waitForStored(other, (x) => x.theme === 'light');
  assert.deepEqual(stored, { ...older, theme: 'light' });
});
