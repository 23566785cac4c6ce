// The page's entry: the only module that does anything when loaded. It
// connects the modules (the store's listener, the hooks that carry a play's
// steps to the songs kept for saving, the failed plays and the sleep timer), wires the
// shell and loads the library.
import { announceTitle, prepareAnnouncer } from './announce.js';
import { beat, loadState } from './api.js';
import { applyLibrary } from './appearance.js';
import { fillArt } from './art.js';
import { byId } from './dom.js';
import { followStation, levellingState, outputLevel, outputReading, setLevellingPace } from './levelling.js';
import { library, onOwnStationRemoved, onSaveFailed, recordFailedPlay, replaceLibrary, savesAnswered } from './library.js';
import { offerMediaActions } from './media-session.js';
import { outputSettings, soundLevel } from './output.js';
import { drawLive, wireLiveControls } from './live-controls.js';
import { drawReason, wireRestart } from './reason.js';
import { isStationFailure } from './play-record.js';
import { attachAudio, isActive, isPaused, pause, play, playback, playbackHooks, resume, setMse, showStatus, stop, usesHlsJs, usesMse } from './playback.js';
import { stepQueue } from './queue.js';
import { setWatchdog } from './watchdog.js';
import { wireShell } from './shell.js';
import { sleepKeepsQuiet } from './sleep.js';
import { songNotice } from './song-notices.js';
import { addSession, leaveStation, listHeldSongsAfterStop, listHeldSongsIn } from './songs.js';
import { letLoopbackStations } from './station-dialog.js';
import { onChange } from './store.js';
import { offerUndo } from './undo.js';
import { asText, isStationRecord, stationKey } from './values.js';
import { redraw } from './view.js';

onChange(redraw);
// The levelling follows the station and whether its sound comes; the notices
// and the screen reader's announcement follow the title.
onChange((parts) => {
  if (parts.has('playback') || parts.has('status')) {
    followStation(stationKey(playback.current), playback.status === 'live');
    drawLive();
  }
  if (parts.has('status')) drawReason();
  if (parts.has('track')) {
    songNotice(playback.track, playback.current, () => ({ title: playback.track, station: playback.current }));
    announceTitle();
  }
});
onSaveFailed(() => showStatus('Could not save your library'));
onOwnStationRemoved((r, undo) => offerUndo('Removed “' + asText(r.name) + '” from your favorites.', undo));
playbackHooks({
  newStation: leaveStation,
  session: addSession,
  stopped: (failure) => {
    listHeldSongsAfterStop();
    if (isStationFailure(failure)) recordFailedPlay(playback.current);
  },
  songEnded: () => listHeldSongsIn(1000),
  stayQuiet: sleepKeepsQuiet,
});
attachAudio(byId('audio'));
prepareAnnouncer();
wireShell();
wireLiveControls();
wireRestart();
offerMediaActions({
  play: () => {
    if (isPaused()) resume();
    else if (!isActive() && playback.current) play(playback.current);
  },
  // An MSE stream pauses and keeps arriving; any other stops.
  pause: () => {
    if (usesMse()) pause();
    else if (isActive()) stop();
  },
  stop: () => {
    if (isActive()) stop();
  },
  previoustrack: () => stepQueue(-1),
  nexttrack: () => stepQueue(1),
});

// The test seam: what nothing on screen shows. Installed only when the
// browser tests ask for it (tests/README.md).
if (window.twDebugWanted === true) {
  window.twDebug = Object.freeze({
    output: outputSettings,
    soundLevel,
    usesHlsJs,
    usesMse,
    setMse,
    setWatchdog,
    allowLoopbackStations: letLoopbackStations,
    levelling: levellingState,
    setLevellingPace,
    outputLevel,
    outputReading,
    saved: savesAnswered,
  });
}

async function start() {
  replaceLibrary(await loadState());
  applyLibrary();
  fillArt(byId('nowArt'));
  // A refused autoplay ends in "Press Play to start", as any refused start does.
  if (library.resume === true && isStationRecord(library.history[0])) play(library.history[0]);
  beat();
  setInterval(beat, 15000);
}

start();
