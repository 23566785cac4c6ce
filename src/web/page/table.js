// The station table: a grid of one row per record of browse.rows, one Tab
// stop, arrow keys between rows. A long table draws only the rows in view
// (table-window.js), and redraws them as it scrolls.
import { browse, focusRow, select } from './browse.js';
import { byId, element } from './dom.js';
import { canMove, followDrags, moveKey } from './favorite-moves.js';
import { isFavorite, stationMarks } from './library.js';
import { isPlaying, play } from './playback.js';
import { stationRow, updateRow } from './table-row.js';
import { drawPlan, rowsInView, scrollFor } from './table-window.js';
import { headingRow, sayGroupChange, tableLayout } from './group-rows.js';
import { stationKey } from './values.js';

// The row height the stylesheet gives, until a drawn row says otherwise.
const ROW_HEIGHT = 58;

// Per list element: its rows by station key (a redraw updates the rows that
// stay, so their logos are not fetched again, and builds only the new ones),
// the row height measured and whether it follows its scroller.
const tables = new WeakMap();

function tableOf(list) {
  let t = tables.get(list);
  if (!t) {
    t = { rows: new Map(), heads: new Map(), rowHeight: ROW_HEIGHT, scroller: null, frame: 0 };
    tables.set(list, t);
    followDrags(list);
  }
  return t;
}

// The element that scrolls the table (the main column).
const scrollerOf = (list) => list.closest('main') || document.scrollingElement;

function followScrolling(list, t) {
  const scroller = scrollerOf(list);
  if (t.scroller === scroller) return;
  t.scroller = scroller;
  scroller.addEventListener(
    'scroll',
    () => {
      if (t.frame || byId('list') !== list) return;
      t.frame = requestAnimationFrame(() => {
        t.frame = 0;
        if (byId('list') === list && browse.rows.length) drawRows(list, t);
      });
    },
    { passive: true },
  );
}

export function drawTable() {
  const list = byId('list');
  if (!list) return;
  if (!browse.rows.length) {
    const text =
      browse.page === 'fav'
        ? 'No favorites yet. Select the heart beside any station to save it.'
        : browse.page === 'history'
          ? 'Your listening history will appear here.'
          : 'No stations to display.';
    tables.delete(list);
    list.removeAttribute('role');
    list.removeAttribute('aria-rowcount');
    list.replaceChildren(element('div', 'empty', text));
    return;
  }
  const t = tableOf(list);
  followScrolling(list, t);
  drawRows(list, t);
}

// Where the view lies over the table: { top, height, rowsTop, covered } in
// the scroller's content (covered: what the sticky bars hide at its top).
function viewOver(list, scroller) {
  const box = scroller.getBoundingClientRect();
  const head = list.querySelector(':scope > .tablehead');
  const headBottom = head ? head.getBoundingClientRect().bottom : list.getBoundingClientRect().top;
  const rowsTop = list.getBoundingClientRect().top - box.top + scroller.scrollTop + (head ? head.offsetHeight : 0);
  return { top: scroller.scrollTop - rowsTop, height: scroller.clientHeight, rowsTop, covered: Math.max(0, headBottom - box.top) };
}

function keptIndex() {
  if (!browse.focusKey) return -1;
  return browse.rows.findIndex((r) => stationKey(r) === browse.focusKey);
}

// The table draws lines: rows, and in groups (group-rows.js) the groups' heading rows among them.
const lineOf = (layout, index) => (layout && index >= 0 ? layout.lineOf[index] : index);

