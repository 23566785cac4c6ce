// Sorting the Favorites page: by name, country or when last played, or in
// the user's own order; the choice is kept across a restart, and while sorted
// the rows do not move by key or drag (and say how to move them).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, storedAfterSave } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

const names = (page) => page.locator('#list .station-name').allTextContents();
const row = (page, name) => page.locator('#list .station').filter({ has: page.locator('.station-name', { hasText: new RegExp('^' + name + '$') }) });
const namesAre = (page, want) => page.waitForFunction((w) => [...document.querySelectorAll('#list .station-name')].map((e) => e.textContent).join('|') === w.join('|'), want);

test('Sort by name, country, last played and my order; kept across a restart', async (t) => {
  const favorites = [makeStation(1, { name: 'Zulu Radio', country: 'Norway' }), makeStation(2, { name: 'Alpha FM', country: 'Spain' }), makeStation(3, { name: 'Mike 24', country: 'Ireland' })];
  const history = [favorites[2], favorites[0]];
  const app = await openApp(t, { state: { favorites, history } });
  let page = app.page;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('#list .station').first().waitFor();
  const sort = () => page.getByLabel('Sort by');
  assert.equal(await sort().inputValue(), 'own');
  assert.deepEqual(await names(page), ['Zulu Radio', 'Alpha FM', 'Mike 24']);
  for (const [by, want] of [
    ['name', ['Alpha FM', 'Mike 24', 'Zulu Radio']],
    ['country', ['Mike 24', 'Zulu Radio', 'Alpha FM']],
    ['played', ['Mike 24', 'Zulu Radio', 'Alpha FM']],
    ['own', ['Zulu Radio', 'Alpha FM', 'Mike 24']],
  ]) {
    await sort().selectOption(by);
    await namesAre(page, want);
  }
  await sort().selectOption('name');
  await namesAre(page, ['Alpha FM', 'Mike 24', 'Zulu Radio']);

  // Sorted, a row neither moves by key nor drags, and the page says how to move it.
  assert.equal(await row(page, 'Mike 24').getAttribute('draggable'), 'false');
  await row(page, 'Mike 24').click();
  await row(page, 'Mike 24').focus();
  await page.keyboard.press('Alt+ArrowUp');
  await page.waitForFunction(() => document.getElementById('announcer').textContent === 'Sort by My order to move favorites.');
  await namesAre(page, ['Alpha FM', 'Mike 24', 'Zulu Radio']);
  const stored = await storedAfterSave(app);
  assert.equal(stored.favoriteSort, 'name');
  assert.deepEqual(stored.favorites, favorites, 'sorting leaves the own order as it was');

  page = await app.restart();
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await namesAre(page, ['Alpha FM', 'Mike 24', 'Zulu Radio']);
  assert.equal(await page.getByLabel('Sort by').inputValue(), 'name');
});
