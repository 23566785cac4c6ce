// Plain values of the page: texts, numbers, addresses and station records.
// Pure: nothing here touches the document.

// Missing values read as the empty text.
export function asText(x) {
  return x === undefined || x === null ? '' : String(x);
}

// Numbers and numeric texts; anything else is NaN.
export function asNumber(x) {
  if (typeof x === 'number') return x;
  if (typeof x === 'string' && x.trim() !== '') return Number(x);
  return NaN;
}

export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// Absolute http(s) address without credentials, normalised; '' otherwise.
export function acceptedAddress(text) {
  try {
    const u = new URL(asText(text));
    if ((u.protocol === 'http:' || u.protocol === 'https:') && !u.username && !u.password) return u.href;
  } catch (e) {
    // not an address: the empty result says so
  }
  return '';
}

export const isStationRecord = (r) => !!r && typeof r === 'object' && !Array.isArray(r);

// A record that lists as a station: its name and address fields are texts
// (or missing) and it has a key. Other entries of a hand-edited file are kept
// but neither shown nor counted.
export const isStationEntry = (r) =>
  isStationRecord(r) && ['stationuuid', 'url_resolved', 'url', 'name'].every((f) => r[f] === undefined || r[f] === null || typeof r[f] === 'string') && stationKey(r) !== '';

// "1 station", "2 stations".
export const countText = (n, one, many) => n + ' ' + (n === 1 ? one : many);

// Favorites, history, the selection and the queue all compare stations by this key.
export function stationKey(r) {
  if (!r) return '';
  return asText(r.stationuuid) || asText(r.url_resolved) || asText(r.url);
}

export function streamAddress(r) {
  if (!r) return '';
  return asText(r.url_resolved) ? acceptedAddress(r.url_resolved) : acceptedAddress(r.url);
}

// The player bar's line under the station name while no title is known.
export function stationDetail(r) {
  return [asText(r.country), asText(r.codec), Number(r.bitrate) ? asText(r.bitrate) + ' kbps' : ''].filter(Boolean).join(' · ');
}

// The table's line under the station name.
export function rowDetail(r) {
  return (asText(r.tags) || asText(r.language) || 'Internet radio').split(',').slice(0, 4).join(', ');
}

// An HLS stream, by the directory's flag or the address's extension.
export function isHLS(r, src) {
  return Number(r.hls) === 1 || /\.m3u8(?=$|[?#])/i.test(src);
}
