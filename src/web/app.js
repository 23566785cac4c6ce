'use strict';

// ---- Page utilities -------------------------------------------------------

const byId = (id) => document.getElementById(id);

function element(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

function textButton(label, cls, handler) {
  const b = element('button', cls, label);
  b.type = 'button';
  if (handler) b.addEventListener('click', handler);
  return b;
}

function iconButton(name, label, handler, extra) {
  const b = element('button', 'icon' + (extra ? ' ' + extra : ''));
  b.type = 'button';
  b.title = label;
  b.setAttribute('aria-label', label);
  setIcon(b, name);
  if (handler) b.addEventListener('click', handler);
  return b;
}

const SVG_OPEN =
  '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" ' +
  'stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false">';
const FILL = ' fill="currentColor"';
const ICONS = {
  home: '<path d="M3.5 10.5 12 3.5l8.5 7"/><path d="M5.5 9v11.5h13V9"/><path d="M10 20.5v-6h4v6"/>',
  radio:
    '<rect x="3" y="8.5" width="18" height="12" rx="2"/><path d="M7 8.5 16.5 3.5"/>' +
    '<path d="M6.5 12.5h11"/><path d="M7 16.5h1M10 16.5h1M13 16.5h1M16 16.5h1"/>',
  globe:
    '<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/>' +
    '<path d="M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z"/>',
  heart: '<path d="M12 20 4.7 12.9a4.8 4.8 0 0 1 6.8-6.8l.5.5.5-.5a4.8 4.8 0 0 1 6.8 6.8z"/>',
  clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>',
  settings:
    '<path d="M18.87 10.63 21.24 10.98 21.24 13.02 18.87 13.37 17.82 15.89 19.26 17.81 17.81 19.26 ' +
    '15.89 17.82 13.37 18.87 13.02 21.24 10.98 21.24 10.63 18.87 8.11 17.82 6.19 19.26 4.74 17.81 ' +
    '6.18 15.89 5.13 13.37 2.76 13.02 2.76 10.98 5.13 10.63 6.18 8.11 4.74 6.19 6.19 4.74 8.11 6.18 ' +
    '10.63 5.13 10.98 2.76 13.02 2.76 13.37 5.13 15.89 6.18 17.81 4.74 19.26 6.19 17.82 8.11z"/>' +
    '<circle cx="12" cy="12" r="2.8"/>',
  search: '<circle cx="11" cy="11" r="6.5"/><path d="m16 16 4.5 4.5"/>',
  close: '<path d="m7 7 10 10M17 7 7 17"/>',
  copy: '<rect x="8.5" y="8.5" width="11" height="11" rx="2"/><path d="M15.5 8.5v-3a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3"/>',
  refresh: '<path d="M20 12a8 8 0 1 1-2.34-5.66"/><path d="M18.2 2.8v3.9h-3.9"/>',
  play: '<path d="M8 5.5v13l10.5-6.5z"' + FILL + '/>',
  stop: '<rect x="6.5" y="6.5" width="11" height="11" rx="2"' + FILL + '/>',
  prev: '<path d="M6 5.5v13"/><path d="M18.5 5.5v13L9 12z"' + FILL + '/>',
  next: '<path d="M5.5 5.5v13L15 12z"' + FILL + '/><path d="M18 5.5v13"/>',
  volume:
    '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="M15.5 9a4 4 0 0 1 0 6"/>' +
    '<path d="M18 6.5a7.5 7.5 0 0 1 0 11"/>',
  mute: '<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="m16 9.5 5 5M21 9.5l-5 5"/>',
};

function icon(name) {
  return SVG_OPEN + (ICONS[name] || '') + '</svg>';
}

function setIcon(e, name) {
  e.innerHTML = icon(name);
}

function selectBox(items, value, label) {
  const s = element('select');
  s.setAttribute('aria-label', label);
  for (const [v, t] of items) {
    const o = element('option', null, t);
    o.value = v;
    s.append(o);
  }
  s.value = value === undefined || value === null ? '' : value;
  return s;
}

// Missing values read as the empty text.
function asText(x) {
  return x === undefined || x === null ? '' : String(x);
}

// Numbers and numeric texts; anything else is NaN.
function asNumber(x) {
  if (typeof x === 'number') return x;
  if (typeof x === 'string' && x.trim() !== '') return Number(x);
  return NaN;
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// Absolute http(s) address without credentials, normalised; '' otherwise.
function acceptedAddress(text) {
  try {
    const u = new URL(asText(text));
    if ((u.protocol === 'http:' || u.protocol === 'https:') && !u.username && !u.password) return u.href;
  } catch (e) {
    // not an address: the empty result says so
  }
  return '';
}

// ---- State ----------------------------------------------------------------
//
// Everything the page knows lives in the objects below. Code that changes one
// of them calls changed() with the parts it touched; the store fires a single
// 'change' event and redraw() (at the end of this file) brings the view in
// line. Nothing else calls the drawing functions.

// The library document, exactly as it is stored (keys we do not know included).
const library = { favorites: [], history: [], volume: 75, theme: 'dark' };

// What the main column shows.
const browse = {
  page: 'home',
  rows: [], // the station records in the table, in display order
  focusKey: '', // the row that takes the table's one Tab stop
  selected: null, // the record shown in the inspector
  filters: {},
  offset: 0,
  request: 0, // raised by every render and load; older answers are dropped
  loadController: null,
};

// The player. status is one of idle, connecting, live, retrying, failed;
// statusText is what the status line reads.
const playback = {
  status: 'idle',
  statusText: 'Ready',
  current: null, // the station being played, or last played
  queue: [],
  retry: 0,
  pending: false, // the first start of this play is still awaited
  track: '',
  muted: false,
  sleepTimer: null,
  sleepFadeTimer: null,
  sleepFading: false, // the sleep timer's last seconds are fading out
};

// The connection to the relays behind the audio element. Every callback carries
// the generation it was made under and does nothing once detach() raised it.
const connection = {
  generation: 0,
  watchdog: null,
  retryTimer: null,
  session: '',
  metadataTimer: null,
  hls: null,
  ownPauses: 0, // pause events still to come from detach()
  fadeTimer: null, // lets the stream go at the end of a fade-out
  startTimer: null, // connects the next station after the last one faded out
};

// The Web Audio output chain, built at the first play.
const equalizer = { context: null, preamp: null, filters: [], limiter: null, fader: null };

// Songs the player keeps for saving: the connections of the current play
// (newest first) and the finished songs they hold, newest first.
const saving = { sessions: [], held: [], timer: null };

const store = new EventTarget();

// Parts: 'favorites', 'history', 'songs', 'rows', 'selection', 'playback', 'track', 'saved', 'status', 'mute', 'page'.
function changed(...parts) {
  store.dispatchEvent(new CustomEvent('change', { detail: new Set(parts) }));
}

// Playback is wanted from play() until stop().
const isActive = () => playback.status === 'connecting' || playback.status === 'live' || playback.status === 'retrying';

// The buttons and marks follow whether playback is wanted, so they are
// redrawn only when that flips; the status line follows every step.
function setPlayback(status, text) {
  const was = isActive();
  playback.status = status;
  playback.statusText = text;
  if (was !== isActive()) changed('playback', 'status');
  else changed('status');
}

function showStatus(text) {
  playback.statusText = text;
  changed('status');
}

// ---- Library document -------------------------------------------------------

// Favorites, history, the selection and the queue all compare stations by this key.
function stationKey(r) {
  if (!r) return '';
  return asText(r.stationuuid) || asText(r.url_resolved) || asText(r.url);
}

function streamAddress(r) {
  if (!r) return '';
  return asText(r.url_resolved) ? acceptedAddress(r.url_resolved) : acceptedAddress(r.url);
}

// Each save waits for the one before it.
let saveChain = Promise.resolve();

// Saves go out one at a time, in call order, each with the document as it was when called.
function saveLibrary() {
  const body = JSON.stringify(library);
  saveChain = saveChain
    .then(() =>
      fetch('state', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).then((r) => {
        if (!r.ok) throw new Error('save refused');
      }),
    )
    .catch(() => showStatus('Could not save your library'));
}

function isFavorite(r) {
  const k = stationKey(r);
  return !!r && library.favorites.some((f) => stationKey(f) === k);
}

function toggleFavorite(r) {
  if (!r) return;
  const k = stationKey(r);
  if (isFavorite(r)) library.favorites = library.favorites.filter((f) => stationKey(f) !== k);
  else library.favorites.unshift(r);
  saveLibrary();
  changed('favorites');
}

function recordPlay(r) {
  const k = stationKey(r);
  library.history = [r, ...library.history.filter((h) => stationKey(h) !== k)].slice(0, 200);
  saveLibrary();
  changed('history');
}

function clearHistory() {
  if (!window.confirm('Clear your listening history?')) return;
  library.history = [];
  if (songsHeard().length && window.confirm('Also clear the list of songs heard?')) library.songs = [];
  saveLibrary();
}

function exportM3U() {
  const lines = ['#EXTM3U'];
  for (const f of library.favorites) {
    lines.push('#EXTINF:-1,' + asText(f && f.name).replace(/[\r\n]/g, ' '));
    lines.push(streamAddress(f));
  }
  const text = library.favorites.length ? lines.join('\n') : '#EXTM3U\n';
  download(text, 'audio/x-mpegurl', 'TideWhistle Radio.m3u');
}

function normaliseLibrary() {
  if (!Array.isArray(library.favorites)) library.favorites = [];
  if (!Array.isArray(library.history)) library.history = [];
  const e = library.eq && typeof library.eq === 'object' && !Array.isArray(library.eq) ? library.eq : {};
  const stored = Array.isArray(e.values) ? e.values : [];
  library.eq = {
    enabled: e.enabled !== false,
    values: bands.map((_, i) => {
      const v = asNumber(stored[i]);
      return Number.isNaN(v) ? 0 : clamp(v, -12, 12);
    }),
    preset: typeof e.preset === 'string' ? e.preset : 'Flat',
  };
  const v = Number(library.volume);
  library.volume = Number.isNaN(v) ? 0 : clamp(v, 0, 100);
}

async function start() {
  try {
    const r = await fetch('state', { cache: 'no-store' });
    if (r.ok) {
      const body = JSON.parse(await r.text());
      if (body && typeof body === 'object' && !Array.isArray(body)) Object.assign(library, body);
    }
  } catch (e) {
    // no stored document to be had: the page runs on the defaults
  }
  normaliseLibrary();
  audio.volume = library.volume / 100;
  byId('volume').value = library.volume;
  document.body.classList.toggle('light', library.theme === 'light');
  fillArt(byId('nowArt'));
  changed('playback', 'selection', 'page');
  // A refused autoplay ends in "Press Play to start", as any refused start does.
  if (library.resume === true && isStationRecord(library.history[0])) play(library.history[0]);
  // The player only needs to hear from us; a missed beat is made up by the next.
  const beat = () => fetch('beat', { cache: 'no-store' }).catch(() => {});
  beat();
  setInterval(beat, 15000);
}

// ---- Songs heard, own stations, playlists and backups ----------------------
//
// These live in top-level keys of their own (ownStations, songs, resume, fade),
// so a document written here keeps every original key's meaning. A key that is
// missing or of the wrong type reads as its default and is only written once used.

const SONGS_KEPT = 500;

const isStationRecord = (r) => !!r && typeof r === 'object' && !Array.isArray(r);

function songsHeard() {
  return Array.isArray(library.songs) ? library.songs.filter((x) => isStationRecord(x) && typeof x.title === 'string') : [];
}

// One entry per title change; the same title coming back after a reconnection is not new.
function recordSong(title, station) {
  const songs = songsHeard();
  if (songs.length && songs[0].title === title && songs[0].station === station) return;
  library.songs = [{ title, station, time: new Date().toISOString() }, ...songs].slice(0, SONGS_KEPT);
  saveLibrary();
  changed('songs');
}

// Own stations are favorites without a directory id; their key is their address.
function ownKeys() {
  return Array.isArray(library.ownStations) ? library.ownStations.filter((k) => typeof k === 'string') : [];
}

const isOwnStation = (r) => !!r && !asText(r.stationuuid) && ownKeys().includes(stationKey(r));

function ownRecord(name, address, logo, homepage) {
  const r = { name, url: address, url_resolved: '' };
  if (logo) r.favicon = logo;
  if (homepage) r.homepage = homepage;
  return r;
}

// True when a favorite already plays this address or has this key.
function alreadyFavorite(key, address, except) {
  return library.favorites.some((f) => f !== except && isStationRecord(f) && (stationKey(f) === key || (address && streamAddress(f) === address)));
}

// Adds own stations at the end of the favorites; returns how many were new.
function addOwnStations(records) {
  let added = 0;
  const keys = ownKeys();
  for (const r of records) {
    const k = stationKey(r);
    if (alreadyFavorite(k, streamAddress(r))) continue;
    library.favorites.push(r);
    keys.push(k);
    added++;
  }
  library.ownStations = keys;
  return added;
}

function removeOwnStation(r) {
  if (!window.confirm('Remove this station from your favorites?')) return;
  const k = stationKey(r);
  library.favorites = library.favorites.filter((f) => stationKey(f) !== k);
  library.ownStations = ownKeys().filter((x) => x !== k);
  if (browse.selected && stationKey(browse.selected) === k) browse.selected = null;
  saveLibrary();
  changed('favorites', 'selection');
}

// The dialog that adds or edits an own station.
function stationDialog(editing) {
  const dialog = element('dialog', 'station-dialog');
  const form = element('form');
  form.method = 'dialog';
  const field = (label, value, hint) => {
    const wrap = element('label', 'dialog-field');
    const input = element('input', 'field');
    input.type = 'text';
    input.value = asText(value);
    input.spellcheck = false;
    wrap.append(element('span', null, label), input);
    if (hint) input.placeholder = hint;
    return [wrap, input];
  };
  const [nameRow, name] = field('Name', editing && editing.name);
  const [streamRow, stream] = field('Stream address', editing && streamAddress(editing), 'https://');
  const [logoRow, logo] = field('Logo address (optional)', editing && editing.favicon, 'https://');
  const [siteRow, site] = field('Website (optional)', editing && editing.homepage, 'https://');
  const error = element('p', 'dialog-error');
  error.setAttribute('role', 'alert');
  const actions = element('div', 'dialog-actions');
  const save = textButton('Save', 'primary');
  save.type = 'submit';
  actions.append(textButton('Cancel', 'secondary', () => dialog.close()), save);
  form.append(element('h2', null, editing ? 'Edit station' : 'Add a station'), nameRow, streamRow, logoRow, siteRow, error, actions);
  dialog.append(form);
  const optional = (input) => (input.value.trim() === '' ? '' : acceptedAddress(input.value.trim()) || null);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const n = name.value.trim();
    const address = acceptedAddress(stream.value.trim());
    const logoAddress = optional(logo);
    const siteAddress = optional(site);
    let problem = '';
    if (!n) problem = 'Enter a name.';
    else if (!address) problem = 'Enter a stream address starting with http:// or https://.';
    else if (logoAddress === null) problem = 'Enter a logo address starting with http:// or https://, or leave it empty.';
    else if (siteAddress === null) problem = 'Enter a website starting with http:// or https://, or leave it empty.';
    else if (alreadyFavorite(address, address, editing)) problem = 'This address is already in your favorites.';
    if (problem) {
      error.textContent = problem;
      return;
    }
    const r = ownRecord(n, address, logoAddress, siteAddress);
    if (editing) {
      const oldKey = stationKey(editing);
      library.favorites = library.favorites.map((f) => (f === editing ? r : f));
      library.ownStations = ownKeys().map((k) => (k === oldKey ? address : k));
      if (browse.selected === editing) browse.selected = r;
    } else addOwnStations([r]);
    saveLibrary();
    dialog.close();
    changed('favorites', 'selection');
  });
  dialog.addEventListener('close', () => dialog.remove());
  document.body.append(dialog);
  dialog.showModal();
  name.focus();
  return dialog;
}

