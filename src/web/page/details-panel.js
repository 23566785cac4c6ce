// At 850 px and less the station details panel is hidden beside the list; the
// top bar's "Station details" button shows it over the list instead, so its
// actions (play, favorite, edit and remove an own station, copy the title,
// save a song) are there at every width.
import { byId, iconButton } from './dom.js';

const OPEN = 'details-open';

export const detailsOpen = () => document.body.classList.contains(OPEN);

export function showDetails(on) {
  const button = byId('details');
  const wasOpen = detailsOpen();
  document.body.classList.toggle(OPEN, on);
  button.setAttribute('aria-expanded', String(on));
  if (on) {
    const close = byId('inspector').querySelector('.details-close');
    if (close) close.focus();
  } else if (wasOpen && byId('inspector').contains(document.activeElement)) button.focus();
}

// The panel's own close button; only shown while the panel lies over the list.
export function closeDetailsButton() {
  const b = iconButton('close', 'Close station details', () => showDetails(false), 'details-close');
  b.dataset.focus = 'close';
  return b;
}

export function wireDetails() {
  const button = byId('details');
  button.setAttribute('aria-expanded', 'false');
  button.addEventListener('click', () => showDetails(!detailsOpen()));
  document.addEventListener('keydown', (e) => {
    const a = document.activeElement;
    const near = !a || a === document.body || a === button || byId('inspector').contains(a);
    if (e.key === 'Escape' && detailsOpen() && near && !document.querySelector('dialog[open]')) {
      e.preventDefault();
      showDetails(false);
    }
  });
}
