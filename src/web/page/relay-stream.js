// Reading the relay's /stream for a play: MP3 and AAC go into the MSE pipe
// (the one there is, after a drop), anything else to the audio element. The
// end of a response is seen at once: one that had brought some seconds of
// audio is asked for again straight away while the held audio plays on.
// playback.js owns the connection and its status and hands both in.
import { openStream } from './api.js';
import { attachLive, followEdge } from './live-buffer.js';
import { mseType, openPipe } from './mse-stream.js';
import { refusal, unreachable } from './stream-problems.js';

// Seconds of audio a response must have brought for its end to be a drop
// (asked again at once) rather than a failure (the backoff).
const GOOD_SECONDS = 4;
const IDLE_MS = 25000;

// p: { audio(), connection, live(g), paused(), setStatus, startAudio(g),
// failed(g), element(g), session(), title(t, first), watchdog(g),
// watching(), goodResponse() }
export function relayStream(p) {
  const c = p.connection;

  async function fetchStream(g) {
    const ctl = new AbortController();
    c.fetch = ctl;
    let res;
    try {
      res = await openStream(p.session(), ctl.signal);
    } catch (e) {
      if (g === c.generation && c.fetch === ctl) ended(g, 0, unreachable());
      return;
    }
    if (g !== c.generation || c.fetch !== ctl) return ctl.abort();
    if (!res.ok) {
      ctl.abort();
      ended(g, 0, refusal(res));
      return;
    }
    const type = c.pipe ? c.pipe.type : mseType(res.headers.get('Content-Type'));
    if (!type) {
      ctl.abort();
      c.fetch = null;
      p.element(g);
      return;
    }
    if (!c.pipe) openMse(g, type);
    armIdle(g);
    c.pipe.feed(res);
  }

  function openMse(g, type) {
    const live = () => p.live(g);
    let appends = 0;
    const audio = p.audio();
    const pipe = openPipe(audio, type, {
      bytes: () => live() && armIdle(g),
      data: () => {
        if (!live()) return;
        followEdge();
        // play() goes after the first append.
        if (appends++ === 0 && !c.wantPlaying && !p.paused()) p.startAudio(g);
        // A reconnection the held audio played across is live again with its first audio.
        if (c.refetching && !p.paused() && !audio.paused && audio.readyState >= 3) p.setStatus('live', 'Live');
        c.refetching = false;
      },
      ended: (seconds) => live() && ended(g, seconds),
      error: () => live() && p.failed(g),
    });
    pipe.type = type;
    c.pipe = pipe;
    attachLive(audio, pipe, (title, first) => live() && p.title(title, first));
  }

  // A response that sends nothing for as long as the watchdog waits is let go.
  function armIdle(g) {
    clearTimeout(c.idleTimer);
    if (p.watching()) c.idleTimer = setTimeout(() => c.fetch && ended(g, c.pipe ? c.pipe.delivered : 0), IDLE_MS);
  }

  function ended(g, seconds, why) {
    if (!p.live(g)) return;
    cut();
    if (seconds < GOOD_SECONDS) {
      p.failed(g, why);
      return;
    }
    p.goodResponse();
    if (!p.paused()) p.setStatus('connecting', 'Reconnecting…');
    c.refetching = true;
    fetchStream(g);
  }

  // Lets the response go; the pipe and what it holds stay.
  function cut() {
    clearTimeout(c.idleTimer);
    if (c.fetch) c.fetch.abort();
    c.fetch = null;
    if (c.pipe) c.pipe.cut();
  }

  // The attempt after a failure's wait.
  function refetch(g) {
    if (!p.live(g)) return;
    if (!p.paused()) p.setStatus('connecting', 'Reconnecting…');
    c.refetching = true;
    p.watchdog(g);
    fetchStream(g);
  }

  return { fetchStream, refetch, cut };
}
