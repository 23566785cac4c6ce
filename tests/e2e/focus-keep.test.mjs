// Where the focus goes: it stays on the panel's control after Play/Stop, the
// heart and a saved Edit, moves to the next row after Remove, and stays on a
// song's Copy button while new songs arrive.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { answerDialogs } from './lib/files.mjs';
import { focusedText, ownLibrary } from './lib/own-library.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('focus-keep');

test('focus stays on the panel control after Play/Stop, the heart and a saved Edit, and moves to the next row after Remove', async (t) => {
  const { state } = await ownLibrary(t, tone.mp3);
  const app = await openApp(t, { state });
  const { page } = app;
  const dialogs = answerDialogs(page, [true]);
  await page.evaluate(() => window.twDebug.allowLoopbackStations(true));
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station', { hasText: 'Directory Two' }).click();
  const panel = page.locator('#inspector');
  await panel.getByRole('button', { name: 'Favorite' }).focus();
  await page.keyboard.press('Enter');
  await waitForStored(app, (s) => s.favorites.length === 2);
  assert.equal(await focusedText(page), 'Favorite Directory Two', 'the heart keeps focus though the panel was redrawn');
  assert.equal(await panel.getByRole('button', { name: 'Favorite Directory Two' }).evaluate((b) => b.classList.contains('on')), false);

  await page.locator('.station', { hasText: 'My Own' }).click();
  await panel.getByRole('button', { name: 'Play station' }).focus();
  await page.keyboard.press('Enter');
  await statusIs(page, 'Live');
  assert.equal(await focusedText(page), 'Stop My Own');
  await page.keyboard.press('Enter');
  await statusIs(page, 'Stopped');
  assert.equal(await focusedText(page), 'Play station My Own');

  await panel.getByRole('button', { name: 'Edit' }).focus();
  await page.keyboard.press('Enter');
  const dialog = page.locator('dialog.station-dialog');
  await dialog.getByLabel('Name', { exact: true }).fill('My Own, renamed');
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.station .station-name', { hasText: 'My Own, renamed' }).waitFor();
  assert.equal(await focusedText(page), 'Edit', 'back on the redrawn panel’s Edit button');

  // Rows: My Own, renamed; Directory Three. Removing the first focuses the one that took its place.
  await panel.getByRole('button', { name: 'Remove' }).focus();
  await page.keyboard.press('Enter');
  await waitForStored(app, (s) => s.favorites.length === 1);
  assert.deepEqual(dialogs, [], 'Remove asks nothing: Undo is offered instead');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('station') && document.activeElement.textContent.includes('Directory Three')), true);
});

test('a new song arriving keeps focus on the same song’s Copy button in the Songs list', async (t) => {
  const { station, state } = await ownLibrary(t, tone.mp3, 'Song One');
  const app = await openApp(t, { state });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station', { hasText: 'My Own' }).dblclick();
  await statusIs(page, 'Live');
  await page.locator('#nowDetail', { hasText: 'Song One' }).waitFor({ timeout: 15000 });
  station.title = 'Song Two';
  await page.locator('#nowDetail', { hasText: 'Song Two' }).waitFor({ timeout: 15000 });
  await page.locator('.nav', { hasText: 'History' }).click();
  const copyOf = (title) => page.locator('#songs .song', { hasText: title }).getByRole('button', { name: 'Copy title' });
  await copyOf('Song One').focus();
  station.title = 'Song Three';
  await page.locator('#songs .song .station-name', { hasText: 'Song Three' }).waitFor({ timeout: 15000 });
  assert.equal(
    await page.evaluate(() => {
      const a = document.activeElement;
      return a.getAttribute('aria-label') + ' / ' + a.closest('.song').querySelector('.station-name').textContent;
    }),
    'Copy title Song One / Song One',
  );
});
