// Previous and Next through the list the play started from, and an edited
// current station taking its place in the player bar and the queue.
import { fillArt } from './art.js';
import { byId } from './dom.js';
import { setMediaMetadata } from './media-session.js';
import { isCurrent, play, playback, replaceQueue } from './playback.js';
import { asText, stationDetail, stationKey } from './values.js';

export function stepQueue(direction) {
  if (playback.queue.length < 2) return;
  const q = playback.queue.slice();
  const k = stationKey(playback.current);
  const i = q.findIndex((x) => stationKey(x) === k);
  play(q[(((i + direction) % q.length) + q.length) % q.length]);
  // Keep cycling the same list even when the page now shows other rows.
  replaceQueue(q);
}

// The stream goes on as it was; the bar, the queue and the marks follow the new record.
export function updateCurrent(old, r) {
  if (!isCurrent(old)) return;
  const k = stationKey(old);
  fillArt(byId('nowArt'), r);
  byId('nowName').textContent = asText(r.name);
  if (!playback.track) byId('nowDetail').textContent = stationDetail(r);
  setMediaMetadata(r, playback.track);
  replaceQueue(
    playback.queue.map((x) => (stationKey(x) === k ? r : x)),
    r,
  );
}
