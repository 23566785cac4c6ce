// Which rows a long table draws (src/web/page/table-window.js): the rows in
// view with a margin, the row holding the Tab stop, spacers for the rest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DRAW_ALL_UP_TO, drawPlan, MARGIN_ROWS, rowsInView, scrollFor } from '../../src/web/page/table-window.js';

test('rowsInView: short tables whole, long ones the rows in view and a margin', () => {
  const m = MARGIN_ROWS;
  for (const [name, args, want] of [
    ['short', [DRAW_ALL_UP_TO, 58, 5000, 600], { start: 0, end: DRAW_ALL_UP_TO }],
    ['no height measured yet', [10000, 0, 0, 600], { start: 0, end: 10000 }],
    ['at the top', [10000, 50, 0, 600], { start: 0, end: 12 + m }],
    ['table further down the page', [10000, 50, -300, 600], { start: 0, end: 6 + m }],
    ['scrolled', [10000, 50, 5000, 600], { start: 100 - m, end: 112 + m }],
    ['part of a row', [10000, 50, 5025, 600], { start: 100 - m, end: 113 + m }],
    ['at the end', [10000, 50, 499400, 600], { start: 9988 - m, end: 10000 }],
    ['past the end', [10000, 50, 900000, 600], { start: 10000, end: 10000 }],
  ]) {
    assert.deepEqual(rowsInView(...args), want, name);
  }
  const { start, end } = rowsInView(100000, 58, 58 * 50000, 900);
  assert.ok(end - start < 100, 'a hundred thousand rows draw a few dozen');
});

test('drawPlan: drawn rows in order, gaps between, the kept row wherever it is', () => {
  for (const [name, args, want] of [
    ['all', [3, { start: 0, end: 3 }], [0, 1, 2]],
    ['middle', [10, { start: 3, end: 5 }], [{ gap: 3 }, 3, 4, { gap: 5 }]],
    ['kept inside', [10, { start: 3, end: 5 }, 4], [{ gap: 3 }, 3, 4, { gap: 5 }]],
    ['kept above', [10, { start: 5, end: 7 }, 1], [{ gap: 1 }, 1, { gap: 3 }, 5, 6, { gap: 3 }]],
    ['kept below, last', [10, { start: 0, end: 2 }, 9], [0, 1, { gap: 7 }, 9]],
    ['kept next to the range', [10, { start: 2, end: 4 }, 4], [{ gap: 2 }, 2, 3, 4, { gap: 5 }]],
    ['none kept', [10, { start: 8, end: 10 }, -1], [{ gap: 8 }, 8, 9]],
    ['kept out of range of the rows', [4, { start: 0, end: 4 }, 7], [0, 1, 2, 3]],
  ]) {
    assert.deepEqual(drawPlan(...args), want, name);
  }
});

test('scrollFor: a row out of view is brought to the nearer edge, below the sticky head', () => {
  for (const [name, args, want] of [
    ['in view', [10, 50, 100, 0, 1000, 0], 0],
    ['below', [40, 50, 100, 0, 1000, 0], 100 + 41 * 50 - 1000],
    ['above', [2, 50, 100, 1000, 600, 0], 200],
    ['under the sticky head', [18, 50, 100, 900, 600, 105], 100 + 18 * 50 - 105],
  ]) {
    assert.equal(scrollFor(...args), want, name);
  }
});
