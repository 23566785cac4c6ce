// The store (src/web/page/store.js): its fixed parts, the change event and freezing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PARTS, changed, deepFreeze, onChange } from '../../src/web/page/store.js';

test('the list of parts is fixed', () => {
  assert.ok(Object.isFrozen(PARTS));
  assert.throws(() => PARTS.push('more'), TypeError);
  assert.equal(new Set(PARTS).size, PARTS.length);
});

test('changed() tells every listener the parts at once and refuses an unknown part', () => {
  const heard = [];
  onChange((parts) => heard.push([...parts]));
  changed('favorites', 'selection');
  changed();
  assert.deepEqual(heard, [['favorites', 'selection'], []]);
  assert.throws(() => changed('favorites', 'favourites'), /unknown change part: favourites/);
  assert.equal(heard.length, 2, 'nothing is told of a refused change');
});

test('deepFreeze freezes plain data all the way down and leaves other objects alone', () => {
  const controller = new AbortController();
  const x = deepFreeze({ list: [{ a: 1 }, [2]], nested: { deep: { v: 1 } }, controller, empty: Object.create(null) });
  for (const part of [x, x.list, x.list[0], x.list[1], x.nested, x.nested.deep, x.empty]) assert.ok(Object.isFrozen(part));
  assert.equal(Object.isFrozen(controller), false);
  assert.throws(() => {
    x.list[0].a = 2;
  }, TypeError);
  assert.equal(deepFreeze(null), null);
  assert.equal(deepFreeze(5), 5);
});
