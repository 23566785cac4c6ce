// Planning a restore (src/web/page/restore-doc.js): the backup is parsed,
// checked, built and serialised before anything changes, within what the
// player stores (8 MiB, and a nesting the browser can serialise).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { normaliseLibrary, DEFAULTS } from '../../src/web/page/library-doc.js';
import { librarySummary, MAX_DEPTH, nesting, planRestore, STORE_LIMIT } from '../../src/web/page/restore-doc.js';

const current = normaliseLibrary({ ...DEFAULTS });
const nested = (levels) => '{"x":'.repeat(levels) + '1' + '}'.repeat(levels);

test('nesting: how deep a value goes, counted without recursion', () => {
  for (const [value, want] of [
    [1, 0],
    [{}, 1],
    [[], 1],
    [{ a: [1, { b: 2 }] }, 3],
    [JSON.parse(nested(50000)), 50000],
  ]) {
    assert.equal(nesting(value), want);
  }
  assert.equal(nesting(JSON.parse(nested(50000)), 10), 11, 'stops past the limit');
});

test('planRestore refuses what cannot become a stored library, and says why', () => {
  const wide = JSON.stringify({ favorites: [{ name: 'é'.repeat(Math.ceil(STORE_LIMIT / 2) + 10), url: 'http://a.example/' }] });
  for (const [name, text, want] of [
    ['not JSON', 'nope', 'This file is not a library backup.'],
    ['a list', '[]', 'This file is not a library backup.'],
    ['a key of the wrong type', '{"favorites": 3}', 'This file is not a library backup: “favorites” should be a list.'],
    ['nested 9,000 levels', '{"favorites": [], "deep": ' + nested(9000) + '}', `This backup nests its data more than ${MAX_DEPTH} levels deep: it cannot be a library, and cannot be stored.`],
    // Under 8 MiB as read, over it once serialised as UTF-8 (as a Windows-1252 file grows).
    ['over the store limit once serialised', wide, 'This backup is too large: a library can take up to 8.0 MiB once stored, and this one would take 8.0 MiB.'],
  ]) {
    const plan = planRestore(text, current);
    assert.equal(plan.next, undefined, name);
    assert.match(plan.problem, new RegExp('^' + want.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace('8\\.0 MiB\\.$', '8\\.\\d MiB\\.') + '$'), name);
  }
  assert.ok(wide.length < STORE_LIMIT, 'the text itself is under the limit');
  assert.ok(planRestore('{"deep": ' + nested(MAX_DEPTH - 2) + '}', current).next, 'a deep but storable backup is taken');
});

test('planRestore builds the document first: keys copied, not merged; station entries counted; both libraries named', () => {
  const backup = {
    favorites: [{ name: 'Own', url: 'http://own.example/', url_resolved: '' }, { stationuuid: 'u1', name: 'Dir', url: 'http://d.example/' }, { name: { x: 1 } }, 'text', 5],
    history: [{ stationuuid: 'u1', name: 'Dir' }, [1]],
    ownStations: ['http://own.example/', 'http://gone.example/'],
    songs: [{ title: 'A - B', station: 'Dir', time: 't' }, { title: 5 }],
    eq: { enabled: false, values: [1], preset: 'Custom' },
    theme: 'sepia',
    volume: 40,
  };
  const text = JSON.stringify(backup).replace('{', '{"__proto__":{"theme":"light"},');
  const plan = planRestore(text, normaliseLibrary({ ...DEFAULTS, favorites: [{ stationuuid: 'z', name: 'Z' }] }));
  assert.equal(plan.problem, undefined);
  assert.equal(Object.getPrototypeOf(plan.next), Object.prototype);
  assert.equal(plan.next.theme, 'sepia');
  assert.deepEqual(Object.getOwnPropertyDescriptor(plan.next, '__proto__').value, { theme: 'light' }, 'the key is kept as a key, as any unknown key');
  assert.equal(plan.holds, '2 favorites, 1 history entry');
  assert.equal(
    plan.question,
    'Replace your library with this backup?\n\n' +
      'The backup holds 2 favorites (1 own station), 1 history entry, 1 song, the equalizer off (Custom), the dark theme, volume 40.\n\n' +
      'It replaces your library of 1 favorite, 0 history entries, 0 songs, the equalizer on (Flat), the dark theme, volume 75.',
  );
});

test('librarySummary names the light theme and rounds the volume', () => {
  assert.equal(librarySummary(normaliseLibrary({ ...DEFAULTS, theme: 'light', volume: 33.6 })), '0 favorites, 0 history entries, 0 songs, the equalizer on (Flat), the light theme, volume 34');
});