function drawRows(list, t) {
  const rows = browse.rows;
  const layout = tableLayout();
  const count = layout ? layout.lines.length : rows.length;
  const view = viewOver(list, t.scroller);
  const plan = drawPlan(count, rowsInView(count, t.rowHeight, view.top, view.height), lineOf(layout, keptIndex()));
  const old = t.rows;
  const made = new Map();
  const heads = new Map();
  const head = list.querySelector(':scope > .tablehead') || tableHead();
  const wanted = [head];
  for (const item of plan) {
    if (typeof item !== 'number') {
      wanted.push(spacer(item.gap * t.rowHeight));
      continue;
    }
    const line = layout ? layout.lines[item] : item;
    if (typeof line !== 'number') {
      const h = headingRow(line, t.heads.get(line.id));
      h.setAttribute('aria-rowindex', String(item + 2));
      h.style.height = t.rowHeight + 'px';
      heads.set(line.id, h);
      wanted.push(h);
      continue;
    }
    const r = rows[line];
    const k = stationKey(r);
    const pool = old.get(k) || [];
    const at = pool.findIndex((d) => d.record === r);
    const d = at >= 0 ? pool.splice(at, 1)[0] : stationRow(r, rowKeys);
    d.index = line;
    d.setAttribute('aria-rowindex', String(item + 2));
    d.draggable = canMove();
    if (d.draggable) d.setAttribute('aria-keyshortcuts', 'Alt+ArrowUp Alt+ArrowDown');
    else d.removeAttribute('aria-keyshortcuts');
    updateRow(d, { selected: !!browse.selected && stationKey(browse.selected) === k, playing: isPlaying(r), favorite: isFavorite(r), marks: stationMarks(r) });
    if (!made.has(k)) made.set(k, []);
    made.get(k).push(d);
    wanted.push(d);
  }
  t.rows = made;
  t.heads = heads;
  list.setAttribute('role', 'grid');
  list.setAttribute('aria-rowcount', String(count + 1));
  const label = list.previousElementSibling && list.previousElementSibling.querySelector('h2');
  if (label) list.setAttribute('aria-label', label.textContent);
  const same = wanted.length === list.children.length && wanted.every((d, i) => list.children[i] === d || (d.classList.contains('spacer') && sameSpacer(list.children[i], d)));
  if (!same) {
    // Keep keyboard focus where it was across the rebuild.
    const focused = document.activeElement;
    const keep = focused && list.contains(focused) && wanted.some((d) => d.contains(focused)) ? focused : null;
    list.replaceChildren(...wanted);
    if (keep) keep.focus({ preventScroll: true });
  }
  rovingRow(list);
  // The first drawn row tells the real height (the narrow layouts differ).
  const first = list.querySelector(':scope > .station');
  if (first && first.offsetHeight && first.offsetHeight !== t.rowHeight) {
    t.rowHeight = first.offsetHeight;
    if (count > 1) drawRows(list, t);
  }
}

function spacer(height) {
  const s = element('div', 'spacer');
  s.setAttribute('aria-hidden', 'true');
  s.style.height = height + 'px';
  return s;
}

const sameSpacer = (a, b) => !!a && a.classList.contains('spacer') && a.style.height === b.style.height;

function tableHead() {
  const head = element('div', 'tablehead');
  head.setAttribute('role', 'row');
  head.setAttribute('aria-rowindex', '1');
  const cell = (cls, text, name) => {
    const c = element('span', cls, text);
    c.setAttribute('role', 'columnheader');
    if (name) c.setAttribute('aria-label', name);
    return c;
  };
  head.append(cell(null, '', 'Logo'), cell(null, 'Station'), cell('country', 'Country'), cell('quality', 'Format'), cell(null, '', 'Favorite'), cell(null, '', 'Play'));
  return head;
}

// One row of the table is in the Tab order: the one last used, else the first drawn.
function rovingRow(list, to) {
  const rows = [...list.querySelectorAll(':scope > .station')];
  if (!rows.length) return;
  const target = to || rows.find((d) => d.dataset.key === browse.focusKey) || rows[0];
  focusRow(target.dataset.key);
  for (const d of rows) d.tabIndex = d === target ? 0 : -1;
}

// Moves the Tab stop and focus to row `index` of browse.rows, drawing it first when it is out of view.
function focusIndex(list, index) {
  const t = tableOf(list);
  const view = viewOver(list, t.scroller);
  const layout = tableLayout();
  const line = lineOf(layout, index);
  let to = scrollFor(line, t.rowHeight, view.rowsTop, t.scroller.scrollTop, view.height, view.covered);
  // Scrolling up to a group's first row shows its heading too.
  if (to < t.scroller.scrollTop && layout && line > 0 && typeof layout.lines[line - 1] === 'object') to -= t.rowHeight;
  if (to !== t.scroller.scrollTop) t.scroller.scrollTop = Math.max(0, to);
  focusRow(stationKey(browse.rows[index]));
  drawRows(list, t);
  const d = [...list.querySelectorAll(':scope > .station')].find((x) => x.index === index);
  if (!d) return;
  rovingRow(list, d);
  d.focus({ preventScroll: true });
}

// What a row does with keys, clicks and focus.
const rowKeys = {
  click: (d) => select(d.record),
  open: (d) => play(d.record),
  focused: (d) => rovingRow(d.parentElement, d),
  key(d, e) {
    if (moveKey(d, e, (i) => focusIndex(byId('list'), i))) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      play(d.record);
    } else if (e.key === ' ') {
      e.preventDefault();
      select(d.record);
    } else if (['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) {
      e.preventDefault();
      const n = browse.rows.length;
      const i = d.index;
      const to = Math.min(n - 1, Math.max(0, { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: n - 1 }[e.key]));
      focusIndex(d.parentElement, to);
      sayGroupChange(i, to);
    }
  },
};
