// Backups that are not restored: a file that is no library backup, and one
// the player could not store; nothing changes, the page says why, and later
// saves still work.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { openSettings } from './lib/documents.mjs';
import { answerDialogs, chooseFile } from './lib/files.mjs';

test('a bad backup file changes nothing and says why', async (t) => {
  const app = await openApp(t, { state: { favorites: [makeStation(1)] } });
  const { page } = app;
  const dialogs = answerDialogs(page, []);
  await openSettings(page);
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

test('a backup the player could not store changes nothing, says why, and later saves still work', async (t) => {
  const app = await openApp(t, { state: { favorites: [makeStation(1)] } });
  const { page } = app;
  const dialogs = answerDialogs(page, []);
  await openSettings(page);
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
