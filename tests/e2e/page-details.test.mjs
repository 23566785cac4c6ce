// Page details: tooltips on cut texts, the widest layout, and the Add dialog's errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

test('a cut name or title shows its whole text as a tooltip; one that fits has none', async (t) => {
  const long = 'A very long station name '.repeat(12).trim();
  const app = await openApp(t, {
    answer: () => [makeStation(1, { name: long }), makeStation(2, { name: 'Short' })],
    state: { songs: [{ title: 'A song title that is long enough to be cut in a narrow window, '.repeat(4).trim(), station: 'Short', time: '2026-01-05T09:00:00Z' }] },
  });
  const { page } = app;
  const titleAfterHover = async (locator) => {
    await locator.hover();
    return locator.getAttribute('title');
  };
  assert.equal(await titleAfterHover(page.locator('.station .station-name').first()), long);
  assert.equal(await titleAfterHover(page.locator('.station .station-name').nth(1)), null);
  await page.setViewportSize({ width: 700, height: 800 });
  await page.locator('.nav', { hasText: 'History' }).click();
  const song = page.locator('#songs .song .station-name').first();
  assert.equal(await titleAfterHover(song), await song.textContent());
});

test('at 2000 px the lists keep a maximum width; below it they fill the column as before', async (t) => {
  const app = await openApp(t, { answer: () => [makeStation(1)] });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–1' }).waitFor();
  const widths = async () =>
    page.evaluate(() => ['#list', '.filterbar', '.pager', '.heading'].map((s) => Math.round(document.querySelector(s).getBoundingClientRect().width)));
  await page.setViewportSize({ width: 2000, height: 900 });
  const wide = await widths();
  assert.ok(wide.every((w) => w <= 1240 - 52 && w === wide[0]), `at 2000 px: ${wide}`);
  await page.setViewportSize({ width: 1280, height: 800 });
  // 1280 − 212 − 264 − 2 × 26
  assert.deepEqual(await widths(), [752, 752, 752, 752]);
});

test('the Add dialog’s error is not in the accent colour and puts the focus on the field at fault', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => document.body.classList.toggle('light', th === 'light'), theme);
    await page.getByRole('button', { name: 'Add station' }).click();
    const dialog = page.locator('dialog.station-dialog');
    for (const [values, field] of [
      [{ Name: '', 'Stream address': 'http://radio.example/' }, 'Name'],
      [{ Name: 'Mine', 'Stream address': 'nonsense' }, 'Stream address'],
      [{ 'Stream address': 'http://radio.example/', 'Logo address (optional)': 'javascript:alert(1)' }, 'Logo address (optional)'],
      [{ 'Logo address (optional)': '', 'Website (optional)': 'mailto:x@example.org' }, 'Website (optional)'],
    ]) {
      for (const [label, value] of Object.entries(values)) await dialog.getByLabel(label, { exact: true }).fill(value);
      await dialog.getByRole('button', { name: 'Save' }).click();
      const focused = await page.evaluate(() => document.activeElement.closest('label').querySelector('span').textContent);
      assert.equal(focused, field, theme);
    }
    const [error, accent] = await page.evaluate(() => [
      getComputedStyle(document.querySelector('.dialog-error')).color,
      getComputedStyle(document.querySelector('.dialog-actions .primary')).backgroundColor,
    ]);
    assert.notEqual(error, accent, theme);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  }
});
