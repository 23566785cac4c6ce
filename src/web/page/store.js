// The store: the one change event the view redraws from. State lives in the
// module that changes it, exported only as a read-only binding of frozen
// values; that module's mutators replace it and call changed() with the
// parts they touched. Pure: nothing here touches the document.

export const PARTS = Object.freeze([
  'favorites', // library: the favorites and own stations
  'history', // library: the stations played
  'songs', // library: the songs heard
  'settings', // library: theme, volume, equalizer and the yes/no settings
  'rows', // browse: the stations of the table
  'selection', // browse: the station in the inspector
  'focus', // browse: the row that takes the table's Tab stop
  'page', // browse: the page shown, built anew
  'query', // browse: the directory query (filters, offset) and the rows while its answer is awaited
  'playback', // playback: the station, the queue and whether it plays
  'status', // playback: the status line
  'track', // playback: the title now playing
  'mute', // playback: the mute button
  'saved', // songs: the songs held for saving
]);

const known = new Set(PARTS);
const listeners = [];

export function changed(...parts) {
  for (const p of parts) if (!known.has(p)) throw new Error('unknown change part: ' + p);
  const detail = new Set(parts);
  for (const l of listeners) l(detail);
}

export function onChange(listener) {
  listeners.push(listener);
}

// Freezes plain objects and arrays all the way down (data from JSON and the
// page's own records); other objects (timers, controllers) are left alone.
export function deepFreeze(x) {
  if (!x || typeof x !== 'object' || Object.isFrozen(x)) return x;
  const proto = Object.getPrototypeOf(x);
  if (!Array.isArray(x) && proto !== Object.prototype && proto !== null) return x;
  Object.freeze(x);
  for (const v of Object.values(x)) deepFreeze(v);
  return x;
}
