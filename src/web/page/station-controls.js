// The inspector's controls of one station's sound and titles: its own
// volume on top of the levelling, and how its titles are read.
import { byId, element, selectBox } from './dom.js';
import { TITLE_ENCODINGS } from './encodings.js';
import { groupChoice } from './group-controls.js';
import { applyLevelling } from './levelling.js';
import { library, saveLibrary, setStationValue } from './library.js';
import { isCurrent, isPlaying, play } from './playback.js';
import { STATION_VOLUME_RANGE, stationVolumeOf, titleEncodingOf } from './station-settings.js';
import { isHLS, stationKey, streamAddress } from './values.js';

const decibels = (db) => (db > 0 ? '+' : db < 0 ? '−' : '') + Math.abs(db) + ' dB';

function control(label, input, value) {
  const row = element('div', 'station-control');
  const head = element('span', 'station-control-head');
  head.append(element('span', null, label));
  if (value) head.append(value);
  row.append(head, input);
  return row;
}

function volumeControl(r) {
  const key = stationKey(r);
  const slider = element('input');
  slider.type = 'range';
  slider.min = String(STATION_VOLUME_RANGE.min);
  slider.max = String(STATION_VOLUME_RANGE.max);
  slider.step = '1';
  slider.value = String(stationVolumeOf(library, key));
  slider.setAttribute('aria-label', 'Station volume');
  const shown = element('output', 'station-volume-value', decibels(Number(slider.value)));
  slider.setAttribute('aria-valuetext', shown.textContent);
  slider.addEventListener('input', () => {
    const db = Number(slider.value);
    shown.textContent = decibels(db);
    slider.setAttribute('aria-valuetext', shown.textContent);
    setStationValue('stationVolumes', key, db);
    if (isCurrent(r)) applyLevelling();
  });
  // Saved once let go, as the main volume is.
  slider.addEventListener('change', saveLibrary);
  return control('Station volume', slider, shown);
}

function encodingControl(r) {
  const box = selectBox(TITLE_ENCODINGS, titleEncodingOf(library, stationKey(r)), 'Title encoding');
  box.addEventListener('change', () => {
    setStationValue('titleEncodings', stationKey(r), box.value);
    saveLibrary();
    // The player reads titles as the stream was asked for: ask again.
    if (isPlaying(r)) play(r);
    const again = byId('titleEncoding');
    if (again) again.focus();
  });
  box.id = 'titleEncoding';
  return control('Title encoding', box);
}

export function stationControls(r) {
  const box = element('div', 'station-controls');
  const group = groupChoice(r);
  if (group) box.append(group);
  box.append(volumeControl(r));
  // HLS titles carry their own encoding.
  if (!isHLS(r, streamAddress(r))) box.append(encodingControl(r));
  return box;
}
