// The library document, exactly as it is stored (keys we do not know
// included). `library` is a read-only binding of a frozen document: the
// mutators below replace it, call changed() and save where a change is final.
import { saveState } from './api.js';
import { changed, deepFreeze } from './store.js';
import { titleCharsetQuery } from './encodings.js';
import * as doc from './library-doc.js';
import { marksOf, mergeCheck } from './favorite-check.js';
import { moveBy, moveTo } from './favorite-order.js';
import { withPlayOutcome } from './play-record.js';
import { GROUP_KEYS, keptInGroup } from './favorite-groups.js';
import { namesASong } from './song-titles.js';
import { titleEncodingOf, withStationValue } from './station-settings.js';
import { isStationRecord, stationKey, streamAddress } from './values.js';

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

let ownRemoved = () => {};

// Called with (record, undo) when an own station leaves the favorites.
export function onOwnStationRemoved(report) {
  ownRemoved = report;
}

// Saves go out one at a time, in call order, each with the document as it
// was when called: the document is frozen, so it is serialised when its turn
// comes, outside the click or title change that asked for the save. A
// document that cannot be serialised or sent is reported like a refused
// save; nothing is thrown into the page. Resolves to whether it was stored.
export function saveLibrary() {
  const doc = library;
  const sent = saveChain.then(() => saveState(JSON.stringify(doc)));
  saveChain = sent.catch(() => saveFailed());
  return sent.then(
    () => true,
    () => false,
  );
}

// Resolves once every save asked for so far has been answered (the test seam's).
export const savesAnswered = () => saveChain.then(() => undefined);

// The favorites' station keys, kept per favorites list (each change makes a new one).
const keyIndex = new WeakMap();
function favoriteKeys() {
  let keys = keyIndex.get(library.favorites);
  if (!keys) {
    keys = new Set(library.favorites.map(stationKey));
    keyIndex.set(library.favorites, keys);
  }
  return keys;
}

// ---- Reading ----

export const isFavorite = (r) => !!r && favoriteKeys().has(stationKey(r));
export const songsHeard = () => doc.songsHeard(library);
export const isOwnStation = (r) => doc.isOwnStation(library, r);
export const alreadyFavorite = (key, address, except) => doc.alreadyFavorite(library, key, address, except);
// Whether a yes/no setting is on; a missing or mistyped one reads as its default.
export const setting = (name, fallback) => (typeof library[name] === 'boolean' ? library[name] : fallback);
// The stream route's parameters for how this station's titles are read.
export const titleCharsetFor = (r) => titleCharsetQuery(titleEncodingOf(library, stationKey(r)), r);
// "No longer in the directory", "Not playing lately": what a station's row and details say of it.
export const stationMarks = (r) => (r ? marksOf(library, stationKey(r), isFavorite(r)) : []);

// ---- Changing ----

// The stored document at start, or a restored backup: every key replaced,
// and the page built anew.
export function replaceLibrary(stored) {
  swapLibrary(doc.normaliseLibrary(doc.copyKeys(doc.DEFAULTS, stored)));
}

// A document already built and checked (a restored backup, or the one it replaced).
export function swapLibrary(next) {
  set(next, 'favorites', 'history', 'songs', 'settings', 'page');
}

// An own station's heart removes it as Remove does, its key with it.
export function toggleFavorite(r) {
  if (!r) return;
  if (isOwnStation(r) && isFavorite(r)) {
    removeOwnStation(r);
    return;
  }
  const k = stationKey(r);
  const favorites = isFavorite(r) ? library.favorites.filter((f) => stationKey(f) !== k) : [r, ...library.favorites];
  set({ ...library, favorites }, 'favorites');
  saveLibrary();
}

// The user's own order: a favorite moved `by` places (keys; among the
// favorites `among` keeps, those of its group) or dropped before or after
// another (a drag); saved. Returns whether it moved.
export function moveFavorite(key, by, among) {
  return reorder(moveBy(library.favorites, key, by, among));
}

export function dropFavorite(key, target, after) {
  return reorder(moveTo(library.favorites, key, target, after));
}

// How the Favorites page sorts them (favorite-sort.js); saved.
export function setFavoriteSort(by) {
  set({ ...library, favoriteSort: by }, 'favorites');
  saveLibrary();
}

