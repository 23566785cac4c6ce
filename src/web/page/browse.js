// What the main column shows. `browse` is a read-only binding of a frozen
// object; the mutators below replace it and call changed().
import { changed, deepFreeze } from './store.js';
import { stationKey } from './values.js';

export let browse = deepFreeze({
  page: 'home',
  rows: [], // the station records in the table, in display order
  focusKey: '', // the row that takes the table's one Tab stop
  selected: null, // the record shown in the inspector
  filters: {},
  offset: 0,
});

function set(change, ...parts) {
  browse = deepFreeze({ ...browse, ...change });
  changed(...parts);
}

export const isLibraryPage = () => browse.page === 'fav' || browse.page === 'history';

// A page from the start: its filters (a name from the global search) and the first offset.
export function showPage(page, filters = {}) {
  set({ page, filters, offset: 0 }, 'page');
}

// New filters from the filter bar; a name from the global search is kept.
export function filterBy(filters) {
  set({ filters: { ...browse.filters, ...filters }, offset: 0 }, 'query');
}

export function setOffset(offset) {
  set({ offset }, 'query');
}

// The rows are emptied while a directory answer is awaited; the list shows its own message meanwhile.
export function awaitRows() {
  set({ rows: [] }, 'query');
}

export function showRows(rows) {
  set({ rows }, 'rows');
}

export function select(r) {
  set({ selected: r }, 'selection');
}

// The selection is dropped when it is this station.
export function deselect(r) {
  if (browse.selected && stationKey(browse.selected) === stationKey(r)) set({ selected: null }, 'selection');
}

export function focusRow(key) {
  if (key !== browse.focusKey) set({ focusKey: key }, 'focus');
}
