// How the Favorites page sorts (src/web/page/favorite-sort.js): by name and
// country with empty ones last, by when last played with the unplayed last,
// ties in the user's own order; an unknown choice reads as the own order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sortedFavorites, sortOf } from '../../src/web/page/favorite-sort.js';

const st = (k, name, country) => ({ stationuuid: k, name, country });
const rows = [st('a', 'radio 10', 'Norway'), st('b', 'Radio 2', ''), st('c', '', 'Ireland'), st('d', 'Äther', 'Norway'), st('e', 'Bay', 'Ireland')];
const ids = (list) => list.map((r) => r.stationuuid).join('');

test('sortedFavorites: each sort, ties and empty texts', () => {
  const history = [st('e'), 7, null, st('a'), st('e'), { name: 'no key' }, st('c')];
  for (const [by, want] of [
    ['own', 'abcde'],
    ['name', 'debac'], // Äther with the A's, numbers by value, the nameless last
    ['country', 'ecdab'], // Ireland before Norway, then by name; no country last
    ['played', 'eacbd'], // latest first; never played in the own order
    ['something else', 'abcde'],
  ]) {
    assert.equal(ids(sortedFavorites(rows, by, history)), want, by);
  }
  assert.equal(ids(sortedFavorites(rows, 'played', 'not a list')), 'abcde');
  assert.equal(ids(rows), 'abcde', 'the rows given are left as they were');
});

test('sortOf: a missing, unknown or mistyped choice is the own order', () => {
  for (const [doc, want] of [
    [{}, 'own'],
    [{ favoriteSort: 'name' }, 'name'],
    [{ favoriteSort: 'played' }, 'played'],
    [{ favoriteSort: 'size' }, 'own'],
    [{ favoriteSort: ['name'] }, 'own'],
    [{ favoriteSort: 3 }, 'own'],
  ]) {
    assert.equal(sortOf(doc), want, JSON.stringify(doc));
  }
});
