// Which rows of a long table are drawn: those in view and a margin around
// them, plus the row that holds the table's Tab stop; the rows between are
// stood in for by spacers of their height. Pure: nothing here touches the
// document.

// Tables up to this many rows are drawn whole.
export const DRAW_ALL_UP_TO = 200;
// Rows drawn beyond each edge of the view, so that scrolling shows drawn rows.
export const MARGIN_ROWS = 20;

// { start, end } (end excluded) of the rows in view: `top` is how far the
// view's top lies below the first row (negative when the table starts lower
// down), `height` the view's height.
export function rowsInView(count, rowHeight, top, height, margin = MARGIN_ROWS) {
  if (count <= DRAW_ALL_UP_TO || !(rowHeight > 0)) return { start: 0, end: count };
  const first = Math.floor(Math.max(0, top) / rowHeight) - margin;
  const last = Math.ceil(Math.max(0, top + height) / rowHeight) + margin;
  const start = Math.min(Math.max(0, first), count);
  return { start, end: Math.max(start, Math.min(count, last)) };
}

// The drawing order: row indices and gaps ({ gap: rows }) for the range and
// the kept row (-1 for none), in table order.
export function drawPlan(count, range, keep = -1) {
  const rows = [];
  for (let i = range.start; i < range.end; i++) rows.push(i);
  if (keep >= 0 && keep < count && (keep < range.start || keep >= range.end)) {
    rows.push(keep);
    rows.sort((a, b) => a - b);
  }
  const out = [];
  let next = 0;
  for (const i of rows) {
    if (i > next) out.push({ gap: i - next });
    out.push(i);
    next = i + 1;
  }
  if (count > next) out.push({ gap: count - next });
  return out;
}

// The scroll position that brings row `index` into a view of `height`
// whose top is at `scrollTop` (rows start at `rowsTop` in the scrolled
// content); the same position when it is in view already.
export function scrollFor(index, rowHeight, rowsTop, scrollTop, height, covered = 0) {
  const top = rowsTop + index * rowHeight;
  if (top < scrollTop + covered) return top - covered;
  if (top + rowHeight > scrollTop + height) return top + rowHeight - height;
  return scrollTop;
}
