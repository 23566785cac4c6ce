// The player: which station plays, the connection to the relays behind the
// audio element, retries, the watchdog and the titles. `playback` is a
// read-only binding of a frozen object; it changes only here, with changed().
// Others learn of a play's steps through the hooks main registers.
import { reportClick, routes, streamTitle } from './api.js';
import { fillArt } from './art.js';
import { browse, select } from './browse.js';
import { byId } from './dom.js';
import { id3Text } from './id3.js';
import { isOwnStation, recordPlay, recordSong, setting, titleCharsetFor } from './library.js';
import { setMediaMetadata } from './media-session.js';
import { FADE_SECONDS, fadeTo, startOutputChain } from './output.js';
import { lastingFailure } from './stream-check.js';
import { changed, deepFreeze } from './store.js';
import { asText, isHLS, stationDetail, stationKey, streamAddress } from './values.js';

// status is one of idle, connecting, live, retrying, failed; statusText is what the status line reads.
export let playback = deepFreeze({
  status: 'idle',
  statusText: 'Ready',
  current: null, // the station being played, or last played
  queue: [],
  track: '',
  muted: false,
});

function set(change, ...parts) {
  playback = deepFreeze({ ...playback, ...change });
  changed(...parts);
}

const hooks = {
  newStation() {}, // a play of another station than the current one begins
  session() {}, // a connection whose songs the player keeps: its id
  stopped() {}, // playback stopped
  songEnded() {}, // a title followed another
  stayQuiet: () => false, // a connection that starts playing is not faded in
};

export function playbackHooks(h) {
  Object.assign(hooks, h);
}

// The attempt of this play, and whether its first start is still awaited.
let retry = 0;
let pending = false;
let watchdogOn = true;

// The connection behind the audio element. Every callback carries the
// generation it was made under and does nothing once detach() raised it.
const connection = {
  generation: 0,
  watchdog: null,
  retryTimer: null,
  session: '',
  metadataTimer: null,
  hls: null,
  ownPauses: 0, // pause events still to come from detach()
  fadeTimer: null, // lets the stream go at the end of a fade-out
  startTimer: null, // connects the next station after the last one faded out
  titled: false, // whether this connection has had a title yet
};

let audio = null;

// Playback is wanted from play() until stop().
export const isActive = () => playback.status === 'connecting' || playback.status === 'live' || playback.status === 'retrying';
export const isCurrent = (r) => !!playback.current && !!r && stationKey(playback.current) === stationKey(r);
export const isPlaying = (r) => isActive() && isCurrent(r);
// Whether the stream goes through hls.js (for the test seam).
export const usesHlsJs = () => connection.hls !== null;

// The buttons and marks follow whether playback is wanted, so they are
// redrawn only when that flips; the status line follows every step.
function setPlayback(status, statusText) {
  const was = isActive();
  playback = deepFreeze({ ...playback, status, statusText });
  if (was !== isActive()) changed('playback', 'status');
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

function armWatchdog(g) {
  clearTimeout(connection.watchdog);
  if (watchdogOn) connection.watchdog = setTimeout(() => connectionFailed(g), 25000);
}

// Off for tests whose clock jumps while the audio runs in real time.
export function setWatchdog(on) {
  watchdogOn = !!on;
  if (!watchdogOn) {
    clearTimeout(connection.watchdog);
    connection.watchdog = null;
  }
}

function startAudio(g) {
  const p = audio.play();
  if (p && p.catch) {
    p.catch((e) => {
      // Other refusals are followed by the element's own error event.
      if (e && e.name === 'NotAllowedError' && g === connection.generation && isActive()) stop('Press Play to start');
    });
  }
}

function connect() {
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
  const keep = setting('keepSongs', true);
  const id = connection.session;
  audio.src = routes.stream(src, id, keep) + titleCharsetFor(playback.current);
  if (keep) hooks.session(id);
  connection.metadataTimer = setInterval(() => pollTitle(g, id), 2000);
  startAudio(g);
}

function connectHLS(src, g) {
  const source = routes.hls(src);
  const Lib = window.Hls;
  if (Lib && Lib.isSupported()) {
    // Titles are read from the metadata event; cue tracks would need a data:
    // track source, which the page's media policy refuses.
    const h = new Lib({
      enableWorker: false,
      lowLatencyMode: false,
      maxBufferLength: 20,
      backBufferLength: 15,
      enableID3MetadataCues: false,
      enableEmsgMetadataCues: false,
    });
    connection.hls = h;
    h.on(Lib.Events.ERROR, (_, data) => {
      if (data && data.fatal) connectionFailed(g);
    });
    h.on(Lib.Events.MANIFEST_PARSED, () => {
      if (g === connection.generation) startAudio(g);
    });
    h.on(Lib.Events.FRAG_PARSING_METADATA, (_, data) => {
      if (g !== connection.generation) return;
      for (const s of (data && data.samples) || []) {
        const t = id3Text(s.data);
        if (t) updateTrack(t);
      }
    });
    h.attachMedia(audio);
    h.loadSource(source);
  } else if (audio.canPlayType('application/vnd.apple.mpegurl')) {
    audio.src = source;
    startAudio(g);
  } else {
    stop('Unable to play this stream');
  }
}

// Ends the current connection; its late callbacks see a new generation.
function detach() {
  connection.generation++;
  clearTimeout(connection.fadeTimer);
  connection.fadeTimer = null;
  clearTimeout(connection.watchdog);
  connection.watchdog = null;
  clearInterval(connection.metadataTimer);
  connection.metadataTimer = null;
  if (connection.hls) {
    try {
      connection.hls.destroy();
    } catch (e) {
      // the instance is being dropped either way
    }
    connection.hls = null;
  }
  // The pause event this causes is ours, not the listener's.
  if (!audio.paused) connection.ownPauses++;
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
}

// Stops playback; a reason makes it a failure and is shown instead of "Stopped".
// With fading on, sound that is playing fades out first and the stream is let
// go at the end of the fade; the returned milliseconds say how long that takes.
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
  playback = deepFreeze({ ...playback, statusText: reason || 'Stopped' });
  hooks.stopped();
  // Redrawn even when nothing played: the marks always end in a known state.
  changed('playback', 'status');
  return wait;
}

