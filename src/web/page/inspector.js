// The inspector: details of the selected (else the current) station, its
// actions, the title now playing and the songs held for saving.
import { fillArt } from './art.js';
import { browse, deselect } from './browse.js';
import { closeDetailsButton } from './details-panel.js';
import { byId, copyTitle, element, iconButton, ownDirection, textButton } from './dom.js';
import { focusKeyIn, refocus } from './focus-keep.js';
import { isFavorite, isOwnStation, removeOwnStation, stationMarks, toggleFavorite } from './library.js';
import { isCurrent, isPlaying, play, playback, stop } from './playback.js';
import { heldOf, heldSongRow } from './songs.js';
import { stationControls } from './station-controls.js';
import { stationDialog } from './station-dialog.js';
import { drawMarks } from './table-row.js';
import { acceptedAddress, asText, streamAddress } from './values.js';

// The art box is kept, so that redrawing the panel for the same station does
// not fetch its logo again.
let inspectorArt = null;

// Remove acts at once, as the heart does; the undo offer brings the station
// back. After a removal, focus goes to the row that took the removed one's place
// (else the one above it, else the Add button of an emptied list).
function removeOwn(r) {
  const rows = () => [...document.querySelectorAll('#list .station')];
  const at = rows().findIndex((d) => d.record === r);
  removeOwnStation(r);
  deselect(r);
  const left = rows();
  const next = at >= 0 ? left[Math.min(at, left.length - 1)] : null;
  const add = [...document.querySelectorAll('#view .heading button')].find((b) => b.textContent === 'Add station');
  if (next) next.focus();
  else if (add) add.focus();
}

// Gives a control of the panel its focus key (focus-keep.js).
function keyed(control, key) {
  control.dataset.focus = key;
  return control;
}

export function drawInspector() {
  const panel = byId('inspector');
  const focusKey = focusKeyIn(panel);
  fillInspector(panel);
  // The panel was focused: the same control again, else its heading.
  if (focusKey !== null) refocus(panel, focusKey, panel.querySelector('.inspect-name'));
}

function fillInspector(panel) {
  panel.replaceChildren(element('div', 'inspector-label', 'Station details'), closeDetailsButton());
  const r = browse.selected || playback.current;
  if (!inspectorArt) inspectorArt = element('div', 'art');
  const box = inspectorArt;
  if (!r) {
    fillArt(box);
    const none = element('h2', 'inspect-name', 'Select a station');
    none.tabIndex = -1;
    panel.append(
      box,
      none,
      element('p', 'sub location', 'Choose a station from the directory to view its information.'),
    );
    return;
  }
  fillArt(box, r);
  const where = [asText(r.country), asText(r.state)].filter(Boolean).join(' · ');
  const name = ownDirection(element('h2', 'inspect-name', asText(r.name)));
  name.tabIndex = -1;
  panel.append(box, name, element('p', 'sub location', where));
  const marks = stationMarks(r);
  if (marks.length) {
    const p = element('p', 'marks inspect-marks');
    drawMarks(p, marks);
    panel.append(p);
  }
  const actions = element('div', 'inspect-actions');
  const playButton = keyed(textButton(isPlaying(r) ? 'Stop' : 'Play station', 'primary', () => (isPlaying(r) ? stop() : play(r))), 'play');
  // Names that tell this panel's buttons from the table's; the tooltip stays "Favorite".
  playButton.setAttribute('aria-label', playButton.textContent + ' ' + asText(r.name));
  const heart = keyed(iconButton('heart', 'Favorite', () => toggleFavorite(r), isFavorite(r) ? 'on' : ''), 'fav');
  heart.setAttribute('aria-label', 'Favorite ' + asText(r.name));
  heart.setAttribute('aria-pressed', String(isFavorite(r)));
  actions.append(playButton, heart);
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
    fact('Stream', streamAddress(r));
    const own = element('div', 'own');
    const edit = element('div', 'own-actions');
    edit.append(keyed(textButton('Edit', 'secondary', () => stationDialog(r)), 'edit'), keyed(textButton('Remove', 'secondary', () => removeOwn(r)), 'remove'));
    own.append(element('p', 'own-mark', 'Your own station'), edit);
    panel.append(own);
  }
  if (facts.childElementCount) panel.append(facts);
  panel.append(stationControls(r));
  // The songs held for the station shown: the one playing or the one just left.
  const held = heldOf(r);
  const nowPlaying = isCurrent(r) && playback.track;
  if (nowPlaying || held.length) {
    const t = element('div', 'track-info');
    if (nowPlaying) {
      const title = ownDirection(element('p', 'track-title', playback.track));
      const copy = keyed(iconButton('copy', 'Copy title', null), 'copy');
      copy.setAttribute('aria-label', 'Copy title ' + playback.track);
      copy.addEventListener('click', () => copyTitle(title.textContent, copy));
      const head = element('div', 'track-head');
      head.append(element('p', 'track-label', 'Now playing'), copy);
      t.append(head, title);
    }
    if (held.length) t.append(element('p', 'track-label', 'Recent songs'));
    for (const s of held) {
      const row = heldSongRow(s);
      for (const b of row.querySelectorAll('button')) keyed(b, 'save:' + s.session + ':' + s.track);
      t.append(row);
    }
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
