// A restore, planned before anything changes: the backup is parsed, checked,
// built into the document it would become and serialised, so that only a
// document the player will store is ever swapped in. Pure: nothing here
// touches the document.
import { backupHolds, backupProblem, copyKeys, DEFAULTS, normaliseLibrary, NOT_BACKUP, ownKeys, songsHeard, stationEntries } from './library-doc.js';
import { countText, stationKey } from './values.js';

// The player stores documents of up to 8 MiB (kStateLimit of the state
// route) and parses up to 10,000 levels; the browser's serialiser runs out of
// stack some thousands deep, so a backup is held to 1,000 levels, far more
// than a library has (a station record sits three deep).
export const STORE_LIMIT = 8 * 1024 * 1024;
export const MAX_DEPTH = 1000;

// How deep a parsed value nests (a scalar is 0, {} is 1), without recursion;
// stops counting past `limit`.
export function nesting(value, limit = Infinity) {
  let deepest = 0;
  const stack = [[value, 1]];
  while (stack.length) {
    const [v, d] = stack.pop();
    if (!v || typeof v !== 'object') continue;
    if (d > deepest) deepest = d;
    if (deepest > limit) return deepest;
    for (const child of Object.values(v)) if (child && typeof child === 'object') stack.push([child, d + 1]);
  }
  return deepest;
}

const mib = (bytes) => (bytes / (1024 * 1024)).toFixed(1) + ' MiB';

// "2 favorites (1 own station), 3 history entries, 1 song, the equalizer on
// (Flat), the dark theme, volume 75": what a document holds, for the confirmation.
export function librarySummary(doc) {
  const favorites = stationEntries(doc.favorites);
  const keys = new Set(ownKeys(doc));
  const own = favorites.filter((f) => !f.stationuuid && keys.has(stationKey(f))).length;
  const eq = doc.eq && typeof doc.eq === 'object' ? doc.eq : {};
  return [
    countText(favorites.length, 'favorite', 'favorites') + (own ? ' (' + countText(own, 'own station', 'own stations') + ')' : ''),
    countText(stationEntries(doc.history).length, 'history entry', 'history entries'),
    countText(songsHeard(doc).length, 'song', 'songs'),
    'the equalizer ' + (eq.enabled === false ? 'off' : 'on') + ' (' + (typeof eq.preset === 'string' ? eq.preset : 'Flat') + ')',
    'the ' + (doc.theme === 'light' ? 'light' : 'dark') + ' theme',
    'volume ' + Math.round(Number(doc.volume) || 0),
  ].join(', ');
}

// { problem } when the backup cannot be restored, else { next, holds,
// question }: the document to swap in (already serialised once, within the
// player's limits), what it holds for the closing message, and the
// confirmation that names what it replaces.
export function planRestore(text, current) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (e) {
    return { problem: NOT_BACKUP };
  }
  const wrong = backupProblem(parsed);
  if (wrong) return { problem: wrong };
  if (nesting(parsed, MAX_DEPTH) > MAX_DEPTH) return { problem: 'This backup nests its data more than ' + MAX_DEPTH + ' levels deep: it cannot be a library, and cannot be stored.' };
  const next = normaliseLibrary(copyKeys(DEFAULTS, parsed));
  let body;
  try {
    body = JSON.stringify(next);
  } catch (e) {
    return { problem: 'This backup cannot be stored as a library.' };
  }
  const bytes = new TextEncoder().encode(body).length;
  if (bytes > STORE_LIMIT) {
    return { problem: 'This backup is too large: a library can take up to ' + mib(STORE_LIMIT) + ' once stored, and this one would take ' + mib(bytes) + '.' };
  }
  const question = 'Replace your library with this backup?\n\nThe backup holds ' + librarySummary(next) + '.\n\nIt replaces your library of ' + librarySummary(current) + '.';
  return { next, holds: backupHolds(next), question };
}
