// Says each new song title to screen readers, politely, when the user asks
// for it in Settings ("Announce song titles"). The live region exists from
// the start, as a region added with its text is not read out.
import { element } from './dom.js';
import { setting } from './library.js';
import { playback } from './playback.js';

let said = '';

export function prepareAnnouncer() {
  const region = element('div', 'visually-hidden');
  region.id = 'announcer';
  region.setAttribute('aria-live', 'polite');
  region.setAttribute('aria-atomic', 'true');
  document.body.append(region);
}

// Called on every change of the title now playing.
export function announceTitle() {
  const t = playback.track;
  if (t === said) return;
  said = t;
  const region = document.getElementById('announcer');
  if (!region || !t || !setting('announceTitles', false)) return;
  region.textContent = 'Now playing: ' + t;
}

// Says a short text politely (the result of a key press that moves things).
export function announce(text) {
  const region = document.getElementById('announcer');
  if (region) region.textContent = text;
}
