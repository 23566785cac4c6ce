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
  // The question names what the backup holds and what it replaces.
  assert.equal(
    dialogs[0],
    'Replace your library with this backup?\n\n' +
      'The backup holds 2 favorites, 3 history entries, 1 song, the equalizer off (Custom), the light theme, volume 40.\n\n' +
      'It replaces your library of 1 favorite, 0 history entries, 0 songs, the equalizer on (Flat), the dark theme, volume 75.',
  );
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

test('a backup the player could not store changes nothing, says why, and later saves still work', async (t) => {
  const app = await openApp(t, { state: { favorites: [makeStation(1)] } });
  const { page } = app;
  const dialogs = answerDialogs(page, []);
  await settings(page);
  const nested = (levels) => '{"x":'.repeat(levels) + '1' + '}'.repeat(levels);
  // 6.8 MB of Windows-1252 that takes 13.6 MB once stored as UTF-8.
  const name = Buffer.alloc(3400000, 0xe9);
  const wide = Buffer.concat([Buffer.from('{"favorites": [{"name": "'), name, Buffer.from('", "url": "http://a.example/"}, {"name": "'), name, Buffer.from('", "url": "http://b.example/"}]}')]);
  for (const [label, content, message] of [
    ['nested 9,000 levels', '{"favorites": [], "history": [], "deep": ' + nested(9000) + '}', 'This backup nests its data more than 1000 levels deep: it cannot be a library, and cannot be stored.'],
    ['over 8 MiB as UTF-8', wide, /^This backup is too large: a library can take up to 8\.0 MiB once stored, and this one would take 13\.0 MiB\.$/],
  ]) {
    await page.evaluate(() => (document.getElementById('restoreResult').textContent = ''));
    await chooseFile(page, 'Restore library', 'backup.json', content);
    await page.waitForFunction(() => document.getElementById('restoreResult').textContent !== '', null, { timeout: 30000 });
    const shown = await page.locator('#restoreResult').textContent();
    if (typeof message === 'string') assert.equal(shown, message, label);
    else assert.match(shown, message, label);
  }
  assert.deepEqual(dialogs, [], 'nothing to confirm');
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), ['Station 1']);
  // The session goes on: a heart is saved as before.
  await page.locator('#list .station').first().locator('.fav').click();
  await waitForStored(app, (s) => s.favorites.length === 0);
  assert.notEqual(await page.locator('#status').textContent(), 'Could not save your library');
});

test('right after a restore, Undo brings the old library back and saves it', async (t) => {
  const old = { favorites: [makeStation(9)], theme: 'dark', volume: 60, note: 'old' };
  const app = await openApp(t, { state: old });
  const { page } = app;
  answerDialogs(page, [true]);
  await settings(page);
  await chooseFile(page, 'Restore library', 'backup.json', JSON.stringify(richDocument()));
  await page.locator('#restoreResult', { hasText: 'Library restored: 2 favorites, 3 history entries.' }).waitFor();
  await waitForStored(app, (s) => s.favorites.length === 2);
  assert.equal(await page.evaluate(() => document.body.className), 'light');
  const undo = page.locator('#undo');
  assert.equal(await undo.locator('.undo-text').textContent(), 'Library restored: 2 favorites, 3 history entries.');
  await undo.getByRole('button', { name: 'Undo' }).click();
  const stored = await waitForStored(app, (s) => s.note === 'old');
  assert.deepEqual([stored.favorites, stored.volume, stored.theme], [old.favorites, 60, 'dark']);
  assert.deepEqual(await page.evaluate(() => [document.body.className, document.getElementById('volume').value]), ['', '60']);
});

test('an unknown theme shows as Dark in Settings; a "__proto__" key is kept as a key and the settings are saved', async (t) => {
  const state = '{"favorites": [], "theme": "sepia", "__proto__": {"resume": true, "fade": false}}';
  const app = await openApp(t, { state });
  const { page } = app;
  await settings(page);
  assert.equal(await page.getByLabel('Appearance').inputValue(), 'dark');
  assert.equal(await page.getByLabel('Fade in and out').isChecked(), true, 'no setting came from the key');
  await page.getByLabel('Fade in and out').uncheck();
  const stored = await waitForStored(app, (s) => s.fade === false);
  assert.equal(stored.theme, 'sepia');
  assert.match(fs.readFileSync(app.dataDir + '/state.json', 'utf8'), /"__proto__":\{"resume":true,"fade":false\}/);
});
