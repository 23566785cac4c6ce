// Song change notices: a system notification with the new title, the station
// and its logo while the window is not in front, at most one per ten seconds
// (a title that comes sooner is shown when the ten seconds are over, if it
// still plays then).
import { logoAddress } from './art.js';
import { routes } from './api.js';
import { byId } from './dom.js';
import { saveLibrary, setSetting, setting } from './library.js';
import { asText, stationKey } from './values.js';

export const NOTICE_GAP_MS = 10000;

let lastShown = -Infinity;
let waiting = null; // the timer of a title held back
let lastSong = ''; // station and title of the last title seen

const offered = () => typeof window.Notification === 'function';
const inFront = () => document.visibilityState === 'visible' && document.hasFocus();

// Asks the browser once the setting is turned on; a refusal turns it off again.
export async function allowSongNotices(check, resultId) {
  const say = (text) => {
    const out = byId(resultId);
    if (out) out.textContent = text;
  };
  say('');
  let answer = offered() ? Notification.permission : 'denied';
  if (answer === 'default') answer = await Notification.requestPermission().catch(() => 'denied');
  if (answer === 'granted') return;
  check.checked = false;
  setSetting('songNotices', false);
  saveLibrary();
  say('Notifications are blocked for this window.');
}

function show(title, station) {
  lastShown = Date.now();
  try {
    const options = { body: asText(station && station.name), tag: 'song', silent: true };
    const logo = station && logoAddress(station);
    if (logo) options.icon = routes.image(logo);
    const n = new Notification(title, options);
    n.onclick = () => {
      window.focus();
      n.close();
    };
  } catch (e) {
    // a notice is a courtesy; nothing depends on it
  }
}

// Called on every change of the title now playing; `current` tells whether
// the title and station are still the ones playing when a held-back title
// is due.
export function songNotice(title, station, current) {
  // A reconnection clears the title and brings the same one back: no new song.
  if (!title) return;
  const song = stationKey(station) + '\n' + title;
  if (song === lastSong) return;
  lastSong = song;
  if (!setting('songNotices', false) || !offered() || Notification.permission !== 'granted') return;
  if (inFront()) return;
  const wait = lastShown + NOTICE_GAP_MS - Date.now();
  clearTimeout(waiting);
  waiting = null;
  if (wait <= 0) {
    show(title, station);
    return;
  }
  waiting = setTimeout(() => {
    waiting = null;
    const now = current();
    if (now.title === title && now.station === station && setting('songNotices', false) && !inFront()) show(title, station);
  }, wait);
}
