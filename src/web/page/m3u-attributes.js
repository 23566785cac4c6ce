// The attributes of an #EXTINF line: read (tvg-logo, tvg-name and the
// station-* attributes our export writes for directory stations) and
// written. Pure: nothing here touches the document.
import { acceptedAddress, asText } from './values.js';

// The record fields an export keeps for a directory station, as attributes named station-<field>.
const DETAIL_FIELDS = ['country', 'countrycode', 'state', 'language', 'tags', 'codec', 'bitrate', 'hls'];
const NUMBER_FIELDS = new Set(['bitrate', 'hls']);

// What follows "#EXTINF:": { attributes, title }. The title starts after the
// first comma outside quotes, so a quoted attribute may hold commas.
export function extinfAttributes(rest) {
  let comma = rest.indexOf(',');
  let quote = rest.indexOf('"');
  // Skip every quoted stretch that starts before the comma found.
  while (comma >= 0 && quote >= 0 && quote < comma) {
    const close = rest.indexOf('"', quote + 1);
    if (close < 0) break;
    if (close > comma) comma = rest.indexOf(',', close + 1);
    quote = rest.indexOf('"', close + 1);
  }
  const head = comma >= 0 ? rest.slice(0, comma) : rest;
  const attributes = Object.create(null);
  if (head.includes('=')) {
    const pattern = /([A-Za-z][\w-]*)=(?:"([^"]*)"|([^\s"]+))/g;
    for (let m = pattern.exec(head); m; m = pattern.exec(head)) attributes[m[1].toLowerCase()] = m[2] !== undefined ? m[2] : m[3];
  }
  return { attributes, title: comma >= 0 ? rest.slice(comma + 1).trim() : '' };
}

// Our attribute values cannot hold quotes or line breaks.
const encodeValue = (v) => asText(v).replace(/[\r\n]+/g, ' ').replace(/%/g, '%25').replace(/"/g, '%22');
const decodeValue = (v) => v.replace(/%22/gi, '"').replace(/%25/g, '%');

// The fields of a directory station an export wrote, or null for an own station.
export function stationDetails(attributes) {
  const id = decodeValue(asText(attributes['station-id'])).trim();
  if (!id) return null;
  const out = { stationuuid: id };
  for (const f of DETAIL_FIELDS) {
    const v = attributes['station-' + f];
    if (v === undefined) continue;
    const text = decodeValue(v);
    if (NUMBER_FIELDS.has(f)) {
      const n = Number(text);
      if (Number.isFinite(n)) out[f] = n;
    } else out[f] = text;
  }
  const home = acceptedAddress(decodeValue(asText(attributes.homepage)));
  if (home) out.homepage = home;
  return out;
}

// The homepage of an entry (written for own and directory stations alike).
export const entryHomepage = (attributes) => decodeValue(asText(attributes.homepage));

// The attributes written before the comma for a favorite: its logo and
// website, and for a directory station its id and details ('' for none).
export function attributesFor(r) {
  const parts = [];
  const add = (name, v) => {
    if (asText(v) !== '') parts.push(name + '="' + encodeValue(v) + '"');
  };
  if (asText(r.stationuuid)) {
    add('station-id', r.stationuuid);
    for (const f of DETAIL_FIELDS) if (typeof r[f] === 'string' || typeof r[f] === 'number') add('station-' + f, r[f]);
  }
  add('tvg-logo', acceptedAddress(r.favicon));
  add('homepage', acceptedAddress(r.homepage));
  return parts.length ? ' ' + parts.join(' ') : '';
}
