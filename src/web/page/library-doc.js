// The library document: its defaults, how a stored one is read, what a
// backup must hold, and the lists kept in keys of their own (ownStations,
// songs), so that a document written here keeps every original key's
// meaning. A key that is missing or of the wrong type reads as its default
// and is only written once used. Pure: nothing here touches the document.
import { BANDS } from './equalizer-values.js';
import { attributesFor } from './m3u-attributes.js';
import { asNumber, asText, clamp, countText, isStationEntry, isStationRecord, stationKey, streamAddress } from './values.js';

export const DEFAULTS = Object.freeze({ favorites: [], history: [], volume: 75, theme: 'dark' });

export const SONGS_KEPT = 500;
export const HISTORY_KEPT = 200;

// A new object with the keys of each source in turn, each defined as an own
// data key: a "__proto__" key read from a file stays a key and never becomes
// the object's prototype.
export function copyKeys(...sources) {
  const out = {};
  for (const src of sources) {
    if (!src || typeof src !== 'object') continue;
    for (const k of Object.keys(src)) Object.defineProperty(out, k, { value: src[k], enumerable: true, writable: true, configurable: true });
  }
  return out;
}

// A stored (or restored) document as the page uses it; keys it does not know stay as they are.
export function normaliseLibrary(doc) {
  const out = copyKeys(doc);
  if (!Array.isArray(out.favorites)) out.favorites = [];
  if (!Array.isArray(out.history)) out.history = [];
  const e = out.eq && typeof out.eq === 'object' && !Array.isArray(out.eq) ? out.eq : {};
  const stored = Array.isArray(e.values) ? e.values : [];
  out.eq = {
    enabled: e.enabled !== false,
    values: BANDS.map((_, i) => {
      const v = asNumber(stored[i]);
      return Number.isNaN(v) ? 0 : clamp(v, -12, 12);
    }),
    preset: typeof e.preset === 'string' ? e.preset : 'Flat',
  };
  const v = Number(out.volume);
  out.volume = Number.isNaN(v) ? 0 : clamp(v, 0, 100);
  return out;
}

// The known keys of a library document and the type each must have.
export const LIBRARY_TYPES = Object.freeze({
  favorites: 'a list',
  history: 'a list',
  volume: 'a number',
  theme: 'a text',
  eq: 'an object',
  ownStations: 'a list',
  songs: 'a list',
  resume: 'true or false',
  fade: 'true or false',
  levelLoudness: 'true or false',
  songNotices: 'true or false',
  titleEncodings: 'an object',
  loudnessGains: 'an object',
  stationVolumes: 'an object',
  favoriteSort: 'a text',
  favoriteChecks: 'an object',
  failedPlays: 'an object',
  favoriteGroups: 'a list',
  favoriteGroupOf: 'an object',
  favoritesInGroups: 'true or false',
});

export function typeOf(v) {
  if (Array.isArray(v)) return 'a list';
  if (typeof v === 'number') return 'a number';
  if (typeof v === 'string') return 'a text';
  if (typeof v === 'boolean') return 'true or false';
  if (v && typeof v === 'object') return 'an object';
  return 'nothing';
}

export const NOT_BACKUP = 'This file is not a library backup.';

// What is wrong with a parsed backup, or '' when it can be restored.
export function backupProblem(doc) {
  if (typeOf(doc) !== 'an object') return NOT_BACKUP;
  for (const [k, type] of Object.entries(LIBRARY_TYPES)) {
    if (k in doc && typeOf(doc[k]) !== type) return 'This file is not a library backup: “' + k + '” should be ' + type + '.';
  }
  return '';
}

// The station entries of a list (anything else in a hand-edited file is not counted).
export const stationEntries = (list) => (Array.isArray(list) ? list.filter(isStationEntry) : []);

// "2 favorites, 3 history entries": what a backup holds.
export function backupHolds(doc) {
  return countText(stationEntries(doc.favorites).length, 'favorite', 'favorites') + ', ' + countText(stationEntries(doc.history).length, 'history entry', 'history entries');
}

export function songsHeard(doc) {
  return Array.isArray(doc.songs) ? doc.songs.filter((x) => isStationRecord(x) && typeof x.title === 'string') : [];
}

// Own stations are favorites without a directory id; their key is their address.
export function ownKeys(doc) {
  return Array.isArray(doc.ownStations) ? doc.ownStations.filter((k) => typeof k === 'string') : [];
}

export const isOwnStation = (doc, r) => !!r && !asText(r.stationuuid) && ownKeys(doc).includes(stationKey(r));

export function ownRecord(name, address, logo, homepage) {
  const r = { name, url: address, url_resolved: '' };
  if (logo) r.favicon = logo;
  if (homepage) r.homepage = homepage;
  return r;
}

// True when a favorite other than `except` already plays this address or has this key.
export function alreadyFavorite(doc, key, address, except) {
  return doc.favorites.some((f) => f !== except && isStationRecord(f) && (stationKey(f) === key || (address && streamAddress(f) === address)));
}

// The favorites as an M3U playlist, ending with a line feed. A directory
// station's id and details, and any logo and website, ride in #EXTINF
// attributes, so that an import brings the same stations back; a
// favorite's group (`groupName(f)`, '' for none) is an #EXTGRP line before it.
export function m3uText(favorites, groupName = () => '') {
  const lines = ['#EXTM3U'];
  for (const f of favorites) {
    if (!isStationRecord(f)) continue;
    const group = asText(groupName(f)).replace(/[\r\n]/g, ' ');
    if (group) lines.push('#EXTGRP:' + group);
    lines.push('#EXTINF:-1' + attributesFor(f) + ',' + asText(f.name).replace(/[\r\n]/g, ' '));
    lines.push(streamAddress(f));
  }
  return lines.join('\n') + '\n';
}
