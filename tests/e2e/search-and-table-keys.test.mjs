// Keys and focus: the search shortcut, the search box's focus ring, the skip
// link and the station table as one Tab stop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

test('Ctrl+K and Meta+K focus the search field from anywhere, in either letter case', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  for (const keys of ['Control+k', 'Meta+k', 'Control+Shift+K']) {
    await page.getByLabel('Genre or tag').focus();
    await page.keyboard.press(keys);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'search', keys);
  }
  // The browser's own use of the keys is suppressed.
  const prevented = await page.evaluate(() => {
    const e = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    return e.defaultPrevented;
  });
  assert.equal(prevented, true);
});

test('the search box shows its focus ring for keyboard focus only', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  const ring = () => page.locator('.global-search').evaluate((f) => getComputedStyle(f).outlineStyle);
  await page.locator('#search').click();
  assert.equal(await ring(), 'none');
  await page.locator('h1').click();
  await page.keyboard.press('Control+k');
  assert.equal(await ring(), 'solid');
  await page.locator('h1').click();
  assert.equal(await ring(), 'none');
  await page.locator('#searchIcon').click();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'search');
  assert.equal(await ring(), 'solid');
});

test('keyboard: a skip link to the player, the table as one Tab stop, arrow keys between rows, Enter plays and Space selects', async (t) => {
  const recs = Array.from({ length: 30 }, (_, i) => makeStation(i + 1, { url_resolved: 'http://127.0.0.1:9/s' + i }));
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–30' }).waitFor();
  const focused = () => page.evaluate(() => {
    const a = document.activeElement;
    if (a.closest('.station')) return 'row:' + a.closest('.station').querySelector('.station-name').textContent;
    return a.tagName === 'A' ? a.textContent : a.id || a.textContent;
  });
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'Skip to player');
  const link = await page.locator('.skip').boundingBox();
  assert.ok(link && link.width > 0 && link.y >= 0, 'the link shows while focused');
  await page.keyboard.press('Enter');
  assert.ok(await page.evaluate(() => !!document.activeElement.closest('.player')), 'focus went to the player bar');
  // From Apply, one Tab reaches the table and the next one leaves it.
  await page.getByRole('button', { name: 'Apply' }).focus();
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'row:Station 1');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'row:Station 3');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focused(), 'row:Station 2');
  await page.keyboard.press('End');
  assert.equal(await focused(), 'row:Station 30');
  await page.keyboard.press('Home');
  assert.equal(await focused(), 'row:Station 1');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Space');
  assert.equal(await page.locator('.station.selected .station-name').textContent(), 'Station 2');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => !!document.activeElement.closest('#list')), false, 'one Tab leaves the table');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'row:Station 2', 'coming back lands on the row last used');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#nowName').textContent(), 'Station 2');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#list [tabindex="0"], #list button:not([tabindex="-1"])').length), 1);
});
