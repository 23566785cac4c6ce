// Why an own station's first connection failed, when the player can say so: a
// fresh request to the same relay route tells its status, which the audio
// element keeps to itself. A web page or another non-audio answer (415) and an
// address the player cannot reach or is not allowed to (502) will not change
// by trying again.
import { relayStatus } from './api.js';
import { isHLS, streamAddress } from './values.js';

export const NOT_AUDIO = 'This address is not an audio stream';
export const UNREACHABLE = 'This station cannot be reached';

export async function lastingFailure(station) {
  const src = streamAddress(station);
  const hls = isHLS(station, src);
  const controller = new AbortController();
  try {
    const status = await relayStatus(src, hls, controller.signal);
    if (status === 415) return NOT_AUDIO;
    if (status === 502) return UNREACHABLE;
    return '';
  } catch (e) {
    return '';
  } finally {
    // A stream that answers now is not read: only its status was wanted.
    controller.abort();
  }
}
