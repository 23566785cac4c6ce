// The player: which station plays, its connection behind the audio element,
// retries and titles. `playback` is a read-only binding of a frozen object; it
// changes only here, with changed(). Others learn of a play's steps through
// the hooks main registers.
import { reportClick, routes, streamTitle } from './api.js';
import { fillArt } from './art.js';
import { browse, select } from './browse.js';
import { connection, dropReaders, emptyElement } from './connection.js';
import { byId } from './dom.js';
import { openHLS } from './hls-stream.js';
import { isOwnStation, recordPlay, recordSong, setting, titleCharsetFor } from './library.js';
import { detachLive, holdPosition, liveOn, markTitle, showTitle } from './live-buffer.js';
import { setMediaMetadata } from './media-session.js';
import { mseWorthTrying } from './mse-stream.js';
import { FADE_SECONDS, fadeTo, startOutputChain } from './output.js';
import { FORMAT } from './stream-problems.js';
import { relayStream } from './relay-stream.js';
import { lastingFailure } from './stream-check.js';
import { changed, deepFreeze } from './store.js';
import { asText, isHLS, stationDetail, stationKey, streamAddress } from './values.js';
import { armWatchdog as watchFor, clearWatchdog, watching } from './watchdog.js';

// status: idle, connecting, live, paused (an MSE stream that goes on arriving), retrying, failed.
export let playback = deepFreeze({
  status: 'idle',
  statusText: 'Ready',
  current: null, // the station being played, or last played
  queue: [],
  track: '',
  muted: false,
  reason: '', // why the last play failed, when known
});

function set(change, ...parts) {
  playback = deepFreeze({ ...playback, ...change });
  changed(...parts);
}

const hooks = {
  newStation() {}, // a play of another station than the current one begins
  session() {}, // a connection whose songs the player keeps: its id
  stopped() {}, // playback stopped; with the reason when a play failed before its sound started
  songEnded() {}, // a title followed another
  stayQuiet: () => false, // a connection that starts playing is not faded in
};

export function playbackHooks(h) {
  Object.assign(hooks, h);
}

// The attempt of this play, and whether its first start is still awaited.
let retry = 0;
let pending = false;
let mseOn = true;

let audio = null;

// Playback is wanted from play() until stop().
export const isActive = () => ['connecting', 'live', 'paused', 'retrying'].includes(playback.status);
export const isPaused = () => playback.status === 'paused';
export const isCurrent = (r) => !!playback.current && !!r && stationKey(playback.current) === stationKey(r);
export const isPlaying = (r) => isActive() && isCurrent(r);
// Whether the stream goes through hls.js, or through Media Source Extensions (for the test seam).
export const usesHlsJs = () => connection.hls !== null;
export const usesMse = () => connection.pipe !== null;

// The buttons and marks follow whether playback is wanted, so they are
// redrawn only when that flips; the status line follows every step.
function setPlayback(status, statusText) {
  const was = isActive();
  const wasPaused = isPaused();
  playback = deepFreeze({ ...playback, status, statusText });
  if (was !== isActive() || wasPaused !== isPaused()) changed('playback', 'status');
  else changed('status');
}

export function showStatus(statusText) {
  set({ statusText }, 'status');
}

export function play(r) {
  const wait = stop();
  try {
    startOutputChain(audio);
  } catch (e) {
    console.error(e);
  }
  // Playing the same station again keeps the songs it still holds.
  if (!isCurrent(r)) hooks.newStation();
  const k = stationKey(r);
  const queue = browse.rows.some((x) => stationKey(x) === k) ? browse.rows.slice() : [r];
  retry = 0;
  pending = true;
  connection.why = '';
  fillArt(byId('nowArt'), r);
  byId('nowName').textContent = asText(r.name);
  byId('nowDetail').textContent = stationDetail(r);
  setMediaMetadata(r, '');
  playback = deepFreeze({ ...playback, current: r, queue, status: 'connecting' });
  select(r);
  changed('playback', 'selection');
  // A station that was playing fades out before the next one connects.
  if (wait) connection.startTimer = setTimeout(connect, wait);
  else connect();
}

// A paused stream is not stalled.
function armWatchdog(g) {
  if (isPaused()) clearWatchdog();
  else watchFor(() => connectionFailed(g));
}

// Off: every stream plays through the element (the benches compare both paths).
export const setMse = (on) => (mseOn = !!on);

