// The library's files: the M3U export of the favorites, playlist import,
// and the whole library's backup and restore.
import { applyLibrary } from './appearance.js';
import { download } from './dom.js';
import { backupHolds, backupProblem, m3uText, NOT_BACKUP } from './library-doc.js';
import { addOwnStations, library, replaceLibrary, saveLibrary } from './library.js';
import { applyEqualizer } from './output.js';
import { playlistEntries, playlistRecords } from './playlists.js';
import { readTextFile } from './text-file.js';

export function exportM3U() {
  download(m3uText(library.favorites), 'audio/x-mpegurl', 'TideWhistle Radio.m3u');
}

// Adds a playlist's stations to the favorites; returns the message to show.
export async function importPlaylist(file) {
  const { text, problem } = await readTextFile(file, 1024 * 1024, 'This file is over 1 MiB: too large for a playlist.', 'This file is not a playlist.');
  if (problem) return problem;
  const entries = playlistEntries(text);
  if (!entries.length) return 'No stations found in this file.';
  const { records, skipped } = playlistRecords(entries);
  const added = addOwnStations(records);
  if (added) saveLibrary();
  return 'Added ' + added + ' stations, skipped ' + (skipped + records.length - added) + '.';
}

export function backUpLibrary() {
  download(JSON.stringify(library), 'application/json', 'TideWhistle Radio library.json');
}

// Replaces the library with a backup once confirmed; returns the message to show.
export async function restoreLibrary(file) {
  const { text, problem } = await readTextFile(file, 8 * 1024 * 1024, 'This file is too large to be a library backup.', NOT_BACKUP);
  if (problem) return problem;
  let doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    return NOT_BACKUP;
  }
  const wrong = backupProblem(doc);
  if (wrong) return wrong;
  const holds = backupHolds(doc);
  if (!window.confirm('Replace your library with this backup? It holds ' + holds + '.')) return '';
  replaceLibrary(doc);
  applyLibrary();
  applyEqualizer();
  saveLibrary();
  return 'Library restored: ' + holds + '.';
}