async function connectionFailed(g) {
  if (!isActive() || g !== connection.generation) return;
  // Only own stations: a directory station is tried three times as ever
  // (the directory hides broken ones, so a failure there is likely brief).
  const first = pending && retry === 0 && isOwnStation(playback.current);
  const src = streamAddress(playback.current);
  const hls = isHLS(playback.current, src);
  detach();
  clearTimeout(connection.retryTimer);
  connection.retryTimer = null;
  // A first connection of an own station that can never work is said at once, not after the retries.
  if (first) {
    const mine = connection.generation;
    const reason = await lastingFailure(src, hls);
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
  setPlayback('retrying', 'Reconnecting (' + retry + '/3)');
  connection.retryTimer = setTimeout(connect, 1000 * 2 ** retry);
}

function pollTitle(g, id) {
  streamTitle(id)
    .then((title) => {
      if (g === connection.generation && isActive()) updateTrack(title);
    })
    // A failed poll is simply asked again two seconds later.
    .catch(() => {});
}

function updateTrack(title) {
  const t = asText(title).trim().slice(0, 500);
  if (t === playback.track) return;
  // A change after the connection's first title ends a song (the first one
  // only names the song we joined), a blank title between songs too; the
  // player has split it off by the time we ask.
  if (playback.track || (t && connection.titled)) hooks.songEnded();
  if (t) connection.titled = true;
  playback = deepFreeze({ ...playback, track: t });
  if (t && playback.current && isActive()) recordSong(t, asText(playback.current.name));
  changed('track');
}

// An edited station that is the current one: the player bar, the queue and
// the marks follow the new record (the stream goes on as it was).
export function updateCurrent(old, r) {
  if (!isCurrent(old)) return;
  const k = stationKey(old);
  fillArt(byId('nowArt'), r);
  byId('nowName').textContent = asText(r.name);
  if (!playback.track) byId('nowDetail').textContent = stationDetail(r);
  setMediaMetadata(r, playback.track);
  set({ current: r, queue: playback.queue.map((x) => (stationKey(x) === k ? r : x)) }, 'playback');
}

export function stepQueue(direction) {
  if (playback.queue.length < 2) return;
  const q = playback.queue.slice();
  const k = stationKey(playback.current);
  const i = q.findIndex((x) => stationKey(x) === k);
  play(q[(((i + direction) % q.length) + q.length) % q.length]);
  // Keep cycling the same list even when the page now shows other rows.
  set({ queue: q }, 'playback');
}

export function toggleMute() {
  audio.muted = !playback.muted;
  set({ muted: audio.muted }, 'mute');
}

// Follows the audio element's events; called once by main.
export function attachAudio(element) {
  audio = element;
  audio.addEventListener('playing', () => {
    if (!isActive()) return;
    clearTimeout(connection.watchdog);
    connection.watchdog = null;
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
    if (!isActive()) return;
    // Waiting for data counts as connecting until the audio plays again.
    setPlayback('connecting', 'Buffering…');
    armWatchdog(connection.generation);
  });
  audio.addEventListener('error', () => {
    if (isActive() && audio.error) connectionFailed(connection.generation);
  });
  audio.addEventListener('ended', () => {
    if (isActive()) connectionFailed(connection.generation);
  });
  // A pause from outside the page (a media key, a headset button, the system's
  // media controls) ends playback as Stop does. The element also pauses when a
  // stream ends; the ended event handles that.
  audio.addEventListener('pause', () => {
    if (connection.ownPauses > 0) {
      connection.ownPauses--;
      return;
    }
    if (isActive() && !audio.ended) stop();
  });
}

// The volume slider's level, 0 to 100.
export function setVolume(v) {
  audio.volume = v / 100;
}
