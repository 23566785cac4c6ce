// The player bar's live row for an MSE stream: pause, back and forward 15 s,
// the start of the song, how far behind live the listener is and a way back
// to live; the same actions for the system's media controls.
import { byId, element } from './dom.js';
import { liveOn, liveView, seekHeld, stepBack, stepForward, toLive, toSongStart } from './live-buffer.js';
import { offerMediaActions } from './media-session.js';
import { mseWorthTrying } from './mse-stream.js';
import { isActive, isPaused, pause, playback, resume, usesHlsJs, usesMse } from './playback.js';
import { isHLS, streamAddress } from './values.js';

// "−2:13", or "−1:02:13" past an hour.
export function behindText(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const two = (n) => String(n).padStart(2, '0');
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return '\u2212' + (h ? h + ':' + two(m) : String(m)) + ':' + two(s % 60);
}

function button(id, text, label, run) {
  const b = element('button', 'live-btn', text);
  b.id = id;
  b.type = 'button';
  b.title = label;
  // The name starts with what the button shows, so that a spoken command finds it.
  b.setAttribute('aria-label', text === label ? label : text + ', ' + label.toLowerCase());
  b.addEventListener('click', run);
  return b;
}

// Back to live plays as well: the live edge is no place to stay paused.
export function goLive() {
  toLive();
  if (isPaused()) resume();
}

let row = null;

// Whether the play goes through MSE, or may once it connects. The row takes
// its place from the click that starts such a play, not when it goes live: it
// moves the play controls, and a move while the next station connects sent a
// quick second click on Next to another button.
function mayGoLive() {
  const r = playback.current;
  if (!isActive() || !r || usesHlsJs()) return false;
  if (usesMse()) return true;
  // <audio src> reads the stream itself: the element's source is no blob then.
  const src = byId('audio').getAttribute('src') || '';
  return mseWorthTrying(r.codec) && !isHLS(r, streamAddress(r)) && (src === '' || src.startsWith('blob:'));
}

export function drawLive() {
  if (!row) return;
  const v = isActive() && liveOn() ? liveView() : null;
  row.hidden = !v && !mayGoLive();
  // Hidden buttons are disabled too: nothing reaches them by Tab or the skip link.
  if (!v) {
    for (const b of row.querySelectorAll('button')) b.disabled = true;
    byId('liveBehind').textContent = byId('liveNote').textContent = '';
    return;
  }
  byId('livePause').disabled = false;
  const paused = isPaused();
  const p = byId('livePause');
  p.textContent = paused ? 'Resume' : 'Pause';
  p.setAttribute('aria-label', paused ? 'Resume' : 'Pause');
  byId('liveBack').disabled = !v.back;
  byId('liveForward').disabled = !v.forward;
  byId('liveSong').disabled = !v.song;
  const behind = v.behind > 0 || paused;
  byId('liveBehind').textContent = behind ? behindText(v.behind) : '';
  byId('liveGo').disabled = !behind;
  // Past the bound the oldest audio goes: said once the listener reaches it.
  byId('liveNote').textContent = v.trimmed && !v.back && behind ? 'Older audio let go' : '';
  if ('mediaSession' in navigator && navigator.mediaSession.setPositionState && v.held > 0) {
    try {
      navigator.mediaSession.setPositionState({ duration: v.held, position: Math.min(v.held, Math.max(0, v.position)), playbackRate: 1 });
    } catch (e) {
      // a courtesy to the system's media controls
    }
  }
}

export function wireLiveControls() {
  row = byId('live');
  row.append(
    button('liveBack', '\u221215 s', 'Back 15 seconds', stepBack),
    button('livePause', 'Pause', 'Pause', () => (isPaused() ? resume() : pause())),
    button('liveForward', '+15 s', 'Forward 15 seconds', stepForward),
    button('liveSong', 'Song start', 'From the start of this song', toSongStart),
    element('span', 'live-behind', ''),
    button('liveGo', 'Live', 'Back to live', goLive),
    element('span', 'live-note', ''),
  );
  row.querySelector('.live-behind').id = 'liveBehind';
  row.querySelector('.live-note').id = 'liveNote';
  drawLive();
  const audio = byId('audio');
  for (const e of ['timeupdate', 'seeked', 'pause', 'playing', 'progress']) audio.addEventListener(e, drawLive);
  // While paused the edge moves on with no media event to say so.
  setInterval(drawLive, 1000);
  offerMediaActions({
    seekbackward: stepBack,
    seekforward: stepForward,
    seekto: (d) => d && typeof d.seekTime === 'number' && seekHeld(d.seekTime),
  });
}
