// One row of the station table: a grid row whose cells are the logo, the
// name with its detail line, country, format and the row's two buttons. Its
// name is the station's, its states are told by aria-selected, the name's
// "playing" and the heart's aria-pressed.
import { fillArt } from './art.js';
import { element, iconButton, ownDirection, setIcon } from './dom.js';
import { toggleFavorite } from './library.js';
import { isPlaying, play, stop } from './playback.js';
import { asText, rowDetail, stationKey } from './values.js';

// The row's name in the accessibility tree.
export const rowLabel = (r, playing, marks = []) => [asText(r.name) || 'Unnamed station', ...(playing ? ['playing'] : []), ...marks].join(', ');

function cell(content) {
  content.setAttribute('role', 'gridcell');
  return content;
}

// A button sits inside its cell: a cell of its own would hide that it is a button.
function buttonCell(button) {
  const c = element('div', 'cell');
  c.append(button);
  return cell(c);
}

// `on` holds what the row does: click(d), open(d) (a double click),
// focused(d) and key(d, event).
export function stationRow(r, on) {
  const d = element('div', 'station');
  d.record = r;
  d.dataset.key = stationKey(r);
  d.setAttribute('role', 'row');
  const box = element('div', 'art');
  fillArt(box, r);
  const nameBlock = element('div', 'truncate');
  const detail = element('div', 'detail');
  detail.append(element('span', 'marks'), rowDetail(r));
  nameBlock.append(ownDirection(element('div', 'station-name', asText(r.name))), detail);
  const country = element('div', 'country truncate', asText(r.country) || '—');
  const quality = element('div', 'quality', asText(r.codec) || '—');
  if (Number(r.bitrate)) quality.append(element('small', null, asText(r.bitrate) + ' kbps'));
  // The row's buttons are for the mouse; keys act on the row itself.
  const fav = iconButton('heart', 'Favorite ' + asText(r.name), () => toggleFavorite(r), 'fav');
  const playButton = iconButton('play', 'Play or stop ' + asText(r.name), () => (isPlaying(r) ? stop() : play(r)), 'play');
  fav.tabIndex = playButton.tabIndex = -1;
  fav.setAttribute('aria-pressed', 'false');
  d.append(cell(box), cell(nameBlock), cell(country), cell(quality), buttonCell(fav), buttonCell(playButton));
  d.addEventListener('click', (e) => {
    if (!e.target.closest('button')) on.click(d);
  });
  d.addEventListener('dblclick', (e) => {
    if (!e.target.closest('button')) on.open(d);
  });
  d.addEventListener('focusin', () => on.focused(d));
  d.addEventListener('keydown', (e) => {
    if (e.target === d) on.key(d, e);
  });
  return d;
}

// Brings a row's marks in line with { selected, playing, favorite, marks }
// (marks: the texts said of the station, favorite-check.js).
export function updateRow(d, state) {
  const r = d.record;
  d.classList.toggle('selected', state.selected);
  d.setAttribute('aria-selected', String(state.selected));
  d.classList.toggle('playing', state.playing);
  const label = rowLabel(r, state.playing, state.marks);
  if (d.getAttribute('aria-label') !== label) d.setAttribute('aria-label', label);
  drawMarks(d.querySelector('.marks'), state.marks || []);
  const fav = d.querySelector('.fav');
  fav.classList.toggle('on', state.favorite);
  fav.setAttribute('aria-pressed', String(state.favorite));
  const playButton = d.querySelector('.play');
  const name = state.playing ? 'stop' : 'play';
  if (playButton.dataset.icon !== name) {
    playButton.dataset.icon = name;
    setIcon(playButton, name);
  }
}

// One tag per mark, before the detail line's text.
export function drawMarks(box, marks) {
  if (box.textContent === marks.join('')) return;
  box.replaceChildren(...marks.map((m) => element('span', 'station-mark', m)));
}
