// The user's own order of the favorites: Alt+ArrowUp/ArrowDown on a row and
// dragging a row move it, the move is said in the live region, and the order
// is what is stored, exported, backed up and shown after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

const names = (page) => page.locator('#list .station-name').allTextContents();
const said = (page, text) => page.waitForFunction((t) => document.getElementById('announcer').textContent === t, text);
const focusedName = (page) => page.evaluate(() => document.activeElement && document.activeElement.querySelector('.station-name')?.textContent);
const storedNames = (s) => s.favorites.map((f) => f.name);
const row = (page, name) => page.locator('#list .station').filter({ has: page.locator('.station-name', { hasText: new RegExp('^' + name + '$') }) });

async function openFavorites(app) {
  await app.page.locator('.nav', { hasText: 'Favorites' }).click();
  await app.page.locator('#list .station').first().waitFor();
}

test('Alt+ArrowUp and Alt+ArrowDown move the focused favorite, say where it went, and the order is kept', async (t) => {
  const favorites = ['Alpha', 'Bravo', 'Charlie'].map((name, i) => makeStation(i + 1, { name }));
  const app = await openApp(t, { state: { favorites, somethingElse: { kept: true } } });
  let page = app.page;
  await openFavorites(app);
  await row(page, 'Charlie').click();
  await row(page, 'Charlie').focus();
  assert.equal(await row(page, 'Charlie').getAttribute('aria-keyshortcuts'), 'Alt+ArrowUp Alt+ArrowDown');

  await page.keyboard.press('Alt+ArrowUp');
  await said(page, 'Moved Charlie to place 2 of 3.');
  assert.deepEqual(await names(page), ['Alpha', 'Charlie', 'Bravo']);
  assert.equal(await focusedName(page), 'Charlie', 'the moved row keeps focus');
  await page.keyboard.press('Alt+ArrowUp');
  await said(page, 'Moved Charlie to place 1 of 3.');
  await page.keyboard.press('Alt+ArrowUp');
  await said(page, 'Already first.');
  assert.deepEqual(await names(page), ['Charlie', 'Alpha', 'Bravo']);
  // Plain arrows still walk the rows; the last row cannot go lower.
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.activeElement.querySelector('.station-name')?.textContent === 'Bravo');
  await page.keyboard.press('Alt+ArrowDown');
  await said(page, 'Already last.');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Alt+ArrowDown');
  await said(page, 'Moved Alpha to place 3 of 3.');
  const want = ['Charlie', 'Bravo', 'Alpha'];
  assert.deepEqual(await names(page), want);

  // Only the order changed: the records and the other keys are as they were.
  const stored = await waitForStored(app, (s) => storedNames(s).join() === want.join());
  assert.deepEqual(stored.favorites, [favorites[2], favorites[1], favorites[0]]);
  assert.deepEqual(stored.somethingElse, { kept: true });

  // The export and the backup carry the order.
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const [m3u] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export M3U' }).click()]);
  const text = fs.readFileSync(await m3u.path(), 'utf8');
  assert.deepEqual(text.split('\n').filter((l) => l.startsWith('#EXTINF')).map((l) => l.slice(l.lastIndexOf(',') + 1)), want);
  const [backup] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Back up library' }).click()]);
  assert.deepEqual(storedNames(JSON.parse(fs.readFileSync(await backup.path(), 'utf8'))), want);

  page = await app.restart();
  await openFavorites(app);
  assert.deepEqual(await names(page), want);
});

test('a favorite dragged onto the top or bottom half of another row goes before or after it', async (t) => {
  const favorites = ['Alpha', 'Bravo', 'Charlie', 'Delta'].map((name, i) => makeStation(i + 1, { name }));
  const app = await openApp(t, { state: { favorites } });
  const { page } = app;
  await openFavorites(app);
  const top = { x: 80, y: 6 };
  const bottom = async (name) => ({ x: 80, y: (await row(page, name).boundingBox()).height - 6 });
  await row(page, 'Delta').dragTo(row(page, 'Alpha'), { targetPosition: top });
  await said(page, 'Moved Delta to place 1 of 4.');
  assert.deepEqual(await names(page), ['Delta', 'Alpha', 'Bravo', 'Charlie']);
  await row(page, 'Alpha').dragTo(row(page, 'Charlie'), { targetPosition: await bottom('Charlie') });
  await said(page, 'Moved Alpha to place 4 of 4.');
  const want = ['Delta', 'Bravo', 'Charlie', 'Alpha'];
  assert.deepEqual(await names(page), want);
  assert.equal(await page.locator('#list .drop-before, #list .drop-after, #list .dragging').count(), 0, 'no drop marks are left');
  await waitForStored(app, (s) => storedNames(s).join() === want.join());
});

test('the history keeps its own order: its rows neither move by key nor drag', async (t) => {
  const history = ['Alpha', 'Bravo'].map((name, i) => makeStation(i + 1, { name }));
  const app = await openApp(t, { state: { history } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'History' }).click();
  await row(page, 'Bravo').waitFor();
  assert.equal(await row(page, 'Bravo').getAttribute('draggable'), 'false');
  assert.equal(await row(page, 'Bravo').getAttribute('aria-keyshortcuts'), null);
  await row(page, 'Bravo').click();
  await row(page, 'Bravo').focus();
  await page.keyboard.press('Alt+ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => document.activeElement.querySelector('.station-name')?.textContent === 'Alpha');
  assert.deepEqual(await names(page), ['Alpha', 'Bravo']);
  assert.equal(await page.locator('#announcer').textContent(), '');
});

// Compact records: 10,000 full directory records would pass what the player stores.
const many = (n) => Array.from({ length: n }, (_, i) => ({ stationuuid: 'uuid-' + (i + 1), name: 'Station ' + (i + 1), url_resolved: `http://radio${i + 1}.example/` }));

test('10,000 favorites: the last row moves up by key, stays drawn and focused, and few rows are drawn', async (t) => {
  const app = await openApp(t, { state: { favorites: many(10000) } });
  const { page } = app;
  await openFavorites(app);
  await page.locator('#list .station').first().click();
  await page.locator('#list .station').first().focus();
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '10001');
  await page.keyboard.press('Alt+ArrowUp');
  await said(page, 'Moved Station 10000 to place 9999 of 10000.');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '10000');
  assert.equal(await focusedName(page), 'Station 10000');
  assert.ok((await page.locator('#list .station').count()) < 200);
  // From the first row down one, after a Home across the whole table.
  await page.keyboard.press('Home');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '2');
  await page.keyboard.press('Alt+ArrowDown');
  await said(page, 'Moved Station 1 to place 2 of 10000.');
  const stored = await waitForStored(app, (s) => s.favorites[1].name === 'Station 1' && s.favorites[9998].name === 'Station 10000');
  assert.deepEqual([stored.favorites[0].name, stored.favorites[9999].name, stored.favorites.length], ['Station 2', 'Station 9999', 10000]);
});
