// Why a station does not play, said under the status line, and the restart
// of a station that failed once the network is back or the computer woke.
import { byId } from './dom.js';
import { play, playback } from './playback.js';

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
