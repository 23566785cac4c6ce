// Where the listener is on an MSE stream's timeline: at the live edge, or
// held behind it by a pause or a step back. Also when each title begins on
// that timeline, so that a title is shown when its audio plays. Pure state
// plus the element's clock; playback.js owns the pipe and hands it over.

export const LIVE_LAG = 0.5; // seconds behind the newest audio in normal play
export const CATCH_UP = 5; // a lag past this, not asked for, jumps back to LIVE_LAG
export const STEP = 15; // back and forward
const START_SECONDS = 6; // the start of a pipe's timeline, where a burst lands

const live = {
  audio: null,
  pipe: null,
  following: true, // false once the listener paused or stepped back
  marks: [], // { at, title, done }: where each title's audio begins
  shown: null, // the mark whose title shows
  onTitle: () => {}, // (title, first): first is true the first time a mark plays
};

export function attachLive(audio, pipe, onTitle) {
  Object.assign(live, { audio, pipe, following: true, marks: [], shown: null, onTitle });
}

export function detachLive() {
  Object.assign(live, { pipe: null, marks: [], shown: null });
}

export const liveOn = () => !!live.pipe && !!live.audio;
const held = () => (live.pipe ? live.pipe.held() : { start: 0, end: 0 });

// Seconds behind the newest audio held; 0 while following.
export function behindLive() {
  if (!liveOn()) return 0;
  const lag = held().end - live.audio.currentTime;
  return live.following || lag < LIVE_LAG + 1 ? 0 : lag;
}

export const isFollowing = () => live.following;

// What the controls need: whether back, forward and song start can go, and
// whether the oldest audio had to go.
export function liveView() {
  if (!liveOn()) return null;
  const { start, end } = held();
  const t = live.audio.currentTime;
  const song = songStart();
  return {
    behind: behindLive(),
    paused: live.audio.paused,
    back: t - start > 1,
    forward: !live.following,
    song: song !== null && t - song > 2,
    trimmed: live.pipe.trimmed(),
    held: end - start,
    position: t - start,
  };
}

// After each append: the first seconds of a connection (a station's burst on
// connect) play from LIVE_LAG behind the newest audio, and normal play
// catches up when it fell CATCH_UP behind (a busy machine).
export function followEdge() {
  if (!liveOn() || !live.following) return;
  const { end } = held();
  const lag = end - live.audio.currentTime;
  if (lag > (end < START_SECONDS ? LIVE_LAG : CATCH_UP)) live.audio.currentTime = end - LIVE_LAG;
}

function seekTo(t) {
  const { start, end } = held();
  if (t >= end - LIVE_LAG) {
    toLive();
    return;
  }
  live.following = false;
  live.audio.currentTime = Math.max(start, t);
  showTitle();
}

export const stepBack = () => liveOn() && seekTo(live.audio.currentTime - STEP);
export const stepForward = () => liveOn() && !live.following && seekTo(live.audio.currentTime + STEP);
// seekto from the system's media controls: seconds from the oldest audio held.
export const seekHeld = (seconds) => liveOn() && seekTo(held().start + seconds);
export function toSongStart() {
  const s = songStart();
  if (liveOn() && s !== null) seekTo(s);
}

export function toLive() {
  if (!liveOn()) return;
  live.following = true;
  live.audio.currentTime = Math.max(held().end - LIVE_LAG, 0);
  showTitle();
}

// A pause keeps the stream coming; play goes on from the paused point.
export function holdPosition() {
  live.following = false;
}

// The start of the song playing, when its start is still held.
function songStart() {
  const m = live.shown;
  if (!m || m.at === null) return null;
  return m.at >= held().start ? m.at : null;
}

// A title the relay read just now begins with the audio arriving now; the
// first title of a connection names the song already playing.
export function markTitle(title) {
  if (!liveOn()) return false;
  const last = live.marks[live.marks.length - 1];
  if (last && last.title === title) return true;
  const at = live.marks.length ? held().end : null;
  live.marks.push({ at, title, done: false });
  // Marks before the oldest audio held are of no more use but the last of them.
  const { start } = held();
  while (live.marks.length > 2 && live.marks[1].at !== null && live.marks[1].at <= start) live.marks.shift();
  showTitle();
  return true;
}

// Shows the title of the audio playing now (timeupdate, seeks).
export function showTitle() {
  if (!liveOn()) return;
  const t = live.audio.currentTime;
  let m = null;
  for (const x of live.marks) if (x.at === null || x.at <= t) m = x;
  if (!m || m === live.shown) return;
  live.shown = m;
  const first = !m.done;
  m.done = true;
  live.onTitle(m.title, first);
}