// Reads a chosen file as text; binary files and files over the limit give an error message.
async function readTextFile(file, limit, tooLarge, notText) {
  if (file.size > limit) return { problem: tooLarge };
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.includes(0)) return { problem: notText };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes).replace(/^\uFEFF/, '') };
  } catch (e) {
    // not UTF-8: try the single-byte reading that older playlists use, unless it looks binary
    const text = new TextDecoder('windows-1252').decode(bytes);
    // eslint-disable-next-line no-control-regex
    if (/[\x01-\x08\x0e-\x1f]/.test(text)) return { problem: notText };
    return { text };
  }
}

// The entries of an M3U/M3U8, PLS or XSPF text: [{ title, address }].
function playlistEntries(text) {
  const trimmed = text.trim();
  if (trimmed.startsWith('<')) {
    const doc = new DOMParser().parseFromString(trimmed, 'application/xml');
    if (doc.getElementsByTagName('parsererror').length) return [];
    return [...doc.getElementsByTagName('track')].map((t) => {
      const child = (tag) => {
        const c = [...t.children].find((x) => x.localName === tag);
        return c ? c.textContent.trim() : '';
      };
      return { title: child('title'), address: child('location'), logo: child('image'), homepage: child('info') };
    }).filter((e) => e.address);
  }
  const lines = trimmed.split(/\r\n|\r|\n/).map((l) => l.trim());
  if (/^\[playlist\]$/i.test(lines[0] || '')) {
    const files = new Map();
    const titles = new Map();
    for (const l of lines) {
      const m = /^(file|title)(\d+)\s*=(.*)$/i.exec(l);
      if (!m) continue;
      (m[1].toLowerCase() === 'file' ? files : titles).set(Number(m[2]), m[3].trim());
    }
    return [...files.keys()].sort((a, b) => a - b).map((n) => ({ title: titles.get(n) || '', address: files.get(n) })).filter((e) => e.address);
  }
  const out = [];
  let title = '';
  for (const l of lines) {
    if (!l) continue;
    if (/^#EXTINF:/i.test(l)) {
      const comma = l.indexOf(',');
      title = comma >= 0 ? l.slice(comma + 1).trim() : '';
    } else if (!l.startsWith('#')) {
      out.push({ title, address: l });
      title = '';
    }
  }
  return out;
}

