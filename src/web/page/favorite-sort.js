// How the Favorites page lists the favorites: in the user's own order (the
// stored list's), or sorted by name, country or when last played. The choice
// is kept in the library's "favoriteSort" key; a missing or unknown one reads
// as the own order. Pure: nothing here touches the document.
import { asText, stationKey } from './values.js';

export const SORTS = Object.freeze([
  ['own', 'My order'],
  ['name', 'Name'],
  ['country', 'Country'],
  ['played', 'Last played'],
]);

export const sortOf = (doc) => (SORTS.some(([v]) => v === doc.favoriteSort) ? doc.favoriteSort : 'own');

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
// Empty texts go last, whatever they would sort as.
const byText = (a, b) => (!a || !b ? (a ? -1 : b ? 1 : 0) : collator.compare(a, b));

// The station entries `rows` (in the own order) as sorted `by`; `history`
// is the list of stations played, the latest first. Ties keep the own order.
export function sortedFavorites(rows, by, history) {
  if (by === 'name') return rows.slice().sort((a, b) => byText(asText(a.name), asText(b.name)));
  if (by === 'country') return rows.slice().sort((a, b) => byText(asText(a.country), asText(b.country)) || byText(asText(a.name), asText(b.name)));
  if (by === 'played') {
    const rank = new Map();
    (Array.isArray(history) ? history : []).forEach((h, i) => {
      const k = stationKey(h);
      if (k && !rank.has(k)) rank.set(k, i);
    });
    const at = (r) => (rank.has(stationKey(r)) ? rank.get(stationKey(r)) : Infinity);
    return rows.slice().sort((a, b) => (at(a) === at(b) ? 0 : at(a) < at(b) ? -1 : 1));
  }
  return rows;
}
