// How a station's recent plays went: the failed plays in a row, kept in the
// library's "failedPlays" key (station key → count). A play fails when it
// ends with a reason before its sound ever started; one that starts clears
// the count. After three failed plays in a row the station is marked. A
// missing or mistyped key or entry reads as no failures. Pure.

export const FAILS_MARKED = 3;
export const NOT_PLAYING = 'Not playing lately';
// Entries kept: the stations that failed most recently.
export const FAILED_ENTRIES_KEPT = 500;
// A count goes no higher: only "three or more" is ever shown.
const COUNT_CAP = 99;

const isMap = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

// A refused autoplay ("Press Play to start", playback.js) says nothing about the station.
export const isStationFailure = (reason) => typeof reason === 'string' && reason !== '' && reason !== 'Press Play to start';

export function failedPlaysOf(doc, key) {
  const map = doc.failedPlays;
  const v = isMap(map) && key && Object.hasOwn(map, key) ? map[key] : 0;
  return Number.isInteger(v) && v > 0 ? Math.min(v, COUNT_CAP) : 0;
}

export const notPlayingLately = (doc, key) => failedPlaysOf(doc, key) >= FAILS_MARKED;

// The document after one play of the station: `worked` clears its count, a
// failure adds one. The same document when nothing changes (a good play of a
// station without failures), so that an older document stays as it was.
export function withPlayOutcome(doc, key, worked) {
  if (!key) return doc;
  const has = isMap(doc.failedPlays) && Object.hasOwn(doc.failedPlays, key);
  if (worked && !has) return doc;
  const map = { ...(isMap(doc.failedPlays) ? doc.failedPlays : {}) };
  const count = failedPlaysOf(doc, key);
  delete map[key];
  if (!worked) map[key] = Math.min(count + 1, COUNT_CAP);
  const keys = Object.keys(map);
  for (const k of keys.slice(0, Math.max(0, keys.length - FAILED_ENTRIES_KEPT))) delete map[k];
  return { ...doc, failedPlays: map };
}