async function importPlaylist(file) {
  const { text, problem } = await readTextFile(file, 1024 * 1024, 'This file is over 1 MiB: too large for a playlist.', 'This file is not a playlist.');
  if (problem) return problem;
  const entries = playlistEntries(text);
  if (!entries.length) return 'No stations found in this file.';
  const records = [];
  let skipped = 0;
  for (const e of entries) {
    const address = acceptedAddress(e.address);
    const logo = acceptedAddress(e.logo);
    const homepage = acceptedAddress(e.homepage);
    if (!address || records.some((r) => r.url === address)) {
      skipped++;
      continue;
    }
    records.push(ownRecord(e.title || address, address, logo, homepage));
  }
  const added = addOwnStations(records);
  skipped += records.length - added;
  if (added) {
    saveLibrary();
    changed('favorites');
  }
  return 'Added ' + added + ' stations, skipped ' + skipped + '.';
}

function download(text, type, name) {
  const href = URL.createObjectURL(new Blob([text], { type }));
  const a = element('a');
  a.href = href;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(href), 1000);
}

function backUpLibrary() {
  download(JSON.stringify(library), 'application/json', 'TideWhistle Radio library.json');
}

// The known keys of a library document and the type each must have.
const libraryTypes = {
  favorites: 'a list',
  history: 'a list',
  volume: 'a number',
  theme: 'a text',
  eq: 'an object',
  ownStations: 'a list',
  songs: 'a list',
  resume: 'true or false',
  fade: 'true or false',
};

function typeOf(v) {
  if (Array.isArray(v)) return 'a list';
  if (typeof v === 'number') return 'a number';
  if (typeof v === 'string') return 'a text';
  if (typeof v === 'boolean') return 'true or false';
  if (v && typeof v === 'object') return 'an object';
  return 'nothing';
}

async function restoreLibrary(file) {
  const notBackup = 'This file is not a library backup.';
  const { text, problem } = await readTextFile(file, 8 * 1024 * 1024, 'This file is too large to be a library backup.', notBackup);
  if (problem) return problem;
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    return notBackup;
  }
  if (typeOf(doc) !== 'an object') return notBackup;
  for (const [k, type] of Object.entries(libraryTypes)) {
    if (k in doc && typeOf(doc[k]) !== type) return 'This file is not a library backup: “' + k + '” should be ' + type + '.';
  }
  const count = (list, one, many) => (list || []).length + ' ' + ((list || []).length === 1 ? one : many);
  const holds = count(doc.favorites, 'favorite', 'favorites') + ', ' + count(doc.history, 'history entry', 'history entries');
  if (!window.confirm('Replace your library with this backup? It holds ' + holds + '.')) return '';
  for (const k of Object.keys(library)) delete library[k];
  Object.assign(library, { favorites: [], history: [], volume: 75, theme: 'dark' }, doc);
  normaliseLibrary();
  audio.volume = library.volume / 100;
  byId('volume').value = library.volume;
  document.body.classList.toggle('light', library.theme === 'light');
  applyEqualizer();
  saveLibrary();
  changed('page', 'playback', 'selection');
  return 'Library restored: ' + holds + '.';
}

// A hidden file chooser behind a button; the handler's answer is shown in `out`.
function fileButton(label, accept, handler, out) {
  const input = element('input');
  input.type = 'file';
  input.accept = accept;
  input.hidden = true;
  input.addEventListener('change', async () => {
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    const message = await handler(file);
    const target = byId(out);
    if (target && message) target.textContent = message;
  });
  const b = textButton(label, 'secondary', () => input.click());
  const wrap = element('span', 'file-button');
  wrap.append(b, input);
  return wrap;
}

async function copyTitle(text, button) {
  try {
    await navigator.clipboard.writeText(text);
    button.classList.add('on');
    setTimeout(() => button.classList.remove('on'), 1500);
  } catch (e) {
    // the browser refused the clipboard; the title stays on screen to copy by hand
  }
}

function songsSection() {
  const songs = songsHeard();
  const box = element('section', 'songs');
  box.id = 'songs';
  const line = element('div', 'sectionline');
  line.append(element('h2', null, 'Songs'), element('div', 'notice', songs.length + (songs.length === 1 ? ' song' : ' songs')));
  box.append(line);
  if (!songs.length) {
    box.append(element('div', 'empty', 'Songs you hear will appear here.'));
    return box;
  }
  const list = element('div', 'song-list');
  for (const song of songs) {
    const row = element('div', 'song');
    const info = element('div', 'truncate');
    const when = new Date(song.time);
    const time = Number.isNaN(when.getTime()) ? '' : when.toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' });
    info.append(element('div', 'station-name', song.title), element('div', 'detail', [asText(song.station), time].filter(Boolean).join(' · ')));
    // Room for further actions on a song beside the copy button.
    const actions = element('div', 'song-actions');
    const copy = iconButton('copy', 'Copy title', null);
    copy.addEventListener('click', () => copyTitle(song.title, copy));
    actions.append(copy);
    const held = heldSongFor(song);
    if (held) actions.append(saveButton(held));
    row.append(info, actions);
    list.append(row);
  }
  box.append(list);
  return box;
}

function drawSongs() {
  const old = byId('songs');
  if (old) old.replaceWith(songsSection());
}

// ---- Pages, lists and search ------------------------------------------------

const pages = [
  { group: 'browse', id: 'home', icon: 'home', label: 'Discover' },
  { group: 'browse', id: 'all', icon: 'radio', label: 'All stations' },
  { group: 'browse', id: 'world', icon: 'globe', label: 'Countries' },
  { group: 'library', id: 'fav', icon: 'heart', label: 'Favorites' },
  { group: 'library', id: 'history', icon: 'clock', label: 'History' },
  { group: 'bottomnav', id: 'settings', icon: 'settings', label: 'Settings' },
];

const pageText = {
  home: ['Discover', 'Live radio from around the world.', 'Popular worldwide'],
  all: ['All stations', 'Search the worldwide radio directory.', 'Stations'],
  world: ['Countries', 'Browse the international directory by country and language.', 'Stations'],
  fav: ['Favorites', 'Your saved radio stations.', 'Saved stations'],
  history: ['History', 'Stations you have listened to.', 'Recently played'],
};

const formats = ['MP3', 'AAC', 'AAC+', 'OGG', 'OPUS', 'FLAC', 'WMA'];

const countries = (() => {
  const skip = new Set(['EU', 'UN', 'ZZ', 'QO', 'XA', 'XB', 'XK']);
  const out = [];
  let names;
  try {
    names = new Intl.DisplayNames(['en'], { type: 'region' });
  } catch (e) {
    return out;
  }
  for (let i = 0; i < 26; i++) {
    for (let j = 0; j < 26; j++) {
      const code = String.fromCharCode(65 + i, 65 + j);
      if (skip.has(code)) continue;
      let name;
      try {
        name = names.of(code);
      } catch (e) {
        continue;
      }
      if (name && name !== code) out.push([code, name]);
    }
  }
  out.sort((a, b) => a[1].localeCompare(b[1]));
  return out;
})();

const isLibraryPage = () => browse.page === 'fav' || browse.page === 'history';

function navigate(id) {
  browse.page = id;
  browse.filters = {};
  browse.offset = 0;
  byId('search').value = '';
  byId('searchClear').hidden = true;
  changed('page');
}

function heading(title, sub) {
  const h = element('div', 'heading');
  const left = element('div');
  left.append(element('h1', null, title), element('p', 'sub', sub));
  h.append(left);
  return h;
}

function listArea(label) {
  const line = element('div', 'sectionline');
  const notice = element('div', 'notice');
  notice.id = 'notice';
  line.append(element('h2', null, label), notice);
  const list = element('div', 'list');
  list.id = 'list';
  return [line, list];
}

// The library pages list the document's own records.
function takeLibraryRows() {
  // Only station records can be shown; anything else in a hand-edited file is skipped.
  browse.rows = (browse.page === 'fav' ? library.favorites : library.history).filter((r) => r && typeof r === 'object' && !Array.isArray(r));
  const n = byId('notice');
  if (n) n.textContent = browse.rows.length + ' stations';
}

