// The user orders the favorites: Alt+ArrowUp or Alt+ArrowDown on a row
// moves it one place, or a row is dragged before or after another. Each move
// is said through the page's live region, as the row itself keeps focus.
import { announce } from './announce.js';
import { browse } from './browse.js';
import { element, selectBox } from './dom.js';
import { SORTS, sortOf } from './favorite-sort.js';
import { groupReader, withGroupOf } from './favorite-groups.js';
import { movedText, moveTo } from './favorite-order.js';
import { placeInGroup } from './group-rows.js';
import { changeGroups, dropFavorite, library, moveFavorite, setFavoriteSort } from './library.js';
import { asText, stationKey } from './values.js';

const sorted = () => sortOf(library) !== 'own';
// Only the Favorites page in the user's own order moves its rows.
export const canMove = () => browse.page === 'fav' && !sorted();

// The Favorites page's "Sort by" choice.
export function sortControl() {
  const label = element('label', 'sort-control', 'Sort by');
  const box = selectBox(SORTS, sortOf(library), 'Sort by');
  box.addEventListener('change', () => setFavoriteSort(box.value));
  label.append(box);
  return label;
}

// The place is within the row's group when the favorites show in groups.
function sayPlace(key, name) {
  const i = browse.rows.findIndex((r) => stationKey(r) === key);
  const g = placeInGroup(i);
  if (i >= 0) announce(g ? movedText(name, g.place, g.count, g.name) : movedText(name, i + 1, browse.rows.length));
  return i;
}

// In groups, a row moves among the rows of its group.
function groupOfKey(key) {
  const g = placeInGroup(browse.rows.findIndex((r) => stationKey(r) === key));
  return g ? g.id : null;
}

// Handles a move key on row `d`; `focusIndex(index)` brings the moved row
// back into view with focus. Returns whether the key was a move key.
export function moveKey(d, e, focusIndex) {
  if (browse.page !== 'fav' || !e.altKey || e.ctrlKey || e.metaKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return false;
  e.preventDefault();
  if (sorted()) {
    announce('Sort by My order to move favorites.');
    return true;
  }
  const key = d.dataset.key;
  const up = e.key === 'ArrowUp';
  const group = groupOfKey(key);
  const read = groupReader(library);
  const among = group === null ? undefined : (x) => read(stationKey(x)) === group;
  if (!moveFavorite(key, up ? -1 : 1, among)) {
    const g = placeInGroup(browse.rows.findIndex((r) => stationKey(r) === key));
    announce((up ? 'Already first' : 'Already last') + (g && g.name ? ' in ' + g.name : '') + '.');
    return true;
  }
  const i = sayPlace(key, asText(d.record.name));
  if (i >= 0) focusIndex(i);
  return true;
}

const rowAt = (e) => (e.target instanceof Element ? e.target.closest('.station') : null);
const inLowerHalf = (d, e) => {
  const box = d.getBoundingClientRect();
  return e.clientY > box.top + box.height / 2;
};

function clearMarks(list) {
  for (const d of list.querySelectorAll('.drop-before, .drop-after, .dragging')) d.classList.remove('drop-before', 'drop-after', 'dragging');
}

// A drop onto a row of another group puts the favorite in that group too.
function dropInto(key, target, after) {
  const from = groupOfKey(key);
  const to = groupOfKey(target);
  if (from === null || from === to) return dropFavorite(key, target, after);
  changeGroups(withGroupOf(library, key, to), moveTo(library.favorites, key, target, after));
  return true;
}

// Drags within the table `list` (its rows are draggable on the Favorites page).
export function followDrags(list) {
  let dragging = '';
  list.addEventListener('dragstart', (e) => {
    const d = rowAt(e);
    if (!d || !canMove()) return;
    dragging = d.dataset.key;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', asText(d.record.name));
    d.classList.add('dragging');
  });
  list.addEventListener('dragover', (e) => {
    const d = rowAt(e);
    if (!dragging || !d) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
    const after = inLowerHalf(d, e);
    for (const x of list.querySelectorAll('.drop-before, .drop-after')) if (x !== d) x.classList.remove('drop-before', 'drop-after');
    d.classList.toggle('drop-after', after);
    d.classList.toggle('drop-before', !after);
  });
  list.addEventListener('drop', (e) => {
    const d = rowAt(e);
    const key = dragging;
    dragging = '';
    clearMarks(list);
    if (!key || !d || !canMove()) return;
    e.preventDefault();
    const moved = browse.rows.find((r) => stationKey(r) === key);
    if (dropInto(key, d.dataset.key, inLowerHalf(d, e)) && moved) sayPlace(key, asText(moved.name));
  });
  list.addEventListener('dragend', () => {
    dragging = '';
    clearMarks(list);
  });
}
