// The undo offer: one line above the player bar with an Undo button, for the
// last change that cannot be asked about first (an own station removed, a
// library restored). A newer offer replaces it; it goes after a while.
import { element, textButton } from './dom.js';

export const UNDO_SHOWN_MS = 12000;

let timer = null;

export function dropUndo() {
  clearTimeout(timer);
  timer = null;
  const old = document.getElementById('undo');
  if (old) old.remove();
}

export function offerUndo(message, undo) {
  dropUndo();
  const bar = element('div', 'undo-bar');
  bar.id = 'undo';
  bar.setAttribute('role', 'status');
  const text = element('span', 'undo-text', message);
  const button = textButton('Undo', 'secondary', () => {
    dropUndo();
    undo();
  });
  button.setAttribute('aria-label', 'Undo: ' + message);
  bar.append(text, button);
  document.body.append(bar);
  timer = setTimeout(dropUndo, UNDO_SHOWN_MS);
}