// Builds the current page from scratch.
function render() {
  browse.request++;
  if (browse.loadController) browse.loadController.abort();
  browse.loadController = null;
  const view = byId('view');
  view.replaceChildren();
  for (const b of document.querySelectorAll('.nav')) {
    const on = b.dataset.page === browse.page;
    b.classList.toggle('active', on);
    if (on) b.setAttribute('aria-current', 'page');
    else b.removeAttribute('aria-current');
  }
  byId('refresh').disabled = isLibraryPage() || browse.page === 'settings';
  byId('view').parentElement.scrollTop = 0;
  if (browse.page === 'settings') {
    settingsPage(view);
    return;
  }
  const [title, sub, label] = pageText[browse.page];
  view.append(heading(title, sub));
  if (isLibraryPage()) {
    if (browse.page === 'fav') view.firstChild.append(textButton('Add station', 'secondary', () => stationDialog(null)));
    view.append(...listArea(label));
    if (browse.page === 'history') view.append(songsSection());
    takeLibraryRows();
    changed('rows');
    return;
  }
  if (browse.page === 'home' && library.history.length) view.append(resumeCard(library.history[0]));
  view.append(filterBar(), ...listArea(label), pager());
  load();
}

function resumeCard(r) {
  const card = element('div', 'resume');
  const box = element('div', 'art');
  fillArt(box, r);
  const info = element('div', 'resume-info');
  info.append(element('div', 'station-name', asText(r.name)), element('div', 'detail', 'Continue listening'));
  card.append(box, info, textButton('Play station', 'primary', () => play(r)));
  return card;
}

function pager() {
  const p = element('div', 'pager');
  const back = textButton('Previous', 'secondary', () => {
    browse.offset = Math.max(0, browse.offset - 100);
    load();
  });
  back.id = 'back';
  const more = textButton('Next', 'secondary', () => {
    browse.offset += 100;
    load();
  });
  more.id = 'more';
  back.disabled = more.disabled = true;
  p.append(back, more);
  return p;
}

function textField(label, value) {
  const f = element('input', 'field');
  f.type = 'text';
  f.placeholder = label;
  f.setAttribute('aria-label', label);
  f.value = asText(value);
  return f;
}

function filterBar() {
  const filters = browse.filters;
  const form = element('form', 'filterbar');
  const country = selectBox([['', 'All countries'], ...countries], asText(filters.countrycode), 'Country');
  const tag = textField('Genre or tag', filters.tag);
  const language = textField('Language', filters.language);
  const codec = selectBox([['', 'All formats'], ...formats.map((f) => [f, f])], asText(filters.codec), 'Audio format');
  const apply = textButton('Apply', 'secondary');
  apply.type = 'submit';
  const group = (...controls) => {
    const g = element('div', 'filtergroup');
    g.append(...controls);
    return g;
  };
  form.append(group(country, tag), group(language, codec, apply));
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    // Keeps a name from the global search.
    browse.filters.countrycode = country.value;
    browse.filters.tag = tag.value.trim();
    browse.filters.language = language.value.trim();
    browse.filters.codec = codec.value;
    browse.offset = 0;
    load();
  });
  return form;
}

function listMessage(text, action) {
  const list = byId('list');
  if (!list) return;
  const m = element('div', 'empty', text);
  if (action) {
    m.append(element('br'), action);
  }
  list.replaceChildren(m);
}

function setPager(back, more) {
  if (byId('back')) byId('back').disabled = !back;
  if (byId('more')) byId('more').disabled = !more;
}

// Fetches the directory page for the current filters and offset.
async function load() {
  const mine = ++browse.request;
  if (browse.loadController) browse.loadController.abort();
  const controller = new AbortController();
  browse.loadController = controller;
  const notice = byId('notice');
  if (!notice) return;
  notice.textContent = 'Loading stations…';
  browse.rows = [];
  listMessage('Connecting to Radio Browser…');
  setPager(false, false);
  try {
    const q = new URLSearchParams();
    for (const [k, v] of Object.entries(browse.filters)) q.append(k, v);
    q.append('offset', String(browse.offset));
    const r = await fetch('stations?' + q, { signal: controller.signal });
    if (!r.ok) throw new Error('directory status');
    const data = JSON.parse(await r.text());
    if (!Array.isArray(data)) throw new Error('directory answer');
    if (mine !== browse.request) return;
    browse.rows = data.filter((x) => x && typeof x === 'object' && streamAddress(x));
    changed('rows');
    const range = browse.rows.length ? browse.offset + 1 + '–' + (browse.offset + browse.rows.length) : '0 stations';
    notice.textContent = (r.headers.has('X-Cached') ? 'Cached · ' : '') + range;
    setPager(browse.offset > 0, data.length >= 100);
  } catch (e) {
    if (mine !== browse.request) return;
    browse.rows = [];
    listMessage(
      'The station directory could not be reached. Check your internet connection.',
      textButton('Try again', 'secondary', () => load()),
    );
    notice.textContent = 'Unavailable';
    setPager(false, false);
  }
}

// ---- Station table, inspector and art ----------------------------------------

function rowDetail(r) {
  return (asText(r.tags) || asText(r.language) || 'Internet radio').split(',').slice(0, 4).join(', ');
}

const isPlaying = (r) => isActive() && !!playback.current && stationKey(playback.current) === stationKey(r);

const isCurrent = (r) => !!playback.current && !!r && stationKey(playback.current) === stationKey(r);

function selectStation(r) {
  browse.selected = r;
  changed('selection');
}

// Rows are kept by station key: a redraw updates the rows that stay, so their
// logos are not fetched again, and builds only the new ones.
const tableRows = new WeakMap(); // list element -> Map(key -> row elements)

function drawTable() {
  const list = byId('list');
  if (!list) return;
  if (!browse.rows.length) {
    const text =
      browse.page === 'fav'
        ? 'No favorites yet. Select the heart beside any station to save it.'
        : browse.page === 'history'
          ? 'Your listening history will appear here.'
          : 'No stations to display.';
    tableRows.delete(list);
    list.replaceChildren(element('div', 'empty', text));
    return;
  }
  const old = tableRows.get(list) || new Map();
  const made = new Map();
  const wanted = [list.querySelector(':scope > .tablehead') || tableHead()];
  for (const r of browse.rows) {
    const k = stationKey(r);
    const pool = old.get(k) || [];
    const at = pool.findIndex((d) => d.record === r);
    const d = at >= 0 ? pool.splice(at, 1)[0] : stationRow(r);
    updateRow(d);
    if (!made.has(k)) made.set(k, []);
    made.get(k).push(d);
    wanted.push(d);
  }
  tableRows.set(list, made);
  const same = wanted.length === list.children.length && wanted.every((d, i) => list.children[i] === d);
  if (!same) {
    // Keep keyboard focus where it was across the rebuild.
    const focused = document.activeElement;
    const keep = focused && list.contains(focused) && wanted.some((d) => d.contains(focused)) ? focused : null;
    list.replaceChildren(...wanted);
    if (keep) keep.focus({ preventScroll: true });
  }
  rovingRow(list);
}

function tableHead() {
  const head = element('div', 'tablehead');
  head.append(element('span'), element('span', null, 'Station'), element('span', 'country', 'Country'), element('span', 'quality', 'Format'), element('span'), element('span'));
  return head;
}

// One row of the table is in the Tab order: the one last used, else the first.
function rovingRow(list, to) {
  const rows = [...list.querySelectorAll(':scope > .station')];
  if (!rows.length) return;
  const target = to || rows.find((d) => d.dataset.key === browse.focusKey) || rows[0];
  browse.focusKey = target.dataset.key;
  for (const d of rows) d.tabIndex = d === target ? 0 : -1;
}

function stationRow(r) {
  const d = element('div', 'station');
  d.record = r;
  d.dataset.key = stationKey(r);
  const box = element('div', 'art');
  fillArt(box, r);
  const nameBlock = element('div', 'truncate');
  nameBlock.append(element('div', 'station-name', asText(r.name)), element('div', 'detail', rowDetail(r)));
  const country = element('div', 'country truncate', asText(r.country) || '—');
  const quality = element('div', 'quality', asText(r.codec) || '—');
  if (Number(r.bitrate)) quality.append(element('small', null, asText(r.bitrate) + ' kbps'));
  // The row's buttons are for the mouse; keys act on the row itself.
  const fav = iconButton('heart', 'Favorite ' + asText(r.name), () => toggleFavorite(r), 'fav');
  const playButton = iconButton('play', 'Play or stop ' + asText(r.name), () => (isPlaying(r) ? stop() : play(r)), 'play');
  fav.tabIndex = playButton.tabIndex = -1;
  d.append(box, nameBlock, country, quality, fav, playButton);
  d.addEventListener('click', (e) => {
    if (!e.target.closest('button')) selectStation(r);
  });
  d.addEventListener('dblclick', (e) => {
    if (!e.target.closest('button')) play(r);
  });
  d.addEventListener('focusin', () => rovingRow(d.parentElement, d));
  d.addEventListener('keydown', (e) => {
    if (e.target !== d) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      play(r);
    } else if (e.key === ' ') {
      e.preventDefault();
      selectStation(r);
    } else if (['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) {
      e.preventDefault();
      const rows = [...d.parentElement.querySelectorAll(':scope > .station')];
      const i = rows.indexOf(d);
      const to = { ArrowDown: Math.min(rows.length - 1, i + 1), ArrowUp: Math.max(0, i - 1), Home: 0, End: rows.length - 1 }[e.key];
      rovingRow(d.parentElement, rows[to]);
      rows[to].focus();
    }
  });
  return d;
}

