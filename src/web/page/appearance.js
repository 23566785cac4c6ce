// Brings the page in line with a newly read library: volume and theme.
import { byId } from './dom.js';
import { library } from './library.js';
import { setVolume } from './playback.js';

export function applyTheme() {
  document.body.classList.toggle('light', library.theme === 'light');
}

export function applyLibrary() {
  setVolume(library.volume);
  byId('volume').value = library.volume;
  applyTheme();
}
