// Keyboard shortcuts of live pause and rewind: one table, so that it can sit
// beside the player's other shortcuts (and be listed with them).
import { stepBack, stepForward, toSongStart } from './live-buffer.js';
import { goLive } from './live-controls.js';
import { isPaused, pause, resume } from './playback.js';

export const LIVE_KEYS = Object.freeze([
  { key: 'j', label: 'Back 15 seconds', run: stepBack },
  { key: 'l', label: 'Forward 15 seconds', run: stepForward },
  { key: 's', label: 'From the start of this song', run: toSongStart },
  { key: 'e', label: 'Back to live', run: goLive },
  { key: 'p', label: 'Pause or resume', run: () => (isPaused() ? resume() : pause()) },
]);

// Typing in a field, or a key with a modifier, is never a shortcut.
function typing(e) {
  const t = e.target;
  return !!t && (t.isContentEditable || ['INPUT', 'SELECT', 'TEXTAREA'].includes(t.tagName));
}

export function wireLiveKeys() {
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || typing(e)) return;
    const k = LIVE_KEYS.find((x) => x.key === e.key.toLowerCase());
    if (!k) return;
    e.preventDefault();
    k.run();
  });
}