// Brings a row's marks in line with the selection, playback and favorites.
function updateRow(d) {
  const r = d.record;
  d.classList.toggle('selected', !!browse.selected && stationKey(browse.selected) === d.dataset.key);
  const on = isPlaying(r);
  d.classList.toggle('playing', on);
  d.querySelector('.fav').classList.toggle('on', isFavorite(r));
  const playButton = d.querySelector('.play');
  const name = on ? 'stop' : 'play';
  if (playButton.dataset.icon !== name) {
    playButton.dataset.icon = name;
    setIcon(playButton, name);
  }
}

// The inspector's art box is kept, so that redrawing the panel for the same
// station does not fetch its logo again.
const inspectorArt = element('div', 'art');

function drawInspector() {
  const panel = byId('inspector');
  panel.replaceChildren(element('div', 'inspector-label', 'Station details'));
  const r = browse.selected || playback.current;
  const box = inspectorArt;
  if (!r) {
    fillArt(box);
    panel.append(
      box,
      element('h2', 'inspect-name', 'Select a station'),
      element('p', 'sub location', 'Choose a station from the directory to view its information.'),
    );
    return;
  }
  fillArt(box, r);
  const where = [asText(r.country), asText(r.state)].filter(Boolean).join(' · ');
  panel.append(box, element('h2', 'inspect-name', asText(r.name)), element('p', 'sub location', where));
  const actions = element('div', 'inspect-actions');
  actions.append(
    textButton(isPlaying(r) ? 'Stop' : 'Play station', 'primary', () => (isPlaying(r) ? stop() : play(r))),
    iconButton('heart', 'Favorite', () => toggleFavorite(r), isFavorite(r) ? 'on' : ''),
  );
  panel.append(actions);
  const facts = element('div', 'facts');
  const fact = (label, value) => {
    if (!value) return;
    const row = element('div', 'fact');
    row.append(element('span', null, label), element('span', null, value));
    facts.append(row);
  };
  fact('Country', asText(r.country));
  fact('Language', asText(r.language));
  fact('Format', asText(r.codec));
  fact('Bitrate', Number(r.bitrate) ? asText(r.bitrate) + ' kbps' : '');
  if (isOwnStation(r)) {
    const own = element('div', 'own');
    const edit = element('div', 'own-actions');
    edit.append(textButton('Edit', 'secondary', () => stationDialog(r)), textButton('Remove', 'secondary', () => removeOwnStation(r)));
    own.append(element('p', 'own-mark', 'Your own station'), edit);
    panel.append(own);
  }
  if (facts.childElementCount) panel.append(facts);
  if (isCurrent(r) && (playback.track || saving.held.length)) {
    const t = element('div', 'track-info');
    if (playback.track) {
      const title = element('p', 'track-title', playback.track);
      const copy = iconButton('copy', 'Copy title', null);
      copy.addEventListener('click', () => copyTitle(title.textContent, copy));
      const head = element('div', 'track-head');
      head.append(element('p', 'track-label', 'Now playing'), copy);
      t.append(head, title);
    }
    if (saving.held.length) t.append(element('p', 'track-label', 'Recent songs'));
    for (const s of saving.held) t.append(heldSongRow(s));
    panel.append(t);
  }
  const tags = asText(r.tags).split(',').filter(Boolean).join(', ');
  if (tags) panel.append(element('p', 'tags', tags));
  const home = acceptedAddress(r.homepage);
  if (home) {
    const a = element('a', 'site', 'Station website ↗');
    a.href = home;
    a.target = '_blank';
    a.rel = 'noopener noreferrer';
    a.referrerPolicy = 'no-referrer';
    panel.append(a);
  }
}

// Logos that failed once are not asked for again while the page is open.
const failedLogos = new Set();

function logoAddress(r) {
  const logo = r ? asText(r.favicon) : '';
  return logo && acceptedAddress(logo) && !failedLogos.has(logo) ? logo : '';
}

// The placeholder, with the station's logo over it once the logo has loaded.
// A box that already shows this logo is left alone.
function fillArt(box, r) {
  const logo = logoAddress(r);
  if (box.firstChild && box.dataset.logo === logo) return;
  box.dataset.logo = logo;
  setIcon(box, 'radio');
  if (!logo) return;
  const img = element('img');
  img.alt = '';
  img.loading = 'lazy';
  img.referrerPolicy = 'no-referrer';
  img.addEventListener('load', () => img.classList.add('loaded'));
  img.addEventListener('error', () => {
    failedLogos.add(logo);
    img.remove();
  });
  img.src = 'image?url=' + encodeURIComponent(logo);
  box.append(img);
}

// ---- Playback engine ----------------------------------------------------------

const audio = byId('audio');

function stationDetail(r) {
  return [asText(r.country), asText(r.codec), Number(r.bitrate) ? asText(r.bitrate) + ' kbps' : ''].filter(Boolean).join(' · ');
}

function play(r) {
  const wait = stop();
  try {
    startOutputChain();
  } catch (e) {
    console.error(e);
  }
  // Playing the same station again keeps the songs it still holds.
  if (!isCurrent(r)) forgetHeldSongs();
  playback.current = r;
  browse.selected = r;
  const k = stationKey(r);
  playback.queue = browse.rows.some((x) => stationKey(x) === k) ? browse.rows.slice() : [r];
  playback.retry = 0;
  playback.pending = true;
  fillArt(byId('nowArt'), r);
  byId('nowName').textContent = asText(r.name);
  byId('nowDetail').textContent = stationDetail(r);
  setMediaMetadata('');
  playback.status = 'connecting';
  changed('playback', 'selection');
  // A station that was playing fades out before the next one connects.
  if (wait) connection.startTimer = setTimeout(connect, wait);
  else connect();
}

