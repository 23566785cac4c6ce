// The stored library document as the page reads it at start: normalised, unknown keys kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, storedAfterSave, waitForStored } from './lib/env.mjs';

const cases = [
  ['volume given as text', { volume: '40' }, 40],
  ['volume null', { volume: null }, 0],
  ['no volume', {}, 75],
  ['volume above range', { volume: 140 }, 100],
  ['volume not a number', { volume: 'loud' }, 0],
];
for (const [name, doc, volume] of cases) {
  test(`stored document normalised: ${name}`, async (t) => {
    const app = await openApp(t, { state: doc });
    const got = await app.page.evaluate(() => [document.getElementById('volume').value, document.getElementById('audio').volume]);
    assert.deepEqual(got, [String(volume), volume / 100]);
  });
}

test('stored equalizer values, switch and preset are normalised; unknown keys survive a save', async (t) => {
  const extra = { nested: { list: [1, 'two', null], flag: false }, note: 'keep me' };
  const doc = {
    favorites: 'not a list',
    history: { also: 'not a list' },
    theme: 'sepia',
    eq: { enabled: 0, values: [20, -30, 'abc', '4.5', null, 2.5], preset: 7, mode: 'x' },
    ...extra,
  };
  const app = await openApp(t, { state: doc });
  const { page } = app;
  const s = await storedAfterSave(app);
  assert.deepEqual(s.eq, { enabled: true, values: [12, -12, 0, 4.5, 0, 2.5, 0, 0, 0, 0], preset: 'Flat' });
  assert.deepEqual([s.favorites, s.history, s.theme], [[], [], 'sepia']);
  assert.equal(await page.evaluate(() => document.body.classList.contains('light')), false);
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.getByLabel('Enable equalizer').isChecked(), true);
  assert.equal(await page.getByLabel('Equalizer preset').inputValue(), 'Flat');
  assert.deepEqual(await page.locator('.eq-value').allTextContents(), ['+12', '-12', '0', '+4.5', '0', '+2.5', '0', '0', '0', '0']);
  await page.getByLabel('Appearance').selectOption('dark');
  const stored = await waitForStored(app, (x) => x.theme === 'dark');
  assert.deepEqual(stored.nested, extra.nested);
  assert.equal(stored.note, 'keep me');

  for (const enabled of ['text', false]) {
    const other = await openApp(t, { state: { eq: { enabled } } });
    await other.page.locator('.nav', { hasText: 'Settings' }).click();
    assert.equal(await other.page.getByLabel('Enable equalizer').isChecked(), enabled !== false, String(enabled));
  }
});

test('an unreadable stored document leaves the defaults', async (t) => {
  const app = await openApp(t, { state: '{"volume": 12, broken' });
  const s = await storedAfterSave(app);
  assert.deepEqual([s.volume, s.theme, s.favorites, s.history, s.eq.preset], [75, 'dark', [], [], 'Flat']);
});
