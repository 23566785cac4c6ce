// The Settings page: its settings, the theme kept across a restart, and check
// boxes that toggle by their texts.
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

test('a check box setting toggles by its title and description too', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const box = page.getByLabel('Resume the last station at start');
  assert.equal(await box.isChecked(), false);
  await page.locator('.setting strong', { hasText: 'Resume the last station at start' }).click();
  assert.equal(await box.isChecked(), true);
  await waitForStored(app, (s) => s.resume === true);
  await page.locator('.setting .desc', { hasText: 'Ease the sound in and out' }).click();
  assert.equal(await page.getByLabel('Fade in and out').isChecked(), false);
  await waitForStored(app, (s) => s.fade === false);
});
