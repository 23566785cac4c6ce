// Songs the player keeps for saving: the connections of the station playing
// and of the one just left (newest first), and the finished songs they hold,
// newest first; and the list of songs heard on the History page. `saving`
// changes only here.
import { heldTracks, routes } from './api.js';
import { byId, copyTitle, element, followDownload, iconButton, isolated, ownDirection, textButton } from './dom.js';
import { songsHeard } from './library.js';
import { playback } from './playback.js';
import { changed, deepFreeze } from './store.js';
import { asText, countText, stationKey } from './values.js';

export let saving = deepFreeze({ held: [] });
// The connections asked ({ id, key, name }), which nothing on screen shows.
let sessions = [];
// The station just left: its connections stay asked while the player keeps them.
let left = '';
let soon = null;
let later = null;

// The player keeps a stopped connection's songs for ten minutes.
const KEPT_AFTER_STOP_MS = 10 * 60000 + 5000;
// By then the player has split off the song that a title change or a stop ended.
const SPLIT_MS = 1000;

function set(change) {
  saving = deepFreeze({ ...saving, ...change });
  changed('saved');
}

const currentKey = () => (playback.current ? stationKey(playback.current) : '');

export function forgetHeldSongs() {
  clearTimeout(soon);
  clearTimeout(later);
  soon = later = null;
  sessions = [];
  left = '';
  set({ held: [] });
}

// Another station is about to play: the one playing now becomes the one
// just left. The next play's first connection (or listing) lets go of any
// station before it; the one about to play may be among them, as when
// switching back.
export function leaveStation() {
  left = currentKey();
}

const kept = (s) => s.key === currentKey() || s.key === left;

// A new connection whose songs the player keeps; the last five of each station are asked.
export function addSession(id) {
  const key = currentKey();
  const name = playback.current ? asText(playback.current.name) : '';
  const mine = [{ id, key, name }, ...sessions.filter((s) => s.key === key)].slice(0, 5);
  sessions = [...mine, ...sessions.filter((s) => s.key !== key && kept(s)).slice(0, 5)];
}

export function listHeldSongsIn(ms) {
  if (!sessions.length) return;
  clearTimeout(soon);
  soon = setTimeout(listHeldSongs, ms);
}

// After a stop: a song that ended just before it is listed a moment later
// (the stop does not put off the listing a title change asked for), and
// every song is gone once the player lets the connection go.
export function listHeldSongsAfterStop() {
  listHeldSongsIn(SPLIT_MS);
  if (!sessions.length) return;
  clearTimeout(later);
  later = setTimeout(listHeldSongs, KEPT_AFTER_STOP_MS);
}

// Asks the player for the finished songs of each connection kept; a
// connection it no longer knows (ten minutes after it ended) is dropped.
async function listHeldSongs() {
  soon = null;
  sessions = sessions.filter(kept);
  const asked = sessions.slice();
  const held = [];
  const known = [];
  for (const s of asked) {
    try {
      const list = await heldTracks(s.id);
      if (list === null) continue;
      known.push(s);
      for (const x of list.slice().reverse()) {
        if (!x.running) held.push({ session: s.id, key: s.key, station: s.name, track: x.track, title: asText(x.title), joinedLate: !!x.joinedLate, start: Date.parse(x.start) });
      }
    } catch (e) {
      // a connection that cannot be asked now keeps its place for the next look
      known.push(s);
    }
  }
  // Another connection began meanwhile: ask again, with it.
  if (sessions.map((s) => s.id).join() !== asked.map((s) => s.id).join()) {
    listHeldSongsIn(SPLIT_MS);
    return;
  }
  sessions = known;
  set({ held });
}

// The held songs of a station (the one playing or the one just left).
export const heldOf = (r) => (r ? saving.held.filter((h) => h.key === stationKey(r)) : []);

export function saveButton(s) {
  const label = s.joinedLate ? 'Save (joined late)' : 'Save song';
  // The player names the file after the song (Content-Disposition).
  const save = textButton(label, 'secondary', () => followDownload(routes.track(s.session, s.track), ''));
  save.setAttribute('aria-label', label + ' ' + (s.title || 'Untitled song'));
  return save;
}

