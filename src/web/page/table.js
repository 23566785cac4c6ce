// The station table: one row per record of browse.rows, one Tab stop, arrow keys between rows.
import { fillArt } from './art.js';
import { browse, focusRow, select } from './browse.js';
import { byId, element, iconButton, ownDirection, setIcon } from './dom.js';
import { isFavorite, toggleFavorite } from './library.js';
import { isPlaying, play, stop } from './playback.js';
import { asText, rowDetail, stationKey } from './values.js';

// Rows are kept by station key: a redraw updates the rows that stay, so their
// logos are not fetched again, and builds only the new ones.
const tableRows = new WeakMap(); // list element -> Map(key -> row elements)

export function drawTable() {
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
  focusRow(target.dataset.key);
  for (const d of rows) d.tabIndex = d === target ? 0 : -1;
}

function stationRow(r) {
  const d = element('div', 'station');
  d.record = r;
  d.dataset.key = stationKey(r);
  const box = element('div', 'art');
  fillArt(box, r);
  const nameBlock = element('div', 'truncate');
  nameBlock.append(ownDirection(element('div', 'station-name', asText(r.name))), element('div', 'detail', rowDetail(r)));
  const country = element('div', 'country truncate', asText(r.country) || '—');
  const quality = element('div', 'quality', asText(r.codec) || '—');
  if (Number(r.bitrate)) quality.append(element('small', null, asText(r.bitrate) + ' kbps'));
  // The row's buttons are for the mouse; keys act on the row itself.
  const fav = iconButton('heart', 'Favorite ' + asText(r.name), () => toggleFavorite(r), 'fav');
  const playButton = iconButton('play', 'Play or stop ' + asText(r.name), () => (isPlaying(r) ? stop() : play(r)), 'play');
  fav.tabIndex = playButton.tabIndex = -1;
  d.append(box, nameBlock, country, quality, fav, playButton);
  d.addEventListener('click', (e) => {
    if (!e.target.closest('button')) select(r);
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
      select(r);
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
