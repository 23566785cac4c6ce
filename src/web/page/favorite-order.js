// Moving favorites within their list. The list's own order is the user's
// order, so a move only reorders the stored list; entries that are not
// stations (a hand-edited file) are stepped over, and kept. Pure: nothing
// here touches the document.
import { isStationEntry, stationKey } from './values.js';

// Indexes of the station entries of a list (those `among` keeps), in order.
const stationPlaces = (list, among) => list.flatMap((x, i) => (isStationEntry(x) && among(x) ? [i] : []));

// The list with the station of key `key` taking the place of its station
// neighbour `by` places away (-1 up, +1 down), the neighbours between
// shifting along; the same list when it cannot move that far. Only the
// stations `among` keeps count as neighbours (those of one group).
export function moveBy(list, key, by, among = () => true) {
  const places = stationPlaces(list, among);
  const at = places.findIndex((i) => stationKey(list[i]) === key);
  if (at < 0 || !by) return list;
  const to = at + by;
  if (to < 0 || to >= places.length) return list;
  return moveTo(list, key, stationKey(list[places[to]]), by > 0);
}

// The list with the station of key `key` put just before the station of key
// `target` (just after it when `after`); the same list when either is missing
// or the station would not move.
export function moveTo(list, key, target, after = false) {
  if (key === target) return list;
  const from = list.findIndex((x) => isStationEntry(x) && stationKey(x) === key);
  if (from < 0 || !list.some((x) => isStationEntry(x) && stationKey(x) === target)) return list;
  const rest = list.slice();
  const [moving] = rest.splice(from, 1);
  const t = rest.findIndex((x) => isStationEntry(x) && stationKey(x) === target);
  const at = after ? t + 1 : t;
  rest.splice(at, 0, moving);
  return rest.every((x, i) => x === list[i]) ? list : rest;
}

// "Moved Jazz FM to place 3 of 10.": what a move says to a screen reader;
// "… of 4 in Jazz." within a group.
export function movedText(name, place, count, group = '') {
  return 'Moved ' + (name || 'Unnamed station') + ' to place ' + place + ' of ' + count + (group ? ' in ' + group : '') + '.';
}
