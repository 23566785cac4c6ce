// The inspector: details of the selected (else the current) station, its
// actions, the title now playing and the songs held for saving.
import { fillArt } from './art.js';
import { browse, deselect } from './browse.js';
import { byId, copyTitle, element, iconButton, ownDirection, textButton } from './dom.js';
import { isFavorite, isOwnStation, removeOwnStation, toggleFavorite } from './library.js';
import { isCurrent, isPlaying, play, playback, stop } from './playback.js';
import { heldSongRow, saving } from './songs.js';
import { stationControls } from './station-controls.js';
import { stationDialog } from './station-dialog.js';
import { acceptedAddress, asText } from './values.js';

// The art box is kept, so that redrawing the panel for the same station does
// not fetch its logo again.
let inspectorArt = null;

function removeOwn(r) {
  if (!window.confirm('Remove this station from your favorites?')) return;
  removeOwnStation(r);
  deselect(r);
}

export function drawInspector() {
  const panel = byId('inspector');
  panel.replaceChildren(element('div', 'inspector-label', 'Station details'));
  const r = browse.selected || playback.current;
  if (!inspectorArt) inspectorArt = element('div', 'art');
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
  panel.append(box, ownDirection(element('h2', 'inspect-name', asText(r.name))), element('p', 'sub location', where));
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
    edit.append(textButton('Edit', 'secondary', () => stationDialog(r)), textButton('Remove', 'secondary', () => removeOwn(r)));
    own.append(element('p', 'own-mark', 'Your own station'), edit);
    panel.append(own);
  }
  if (facts.childElementCount) panel.append(facts);
  panel.append(stationControls(r));
  if (isCurrent(r) && (playback.track || saving.held.length)) {
    const t = element('div', 'track-info');
    if (playback.track) {
      const title = ownDirection(element('p', 'track-title', playback.track));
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
