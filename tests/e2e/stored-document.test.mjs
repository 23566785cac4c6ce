// The stored library document as the page reads it at start: the volume
// normalised, and an unreadable document left for the defaults.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, storedAfterSave } from './lib/env.mjs';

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

test('an unreadable stored document leaves the defaults', async (t) => {
  const app = await openApp(t, { state: '{"volume": 12, broken' });
  const s = await storedAfterSave(app);
  assert.deepEqual([s.volume, s.theme, s.favorites, s.history, s.eq.preset], [75, 'dark', [], [], 'Flat']);
});
