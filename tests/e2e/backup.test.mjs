// Backing up the library and restoring it: the whole document downloaded,
// a restore confirmed with what it holds, and Undo right after.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, until, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { openSettings, richDocument } from './lib/documents.mjs';
import { answerDialogs, chooseFile } from './lib/files.mjs';

test('back up downloads the whole document; restore shows what it holds and, once confirmed, replaces and saves it', async (t) => {
  const source = await openApp(t, { state: richDocument() });
  await openSettings(source.page);
  const [download] = await Promise.all([source.page.waitForEvent('download'), source.page.getByRole('button', { name: 'Back up library' }).click()]);
  assert.equal(download.suggestedFilename(), 'TideWhistle Radio library.json');
  const text = fs.readFileSync(await download.path(), 'utf8');
  // The stored document needed no normalising: the backup is that document.
  assert.deepEqual(JSON.parse(text), source.storedState());

  const app = await openApp(t, { state: { favorites: [makeStation(9)], note: 'old' } });
  const { page } = app;
  const dialogs = answerDialogs(page, [false, true]);
  await openSettings(page);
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
  await openSettings(page);
  await chooseFile(page, 'Restore library', 'backup.json', text);
  await page.locator('#restoreResult', { hasText: 'Library restored: 2 favorites, 3 history entries.' }).waitFor();
  const stored = await waitForStored(app, (s) => s.favorites.length === 2);
  assert.deepEqual(stored, JSON.parse(text));
  assert.deepEqual(await page.evaluate(() => [document.body.className, document.getElementById('volume').value, document.getElementById('audio').volume]), ['light', '40', 0.4]);
  await page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await page.locator('#notice').textContent(), '3 stations');
});

test('right after a restore, Undo brings the old library back and saves it', async (t) => {
  const old = { favorites: [makeStation(9)], theme: 'dark', volume: 60, note: 'old' };
  const app = await openApp(t, { state: old });
  const { page } = app;
  answerDialogs(page, [true]);
  await openSettings(page);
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
