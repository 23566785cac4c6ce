import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

const css = (page, name) => page.evaluate((n) => getComputedStyle(document.body).getPropertyValue(n).trim(), name);

test('the Settings page and the theme switch, kept across a restart', async (t) => {
  const app = await openApp(t, { state: { theme: 'dark', other: [1, 'two'] } });
  let { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.locator('h1').textContent(), 'Settings');
  assert.equal(await page.locator('.heading .sub').textContent(), 'Playback and local library preferences.');
  assert.deepEqual(await page.locator('.setting strong').allTextContents(), [
    'Appearance',
    'Listening history',
    'Export favorites',
    'Import playlist',
    'Library backup',
    'Resume the last station at start',
    'Fade in and out',
    'Announce song titles',
    'Even out loudness',
    'Song notifications',
    'Keep recent songs for saving',
    'Keyboard shortcuts',
  ]);
  assert.equal(await page.locator('.nav.active').getAttribute('aria-current'), 'page');
  assert.equal(await page.locator('#refresh').isDisabled(), true);
  const about = page.locator('.about a');
  assert.equal(await about.textContent(), 'Radio Browser');
  assert.equal(await about.getAttribute('rel'), 'noopener noreferrer');
  assert.equal(await css(page, '--accent'), '#d9b36c');

  await page.getByLabel('Appearance').selectOption('light');
  assert.equal(await page.evaluate(() => document.body.className), 'light');
  assert.equal(await css(page, '--accent'), '#86591a');
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).colorScheme), 'light');
  const stored = await waitForStored(app, (s) => s.theme === 'light');
  assert.deepEqual(stored.other, [1, 'two']);

  page = await app.restart();
  assert.equal(await page.evaluate(() => document.body.className), 'light');
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.getByLabel('Appearance').inputValue(), 'light');
});

test('a 15-minute sleep timer set while nothing plays stops and returns to "Timer off"', async (t) => {
  const app = await openApp(t, { clock: true });
  const { page } = app;
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.locator('#sleep').selectOption('15');
  await page.clock.runFor(15 * 60000 - 1);
  assert.equal(await page.locator('#status').textContent(), 'Ready');
  assert.equal(await page.locator('#sleep').inputValue(), '15');
  await page.clock.runFor(1);
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  assert.equal(await page.locator('#sleep').inputValue(), '0');
});

test('30 minutes, then 15 minutes ten minutes later: the stop comes 25 minutes after the first choice', async (t) => {
  const app = await openApp(t, { clock: true });
  const { page } = app;
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.locator('#sleep').selectOption('30');
  await page.clock.runFor(10 * 60000);
  await page.locator('#sleep').selectOption('15');
  await page.clock.runFor(15 * 60000 - 1);
  assert.equal(await page.locator('#status').textContent(), 'Ready');
  await page.clock.runFor(1);
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  assert.equal(await page.locator('#sleep').inputValue(), '0');
  // "Timer off" only cancels.
  await page.locator('#sleep').selectOption('60');
  await page.locator('#sleep').selectOption('0');
  await page.evaluate(() => document.getElementById('status').replaceChildren('Ready'));
  await page.clock.runFor(61 * 60000);
  assert.equal(await page.locator('#status').textContent(), 'Ready');
});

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
