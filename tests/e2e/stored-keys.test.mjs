// The stored document's keys as the page reads and saves them: the
// equalizer's normalised, unknown keys kept, documents passing between
// versions, and a "__proto__" key kept as a key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, storedAfterSave, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { openSettings, richDocument } from './lib/documents.mjs';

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

test('documents pass between versions: the new keys leave the original ones as the original normalisation gives, and an older document gains nothing', async (t) => {
  const doc = {
    ...richDocument(),
    volume: '40',
    eq: { enabled: 'text', values: [20, -30, 'abc'], preset: 7 },
    songs: 'not a list',
    ownStations: { not: 'a list' },
  };
  const app = await openApp(t, { state: doc });
  assert.equal(await app.page.locator('#volume').inputValue(), '40');
  const s = await storedAfterSave(app);
  assert.equal(s.volume, 40);
  assert.deepEqual(s.eq, { enabled: true, values: [12, -12, 0, 0, 0, 0, 0, 0, 0, 0], preset: 'Flat' });
  assert.deepEqual([s.favorites, s.history, s.theme, s.somethingElse], [doc.favorites, doc.history, 'light', doc.somethingElse]);
  // Mistyped new keys read as their defaults but stay as they were until used.
  assert.deepEqual([s.songs, s.ownStations], [doc.songs, doc.ownStations]);
  await app.page.locator('.nav', { hasText: 'History' }).click();
  assert.equal(await app.page.locator('#songs .empty').textContent(), 'Songs you hear will appear here.');

  const older = { favorites: [makeStation(1)], history: [], volume: 75, theme: 'dark', eq: { enabled: true, values: Array(10).fill(0), preset: 'Flat' }, extra: 1 };
  const other = await openApp(t, { state: older });
  await openSettings(other.page);
  await other.page.getByLabel('Appearance').selectOption('light');
  const stored = await waitForStored(other, (x) => x.theme === 'light');
  assert.deepEqual(stored, { ...older, theme: 'light' });
});

test('an unknown theme shows as Dark in Settings; a "__proto__" key is kept as a key and the settings are saved', async (t) => {
  const state = '{"favorites": [], "theme": "sepia", "__proto__": {"resume": true, "fade": false}}';
  const app = await openApp(t, { state });
  const { page } = app;
  await openSettings(page);
  assert.equal(await page.getByLabel('Appearance').inputValue(), 'dark');
  assert.equal(await page.getByLabel('Fade in and out').isChecked(), true, 'no setting came from the key');
  await page.getByLabel('Fade in and out').uncheck();
  const stored = await waitForStored(app, (s) => s.fade === false);
  assert.equal(stored.theme, 'sepia');
  assert.match(fs.readFileSync(app.dataDir + '/state.json', 'utf8'), /"__proto__":\{"resume":true,"fade":false\}/);
});
