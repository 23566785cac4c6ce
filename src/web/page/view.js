// The view: builds the pages and redraws the parts that depend on what
// changed. redraw() is the store's one listener; nothing else calls the
// drawing functions.
import { fillArt } from './art.js';
import { browse, isLibraryPage, showPage, showRows } from './browse.js';
import { cancelLoad, filterBar, listArea, load, pager } from './directory.js';
import { checkButton, checkResult } from './check-action.js';
import { byId, element, ownDirection, setIcon, textButton } from './dom.js';
import { drawInspector } from './inspector.js';
import { isFavorite, library } from './library.js';
import { setMediaMetadata, setMediaState } from './media-session.js';
import { isActive, isCurrent, play, playback } from './playback.js';
import { heading, settingsPage } from './settings.js';
import { sortControl } from './favorite-moves.js';
import { sortedFavorites, sortOf } from './favorite-sort.js';
import { groupedRows } from './favorite-groups.js';
import { groupControls } from './group-controls.js';
import { drawSongs, songsSection } from './songs.js';
import { stationDialog } from './station-dialog.js';
import { drawTable } from './table.js';
import { asText, countText, isStationEntry, stationDetail } from './values.js';

export const pages = [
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

export function navigate(id) {
  byId('search').value = '';
  byId('searchClear').hidden = true;
  showPage(id);
}

// The library pages list the document's own records.
function takeLibraryRows() {
  // Only station entries can be shown; anything else in a hand-edited file is skipped.
  // In groups, each group's favorites are sorted among themselves.
  if (browse.page === 'fav') showRows(groupedRows(sortedFavorites(library.favorites.filter(isStationEntry), sortOf(library), library.history), library).rows);
  else showRows(library.history.filter(isStationEntry));
  const n = byId('notice');
  if (n) n.textContent = countText(browse.rows.length, 'station', 'stations');
}

// Builds the current page from scratch.
function render() {
  cancelLoad();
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
    if (browse.page === 'fav') {
      view.firstChild.append(sortControl(), ...groupControls(), textButton('Add station', 'secondary', () => stationDialog(null)), checkButton());
      view.firstChild.after(checkResult());
    }
    view.append(...listArea(label));
    if (browse.page === 'history') view.append(songsSection());
    takeLibraryRows();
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
  info.append(ownDirection(element('div', 'station-name', asText(r.name))), element('div', 'detail', 'Continue listening'));
  card.append(box, info, textButton('Play station', 'primary', () => play(r)));
  return card;
}

function drawPlayerBar() {
  const current = playback.current;
  const t = byId('toggle');
  setIcon(t, isActive() ? 'stop' : 'play');
  t.disabled = !current;
  const f = byId('nowFav');
  f.disabled = !current;
  f.classList.toggle('on', !!current && isFavorite(current));
  f.setAttribute('aria-pressed', String(!!current && isFavorite(current)));
  byId('prev').disabled = byId('next').disabled = playback.queue.length < 2;
  const mute = byId('mute');
  setIcon(mute, playback.muted ? 'mute' : 'volume');
  mute.classList.toggle('on', playback.muted);
  mute.setAttribute('aria-pressed', String(playback.muted));
  byId('volume').classList.toggle('muted', playback.muted);
  setMediaState(isActive() && playback.status !== 'paused' ? 'playing' : current ? 'paused' : 'none');
}

// The line under the station name: the title while there is one, else the station's details.
function drawNowDetail() {
  if (!playback.current) return;
  byId('nowDetail').textContent = playback.track || stationDetail(playback.current);
}

export function redraw(parts) {
  const has = (...names) => names.some((n) => parts.has(n));
  // A new page builds its own table (the library pages at once, the directory
  // pages when their answer arrives).
  const newPage = has('page');
  if (newPage) render();
  if (!newPage && ((has('favorites') && browse.page === 'fav') || (has('history') && browse.page === 'history'))) takeLibraryRows();
  if (has('songs', 'saved') && browse.page === 'history') drawSongs();
  if (has('status')) {
    const s = byId('status');
    s.textContent = playback.statusText;
    s.classList.toggle('live', playback.statusText === 'Live');
  }
  if (has('track')) {
    drawNowDetail();
    setMediaMetadata(playback.current, playback.track);
  }
  if (has('playback', 'favorites', 'mute')) drawPlayerBar();
  if (has('playback', 'favorites', 'selection')) drawInspector();
  else if (has('track', 'saved') && browse.selected && (isCurrent(browse.selected) || has('saved'))) drawInspector();
  if (!newPage && has('rows', 'playback', 'favorites', 'selection')) drawTable();
}
