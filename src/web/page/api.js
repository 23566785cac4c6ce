// The page's side of the player's routes (src/player/routes.cpp): every
// address the page asks for and every fetch it makes. Addresses are relative,
// so they stay inside the token path. Nothing runs at import.

const q = encodeURIComponent;

export const routes = Object.freeze({
  state: 'state',
  beat: 'beat',
  stations: (params) => 'stations?' + params,
  stationsById: (ids) => 'stations/byid?ids=' + ids.map(q).join(','),
  click: (id) => 'click?id=' + q(id),
  stream: (src, session, keep) => 'stream?url=' + q(src) + '&id=' + q(session) + (keep ? '' : '&capture=0'),
  metadata: (session) => 'metadata?id=' + q(session),
  hls: (src) => 'hls?url=' + q(src),
  image: (logo) => 'image?url=' + q(logo),
  tracks: (session) => 'tracks?id=' + q(session),
  track: (session, track) => 'track?id=' + q(session) + '&track=' + q(track),
});

// The stored library document, or null when there is none to be had.
export async function loadState() {
  try {
    const r = await fetch(routes.state, { cache: 'no-store' });
    if (!r.ok) return null;
    const body = JSON.parse(await r.text());
    return body && typeof body === 'object' && !Array.isArray(body) ? body : null;
  } catch (e) {
    return null;
  }
}

// Resolves once the player has the document; rejects when it refused it.
export function saveState(body) {
  return fetch(routes.state, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).then((r) => {
    if (!r.ok) throw new Error('save refused');
  });
}

// The player only needs to hear from us; a missed beat is made up by the next.
export function beat() {
  return fetch(routes.beat, { cache: 'no-store' }).catch(() => {});
}

// The directory's records for the filters and offset: { records, cached }.
export async function searchStations(filters, offset, signal) {
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(filters)) params.append(k, v);
  params.append('offset', String(offset));
  const r = await fetch(routes.stations(params), { signal });
  if (!r.ok) throw new Error('directory status');
  const records = JSON.parse(await r.text());
  if (!Array.isArray(records)) throw new Error('directory answer');
  return { records, cached: r.headers.has('X-Cached') };
}

// The directory's current records of the stations with these ids (at most
// 100, the player's limit); an id it no longer knows has none: { records, cached }.
export async function lookUpStations(ids, signal) {
  const r = await fetch(routes.stationsById(ids), { signal });
  if (!r.ok) throw new Error('directory status');
  const records = JSON.parse(await r.text());
  if (!Array.isArray(records)) throw new Error('directory answer');
  return { records, cached: r.headers.has('X-Cached') };
}

// The report is a courtesy to the directory; its answer changes nothing here.
export function reportClick(id) {
  fetch(routes.click(id)).catch(() => {});
}

// The title now playing on a relayed connection.
export function streamTitle(session) {
  return fetch(routes.metadata(session), { cache: 'no-store' })
    .then((r) => r.json())
    .then((d) => d && d.title);
}

// The tracks the player holds for a connection: null when it no longer
// knows it, [] when it answered with an error.
export async function heldTracks(session) {
  const r = await fetch(routes.tracks(session), { cache: 'no-store' });
  if (r.status === 404) return null;
  if (!r.ok) return [];
  return (await r.json()).tracks || [];
}

// A relayed stream's response, to be read as it arrives (aborted by the signal).
export function openStream(address, signal) {
  return fetch(address, { signal, cache: 'no-store' });
}

// The status the relay answers for a station's address now: its body is not read.
export async function relayStatus(src, hls, signal) {
  const r = await fetch(hls ? routes.hls(src) : routes.stream(src, crypto.randomUUID(), false), { cache: 'no-store', signal });
  return r.status;
}
