// The connection behind the audio element: its timers, its stream reader
// (hls.js, the MSE pipe, the fetch) and what it has said so far. Every
// callback carries the generation it was made under and does nothing once
// playback's detach() raised it.

export const connection = {
  generation: 0,
  retryTimer: null,
  session: '',
  metadataTimer: null,
  hls: null,
  pipe: null, // the MSE pipe, while the stream goes through one
  fetch: null, // aborts the response being read
  idleTimer: null, // a response that stops sending is let go
  refetching: false, // a new response is asked for while the held audio plays
  wantPlaying: false, // a pause event while the page wants play came from outside: no count to drift
  why: '', // what made the last attempt fail, said under the status
  fadeTimer: null, // lets the stream go at the end of a fade-out
  startTimer: null, // connects the next station after the last one faded out
  titled: false, // whether this connection has had a title yet
};

// Stops the connection's timers and readers.
export function dropReaders() {
  clearTimeout(connection.fadeTimer);
  connection.fadeTimer = null;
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
  clearTimeout(connection.idleTimer);
  if (connection.fetch) connection.fetch.abort();
  connection.fetch = null;
  if (connection.pipe) connection.pipe.close();
  connection.pipe = null;
}

// Empties the element; the pause it fires is not one from outside.
export function emptyElement(audio) {
  connection.wantPlaying = false;
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
}
