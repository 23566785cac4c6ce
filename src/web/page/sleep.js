// The sleep timer: its last ten seconds fade out, and the stop comes at the full time.
import { byId } from './dom.js';
import { FADE_SECONDS, SLEEP_FADE_SECONDS, fadeTo } from './output.js';
import { isActive, stop } from './playback.js';

let stopTimer = null;
let fadeTimer = null;
let fading = false;

// While the timer fades out, a connection that starts playing is not faded in.
export const sleepKeepsQuiet = () => fading;

// Minutes from now; 0 only cancels.
export function setSleepTimer(minutes) {
  clearTimeout(stopTimer);
  stopTimer = null;
  clearTimeout(fadeTimer);
  fadeTimer = null;
  if (fading) fadeTo(1, isActive() ? FADE_SECONDS : 0);
  fading = false;
  if (!minutes) return;
  const end = minutes * 60000;
  fadeTimer = setTimeout(() => {
    fadeTimer = null;
    fading = true;
    if (isActive()) fadeTo(0, SLEEP_FADE_SECONDS);
  }, end - SLEEP_FADE_SECONDS * 1000);
  stopTimer = setTimeout(() => {
    stopTimer = null;
    fading = false;
    stop(undefined, 0);
    byId('sleep').value = '0';
  }, end);
}
