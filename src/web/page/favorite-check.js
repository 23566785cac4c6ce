// Check favorites: the directory's current records of the favorites that
// have a station id, merged into them. A changed stream address, name or
// logo is taken over, in the fields the favorite already has (nothing else of
// the record changes, and no field is added); a station the directory no
// longer knows is marked in the library's "favoriteChecks" key (station key →
// { missing: true }), and the mark goes when it is found again. Nothing is
// removed. A missing or mistyped key or entry reads as no mark. Pure.
import { NOT_PLAYING, notPlayingLately } from './play-record.js';
import { acceptedAddress, asText, countText, isStationEntry, stationKey } from './values.js';

export const MISSING = 'No longer in the directory';
// Ids per request: the most the player's look-up takes.
export const CHECK_BATCH = 100;
// The fields taken over, with what a directory value must be to be taken.
const ADDRESS = (v) => acceptedAddress(v) !== '';
const CHECKED = Object.freeze({ url: ADDRESS, url_resolved: ADDRESS, name: (v) => v.trim() !== '', favicon: ADDRESS });

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const isMap = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

// The directory id a favorite is checked by, lower-cased; '' for an own
// station or an id that is no directory id.
export function checkId(f) {
  if (!isStationEntry(f)) return '';
  const id = asText(f.stationuuid).toLowerCase();
  return UUID.test(id) ? id : '';
}

// The ids to ask about, without repeats, in batches of CHECK_BATCH.
export function checkBatches(favorites) {
  const ids = [...new Set(favorites.map(checkId).filter(Boolean))];
  const out = [];
  for (let i = 0; i < ids.length; i += CHECK_BATCH) out.push(ids.slice(i, i + CHECK_BATCH));
  return out;
}

export function isMissing(doc, key) {
  const map = doc.favoriteChecks;
  const v = isMap(map) && key && Object.hasOwn(map, key) ? map[key] : null;
  return isMap(v) && v.missing === true;
}

// The marks a station's row and details show; `favorite`: whether it is one
// (only favorites are checked).
export function marksOf(doc, key, favorite) {
  const marks = [];
  if (favorite && isMissing(doc, key)) marks.push(MISSING);
  if (notPlayingLately(doc, key)) marks.push(NOT_PLAYING);
  return marks;
}

// The favorite with the directory record's values of the checked fields, or
// the favorite itself when none differs.
function updated(f, record) {
  let next = f;
  for (const [field, takes] of Object.entries(CHECKED)) {
    const v = record[field];
    if (!Object.hasOwn(f, field) || typeof v !== 'string' || !takes(v) || v === f[field]) continue;
    if (next === f) next = { ...f };
    next[field] = v;
  }
  return next;
}

// The document after a check that asked about `asked` (lower-cased ids) and
// got `records` (the directory's answers, in any order): { doc, updated,
// missing }, counting favorites. The same document when nothing changed.
// Marks of stations no longer among the favorites go.
export function mergeCheck(doc, asked, records) {
  const askedIds = new Set(asked);
  const found = new Map();
  for (const r of Array.isArray(records) ? records : []) {
    const id = isMap(r) ? asText(r.stationuuid).toLowerCase() : '';
    if (askedIds.has(id) && !found.has(id)) found.set(id, r);
  }
  const old = isMap(doc.favoriteChecks) ? doc.favoriteChecks : {};
  const marks = {};
  let updatedCount = 0;
  let missing = 0;
  const favorites = doc.favorites.map((f) => {
    const id = checkId(f);
    const key = id ? stationKey(f) : '';
    if (!id || !askedIds.has(id)) {
      if (key && isMissing(doc, key)) marks[key] = old[key];
      return f;
    }
    const record = found.get(id);
    if (!record) {
      missing++;
      marks[key] = isMissing(doc, key) ? old[key] : { missing: true };
      return f;
    }
    const next = updated(f, record);
    if (next !== f) updatedCount++;
    return next;
  });
  const sameMarks = Object.keys(marks).length === Object.keys(old).length && Object.keys(marks).every((k) => old[k] === marks[k]);
  if (!updatedCount && sameMarks) return { doc, updated: 0, missing };
  const next = { ...doc, favorites: updatedCount ? favorites : doc.favorites };
  if (!sameMarks) next.favoriteChecks = marks;
  return { doc: next, updated: updatedCount, missing };
}

// What the check says when done; `failed`: batches the directory did not answer, of `batches`.
export function checkText({ updated, missing }, failed = 0, batches = 1) {
  if (batches === 0) return 'No favorites from the directory to check.';
  if (failed === batches) return 'Could not reach the directory.';
  const parts = [updated ? 'Updated ' + countText(updated, 'station', 'stations') + '.' : 'No changes.'];
  if (missing) parts.push(countText(missing, 'station is', 'stations are') + ' no longer in the directory.');
  if (failed) parts.push('Some stations could not be checked.');
  return parts.join(' ');
}
