// The Settings page.
import { applyTheme } from './appearance.js';
import { backUpLibrary, exportM3U, importPlaylist, restoreLibrary } from './backup.js';
import { byId, element, selectBox, textButton } from './dom.js';
import { eqPanel } from './eq-panel.js';
import { clearHistory, library, saveLibrary, setSetting, setting, songsHeard } from './library.js';
import { applyLevelling } from './levelling.js';
import { fadeTo } from './output.js';
import { isActive } from './playback.js';
import { shortcutList } from './shortcuts.js';
import { allowSongNotices } from './song-notices.js';
import { forgetHeldSongs } from './songs.js';

export function heading(title, sub) {
  const h = element('div', 'heading');
  const left = element('div');
  left.append(element('h1', null, title), element('p', 'sub', sub));
  h.append(left);
  return h;
}

// A settings row; `resultId` adds a line under the description for the control's answers.
// A check box's title and description are its label: a click on them toggles it.
function settingRow(title, description, control, resultId) {
  const row = element('div', 'setting');
  const check = control instanceof HTMLInputElement && control.type === 'checkbox';
  const text = element(check ? 'label' : 'div');
  if (check) {
    control.id = control.id || 'setting-' + title.toLowerCase().replace(/[^a-z]+/g, '-');
    text.htmlFor = control.id;
  }
  text.append(element('strong', null, title), element('div', 'desc', description));
  if (resultId) {
    const result = element('div', 'desc result');
    result.id = resultId;
    result.setAttribute('role', 'status');
    text.append(result);
  }
  const controls = Array.isArray(control) ? control : [control];
  if (controls.length > 1) {
    const group = element('div', 'setting-controls');
    group.append(...controls);
    row.append(text, group);
  } else row.append(text, controls[0]);
  return row;
}

// A check box bound to a yes/no key of the library document.
function checkSetting(name, fallback, label) {
  const check = element('input');
  check.type = 'checkbox';
  check.setAttribute('aria-label', label);
  check.checked = setting(name, fallback);
  check.addEventListener('change', () => {
    setSetting(name, check.checked);
    if (name === 'fade' && isActive()) fadeTo(1, 0);
    if (name === 'keepSongs' && !check.checked) forgetHeldSongs();
    if (name === 'levelLoudness') applyLevelling();
    if (name === 'songNotices' && check.checked) allowSongNotices(check, 'noticeResult');
    saveLibrary();
  });
  return check;
}

// A hidden file chooser behind a button; the handler's answer is shown in `out`.
function fileButton(label, accept, handler, out) {
  const input = element('input');
  input.type = 'file';
  input.accept = accept;
  input.hidden = true;
  input.addEventListener('change', async () => {
    const file = input.files && input.files[0];
    input.value = '';
    if (!file) return;
    const message = await handler(file);
    const target = byId(out);
    if (target && message) target.textContent = message;
  });
  const b = textButton(label, 'secondary', () => input.click());
  const wrap = element('span', 'file-button');
  wrap.append(b, input);
  return wrap;
}

function askClearHistory() {
  if (!window.confirm('Clear your listening history?')) return;
  clearHistory(songsHeard().length > 0 && window.confirm('Also clear the list of songs heard?'));
}

// The keyboard shortcuts, from their one table.
function shortcutsRow() {
  const row = element('div', 'setting shortcuts');
  const text = element('div');
  text.append(element('strong', null, 'Keyboard shortcuts'), element('div', 'desc', 'They work anywhere outside a text field.'));
  const list = element('dl', 'shortcut-list');
  for (const [keys, what] of shortcutList()) {
    const dt = element('dt');
    dt.append(element('kbd', null, keys));
    list.append(dt, element('dd', null, what));
  }
  row.append(text, list);
  return row;
}

export function settingsPage(view) {
  view.append(heading('Settings', 'Playback and local library preferences.'));
  const box = element('div', 'settings');
  // Any theme but "light" shows the dark one, and the box says so.
  const theme = selectBox([['dark', 'Dark'], ['light', 'Light']], library.theme === 'light' ? 'light' : 'dark', 'Appearance');
  theme.addEventListener('change', () => {
    setSetting('theme', theme.value);
    applyTheme();
    saveLibrary();
  });
  box.append(
    settingRow('Appearance', 'Choose the interface color scheme.', theme),
    settingRow('Listening history', 'Remove the locally stored list of recently played stations.', textButton('Clear history', 'secondary', askClearHistory)),
    settingRow('Export favorites', 'Save your favorites as an M3U playlist.', textButton('Export M3U', 'secondary', exportM3U)),
    settingRow('Import playlist', 'Add the stations of an M3U, PLS or XSPF file to your favorites.', fileButton('Import playlist', '.m3u,.m3u8,.pls,.xspf,audio/x-mpegurl,audio/x-scpls,application/xspf+xml', importPlaylist, 'importResult'), 'importResult'),
    settingRow(
      'Library backup',
      'Save your whole library to a file, or bring it back from one.',
      [textButton('Back up library', 'secondary', backUpLibrary), fileButton('Restore library', '.json,application/json', restoreLibrary, 'restoreResult')],
      'restoreResult',
    ),
    settingRow('Resume the last station at start', 'Play the most recent station from your history when the player opens.', checkSetting('resume', false, 'Resume the last station at start')),
    settingRow('Fade in and out', 'Ease the sound in and out when starting, stopping and switching stations.', checkSetting('fade', true, 'Fade in and out')),
    settingRow('Announce song titles', 'Screen readers say each new song title as it starts.', checkSetting('announceTitles', false, 'Announce song titles')),
    settingRow('Even out loudness', 'Bring every station to about the same loudness, learning each station’s level.', checkSetting('levelLoudness', true, 'Even out loudness')),
    settingRow('Song notifications', 'Show a notification with each new song while the player is not in front.', checkSetting('songNotices', false, 'Song notifications'), 'noticeResult'),
    settingRow('Keep recent songs for saving', 'The last few songs of a station stay ready to save after you hear them. Saved songs are for your personal use.', checkSetting('keepSongs', true, 'Keep recent songs for saving')),
    shortcutsRow(),
    eqPanel(),
  );
  const about = element('div', 'about');
  const credit = element('p', null, 'Station directory: ');
  const link = element('a', null, 'Radio Browser');
  link.href = 'https://www.radio-browser.info/';
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.referrerPolicy = 'no-referrer';
  credit.append(link);
  const title = element('p');
  title.append(element('strong', null, 'About'));
  about.append(title, element('p', null, 'Discover live radio from around the world, browse stations by country or genre, and save your favorites.'), credit);
  box.append(about);
  view.append(box);
}