function startAudio(g) {
  connection.wantPlaying = true;
  const p = audio.play();
  if (p && p.catch) {
    p.catch((e) => {
      // Other refusals are followed by the element's own error event.
      if (e && e.name === 'NotAllowedError' && g === connection.generation && isActive()) stop('Press Play to start');
    });
  }
}

function connect() {
  connection.startTimer = null;
  if (!playback.current || !isActive()) return;
  detach();
  const g = connection.generation;
  const src = streamAddress(playback.current);
  if (!src) {
    stop('Invalid stream address');
    return;
  }
  connection.session = crypto.randomUUID();
  updateTrack('');
  connection.titled = false;
  fadeTo(0, 0);
  setPlayback('connecting', retry > 0 ? 'Reconnecting…' : 'Connecting…');
  armWatchdog(g);
  if (isHLS(playback.current, src)) {
    connectHLS(src, g);
    return;
  }
  connection.metadataTimer = setInterval(() => pollTitle(g), 2000);
  if (mseOn && mseWorthTrying(playback.current.codec)) relay.fetchStream(g);
  else playElement(g);
}

// A new relay connection for this play: its own session, whose songs the player keeps.
function streamSession() {
  connection.session = crypto.randomUUID();
  const keep = setting('keepSongs', true);
  if (keep) hooks.session(connection.session);
  return routes.stream(streamAddress(playback.current), connection.session, keep) + titleCharsetFor(playback.current);
}

// The fallback for every type MSE does not take: the element reads the stream itself.
function playElement(g) {
  audio.src = streamSession();
  startAudio(g);
}

const relay = relayStream({
  audio: () => audio,
  connection,
  live: (g) => g === connection.generation && isActive(),
  paused: isPaused,
  setStatus: setPlayback,
  startAudio,
  failed: connectionFailed,
  element: playElement,
  session: streamSession,
  title: updateTrack,
  watchdog: armWatchdog,
  watching,
  goodResponse: () => (retry = 0),
});

function connectHLS(src, g) {
  const mine = () => g === connection.generation;
  const h = openHLS(audio, routes.hls(src), {
    fatal: () => connectionFailed(g),
    ready: () => mine() && startAudio(g),
    title: (t) => mine() && updateTrack(t),
  });
  if (h === undefined) stop('Unable to play this stream');
  else connection.hls = h;
}

// Ends the current connection; its late callbacks see a new generation.
function detach() {
  connection.generation++;
  clearWatchdog();
  dropReaders();
  detachLive();
  emptyElement(audio);
}

// Stops playback (a reason makes it a failure, shown instead of "Stopped").
// Sound that plays fades out first; returns how many milliseconds that takes.
export function stop(reason, fadeSeconds = FADE_SECONDS) {
  clearTimeout(connection.retryTimer);
  connection.retryTimer = null;
  clearTimeout(connection.startTimer);
  connection.startTimer = null;
  playback = deepFreeze({ ...playback, status: reason ? 'failed' : 'idle' });
  // A stop during the fade of an earlier one starts the ramp again from where
  // it is; the earlier end must not let the stream go in the middle of it.
  clearTimeout(connection.fadeTimer);
  connection.fadeTimer = null;
  const ramp = !audio.paused && audio.getAttribute('src') ? fadeTo(0, fadeSeconds) : 0;
  // The timers and the audio clock drift a little: let go only once silence is certain.
  const wait = ramp ? ramp + 30 : 0;
  if (wait) {
    const g = connection.generation;
    connection.fadeTimer = setTimeout(() => {
      if (g === connection.generation) detach();
    }, wait);
  } else detach();
  updateTrack('');
  playback = deepFreeze({ ...playback, statusText: reason || 'Stopped', reason: reason ? connection.why : '' });
  hooks.stopped(pending && reason ? reason : '');
  // Redrawn even when nothing played: the marks always end in a known state.
  changed('playback', 'status');
  return wait;
}

// After a failure the attempts come 2, 4 and 8 s apart. An MSE stream keeps
// its pipe and what it holds (it plays on, or stays paused) unless the pipe
// itself failed.
async function connectionFailed(g, why) {
  if (!isActive() || g !== connection.generation) return;
  connection.why = why || connection.why;
  clearTimeout(connection.retryTimer);
  connection.retryTimer = null;
  // An own station that can never work is said at once; a directory station
  // is tried three times (the directory hides broken ones).
  if (pending && retry === 0 && isOwnStation(playback.current)) {
    detach();
    const mine = connection.generation;
    const reason = await lastingFailure(playback.current);
    if (mine !== connection.generation || !isActive()) return;
    if (reason) {
      stop(reason);
      return;
    }
  }
  if (retry >= 3) {
    stop('Station temporarily unavailable');
    return;
  }
  retry++;
  const keep = connection.pipe && !audio.error;
  if (keep) relay.cut();
  else detach();
  // A paused stream stays paused while it reconnects.
  if (!keep || !isPaused()) setPlayback('retrying', 'Reconnecting (' + retry + '/3)');
  connection.retryTimer = setTimeout(keep ? () => relay.refetch(g) : connect, 1000 * 2 ** retry);
}