function isHLS(r, src) {
  return Number(r.hls) === 1 || /\.m3u8(?=$|[?#])/i.test(src);
}

function armWatchdog(g) {
  clearTimeout(connection.watchdog);
  connection.watchdog = setTimeout(() => connectionFailed(g), 25000);
}

function startAudio(g) {
  const p = audio.play();
  if (p && p.catch) {
    p.catch((e) => {
      // Other refusals are followed by the element's own error event.
      if (e && e.name === 'NotAllowedError' && g === connection.generation && isActive()) stop('Press Play to start');
    });
  }
}

function connect() {
  if (!playback.current || !isActive()) return;
  detach();
  const g = connection.generation;
  const src = streamAddress(playback.current);
  if (!src) {
    stop('Invalid stream address');
    return;
  }
  connection.session = crypto.randomUUID();
  updateTrack('');
  fadeTo(0, 0);
  setPlayback('connecting', playback.retry > 0 ? 'Reconnecting…' : 'Connecting…');
  armWatchdog(g);
  if (isHLS(playback.current, src)) {
    connectHLS(src, g);
    return;
  }
  const keep = typeof library.keepSongs === 'boolean' ? library.keepSongs : true;
  audio.src = 'stream?url=' + encodeURIComponent(src) + '&id=' + encodeURIComponent(connection.session) + (keep ? '' : '&capture=0');
  const id = connection.session;
  if (keep) saving.sessions = [id, ...saving.sessions].slice(0, 5);
  connection.metadataTimer = setInterval(() => pollTitle(g, id), 2000);
  startAudio(g);
}

function connectHLS(src, g) {
  const source = 'hls?url=' + encodeURIComponent(src);
  const Lib = window.Hls;
  if (Lib && Lib.isSupported()) {
    // Titles are read from the metadata event; cue tracks would need a data:
    // track source, which the page's media policy refuses.
    const h = new Lib({
      enableWorker: false,
      lowLatencyMode: false,
      maxBufferLength: 20,
      backBufferLength: 15,
      enableID3MetadataCues: false,
      enableEmsgMetadataCues: false,
    });
    connection.hls = h;
    h.on(Lib.Events.ERROR, (_, data) => {
      if (data && data.fatal) connectionFailed(g);
    });
    h.on(Lib.Events.MANIFEST_PARSED, () => {
      if (g === connection.generation) startAudio(g);
    });
    h.on(Lib.Events.FRAG_PARSING_METADATA, (_, data) => {
      if (g !== connection.generation) return;
      for (const s of (data && data.samples) || []) {
        const t = id3Text(s.data);
        if (t) updateTrack(t);
      }
    });
    h.attachMedia(audio);
    h.loadSource(source);
  } else if (audio.canPlayType('application/vnd.apple.mpegurl')) {
    audio.src = source;
    startAudio(g);
  } else {
    stop('Unable to play this stream');
  }
}

// Ends the current connection; its late callbacks see a new generation.
function detach() {
  connection.generation++;
  clearTimeout(connection.fadeTimer);
  connection.fadeTimer = null;
  clearTimeout(connection.watchdog);
  connection.watchdog = null;
  clearInterval(connection.metadataTimer);
  connection.metadataTimer = null;
  if (connection.hls) {
    try {
      connection.hls.destroy();
    } catch (e) {
      // the instance is being dropped either way
    }
    connection.hls = null;
  }
  // The pause event this causes is ours, not the listener's.
  if (!audio.paused) connection.ownPauses++;
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
}

// Stops playback; a reason makes it a failure and is shown instead of "Stopped".
// With fading on, sound that is playing fades out first and the stream is let
// go at the end of the fade; the returned milliseconds say how long that takes.
function stop(reason, fadeSeconds = FADE_SECONDS) {
  clearTimeout(connection.retryTimer);
  connection.retryTimer = null;
  clearTimeout(connection.startTimer);
  connection.startTimer = null;
  playback.status = reason ? 'failed' : 'idle';
  const ramp = !audio.paused && audio.getAttribute('src') ? fadeTo(0, fadeSeconds) : 0;
  // The timers and the audio clock drift a little: let go only once silence is certain.
  const wait = ramp ? ramp + 30 : 0;
  if (wait) {
    const g = connection.generation;
    connection.fadeTimer = setTimeout(() => {
      if (g === connection.generation) detach();
    }, wait);
  } else detach();
  updateTrack('');
  playback.statusText = reason || 'Stopped';
  if (saving.sessions.length) listHeldSongsIn(10 * 60000 + 5000);
  // Redrawn even when nothing played: the marks always end in a known state.
  changed('playback', 'status');
  return wait;
}

function connectionFailed(g) {
  if (!isActive() || g !== connection.generation) return;
  detach();
  clearTimeout(connection.retryTimer);
  connection.retryTimer = null;
  if (playback.retry >= 3) {
    stop('Station temporarily unavailable');
    return;
  }
  playback.retry++;
  setPlayback('retrying', 'Reconnecting (' + playback.retry + '/3)');
  connection.retryTimer = setTimeout(connect, 1000 * 2 ** playback.retry);
}

audio.addEventListener('playing', () => {
  if (!isActive()) return;
  clearTimeout(connection.watchdog);
  connection.watchdog = null;
  setPlayback('live', 'Live');
  // A reconnection during the sleep timer's fade-out stays quiet.
  if (!playback.sleepFadeTimer && !playback.sleepFading) fadeTo(1, FADE_SECONDS);
  playback.retry = 0;
  if (playback.pending) {
    playback.pending = false;
    const r = playback.current;
    recordPlay(r);
    // The report is a courtesy to the directory; its answer changes nothing here.
    if (asText(r.stationuuid)) fetch('click?id=' + encodeURIComponent(asText(r.stationuuid))).catch(() => {});
  }
});
audio.addEventListener('waiting', () => {
  if (!isActive()) return;
  // Waiting for data counts as connecting until the audio plays again.
  setPlayback('connecting', 'Buffering…');
  armWatchdog(connection.generation);
});
audio.addEventListener('error', () => {
  if (isActive() && audio.error) connectionFailed(connection.generation);
});
audio.addEventListener('ended', () => {
  if (isActive()) connectionFailed(connection.generation);
});
// A pause from outside the page (a media key, a headset button, the system's
// media controls) ends playback as Stop does. The element also pauses when a
// stream ends; the ended event handles that.
audio.addEventListener('pause', () => {
  if (connection.ownPauses > 0) {
    connection.ownPauses--;
    return;
  }
  if (isActive() && !audio.ended) stop();
});

// The system's media controls act as the player bar's buttons.
function mediaActions() {
  if (!('mediaSession' in navigator)) return;
  const actions = {
    play: () => {
      if (!isActive() && playback.current) play(playback.current);
    },
    pause: () => {
      if (isActive()) stop();
    },
    stop: () => {
      if (isActive()) stop();
    },
    previoustrack: () => stepQueue(-1),
    nexttrack: () => stepQueue(1),
  };
  for (const [action, handler] of Object.entries(actions)) {
    try {
      navigator.mediaSession.setActionHandler(action, handler);
    } catch (e) {
      // this browser does not offer the action; the page's own buttons remain
    }
  }
}

function pollTitle(g, id) {
  fetch('metadata?id=' + encodeURIComponent(id), { cache: 'no-store' })
    .then((r) => r.json())
    .then((d) => {
      if (g === connection.generation && isActive()) updateTrack(d && d.title);
    })
    // A failed poll is simply asked again two seconds later.
    .catch(() => {});
}

function setMediaMetadata(t) {
  if (!('mediaSession' in navigator) || typeof MediaMetadata === 'undefined' || !playback.current) return;
  try {
    const name = asText(playback.current.name);
    const parts = t.split(' - ');
    const m =
      parts.length >= 2
        ? { title: parts.slice(1).join(' - '), artist: parts[0], album: name }
        : { title: t || name, artist: name, album: name };
    const logo = logoAddress(playback.current);
    if (logo) m.artwork = [{ src: 'image?url=' + encodeURIComponent(logo) }];
    navigator.mediaSession.metadata = new MediaMetadata(m);
  } catch (e) {
    // the system's media controls are a courtesy; playback does not depend on them
  }
}

function updateTrack(title) {
  const t = asText(title).trim().slice(0, 500);
  if (t === playback.track) return;
  // A title after another ends a song (the first one of a connection only
  // names the song we joined); the player has split it off by the time we ask.
  if (t && playback.track && saving.sessions.length) listHeldSongsIn(1000);
  playback.track = t;
  if (t && playback.current && isActive()) recordSong(t, asText(playback.current.name));
  changed('track');
}

// ---- Saving songs -----------------------------------------------------------------

function forgetHeldSongs() {
  clearTimeout(saving.timer);
  saving.timer = null;
  saving.sessions = [];
  saving.held = [];
  changed('saved');
}

function listHeldSongsIn(ms) {
  clearTimeout(saving.timer);
  saving.timer = setTimeout(listHeldSongs, ms);
}

// Asks the player for the finished songs of each connection of this play; a
// connection it no longer knows (ten minutes after it ended) is dropped.
async function listHeldSongs() {
  saving.timer = null;
  const asked = saving.sessions.slice();
  const held = [];
  const known = [];
  for (const id of asked) {
    try {
      const r = await fetch('tracks?id=' + encodeURIComponent(id), { cache: 'no-store' });
      if (r.status === 404) continue;
      known.push(id);
      if (!r.ok) continue;
      const list = (await r.json()).tracks || [];
      for (const x of list.slice().reverse()) {
        if (!x.running) held.push({ session: id, track: x.track, title: asText(x.title), joinedLate: !!x.joinedLate, start: Date.parse(x.start) });
      }
    } catch (e) {
      // a connection that cannot be asked now keeps its place for the next look
      known.push(id);
    }
  }
  if (saving.sessions.join() !== asked.join()) return; // another play began meanwhile
  saving.sessions = known;
  saving.held = held;
  changed('saved');
}

function saveButton(s) {
  const label = s.joinedLate ? 'Save (joined late)' : 'Save song';
  const save = textButton(label, 'secondary', () => saveSong(s));
  save.setAttribute('aria-label', label + ' ' + (s.title || 'Untitled song'));
  return save;
}

function heldSongRow(s) {
  const row = element('div', 'held-song');
  row.append(element('span', null, s.title || 'Untitled song'), saveButton(s));
  return row;
}

// The held song that an entry of the songs heard stands for: same station,
// same title, and first seen within a minute of the song's start (the title
// reaches the page at its next poll, the joined song's start is the stream's).
function heldSongFor(song) {
  if (!playback.current || song.station !== asText(playback.current.name)) return null;
  const seen = Date.parse(song.time);
  return saving.held.find((h) => h.title === song.title && Math.abs(seen - h.start) < 60000) || null;
}

// The player names the file after the song (Content-Disposition).
function saveSong(s) {
  const a = element('a');
  a.href = 'track?id=' + encodeURIComponent(s.session) + '&track=' + encodeURIComponent(s.track);
  a.download = '';
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
}

// Reads a synchsafe integer (seven bits per byte) at offset o.
function synchsafeInt(b, o) {
  return ((b[o] & 0x7f) << 21) | ((b[o + 1] & 0x7f) << 14) | ((b[o + 2] & 0x7f) << 7) | (b[o + 3] & 0x7f);
}

function id3Frame(x) {
  if (!x.length) return null;
  const enc = x[0];
  let rest = x.subarray(1);
  let label;
  if (enc === 0) label = 'windows-1252';
  else if (enc === 1) {
    if (rest[0] === 0xff && rest[1] === 0xfe) label = 'utf-16le';
    else if (rest[0] === 0xfe && rest[1] === 0xff) label = 'utf-16be';
    else return null;
    rest = rest.subarray(2);
  } else if (enc === 2) label = 'utf-16be';
  else if (enc === 3) label = 'utf-8';
  else return null;
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(rest).replace(/\0/g, '').trim();
  } catch (e) {
    return null;
  }
}

function id3Text(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes || []);
  let title = '';
  let artist = '';
  let p = 0;
  while (b.length - p >= 10) {
    if (b[p] !== 0x49 || b[p + 1] !== 0x44 || b[p + 2] !== 0x33) {
      p++;
      continue;
    }
    const v = b[p + 3];
    const end = Math.min(b.length, p + 10 + synchsafeInt(b, p + 6));
    if ((v !== 3 && v !== 4) || b[p + 5] & 0xc0) {
      p = end;
      continue;
    }
    let i = p + 10;
    while (end - i >= 10) {
      const id = String.fromCharCode(b[i], b[i + 1], b[i + 2], b[i + 3]);
      const size = v === 4 ? synchsafeInt(b, i + 4) : b[i + 4] * 0x1000000 + ((b[i + 5] << 16) | (b[i + 6] << 8) | b[i + 7]);
      if (size === 0 || i + 10 + size > end) break;
      if (id === 'TIT2' || id === 'TPE1') {
        const t = id3Frame(b.subarray(i + 10, i + 10 + size));
        if (t !== null) {
          if (id === 'TIT2') title = t;
          else artist = t;
        }
      }
      i += 10 + size;
    }
    p = end;
  }
  if (!title) return '';
  return artist ? artist + ' - ' + title : title;
}

