// Runs the keyboard shortcuts of shortcut-keys.js on key presses anywhere in
// the page.
import { byId } from './dom.js';
import { saveLibrary, setSetting, toggleFavorite } from './library.js';
import { stepBack, stepForward, toSongStart } from './live-buffer.js';
import { goLive } from './live-controls.js';
import { isActive, isPaused, pause, play, playback, resume, setVolume, stop, toggleMute } from './playback.js';
import { SHORTCUT_KEYS, VOLUME_STEP, shortcutFor } from './shortcut-keys.js';

// [keys as shown, what they do], for the Settings page.
export const shortcutList = () => SHORTCUT_KEYS.map((s) => [s.shown, s.what]);

function typingIn(target) {
  if (!(target instanceof Element)) return false;
  if (target.closest('dialog')) return true;
  if (target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
  return target instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'button', 'submit', 'file'].includes(target.type);
}

let volumeSave = null;

function stepVolume(direction) {
  const slider = byId('volume');
  const v = Math.min(100, Math.max(0, Number(slider.value) + direction * VOLUME_STEP));
  slider.value = String(v);
  setVolume(v);
  setSetting('volume', v);
  // Held down, the key saves once it is let go of for a moment.
  clearTimeout(volumeSave);
  volumeSave = setTimeout(() => saveLibrary(), 400);
}

const actions = {
  search() {
    byId('search').focus();
    byId('search').select();
  },
  playStop() {
    if (isActive()) stop();
    else if (playback.current) play(playback.current);
  },
  mute: toggleMute,
  pauseResume: () => (isPaused() ? resume() : pause()),
  back: stepBack,
  forward: stepForward,
  songStart: toSongStart,
  live: goLive,
  volumeUp: () => stepVolume(1),
  volumeDown: () => stepVolume(-1),
  favorite() {
    const row = document.activeElement && document.activeElement.closest && document.activeElement.closest('#list .station');
    const r = row && row.record ? row.record : playback.current;
    if (!r) return;
    const at = row ? [...row.parentElement.children].indexOf(row) : -1;
    const list = row && row.parentElement;
    toggleFavorite(r);
    // On Favorites the row goes: the one that took its place takes the focus.
    if (row && !row.isConnected && list.isConnected) {
      const next = list.children[Math.min(at, list.children.length - 1)];
      if (next && next.classList.contains('station')) next.focus();
    }
  },
};

export function wireShortcuts() {
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented) return;
    const s = shortcutFor(e, typingIn(e.target));
    if (!s) return;
    e.preventDefault();
    actions[s.action]();
  });
}