export function heldSongRow(s) {
  const row = element('div', 'held-song');
  row.append(ownDirection(element('span', null, s.title || 'Untitled song')), saveButton(s));
  return row;
}

// The held song that an entry of the songs heard stands for: same station,
// same title, and first seen within a minute of the song's start (the title
// reaches the page at its next poll, the joined song's start is the stream's).
function heldSongFor(song) {
  const seen = Date.parse(song.time);
  return saving.held.find((h) => h.station === song.station && h.title === song.title && Math.abs(seen - h.start) < 60000) || null;
}

// One format for every row: making one per row costs more than the row.
let format = null;
const timeFormat = () => format || (format = new Intl.DateTimeFormat([], { dateStyle: 'medium', timeStyle: 'short' }));

// Rows of the songs heard, kept per entry (entries are frozen and kept
// as new songs come): a new song adds one row, the rest (and the focus in
// them) stay, and the History page opens with the rows it had.
const songRows = new WeakMap();

function songRow(song) {
  const row = element('div', 'song');
  const info = element('div', 'truncate');
  const when = new Date(song.time);
  const time = Number.isNaN(when.getTime()) ? '' : timeFormat().format(when);
  // The station's name keeps its own direction inside the line.
  const detail = element('div', 'detail');
  const station = asText(song.station);
  if (station) detail.append(isolated(station));
  if (time) detail.append((station ? ' · ' : '') + time);
  info.append(ownDirection(element('div', 'station-name', song.title)), detail);
  // Room for further actions on a song beside the copy button.
  const actions = element('div', 'song-actions');
  const copy = iconButton('copy', 'Copy title', null);
  copy.setAttribute('aria-label', 'Copy title ' + song.title);
  copy.addEventListener('click', () => copyTitle(song.title, copy));
  actions.append(copy);
  row.append(info, actions);
  row.held = null;
  return row;
}

// Brings a row's Save button in line with what the player holds.
function updateSongRow(row, song) {
  const held = heldSongFor(song);
  if (held === row.held) return;
  const actions = row.querySelector('.song-actions');
  const old = actions.querySelector('.secondary');
  const focused = old && old === document.activeElement;
  if (old) old.remove();
  row.held = held;
  if (held) {
    const save = saveButton(held);
    // Before Copy, so that the Copy buttons line up at the right end.
    actions.prepend(save);
    if (focused) save.focus({ preventScroll: true });
  } else if (focused) actions.querySelector('button').focus({ preventScroll: true });
}

function fillSongs(box, songs) {
  const notice = box.querySelector('.notice');
  notice.textContent = countText(songs.length, 'song', 'songs');
  let list = box.querySelector('.song-list');
  if (!songs.length) {
    if (list) list.remove();
    if (!box.querySelector('.empty')) box.append(element('div', 'empty', 'Songs you hear will appear here.'));
    return;
  }
  const empty = box.querySelector(':scope > .empty');
  if (empty) empty.remove();
  if (!list) {
    list = element('div', 'song-list');
    box.append(list);
  }
  const wanted = songs.map((song) => {
    let row = songRows.get(song);
    if (!row) {
      row = songRow(song);
      songRows.set(song, row);
    }
    updateSongRow(row, song);
    return row;
  });
  const now = list.children;
  if (wanted.length === now.length && wanted.every((r, i) => now[i] === r)) return;
  // The usual change: one song more at the top, the oldest gone at the end.
  const shifted = wanted.length > 0 && wanted.slice(1).every((r, i) => now[i] === r);
  if (shifted) {
    list.prepend(wanted[0]);
    while (list.children.length > wanted.length) list.lastElementChild.remove();
  } else list.replaceChildren(...wanted);
}

export function songsSection() {
  const box = element('section', 'songs');
  box.id = 'songs';
  const line = element('div', 'sectionline');
  line.append(element('h2', null, 'Songs'), element('div', 'notice'));
  box.append(line);
  fillSongs(box, songsHeard());
  return box;
}

// A new song or a change of the songs held updates the list in place, so a
// focused button keeps its focus.
export function drawSongs() {
  const box = byId('songs');
  if (box) fillSongs(box, songsHeard());
}