function stepQueue(direction) {
  if (playback.queue.length < 2) return;
  const q = playback.queue.slice();
  const k = stationKey(playback.current);
  const i = q.findIndex((x) => stationKey(x) === k);
  play(q[(((i + direction) % q.length) + q.length) % q.length]);
  // Keep cycling the same list even when the page now shows other rows.
  playback.queue = q;
  changed('playback');
}

function drawPlayerBar() {
  const current = playback.current;
  const t = byId('toggle');
  setIcon(t, isActive() ? 'stop' : 'play');
  t.disabled = !current;
  const f = byId('nowFav');
  f.disabled = !current;
  f.classList.toggle('on', !!current && isFavorite(current));
  byId('prev').disabled = byId('next').disabled = playback.queue.length < 2;
  const mute = byId('mute');
  setIcon(mute, playback.muted ? 'mute' : 'volume');
  mute.classList.toggle('on', playback.muted);
  mute.setAttribute('aria-pressed', String(playback.muted));
  byId('volume').classList.toggle('muted', playback.muted);
  if ('mediaSession' in navigator) navigator.mediaSession.playbackState = isActive() ? 'playing' : current ? 'paused' : 'none';
}

// The line under the station name: the title while there is one, else the station's details.
function drawNowDetail() {
  if (!playback.current) return;
  byId('nowDetail').textContent = playback.track || stationDetail(playback.current);
}

// ---- Equalizer and output chain -------------------------------------------------

const bands = [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000];
const bandLabel = (f) => (f >= 1000 ? f / 1000 + 'k' : String(f));
const presets = {
  Flat: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
  Pop: [-1, 2, 3, 2, 0, -1, 1, 3, 2, 0],
  Rock: [4, 3, 1, -1, -2, 0, 2, 3, 4, 3],
  Jazz: [3, 2, 1, 2, -1, -1, 0, 2, 3, 2],
  Classical: [3, 2, 1, 0, 0, 0, 0, 1, 2, 3],
  Electronic: [4, 3, 1, 0, -2, 0, 1, 2, 3, 4],
  Speech: [-5, -4, -2, 1, 3, 4, 3, 1, -1, -3],
  'Bass boost': [6, 5, 4, 2, 0, 0, 0, 0, 0, 0],
};

// Builds the chain on first use and makes sure it runs.
function startOutputChain() {
  const chain = equalizer;
  if (!chain.context) {
    const Context = window.AudioContext || window.webkitAudioContext;
    const ctx = new Context();
    chain.context = ctx;
    const source = ctx.createMediaElementSource(audio);
    chain.preamp = ctx.createGain();
    chain.filters = bands.map((f) => {
      const n = ctx.createBiquadFilter();
      n.type = 'peaking';
      n.frequency.value = Math.min(f, 0.45 * ctx.sampleRate);
      n.Q.value = 1.4;
      n.gain.value = 0;
      return n;
    });
    const limiter = ctx.createDynamicsCompressor();
    limiter.threshold.value = -2;
    limiter.knee.value = 0;
    limiter.ratio.value = 20;
    limiter.attack.value = 0.003;
    limiter.release.value = 0.15;
    chain.limiter = limiter;
    // The fader eases the sound in and out; it is at 1 whenever fading is off.
    chain.fader = ctx.createGain();
    chain.fader.gain.value = fadeWanted() ? 0 : 1;
    let node = source;
    for (const next of [chain.preamp, ...chain.filters, limiter, chain.fader]) {
      node.connect(next);
      node = next;
    }
    chain.fader.connect(ctx.destination);
    applyEqualizer();
  }
  // A refused resume leaves the context suspended; the next play asks again.
  if (chain.context.state !== 'running') chain.context.resume().catch(() => {});
}

const FADE_SECONDS = 0.4;
const SLEEP_FADE_SECONDS = 10;

const fadeWanted = () => library.fade !== false;

// Moves the fader to a level: along a straight ramp when fading is on and the
// chain runs, at once otherwise. Returns the milliseconds the ramp takes.
function fadeTo(level, seconds) {
  const { context, fader } = equalizer;
  if (!fader) return 0;
  const gain = fader.gain;
  const now = context.currentTime;
  gain.cancelScheduledValues(now);
  if (!fadeWanted()) {
    gain.setValueAtTime(1, now);
    return 0;
  }
  if (!seconds || context.state !== 'running') {
    gain.setValueAtTime(level, now);
    return 0;
  }
  gain.setValueAtTime(gain.value, now);
  gain.linearRampToValueAtTime(level, now + seconds);
  return seconds * 1000;
}

function applyEqualizer() {
  const { context, preamp, filters } = equalizer;
  if (!context) return;
  const eq = library.eq;
  const working = eq.values.map((v) => (eq.enabled ? v : 0));
  const now = context.currentTime;
  filters.forEach((n, i) => n.gain.setTargetAtTime(working[i], now, 0.015));
  const boosted = working.some((v) => v > 0);
  const headroom = Math.max(0, ...working) + (boosted ? 3 : 0);
  preamp.gain.setTargetAtTime(Math.pow(10, -headroom / 20), now, 0.02);
}

function eqPanel() {
  const eq = library.eq;
  const panel = element('section', 'eq-panel');
  const head = element('div', 'eq-head');
  const sw = element('label', 'eq-switch');
  const check = element('input');
  check.type = 'checkbox';
  check.setAttribute('aria-label', 'Enable equalizer');
  sw.append(check, document.createTextNode('Enabled'));
  head.append(element('div', 'eq-title', 'Equalizer'), sw);
  const tools = element('div', 'eq-tools');
  const preset = selectBox([...Object.keys(presets), 'Custom'].map((n) => [n, n]), eq.preset, 'Equalizer preset');
  const reset = textButton('Reset', 'secondary', () => {
    library.eq.values = bands.map(() => 0);
    library.eq.preset = 'Flat';
    sync();
    applyEqualizer();
    saveLibrary();
  });
  tools.append(preset, reset);
  const grid = element('div', 'eq-grid');
  const sliders = [];
  const values = [];
  bands.forEach((f, i) => {
    const band = element('div', 'eq-band');
    const out = element('output', 'eq-value');
    const s = element('input');
    s.type = 'range';
    s.min = '-12';
    s.max = '12';
    s.step = '1';
    s.setAttribute('aria-label', f + ' Hz gain');
    s.addEventListener('input', () => {
      library.eq.values[i] = Number(s.value);
      library.eq.preset = 'Custom';
      sync();
      applyEqualizer();
    });
    s.addEventListener('change', () => saveLibrary());
    band.append(out, s, element('div', 'eq-freq', bandLabel(f)));
    grid.append(band);
    sliders.push(s);
    values.push(out);
  });
  function sync() {
    const e = library.eq;
    preset.value = e.preset;
    check.checked = e.enabled;
    e.values.forEach((v, i) => {
      sliders[i].value = String(v);
      values[i].textContent = v > 0 ? '+' + v : String(v);
      sliders[i].disabled = !e.enabled;
    });
    preset.disabled = reset.disabled = !e.enabled;
  }
  check.addEventListener('change', () => {
    library.eq.enabled = check.checked;
    sync();
    applyEqualizer();
    saveLibrary();
  });
  preset.addEventListener('change', () => {
    // "Custom" has no gains of its own: choosing it changes nothing.
    if (!Object.prototype.hasOwnProperty.call(presets, preset.value)) {
      sync();
      return;
    }
    library.eq.values = presets[preset.value].slice();
    library.eq.preset = preset.value;
    sync();
    applyEqualizer();
    saveLibrary();
  });
  sync();
  panel.append(head, element('p', 'sub', 'Adjust the sound to your speakers or headphones.'), tools, grid, element('p', 'eq-foot', 'Frequency (Hz) · Gain (dB)'));
  return panel;
}

// ---- Settings, sleep timer, keyboard ----------------------------------------------

