// Why a stream could not be had, in the words said under the status line.
// Pure: reads only what it is given and navigator.onLine.

export const FORMAT = 'A format this browser cannot play';

const offline = () => typeof navigator !== 'undefined' && navigator.onLine === false;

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