function pollTitle(g) {
  streamTitle(connection.session)
    .then((title) => {
      if (g !== connection.generation || !isActive()) return;
      // Through MSE a title waits for the audio that follows it.
      const t = asText(title).trim();
      if (!t || !markTitle(t)) updateTrack(title);
    })
    // A failed poll is simply asked again two seconds later.
    .catch(() => {});
}

// first: the title is new to this play (a step back shows an old one again).
function updateTrack(title, first = true) {
  const t = asText(title).trim().slice(0, 500);
  if (t === playback.track) return;
  // A title after another ends a song (the first one of a connection only
  // names the song we joined), a blank title between songs too; the player
  // has split it off by the time we ask. A step back ends nothing.
  if (first && (playback.track || (t && connection.titled))) hooks.songEnded();
  if (first && t) connection.titled = true;
  playback = deepFreeze({ ...playback, track: t });
  if (first && t && playback.current && isActive()) recordSong(t, asText(playback.current.name));
  changed('track');
}

// The queue of stations Previous and Next go through, and the current
// station's record after an edit (queue.js decides both).
export function replaceQueue(queue, current = playback.current) {
  set({ current, queue }, 'playback');
}

export function toggleMute() {
  audio.muted = !playback.muted;
  set({ muted: audio.muted }, 'mute');
}

// Follows the audio element's events; called once by main.
export function attachAudio(element) {
  audio = element;
  // The element's events are queued: one can come after a pause clicked just
  // after its cause (a seek, a Resume), and the element is paused by then.
  audio.addEventListener('playing', () => {
    // The last station fading out before the next one connects is not live
    // again, nor is held audio that plays on after a stall while a retry is
    // counted: its "Reconnecting (n/3)" and its count stay.
    if (!isActive() || connection.startTimer || audio.paused || playback.status === 'retrying') return;
    clearWatchdog();
    setPlayback('live', 'Live');
    // A reconnection during the sleep timer's fade-out stays quiet.
    if (!hooks.stayQuiet()) fadeTo(1, FADE_SECONDS);
    retry = 0;
    if (pending) {
      pending = false;
      const r = playback.current;
      recordPlay(r);
      if (asText(r.stationuuid)) reportClick(asText(r.stationuuid));
    }
  });
  audio.addEventListener('waiting', () => {
    // While a retry is counted, its "Reconnecting (n/3)" stays.
    if (!isActive() || playback.status === 'retrying' || audio.paused) return;
    setPlayback('connecting', 'Buffering…');
    armWatchdog(connection.generation);
  });
  audio.addEventListener('error', () => {
    if (isActive() && audio.error) connectionFailed(connection.generation, audio.error.code === 3 ? FORMAT : '');
  });
  audio.addEventListener('ended', () => {
    if (isActive()) connectionFailed(connection.generation);
  });
  // A pause from outside the page (a media key, a headset button, the system's
  // media controls) ends playback as Stop does; an MSE stream holds its place
  // and keeps arriving. Only a pause the page did not ask for counts (the
  // element paused while the page wants it playing); ended handles a stream's end.
  audio.addEventListener('pause', () => {
    if (!connection.wantPlaying || !audio.paused || audio.ended || !isActive()) return;
    if (connection.pipe) pause();
    else stop();
  });
  audio.addEventListener('timeupdate', showTitle);
  audio.addEventListener('seeked', showTitle);
}

// Pause on an MSE stream: the stream goes on arriving and Play resumes from here.
export function pause() {
  if (!liveOn() || !isActive() || isPaused()) return;
  holdPosition();
  connection.wantPlaying = false;
  audio.pause();
  clearWatchdog();
  setPlayback('paused', 'Paused');
}

export function resume() {
  if (!isPaused()) return;
  setPlayback('connecting', 'Buffering…');
  startAudio(connection.generation);
}

// The volume slider's level, 0 to 100.
export function setVolume(v) {
  audio.volume = v / 100;
}
