// The sleep timer: its last ten seconds fade out, and the stop comes at the full time.
import { byId } from './dom.js';
import { FADE_SECONDS, SLEEP_FADE_SECONDS, fadeTo } from './output.js';
import { isActive, stop } from './playback.js';

let stopTimer = null;
let fadeTimer = null;
let fading = false;
let ticker = null;

// While a timer runs, its option reads the minutes left ("14 min left");
// the options read as usual otherwise.
function showTimeLeft(endsAt) {
  const select = byId('sleep');
  for (const o of select.options) {
    if (!o.dataset.text) o.dataset.text = o.textContent;
    const left = endsAt && o.selected ? Math.max(1, Math.ceil((endsAt - Date.now()) / 60000)) : 0;
    const text = left ? left + ' min left' : o.dataset.text;
    if (o.textContent !== text) o.textContent = text;
  }
  select.title = endsAt ? 'Sleep timer: ' + select.options[select.selectedIndex].textContent : 'Sleep timer';
}

// While the timer fades out, a connection that starts playing is not faded in.
export const sleepKeepsQuiet = () => fading;

// Minutes from now; 0 only cancels.
export function setSleepTimer(minutes) {
  clearTimeout(stopTimer);
  stopTimer = null;
  clearTimeout(fadeTimer);
  fadeTimer = null;
  clearInterval(ticker);
  ticker = null;
  if (fading) fadeTo(1, isActive() ? FADE_SECONDS : 0);
  fading = false;
  showTimeLeft(0);
  if (!minutes) return;
  const end = minutes * 60000;
  const endsAt = Date.now() + end;
  showTimeLeft(endsAt);
  ticker = setInterval(() => showTimeLeft(endsAt), 5000);
  fadeTimer = setTimeout(() => {
    fadeTimer = null;
    fading = true;
    if (isActive()) fadeTo(0, SLEEP_FADE_SECONDS);
  }, end - SLEEP_FADE_SECONDS * 1000);
  stopTimer = setTimeout(() => {
    stopTimer = null;
    fading = false;
    clearInterval(ticker);
    ticker = null;
    stop(undefined, 0);
    byId('sleep').value = '0';
    showTimeLeft(0);
  }, end);
}
