// The page's entry: the only module that does anything when loaded. It
// connects the modules (the store's listener, the hooks that carry a play's
// steps to the songs kept for saving and to the sleep timer), wires the
// shell and loads the library.
import { beat, loadState } from './api.js';
import { applyLibrary } from './appearance.js';
import { fillArt } from './art.js';
import { byId } from './dom.js';
import { library, onSaveFailed, replaceLibrary } from './library.js';
import { offerMediaActions } from './media-session.js';
import { outputSettings, soundLevel } from './output.js';
import { drawLive, wireLiveControls } from './live-controls.js';
import { wireLiveKeys } from './live-keys.js';
import { drawReason, wireRestart } from './reason.js';
import { attachAudio, isActive, isPaused, pause, play, playback, playbackHooks, resume, setMse, setWatchdog, showStatus, stepQueue, stop, usesHlsJs, usesMse } from './playback.js';
import { wireShell } from './shell.js';
import { sleepKeepsQuiet } from './sleep.js';
import { addSession, forgetHeldSongs, listHeldSongsIn } from './songs.js';
import { onChange } from './store.js';
import { isStationRecord } from './values.js';
import { redraw } from './view.js';

onChange(redraw);
onChange((parts) => {
  if (parts.has('playback') || parts.has('status')) drawLive();
  if (parts.has('status')) drawReason();
});
onSaveFailed(() => showStatus('Could not save your library'));
playbackHooks({
  newStation: forgetHeldSongs,
  session: addSession,
  // The player keeps a stopped connection's songs for ten minutes.
  stopped: () => listHeldSongsIn(10 * 60000 + 5000),
  songEnded: () => listHeldSongsIn(1000),
  stayQuiet: sleepKeepsQuiet,
});
attachAudio(byId('audio'));
wireShell();
wireLiveControls();
wireLiveKeys();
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
