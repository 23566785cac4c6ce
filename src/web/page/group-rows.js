// The Favorites table in groups: where each group's heading row lies among
// the station rows (the table draws lines, each a heading or a row), and
// the heading rows themselves. A heading takes the place of one row, so the
// table's window over a long list keeps its plain arithmetic.
import { announce } from './announce.js';
import { browse } from './browse.js';
import { element } from './dom.js';
import { groupedRows, headingOf, lineOfRows } from './favorite-groups.js';
import { library } from './library.js';
import { countText } from './values.js';

let cached = { rows: null, doc: null, layout: null };

// { lines, lineOf } for the table's rows, or null when they are not in
// groups. browse.rows come group by group already (view.js); laying them
// out again keeps their order and finds the headings.
export function tableLayout() {
  if (browse.page !== 'fav') return null;
  if (cached.rows !== browse.rows || cached.doc !== library) {
    const { lines } = groupedRows(browse.rows, library);
    cached = { rows: browse.rows, doc: library, layout: lines ? { lines, lineOf: lineOfRows(lines, browse.rows.length) } : null };
  }
  return cached.layout;
}

// The group a row is in, as its heading says ('' when not in groups).
export function groupOfRow(index) {
  const layout = tableLayout();
  const h = layout ? headingOf(layout.lines, layout.lineOf[index]) : null;
  return h || null;
}

// { place, count, name, id } of a row within its group, or null when not in groups.
export function placeInGroup(index) {
  const layout = tableLayout();
  if (!layout || index < 0) return null;
  const line = layout.lineOf[index];
  let at = line;
  while (at >= 0 && typeof layout.lines[at] !== 'object') at--;
  const h = layout.lines[at];
  return h ? { place: line - at, count: h.count, name: h.id ? h.name : '', id: h.id } : null;
}

// A heading row: the group's name as a heading, and how many it holds.
export function headingRow(h, old) {
  const shown = h.name + '\n' + h.count;
  if (old && old.dataset.shown === shown) return old;
  const d = old || element('div', 'group-head');
  d.setAttribute('role', 'row');
  const cell = element('div', 'group-cell');
  cell.setAttribute('role', 'gridcell');
  cell.setAttribute('aria-colspan', '6');
  const name = element('h3', 'group-name', h.name);
  name.dir = 'auto';
  cell.append(name, element('span', 'group-count', countText(h.count, 'station', 'stations')));
  d.replaceChildren(cell);
  d.dataset.group = h.id;
  d.dataset.shown = shown;
  return d;
}

// Walking the rows by key into another group says which.
export function sayGroupChange(from, to) {
  const a = groupOfRow(from);
  const b = groupOfRow(to);
  if (b && a !== b) announce(b.name + ', ' + countText(b.count, 'station', 'stations') + '.');
}