// The favorites' groups (favorite-groups.js): a change of their keys only,
// with a new order when a drag into another group comes with it; saved
// unless the caller saves.
export function changeGroups(change, order = null, save = true) {
  const next = { ...library };
  for (const k of GROUP_KEYS) if (k in change) next[k] = change[k];
  if (order) next.favorites = order;
  set(next, 'favorites');
  if (save) saveLibrary();
}

function reorder(favorites) {
  if (favorites === library.favorites) return false;
  set({ ...library, favorites }, 'favorites');
  saveLibrary();
  return true;
}

// A play whose sound started: first in the history, and no longer "Not playing lately".
export function recordPlay(r) {
  const k = stationKey(r);
  const history = [r, ...library.history.filter((h) => stationKey(h) !== k)].slice(0, doc.HISTORY_KEPT);
  const cleared = withPlayOutcome(library, k, true);
  // The marks are redrawn only when one went.
  set({ ...cleared, history }, ...(cleared === library ? ['history'] : ['history', 'favorites']));
  saveLibrary();
}

// A play that ended before its sound started (play-record.js); saved.
export function recordFailedPlay(r) {
  if (!r) return;
  set(withPlayOutcome(library, stationKey(r), false), 'favorites', 'history');
  saveLibrary();
}

// Takes over what a check of the favorites found (favorite-check.js); saved
// when anything changed. Returns { updated, missing }.
export function applyFavoriteCheck(asked, records) {
  const { doc: next, updated, missing } = mergeCheck(library, asked, records);
  if (next !== library) {
    set(next, 'favorites');
    saveLibrary();
  }
  return { updated, missing };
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

// Adds stations at the end of the favorites; returns how many were new. Not
// saved. Records without a directory id become own stations; the others
// (from an export of ours) stay directory stations. The keys and addresses
// of the favorites are gathered once, so a long playlist costs what it holds.
export function addOwnStations(records) {
  let added = 0;
  const keys = doc.ownKeys(library);
  const favorites = library.favorites.slice();
  const takenKeys = new Set();
  const takenAddresses = new Set();
  for (const f of favorites) {
    if (!isStationRecord(f)) continue;
    takenKeys.add(stationKey(f));
    const a = streamAddress(f);
    if (a) takenAddresses.add(a);
  }
  for (const r of records) {
    const k = stationKey(r);
    const a = streamAddress(r);
    if (takenKeys.has(k) || (a && takenAddresses.has(a))) continue;
    takenKeys.add(k);
    if (a) takenAddresses.add(a);
    favorites.push(r);
    if (!r.stationuuid) keys.push(k);
    added++;
  }
  set({ ...library, favorites, ownStations: keys }, 'favorites');
  return added;
}

export function replaceOwnStation(old, r) {
  const oldKey = stationKey(old);
  const favorites = library.favorites.map((f) => (f === old ? r : f));
  const ownStations = doc.ownKeys(library).map((k) => (k === oldKey ? stationKey(r) : k));
  set({ ...library, favorites, ownStations, ...keptInGroup(library, oldKey, stationKey(r)) }, 'favorites');
}

// Removes an own station and saves; whoever listens to onOwnStationRemoved
// is handed a function that puts it back where it was.
export function removeOwnStation(r) {
  const k = stationKey(r);
  const at = library.favorites.findIndex((f) => stationKey(f) === k);
  const gone = at >= 0 ? library.favorites[at] : r;
  set({ ...library, favorites: library.favorites.filter((f) => stationKey(f) !== k), ownStations: doc.ownKeys(library).filter((x) => x !== k) }, 'favorites');
  saveLibrary();
  ownRemoved(gone, () => putBackOwnStation(gone, at));
}

// Undoes a removal: the station at its old place, its key among the own stations.
function putBackOwnStation(r, at) {
  const k = stationKey(r);
  if (isFavorite(r)) return;
  const favorites = library.favorites.slice();
  favorites.splice(at < 0 ? favorites.length : Math.min(at, favorites.length), 0, r);
  set({ ...library, favorites, ownStations: [...doc.ownKeys(library).filter((x) => x !== k), k] }, 'favorites');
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
