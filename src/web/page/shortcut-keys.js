// The keyboard shortcuts: one table of keys, what each does, and how a key
// press is matched to it. Settings lists the table; shortcuts.js runs the
// actions. Pure: nothing here touches the document.

// action: the name shortcuts.js runs (null: handled where it is, listed only);
// keys: the event keys matched (letters in either case); ctrl: Ctrl or Meta
// held; repeat: held down, the key acts again; shown: as Settings writes it.
export const SHORTCUT_KEYS = Object.freeze([
  { action: 'search', keys: ['k'], ctrl: true, shown: 'Ctrl K', what: 'Search stations' },
  { action: 'playStop', keys: ['p'], shown: 'P', what: 'Play or stop' },
  { action: 'mute', keys: ['m'], shown: 'M', what: 'Mute or unmute' },
  { action: 'volumeUp', keys: ['+', '='], repeat: true, shown: '+', what: 'Volume up' },
  { action: 'volumeDown', keys: ['-'], repeat: true, shown: '−', what: 'Volume down' },
  { action: 'favorite', keys: ['f'], shown: 'F', what: 'Favorite the focused station, else the one playing' },
  { action: 'pauseResume', keys: ['k'], shown: 'K', what: 'Pause or resume live radio' },
  { action: 'back', keys: ['j'], repeat: true, shown: 'J', what: 'Back 15 seconds' },
  { action: 'forward', keys: ['l'], repeat: true, shown: 'L', what: 'Forward 15 seconds' },
  { action: 'songStart', keys: ['s'], shown: 'S', what: 'From the start of this song' },
  { action: 'live', keys: ['e'], shown: 'E', what: 'Back to live' },
  { action: null, keys: [], shown: 'Enter', what: 'Play the focused station' },
  { action: null, keys: [], shown: 'Space', what: 'Show the focused station’s details' },
  { action: null, keys: [], shown: '↑ ↓ Home End', what: 'Move between stations' },
  { action: null, keys: [], shown: 'Alt ↑ ↓', what: 'Move a favorite up or down' },
].map(Object.freeze));

export const VOLUME_STEP = 5;

// The entry a key press stands for, or null. `typing` is true while the focus
// is in a text field, a select or a dialog: there plain keys are the field's.
export function shortcutFor(e, typing) {
  const ctrl = !!(e.ctrlKey || e.metaKey);
  if (e.altKey) return null;
  const key = typeof e.key === 'string' ? (e.key.length === 1 ? e.key.toLowerCase() : e.key) : '';
  for (const s of SHORTCUT_KEYS) {
    if (!s.action || !s.keys.includes(key) || !!s.ctrl !== ctrl) continue;
    if (!s.ctrl && typing) return null;
    if (e.repeat && !s.repeat && !s.ctrl) return null;
    return s;
  }
  return null;
}
