// Playlist files: the entries of an M3U/M3U8, PLS or XSPF text, and the own
// stations an import makes of them. Pure: an XSPF text is read by the
// parser handed in (the page's is the browser's DOMParser).
import { ownRecord } from './library-doc.js';
import { acceptedAddress } from './values.js';

const browserXml = (text) => new DOMParser().parseFromString(text, 'application/xml');

// [{ title, address, logo?, homepage? }] in file order; entries without an address are left out.
export function playlistEntries(text, parseXml = browserXml) {
  const trimmed = text.trim();
  if (trimmed.startsWith('<')) return xspfEntries(parseXml(trimmed));
  const lines = trimmed.split(/\r\n|\r|\n/).map((l) => l.trim());
  if (/^\[playlist\]$/i.test(lines[0] || '')) return plsEntries(lines);
  return m3uEntries(lines);
}

function xspfEntries(doc) {
  if (doc.getElementsByTagName('parsererror').length) return [];
  return [...doc.getElementsByTagName('track')]
    .map((t) => {
      const child = (tag) => {
        const c = [...t.children].find((x) => x.localName === tag);
        return c ? c.textContent.trim() : '';
      };
      return { title: child('title'), address: child('location'), logo: child('image'), homepage: child('info') };
    })
    .filter((e) => e.address);
}

function plsEntries(lines) {
  const files = new Map();
  const titles = new Map();
  for (const l of lines) {
    const m = /^(file|title)(\d+)\s*=(.*)$/i.exec(l);
    if (!m) continue;
    (m[1].toLowerCase() === 'file' ? files : titles).set(Number(m[2]), m[3].trim());
  }
  return [...files.keys()]
    .sort((a, b) => a - b)
    .map((n) => ({ title: titles.get(n) || '', address: files.get(n) }))
    .filter((e) => e.address);
}

function m3uEntries(lines) {
  const out = [];
  let title = '';
  for (const l of lines) {
    if (!l) continue;
    if (/^#EXTINF:/i.test(l)) {
      const comma = l.indexOf(',');
      title = comma >= 0 ? l.slice(comma + 1).trim() : '';
    } else if (!l.startsWith('#')) {
      out.push({ title, address: l });
      title = '';
    }
  }
  return out;
}

// The own-station records of a playlist's entries: { records, skipped }, where
// entries without an accepted address and repeats of an address are skipped.
export function playlistRecords(entries) {
  const records = [];
  let skipped = 0;
  for (const e of entries) {
    const address = acceptedAddress(e.address);
    if (!address || records.some((r) => r.url === address)) {
      skipped++;
      continue;
    }
    records.push(ownRecord(e.title || address, address, acceptedAddress(e.logo), acceptedAddress(e.homepage)));
  }
  return { records, skipped };
}
