// Why a station does not play, said under the status line, and the restart
// of a station that failed once the network is back or the computer woke.
import { byId } from './dom.js';
import { play, playback } from './playback.js';

export const FORMAT = 'A format this browser cannot play';

const offline = () => navigator.onLine === false;

// The relay's refusal of /stream, in words; the X-Stream-Problem header names
// what the station did.
export function refusal(res) {
  if (offline()) return 'You are offline';
  if (res.status === 415) return 'Not an audio stream';
  const problem = res.headers.get('X-Stream-Problem') || '';
  const status = /^status (\d+)$/.exec(problem);
  if (status) return 'The station refused (HTTP ' + status[1] + ')';
  if (problem === 'certificate') return 'Certificate problem';
  return 'Station unreachable';
}

// A fetch that failed before any answer: our own relay is on this computer,
// so only being offline explains it in words.
export const unreachable = () => (offline() ? 'You are offline' : 'Station unreachable');

export function drawReason() {
  const r = byId('statusReason');
  r.textContent = playback.status === 'failed' ? playback.reason || '' : '';
}

// A play that ended in "Station temporarily unavailable" starts again when
// the network comes back or after a sleep (the clock jumped past the checks).
function restart() {
  if (playback.status === 'failed' && playback.statusText === 'Station temporarily unavailable' && playback.current) play(playback.current);
}

export function wireRestart() {
  window.addEventListener('online', restart);
  let last = Date.now();
  setInterval(() => {
    const now = Date.now();
    if (now - last > 30000) restart();
    last = now;
  }, 5000);
}
