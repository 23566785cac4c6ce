// The library document, exactly as it is stored (keys we do not know
// included). `library` is a read-only binding of a frozen document: the
// mutators below replace it, call changed() and save where a change is final.
import { saveState } from './api.js';
import { changed, deepFreeze } from './store.js';
import { titleCharsetQuery } from './encodings.js';
import * as doc from './library-doc.js';
import { namesASong } from './song-titles.js';
import { titleEncodingOf, withStationValue } from './station-settings.js';
import { stationKey, streamAddress } from './values.js';

export let library = deepFreeze(doc.normaliseLibrary(doc.DEFAULTS));

function set(next, ...parts) {
  library = deepFreeze(next);
  changed(...parts);
}

// Each save waits for the one before it.
let saveChain = Promise.resolve();
let saveFailed = () => {};

// Called when the player refuses a save or cannot be reached.
export function onSaveFailed(report) {
  saveFailed = report;
}

// Saves go out one at a time, in call order, each with the document as it was when called.
export function saveLibrary() {
  const body = JSON.stringify(library);
  saveChain = saveChain.then(() => saveState(body)).catch(() => saveFailed());
}

// ---- Reading ----

export const isFavorite = (r) => !!r && library.favorites.some((f) => stationKey(f) === stationKey(r));
export const songsHeard = () => doc.songsHeard(library);
export const isOwnStation = (r) => doc.isOwnStation(library, r);
export const alreadyFavorite = (key, address, except) => doc.alreadyFavorite(library, key, address, except);
// Whether a yes/no setting is on; a missing or mistyped one reads as its default.
export const setting = (name, fallback) => (typeof library[name] === 'boolean' ? library[name] : fallback);
// The stream route's parameters for how this station's titles are read.
export const titleCharsetFor = (r) => titleCharsetQuery(titleEncodingOf(library, stationKey(r)), r);

// ---- Changing ----

// The stored document at start, or a restored backup: every key replaced,
// and the page built anew.
export function replaceLibrary(stored) {
  set(doc.normaliseLibrary({ ...doc.DEFAULTS, ...stored }), 'favorites', 'history', 'songs', 'settings', 'page');
}

export function toggleFavorite(r) {
  if (!r) return;
  const k = stationKey(r);
  const favorites = isFavorite(r) ? library.favorites.filter((f) => stationKey(f) !== k) : [r, ...library.favorites];
  set({ ...library, favorites }, 'favorites');
  saveLibrary();
}

export function recordPlay(r) {
  const k = stationKey(r);
  const history = [r, ...library.history.filter((h) => stationKey(h) !== k)].slice(0, doc.HISTORY_KEPT);
  set({ ...library, history }, 'history');
  saveLibrary();
}

export function clearHistory(songsToo) {
  set(songsToo ? { ...library, history: [], songs: [] } : { ...library, history: [] }, 'history', 'songs');
  saveLibrary();
}

// One entry per title change; the same title coming back after a reconnection
// is not new, and a title that names no song (the station's name) is no entry.
export function recordSong(title, station) {
  if (!namesASong(title, station)) return;
  const songs = songsHeard();
  if (songs.length && songs[0].title === title && songs[0].station === station) return;
  set({ ...library, songs: [{ title, station, time: new Date().toISOString() }, ...songs].slice(0, doc.SONGS_KEPT) }, 'songs');
  saveLibrary();
}

// Adds own stations at the end of the favorites; returns how many were new. Not saved.
export function addOwnStations(records) {
  let added = 0;
  const keys = doc.ownKeys(library);
  const favorites = library.favorites.slice();
  for (const r of records) {
    const k = stationKey(r);
    if (doc.alreadyFavorite({ favorites }, k, streamAddress(r))) continue;
    favorites.push(r);
    keys.push(k);
    added++;
  }
  set({ ...library, favorites, ownStations: keys }, 'favorites');
  return added;
}

export function replaceOwnStation(old, r) {
  const oldKey = stationKey(old);
  const favorites = library.favorites.map((f) => (f === old ? r : f));
  const ownStations = doc.ownKeys(library).map((k) => (k === oldKey ? stationKey(r) : k));
  set({ ...library, favorites, ownStations }, 'favorites');
}

export function removeOwnStation(r) {
  const k = stationKey(r);
  set({ ...library, favorites: library.favorites.filter((f) => stationKey(f) !== k), ownStations: doc.ownKeys(library).filter((x) => x !== k) }, 'favorites');
  saveLibrary();
}

// Theme, the yes/no settings and the volume; saving is left to the caller
// (the volume is saved when the slider is let go).
export function setSetting(name, value) {
  set({ ...library, [name]: value }, 'settings');
}

// One station's entry (by its key) of a per-station list (station-settings.js);
// saving is left to the caller.
export function setStationValue(name, key, value) {
  const next = withStationValue(library, name, key, value);
  if (next !== library) set(next, 'settings');
}

export function setEqualizer(change) {
  set({ ...library, eq: { ...library.eq, ...change } }, 'settings');
}
