// A relayed MP3 or AAC stream played through Media Source Extensions: the
// page reads /stream itself and appends each piece to a SourceBuffer, so the
// sound starts after a few frames instead of the ~32 KB the media element
// waits for, and the end of a connection is seen at once. One pipe lives as
// long as the audio element plays its MediaSource; a reconnection feeds a new
// response into the same pipe and the timeline simply continues (both types
// append in sequence mode).

// What is held at most, the whole span behind and ahead of the playhead:
// Chromium's bound for an audio SourceBuffer is 12 MiB counted with its own
// overhead per frame, about 10 minutes at 128 kbps MP3 (21 at 64 kbps); it
// lets the audio behind the playhead go by itself. Ahead of a paused playhead
// it refuses to evict, and the page lets the oldest ten seconds go instead.
// The page's own bounds, 12 MiB of stream and half an hour, hold for a
// browser that allows more.
export const HOLD_BYTES = 12 * 1024 * 1024;
export const HOLD_SECONDS = 30 * 60;
const LET_GO_SECONDS = 10;

// The one MSE type each stream Content-Type plays as; Chromium refuses
// audio/mp3, audio/aacp and codec parameters on audio/mpeg.
const TYPES = new Map([
  ['audio/mpeg', 'audio/mpeg'],
  ['audio/mp3', 'audio/mpeg'],
  ['audio/mpeg3', 'audio/mpeg'],
  ['audio/x-mpeg', 'audio/mpeg'],
  ['audio/x-mp3', 'audio/mpeg'],
  ['audio/aac', 'audio/aac'],
  ['audio/aacp', 'audio/aac'],
  ['audio/x-aac', 'audio/aac'],
  ['audio/x-aacp', 'audio/aac'],
]);

// The MSE type for a Content-Type, or '' when the stream goes to <audio src>.
export function mseType(contentType) {
  const base = String(contentType || '')
    .split(';')[0]
    .trim()
    .toLowerCase();
  const t = TYPES.get(base);
  if (!t || typeof MediaSource === 'undefined' || !MediaSource.isTypeSupported(t)) return '';
  return t;
}

// Codecs of the directory's records that never play through MSE: asking the
// relay twice for them would only slow the start.
const ELEMENT_CODECS = /ogg|opus|vorbis|flac/i;
export const mseWorthTrying = (codec) => typeof MediaSource !== 'undefined' && !ELEMENT_CODECS.test(String(codec || ''));

// Opens a pipe on the element for the given type. events: bytes() as each
// piece arrives, data() after each append, ended(seconds) when a response's
// body ends or fails (the seconds of audio it brought), error() when the
// buffer takes no more.
export function openPipe(audio, type, events) {
  const source = new MediaSource();
  const url = URL.createObjectURL(source);
  const pipe = {
    buffer: null,
    queue: [],
    reader: null,
    readerId: 0,
    closed: false,
    bytes: 0, // appended in all
    delivered: 0, // seconds of audio the current response brought
  };
  audio.src = url;
  const opened = new Promise((resolve) => source.addEventListener('sourceopen', resolve, { once: true }));

  // Nothing once the element let the source go (its buffer is removed then).
  const held = () => {
    const b = pipe.buffer && !pipe.closed && source.readyState !== 'closed' ? pipe.buffer.buffered : null;
    if (!b || !b.length) return { start: 0, end: 0 };
    return { start: b.start(0), end: b.end(b.length - 1) };
  };
  // The byte bound in seconds at the rate appended so far: the timeline runs
  // from 0 without gaps (sequence mode), so its end is all the audio appended.
  const limit = () => {
    const end = held().end;
    return end > 0 && pipe.bytes > 0 ? Math.min(HOLD_SECONDS, (HOLD_BYTES * end) / pipe.bytes) : HOLD_SECONDS;
  };

  // The oldest audio goes once the span passes the bound; the playhead moves
  // onto what is left when it was in the part let go.
  function trim() {
    const sb = pipe.buffer;
    if (!sb || sb.updating) return false;
    const { start, end } = held();
    // Trimmed some seconds at a time, not at every append.
    if (end - start <= limit() + 5) return false;
    letGo(end - limit());
    return true;
  }

  function letGo(cut) {
    pipe.buffer.remove(0, cut);
    if (audio.currentTime < cut) audio.currentTime = cut;
  }

  function pump() {
    const sb = pipe.buffer;
    if (!sb || sb.updating || pipe.closed || source.readyState !== 'open') return;
    if (trim()) return;
    if (!pipe.queue.length) return;
    const chunk = pipe.queue[0];
    try {
      const before = held().end;
      sb.appendBuffer(chunk);
      pipe.queue.shift();
      pipe.pending = { bytes: chunk.byteLength, before };
    } catch (e) {
      // Full before the bound (the browser's own): the oldest seconds go, and
      // the piece is appended once that removal is done.
      const { start, end } = held();
      if (e && e.name === 'QuotaExceededError' && end - start > 3 * LET_GO_SECONDS) letGo(start + LET_GO_SECONDS);
      else events.error();
    }
  }

  opened.then(() => {
    if (pipe.closed) return;
    URL.revokeObjectURL(url);
    try {
      pipe.buffer = source.addSourceBuffer(type);
    } catch (e) {
      events.error();
      return;
    }
    pipe.buffer.addEventListener('updateend', () => {
      if (pipe.closed) return;
      const p = pipe.pending;
      pipe.pending = null;
      if (p) {
        pipe.bytes += p.bytes;
        pipe.delivered += Math.max(0, held().end - p.before);
        events.data();
      }
      pump();
    });
    pump();
  });

  // Feeds a response body; a body fed before replaces the one before it.
  pipe.feed = (response) => {
    if (pipe.reader) pipe.reader.cancel().catch(() => {});
    const id = ++pipe.readerId;
    const reader = response.body.getReader();
    pipe.reader = reader;
    pipe.delivered = 0;
    // A new connection starts mid-stream: the parser starts afresh on it.
    if (pipe.buffer && !pipe.buffer.updating && source.readyState === 'open') pipe.buffer.abort();
    const next = () =>
      reader.read().then(
        ({ done, value }) => {
          if (id !== pipe.readerId || pipe.closed) return;
          if (done) {
            finish();
            return;
          }
          pipe.queue.push(value);
          events.bytes();
          pump();
          next();
        },
        () => {
          if (id === pipe.readerId && !pipe.closed) finish();
        },
      );
    const finish = () => {
      pipe.reader = null;
      events.ended(pipe.delivered);
    };
    next();
  };

  // Lets the current response go without ending the pipe.
  pipe.cut = () => {
    pipe.readerId++;
    if (pipe.reader) pipe.reader.cancel().catch(() => {});
    pipe.reader = null;
  };

  pipe.held = held;
  // The timeline starts at 0 (sequence mode): audio before its start was let go.
  pipe.trimmed = () => held().start > 1;
  pipe.close = () => {
    pipe.closed = true;
    pipe.cut();
    pipe.queue = [];
    URL.revokeObjectURL(url);
  };
  return pipe;
}
