// Moving favorites within their list (src/web/page/favorite-order.js): keys
// and drags reorder the stations only, entries that are not stations stay
// in their places, and a move that goes nowhere keeps the same list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { moveBy, movedText, moveTo } from '../../src/web/page/favorite-order.js';

const st = (k) => ({ stationuuid: k, name: 'Station ' + k });
const keys = (list) => list.map((x) => (x && typeof x === 'object' && x.stationuuid ? x.stationuuid : JSON.stringify(x)));
const list = ['a', 'b', 'c', 'd'].map(st);
// A hand-edited list: a number and a record without a key among the stations.
const mixed = [st('a'), 7, st('b'), { name: 'no key' }, st('c')];

test('moveBy: one place up or down, further, or nowhere at the ends', () => {
  for (const [name, from, key, by, want] of [
    ['down one', list, 'a', 1, ['b', 'a', 'c', 'd']],
    ['up one', list, 'c', -1, ['a', 'c', 'b', 'd']],
    ['down two', list, 'a', 2, ['b', 'c', 'a', 'd']],
    ['up to the top', list, 'd', -3, ['d', 'a', 'b', 'c']],
    ['last down', list, 'd', 1, null],
    ['first up', list, 'a', -1, null],
    ['past the end', list, 'b', 5, null],
    ['by nothing', list, 'b', 0, null],
    ['unknown key', list, 'z', 1, null],
    ['over a number', mixed, 'a', 1, ['7', 'b', 'a', '{"name":"no key"}', 'c']],
    ['over a record without a key', mixed, 'c', -1, ['a', '7', 'c', 'b', '{"name":"no key"}']],
    ['a non-station stays first', [5, st('a'), st('b')], 'b', -1, ['5', 'b', 'a']],
  ]) {
    const got = moveBy(from, key, by);
    if (want === null) assert.equal(got, from, name + ': the same list');
    else assert.deepEqual(keys(got), want, name);
    assert.notEqual(got === from, want !== null, name);
  }
  assert.deepEqual(keys(list), ['a', 'b', 'c', 'd'], 'the list given is left as it was');
});

test('moveTo: before or after another station, as a drop puts it', () => {
  for (const [name, key, target, after, want] of [
    ['before the first', 'c', 'a', false, ['c', 'a', 'b', 'd']],
    ['after the last', 'a', 'd', true, ['b', 'c', 'd', 'a']],
    ['down, before a later one', 'a', 'c', false, ['b', 'a', 'c', 'd']],
    ['up, after an earlier one', 'd', 'a', true, ['a', 'd', 'b', 'c']],
    ['onto itself', 'b', 'b', true, null],
    ['before the next: where it is', 'b', 'c', false, null],
    ['after the one before: where it is', 'b', 'a', true, null],
    ['unknown target', 'b', 'z', false, null],
    ['unknown station', 'z', 'a', false, null],
  ]) {
    const got = moveTo(list, key, target, after);
    if (want === null) assert.equal(got, list, name + ': the same list');
    else assert.deepEqual(keys(got), want, name);
  }
});

test('moveTo keys an address when there is no id, and moves the same record', () => {
  const own = { name: 'Own', url: 'http://own.example/' };
  const got = moveTo([st('a'), own], 'http://own.example/', 'a');
  assert.equal(got[0], own);
  assert.equal(got.length, 2);
});

test('movedText: the place and the count', () => {
  assert.equal(movedText('Jazz FM', 3, 10), 'Moved Jazz FM to place 3 of 10.');
  assert.equal(movedText('', 1, 2), 'Moved Unnamed station to place 1 of 2.');
});
