// Songs the player keeps for saving: the connections of the current play
// (newest first) and the finished songs they hold, newest first; and the
// list of songs heard on the History page. `saving` changes only here.
import { heldTracks, routes } from './api.js';
import { byId, copyTitle, element, followDownload, iconButton, isolated, ownDirection, textButton } from './dom.js';
import { songsHeard } from './library.js';
import { playback } from './playback.js';
import { changed, deepFreeze } from './store.js';
import { asText } from './values.js';

export let saving = deepFreeze({ held: [] });
// The connections asked, which nothing on screen shows.
let sessions = [];
let timer = null;

function set(change) {
  saving = deepFreeze({ ...saving, ...change });
  changed('saved');
}

export function forgetHeldSongs() {
  clearTimeout(timer);
  timer = null;
  sessions = [];
  set({ held: [] });
}

// A new connection whose songs the player keeps; the last five are asked.
export function addSession(id) {
  sessions = [id, ...sessions].slice(0, 5);
}

export function listHeldSongsIn(ms) {
  if (!sessions.length) return;
  clearTimeout(timer);
  timer = setTimeout(listHeldSongs, ms);
}

// Asks the player for the finished songs of each connection of this play; a
// connection it no longer knows (ten minutes after it ended) is dropped.
async function listHeldSongs() {
  timer = null;
  const asked = sessions.slice();
  const held = [];
  const known = [];
  for (const id of asked) {
    try {
      const list = await heldTracks(id);
      if (list === null) continue;
      known.push(id);
      for (const x of list.slice().reverse()) {
        if (!x.running) held.push({ session: id, track: x.track, title: asText(x.title), joinedLate: !!x.joinedLate, start: Date.parse(x.start) });
      }
    } catch (e) {
      // a connection that cannot be asked now keeps its place for the next look
      known.push(id);
    }
  }
  if (sessions.join() !== asked.join()) return; // another play began meanwhile
  sessions = known;
  set({ held });
}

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
  if (!playback.current || song.station !== asText(playback.current.name)) return null;
  const seen = Date.parse(song.time);
  return saving.held.find((h) => h.title === song.title && Math.abs(seen - h.start) < 60000) || null;
}

export function songsSection() {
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
    // The station's name keeps its own direction inside the line.
    const detail = element('div', 'detail');
    const station = asText(song.station);
    if (station) detail.append(isolated(station));
    if (time) detail.append((station ? ' · ' : '') + time);
    info.append(ownDirection(element('div', 'station-name', song.title)), detail);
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

export function drawSongs() {
  const old = byId('songs');
  if (old) old.replaceWith(songsSection());
}
