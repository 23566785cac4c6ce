// What the library keeps per station, each list in a top-level key of its
// own that maps station keys to values: the title encoding, the gain the
// levelling learned, and the station's own volume. A key or entry that is
// missing or of the wrong type reads as the default. Pure.
import { isTitleEncoding } from './encodings.js';
import { clampGain } from './loudness-values.js';

export const STATION_MAPS = Object.freeze(['titleEncodings', 'loudnessGains', 'stationVolumes']);
export const STATION_VOLUME_RANGE = Object.freeze({ min: -12, max: 12 });
// Entries kept per map: the ones set most recently.
export const STATION_ENTRIES_KEPT = 500;

const isMap = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const entry = (doc, name, key) => (isMap(doc[name]) && key && Object.hasOwn(doc[name], key) ? doc[name][key] : undefined);
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// '' is Automatic.
export function titleEncodingOf(doc, key) {
  const v = entry(doc, 'titleEncodings', key);
  return isTitleEncoding(v) ? v : '';
}

// dB, 0 for a station not yet levelled.
export function learnedGainOf(doc, key) {
  const v = entry(doc, 'loudnessGains', key);
  return finite(v) ? clampGain(v) : 0;
}

// dB on top of the levelling.
export function stationVolumeOf(doc, key) {
  const v = entry(doc, 'stationVolumes', key);
  return finite(v) ? Math.min(STATION_VOLUME_RANGE.max, Math.max(STATION_VOLUME_RANGE.min, v)) : 0;
}

// The document with one station's entry set; the default (Automatic, 0 dB)
// removes the entry. Other keys of the document stay as they are.
export function withStationValue(doc, name, key, value) {
  if (!STATION_MAPS.includes(name) || !key) return doc;
  const isDefault = value === '' || value === 0 || value === undefined;
  if (isDefault && entry(doc, name, key) === undefined) return doc;
  const map = { ...(isMap(doc[name]) ? doc[name] : {}) };
  delete map[key];
  if (!isDefault) map[key] = value;
  const keys = Object.keys(map);
  for (const k of keys.slice(0, Math.max(0, keys.length - STATION_ENTRIES_KEPT))) delete map[k];
  return { ...doc, [name]: map };
}
