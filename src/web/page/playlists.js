// Playlist files: the entries of an M3U/M3U8, PLS or XSPF text, and the
// station records an import makes of them. Pure: an XSPF text is read by the
// parser handed in (the page's is the browser's DOMParser).
import { ownRecord } from './library-doc.js';
import { entryHomepage, extinfAttributes, stationDetails } from './m3u-attributes.js';
import { acceptedAddress, asText } from './values.js';

const browserXml = (text) => new DOMParser().parseFromString(text, 'application/xml');

// [{ title, address, logo?, homepage?, details?, group? }] in file order;
// entries without an address are left out. `details` holds what an export of
// ours wrote about a directory station; `group` names the entry's group: an
// M3U #EXTGRP line before the entry (it holds for that entry only, as our
// export writes one for each entry in a group), else its #EXTINF
// group-title attribute, or an XSPF track's <album>.
export function playlistEntries(text, parseXml = browserXml) {
  const trimmed = text.trim();
  if (trimmed.startsWith('<')) return xspfEntries(parseXml(trimmed));
  const lines = trimmed.split(/\r\n|\r|\n/).map((l) => l.trim());
  // PLS files may open with ';' comments before their section.
  const first = lines.find((l) => l && !l.startsWith(';')) || '';
  if (/^\[playlist\]$/i.test(first)) return plsEntries(lines);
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
      const e = { title: child('title'), address: child('location'), logo: child('image'), homepage: child('info') };
      if (child('album')) e.group = child('album');
      return e;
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
  let info = null;
  let group = '';
  for (const l of lines) {
    if (!l) continue;
    if (/^#EXTINF:/i.test(l)) info = extinfAttributes(l.slice(8));
    else if (/^#EXTGRP:/i.test(l)) group = l.slice(8).trim();
    else if (!l.startsWith('#')) {
      const e = { title: info ? info.title || info.attributes['tvg-name'] || '' : '', address: l };
      if (info && info.attributes['tvg-logo']) e.logo = info.attributes['tvg-logo'];
      if (info && entryHomepage(info.attributes)) e.homepage = entryHomepage(info.attributes);
      const details = info ? stationDetails(info.attributes) : null;
      if (details) e.details = details;
      const named = group || (info ? asText(info.attributes['group-title']).trim() : '');
      if (named) e.group = named;
      out.push(e);
      info = null;
      group = '';
    }
  }
  return out;
}

// The station records of a playlist's entries: { records, groups, skipped },
// groups[i] naming the group of records[i] ('' for none), where
// entries without an accepted address and repeats of an address are skipped.
// Entries an export of ours wrote for a directory station come back as that
// station (its id and details); all others become own stations.
// `seen` carries the addresses taken over from earlier parts of the same playlist.
export function playlistRecords(entries, seen = new Set()) {
  const records = [];
  const groups = [];
  let skipped = 0;
  for (const e of entries) {
    const address = acceptedAddress(e.address);
    if (!address || seen.has(address)) {
      skipped++;
      continue;
    }
    seen.add(address);
    const r = ownRecord(e.title || address, address, acceptedAddress(e.logo), acceptedAddress(e.homepage));
    records.push(e.details ? { ...e.details, ...r, url_resolved: address } : r);
    groups.push(asText(e.group));
  }
  return { records, groups, skipped };
}
