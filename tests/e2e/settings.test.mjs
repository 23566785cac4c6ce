import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, waitForStored } from './lib/env.mjs';

const css = (page, name) => page.evaluate((n) => getComputedStyle(document.body).getPropertyValue(n).trim(), name);

test('the Settings page and the theme switch, kept across a restart', async (t) => {
  const app = await openApp(t, { state: { theme: 'dark', other: [1, 'two'] } });
  let { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.locator('h1').textContent(), 'Settings');
  assert.equal(await page.locator('.heading .sub').textContent(), 'Playback and local library preferences.');
  assert.deepEqual(await page.locator('.setting strong').allTextContents(), ['Appearance', 'Listening history', 'Export favorites', 'Keep recent songs for saving']);
  assert.equal(await page.locator('.nav.active').getAttribute('aria-current'), 'page');
  assert.equal(await page.locator('#refresh').isDisabled(), true);
  const about = page.locator('.about a');
  assert.equal(await about.textContent(), 'Radio Browser');
  assert.equal(await about.getAttribute('rel'), 'noopener noreferrer');
  assert.equal(await css(page, '--accent'), '#d9b36c');

  await page.getByLabel('Appearance').selectOption('light');
  assert.equal(await page.evaluate(() => document.body.className), 'light');
  assert.equal(await css(page, '--accent'), '#94631d');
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