// A settings row; `resultId` adds a line under the description for the control's answers.
function settingRow(title, description, control, resultId) {
  const row = element('div', 'setting');
  const text = element('div');
  text.append(element('strong', null, title), element('div', 'desc', description));
  if (resultId) {
    const result = element('div', 'desc result');
    result.id = resultId;
    result.setAttribute('role', 'status');
    text.append(result);
  }
  const controls = Array.isArray(control) ? control : [control];
  if (controls.length > 1) {
    const group = element('div', 'setting-controls');
    group.append(...controls);
    row.append(text, group);
  } else row.append(text, controls[0]);
  return row;
}

// A check box bound to a yes/no key of the library document.
function checkSetting(name, fallback, label) {
  const check = element('input');
  check.type = 'checkbox';
  check.setAttribute('aria-label', label);
  check.checked = typeof library[name] === 'boolean' ? library[name] : fallback;
  check.addEventListener('change', () => {
    library[name] = check.checked;
    if (name === 'fade' && isActive()) fadeTo(1, 0);
    if (name === 'keepSongs' && !check.checked) forgetHeldSongs();
    saveLibrary();
  });
  return check;
}

function settingsPage(view) {
  view.append(heading('Settings', 'Playback and local library preferences.'));
  const box = element('div', 'settings');
  const theme = selectBox([['dark', 'Dark'], ['light', 'Light']], asText(library.theme), 'Appearance');
  theme.addEventListener('change', () => {
    library.theme = theme.value;
    document.body.classList.toggle('light', theme.value === 'light');
    saveLibrary();
  });
  box.append(
    settingRow('Appearance', 'Choose the interface color scheme.', theme),
    settingRow('Listening history', 'Remove the locally stored list of recently played stations.', textButton('Clear history', 'secondary', clearHistory)),
    settingRow('Export favorites', 'Save your favorites as an M3U playlist.', textButton('Export M3U', 'secondary', exportM3U)),
    settingRow('Import playlist', 'Add the stations of an M3U, PLS or XSPF file to your favorites.', fileButton('Import playlist', '.m3u,.m3u8,.pls,.xspf,audio/x-mpegurl,audio/x-scpls,application/xspf+xml', importPlaylist, 'importResult'), 'importResult'),
    settingRow(
      'Library backup',
      'Save your whole library to a file, or bring it back from one.',
      [textButton('Back up library', 'secondary', backUpLibrary), fileButton('Restore library', '.json,application/json', restoreLibrary, 'restoreResult')],
      'restoreResult',
    ),
    settingRow('Resume the last station at start', 'Play the most recent station from your history when the player opens.', checkSetting('resume', false, 'Resume the last station at start')),
    settingRow('Fade in and out', 'Ease the sound in and out when starting, stopping and switching stations.', checkSetting('fade', true, 'Fade in and out')),
    settingRow('Keep recent songs for saving', 'The last few songs of a station stay ready to save after you hear them. Saved songs are for your personal use.', checkSetting('keepSongs', true, 'Keep recent songs for saving')),
    eqPanel(),
  );
  const about = element('div', 'about');
  const credit = element('p', null, 'Station directory: ');
  const link = element('a', null, 'Radio Browser');
  link.href = 'https://www.radio-browser.info/';
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.referrerPolicy = 'no-referrer';
  credit.append(link);
  const title = element('p');
  title.append(element('strong', null, 'About'));
  about.append(title, element('p', null, 'Discover live radio from around the world, browse stations by country or genre, and save your favorites.'), credit);
  box.append(about);
  view.append(box);
}

// ---- The view -------------------------------------------------------------------

// The one listener of the store: redraws the parts of the view that depend on
// what changed.
function redraw(parts) {
  const has = (...names) => names.some((n) => parts.has(n));
  // A new page builds its own table (the library pages at once, the directory
  // pages when their answer arrives).
  const newPage = has('page');
  if (newPage) render();
  if ((has('favorites') && browse.page === 'fav') || (has('history') && browse.page === 'history')) {
    takeLibraryRows();
    parts.add('rows');
  }
  if (has('songs', 'saved') && browse.page === 'history') drawSongs();
  if (has('status')) {
    const s = byId('status');
    s.textContent = playback.statusText;
    s.classList.toggle('live', playback.statusText === 'Live');
  }
  if (has('track')) {
    drawNowDetail();
    setMediaMetadata(playback.track);
  }
  if (has('playback', 'favorites', 'mute')) drawPlayerBar();
  if (has('playback', 'favorites', 'selection')) drawInspector();
  else if (has('track', 'saved') && browse.selected && isCurrent(browse.selected)) drawInspector();
  if (!newPage && has('rows', 'playback', 'favorites', 'selection')) drawTable();
}

store.addEventListener('change', (e) => redraw(e.detail));

// ---- Wiring ---------------------------------------------------------------------

(function shell() {
  const brand = byId('brand');
  brand.addEventListener('error', () => {
    brand.hidden = true;
  });
  if (brand.complete && brand.naturalWidth === 0) brand.hidden = true;
  setIcon(byId('searchIcon'), 'search');
  setIcon(byId('refresh'), 'refresh');
  setIcon(byId('prev'), 'prev');
  setIcon(byId('toggle'), 'play');
  setIcon(byId('next'), 'next');
  setIcon(byId('nowFav'), 'heart');
  setIcon(byId('mute'), 'volume');

  for (const p of pages) {
    const b = element('button', 'nav');
    b.type = 'button';
    b.dataset.page = p.id;
    b.title = p.label;
    const ic = element('span');
    setIcon(ic, p.icon);
    b.append(ic, element('span', null, p.label));
    b.addEventListener('click', () => navigate(p.id));
    byId(p.group).append(b);
  }

  byId('global').addEventListener('submit', (e) => {
    e.preventDefault();
    browse.page = 'all';
    browse.filters = { name: byId('search').value.trim() };
    browse.offset = 0;
    changed('page');
  });
  byId('refresh').addEventListener('click', () => load());

  // Our own clear button: the native one cannot follow the theme.
  const search = byId('search');
  const clear = byId('searchClear');
  setIcon(clear, 'close');
  const showClear = () => (clear.hidden = search.value === '');
  search.addEventListener('input', showClear);
  const cleared = () => {
    showClear();
    // A list filtered by name goes back to the whole directory.
    if (browse.filters.name) byId('global').requestSubmit();
  };
  clear.addEventListener('click', () => {
    search.value = '';
    search.focus();
    cleared();
  });
  // Escape empties a search field and fires its search event.
  search.addEventListener('search', () => {
    if (search.value === '') cleared();
  });
  showClear();

  byId('skip').addEventListener('click', (e) => {
    e.preventDefault();
    const first = [...document.querySelectorAll('.player button, .player input, .player select')].find((c) => !c.disabled);
    if (first) first.focus();
  });

  // The search box's ring is for keyboard focus; a text field counts as
  // focus-visible even when clicked, so the page tracks how focus came.
  document.addEventListener('pointerdown', () => document.documentElement.classList.add('pointer'), true);
  document.addEventListener('keydown', () => document.documentElement.classList.remove('pointer'), true);

  mediaActions();

  byId('toggle').addEventListener('click', () => {
    if (isActive()) stop();
    else if (playback.current) play(playback.current);
  });
  byId('prev').addEventListener('click', () => stepQueue(-1));
  byId('next').addEventListener('click', () => stepQueue(1));
  byId('nowFav').addEventListener('click', () => toggleFavorite(playback.current));
  byId('mute').addEventListener('click', () => {
    playback.muted = !playback.muted;
    audio.muted = playback.muted;
    changed('mute');
  });
  const volume = byId('volume');
  volume.addEventListener('input', () => {
    const v = Number(volume.value);
    audio.volume = v / 100;
    library.volume = v;
  });
  volume.addEventListener('change', () => saveLibrary());

  const sleep = byId('sleep');
  sleep.addEventListener('change', () => {
    clearTimeout(playback.sleepTimer);
    playback.sleepTimer = null;
    clearTimeout(playback.sleepFadeTimer);
    playback.sleepFadeTimer = null;
    if (playback.sleepFading) fadeTo(1, isActive() ? FADE_SECONDS : 0);
    playback.sleepFading = false;
    const minutes = Number(sleep.value);
    if (minutes) {
      const end = minutes * 60000;
      // The last ten seconds fade out; the stop itself then comes at the full time.
      playback.sleepFadeTimer = setTimeout(() => {
        playback.sleepFadeTimer = null;
        playback.sleepFading = true;
        if (isActive()) fadeTo(0, SLEEP_FADE_SECONDS);
      }, end - SLEEP_FADE_SECONDS * 1000);
      playback.sleepTimer = setTimeout(() => {
        playback.sleepTimer = null;
        playback.sleepFading = false;
        stop(undefined, 0);
        sleep.value = '0';
      }, end);
    }
  });

  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && (e.key === 'k' || e.key === 'K')) {
      e.preventDefault();
      byId('search').focus();
      byId('search').select();
    }
  });
})();

start();
