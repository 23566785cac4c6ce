// The library's files: the M3U export of the favorites, playlist import,
// and the whole library's backup and restore.
import { applyLibrary } from './appearance.js';
import { download } from './dom.js';
import { m3uText, NOT_BACKUP } from './library-doc.js';
import { groupNamer, withGroupsByName } from './favorite-groups.js';
import { addOwnStations, changeGroups, library, saveLibrary, swapLibrary } from './library.js';
import { applyEqualizer } from './output.js';
import { playlistEntries, playlistRecords } from './playlists.js';
import { planRestore } from './restore-doc.js';
import { readTextFile } from './text-file.js';
import { offerUndo } from './undo.js';
import { countText, stationKey } from './values.js';

export const NO_STATIONS = 'No stations found in this file.';

const IMPORT_PART = 1000;
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

export function exportM3U() {
  download(m3uText(library.favorites, groupNamer(library)), 'audio/x-mpegurl', 'TideWhistle Radio.m3u');
}

// Adds a playlist's stations to the favorites; returns the message to show.
export async function importPlaylist(file) {
  const { text, problem } = await readTextFile(file, 1024 * 1024, 'This file is over 1 MiB: too large for a playlist.', 'This file is not a playlist.');
  if (problem) return problem;
  const entries = playlistEntries(text);
  // A long playlist is read in parts, the page answering between them.
  const records = [];
  const groups = [];
  const seen = new Set();
  let skipped = 0;
  for (let i = 0; i < entries.length; i += IMPORT_PART) {
    if (i) await nextTask();
    const part = playlistRecords(entries.slice(i, i + IMPORT_PART), seen);
    records.push(...part.records);
    groups.push(...part.groups);
    skipped += part.skipped;
  }
  // A text without one station address is not a playlist that was skipped through.
  if (!records.length) return NO_STATIONS;
  await nextTask();
  const added = addOwnStations(records);
  // The stations named in groups go in them (the groups missing are made).
  const named = records.flatMap((r, i) => (groups[i] ? [[stationKey(r), groups[i]]] : []));
  const { change, made } = withGroupsByName(library, named);
  if (named.length) changeGroups(change, null, false);
  if (added || named.length) {
    // The save (a large document serialised) runs in a task of its own.
    await nextTask();
    saveLibrary();
  }
  const said = 'Added ' + countText(added, 'station', 'stations') + ', skipped ' + (skipped + records.length - added) + '.';
  return made ? said + ' Made ' + countText(made, 'group', 'groups') + '.' : said;
}

export function backUpLibrary() {
  download(JSON.stringify(library), 'application/json', 'TideWhistle Radio library.json');
}

// Swaps a document in and out as one: the library, the volume and theme,
// the equalizer.
function swapIn(next) {
  swapLibrary(next);
  applyLibrary();
  applyEqualizer();
}

// Replaces the library with a backup once confirmed; returns the message to
// show. The new document is built, checked and serialised first; a save the
// player refuses puts the old library back.
export async function restoreLibrary(file) {
  const { text, problem } = await readTextFile(file, 8 * 1024 * 1024, 'This file is too large to be a library backup.', NOT_BACKUP);
  if (problem) return problem;
  const plan = planRestore(text, library);
  if (plan.problem) return plan.problem;
  if (!window.confirm(plan.question)) return '';
  const previous = library;
  swapIn(plan.next);
  if (!(await saveLibrary())) {
    if (library === plan.next) swapIn(previous);
    return 'The library could not be stored, so it was not restored; your library is as it was.';
  }
  const message = 'Library restored: ' + plan.holds + '.';
  offerUndo(message, () => {
    swapIn(previous);
    saveLibrary();
  });
  return message;
}
