// Playlist files (src/web/page/playlists.js): the entries of M3U, PLS and
// XSPF texts and the own stations an import makes of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { m3uText } from '../../src/web/page/library-doc.js';
import { playlistEntries, playlistRecords } from '../../src/web/page/playlists.js';

const entry = (title, address) => ({ title, address });

test('M3U and M3U8: #EXTINF titles go to the next address; comments and blank lines are skipped', () => {
  for (const [name, text, want] of [
    ['with titles', '#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/1\n#EXTINF:-1,Two\nhttps://b.example/2\n', [entry('One', 'http://a.example/1'), entry('Two', 'https://b.example/2')]],
    ['bare, CRLF', 'http://c.example/3\r\n\r\nrtsp://c.example/x\r\n', [entry('', 'http://c.example/3'), entry('', 'rtsp://c.example/x')]],
    ['old Mac line ends', '#EXTINF:5,Mac\rhttp://m.example/\r', [entry('Mac', 'http://m.example/')]],
    ['attributes before the comma', '#EXTINF:-1 tvg-logo="x",Sender Köln · Eins\nhttp://d.example/köln', [{ ...entry('Sender Köln · Eins', 'http://d.example/köln'), logo: 'x' }]],
    ['a quoted comma in an attribute', '#EXTINF:-1 tvg-name="Beta, the best" group-title="A,B",Beta FM\nhttp://b.example/', [{ ...entry('Beta FM', 'http://b.example/'), group: 'A,B' }]],
    ['tvg-logo and tvg-name without a title', '#EXTINF:-1 tvg-logo="http://l.example/x.png" tvg-name="Named, here",\nhttp://n.example/', [{ ...entry('Named, here', 'http://n.example/'), logo: 'http://l.example/x.png' }]],
    ['an unquoted attribute', '#EXTINF:-1 tvg-logo=http://l.example/y.png,Plain\nhttp://p.example/', [{ ...entry('Plain', 'http://p.example/'), logo: 'http://l.example/y.png' }]],
    ['a comma in the title', '#EXTINF:-1 tvg-id="x",One, Two\nhttp://t.example/', [entry('One, Two', 'http://t.example/')]],
    ['no comma: no title', '#EXTINF:-1\nhttp://e.example/', [entry('', 'http://e.example/')]],
    ['a title is used once', '#EXTINF:-1,Only\nhttp://f.example/1\nhttp://f.example/2', [entry('Only', 'http://f.example/1'), entry('', 'http://f.example/2')]],
    ['lower-case tag and padding', '  #extinf:-1,  Padded  \n   http://g.example/  \n', [entry('Padded', 'http://g.example/')]],
    ['other comments', '#EXTM3U\n#EXTVLCOPT:x\n# note\nhttp://h.example/', [entry('', 'http://h.example/')]],
    ['header only', '#EXTM3U\n', []],
    ['empty', '', []],
  ]) {
    assert.deepEqual(playlistEntries(text), want, name);
  }
});

test('PLS: files in number order with their titles; other keys ignored', () => {
  for (const [name, text, want] of [
    [
      'out of order',
      '[playlist]\nFile2=ftp://e.example/bad\nTitle2=Bad\nFile1=http://e.example/5\nTitle1=Five\nNumberOfEntries=2\nVersion=2\n',
      [entry('Five', 'http://e.example/5'), entry('Bad', 'ftp://e.example/bad')],
    ],
    ['case and spaces', '[PlayList]\r\nfile10 = http://x.example/10\r\nFILE9=http://x.example/9\r\n', [entry('', 'http://x.example/9'), entry('', 'http://x.example/10')]],
    ['a title without a file', '[playlist]\nTitle1=Lonely\n', []],
    ['an empty file entry', '[playlist]\nFile1=\nTitle1=Nothing\n', []],
    ['no entries', '[playlist]\nNumberOfEntries=0\n', []],
    ['leading comments', '; made by hand\n;another\n\n[playlist]\nFile1=http://c.example/1\nTitle1=Commented\n', [entry('Commented', 'http://c.example/1')]],
  ]) {
    assert.deepEqual(playlistEntries(text), want, name);
  }
});

// A document of plain objects with the few DOM members the XSPF reader uses;
// the page hands Chromium's DOMParser instead (the browser tests read real XSPF).
function xml(tracks, broken = false) {
  const node = (localName, text) => ({ localName, textContent: text });
  const trackNodes = tracks.map((fields) => ({ children: Object.entries(fields).map(([k, v]) => node(k, v)) }));
  return {
    getElementsByTagName: (tag) => (tag === 'parsererror' ? (broken ? [{}] : []) : tag === 'track' ? trackNodes : []),
  };
}

test('XSPF: the text goes to the XML parser; tracks give location, title, image and info', () => {
  const seen = [];
  const text = '  <playlist><trackList>...</trackList></playlist>\n';
  const parse = (t) => {
    seen.push(t);
    return xml([
      { location: ' https://f.example/6 ', title: ' Six & more ', image: 'https://f.example/logo.png', info: 'https://f.example/' },
      { title: 'No location' },
      { location: 'http://g.example/', other: 'x' },
    ]);
  };
  assert.deepEqual(playlistEntries(text, parse), [
    { title: 'Six & more', address: 'https://f.example/6', logo: 'https://f.example/logo.png', homepage: 'https://f.example/' },
    { title: '', address: 'http://g.example/', logo: '', homepage: '' },
  ]);
  assert.deepEqual(seen, ['<playlist><trackList>...</trackList></playlist>']);
  assert.deepEqual(playlistEntries('<playlist>', () => xml([{ location: 'http://x/' }], true)), [], 'a parser error gives no entries');
});

test('playlistRecords: accepted addresses only, each once; the title falls back to the address', () => {
  const { records, skipped } = playlistRecords([
    entry('One', 'http://a.example/1'),
    entry('', 'http://c.example/3'),
    entry('Again', 'http://a.example/1'),
    entry('Bad', 'rtsp://c.example/x'),
    entry('Secret', 'http://u:p@c.example/'),
    { title: 'Logo', address: 'https://f.example/6', logo: 'https://f.example/logo.png', homepage: 'javascript:alert(1)' },
    entry('Köln', 'http://d.example/köln'),
  ]);
  assert.deepEqual(records, [
    { name: 'One', url: 'http://a.example/1', url_resolved: '' },
    { name: 'http://c.example/3', url: 'http://c.example/3', url_resolved: '' },
    { name: 'Logo', url: 'https://f.example/6', url_resolved: '', favicon: 'https://f.example/logo.png' },
    { name: 'Köln', url: 'http://d.example/k%C3%B6ln', url_resolved: '' },
  ]);
  assert.equal(skipped, 3);
});

test('an export of the favorites imports as the same stations: directory ones keep their id and details', () => {
  const dir = {
    stationuuid: 'uuid-1', name: 'Jazz, "Live"', url: 'http://j.example/', url_resolved: 'http://j.example/hi', favicon: 'http://j.example/l.png',
    homepage: 'http://j.example/', country: 'Germany', countrycode: 'DE', state: 'Berlin', language: 'german', tags: 'jazz,100% blues', codec: 'MP3', bitrate: 128, hls: 0,
  };
  const own = { name: 'Own', url: 'http://own.example/', url_resolved: '', favicon: 'http://own.example/logo.png', homepage: 'https://own.example/' };
  const { records, skipped } = playlistRecords(playlistEntries(m3uText([dir, own])));
  assert.equal(skipped, 0);
  assert.deepEqual(records, [
    { ...dir, url: 'http://j.example/hi' },
    own,
  ]);
  // Attributes of other programs do not make a directory station.
  assert.deepEqual(playlistRecords(playlistEntries('#EXTINF:-1 tvg-id="uuid-2" station-codec="AAC",X\nhttp://x.example/')).records, [{ name: 'X', url: 'http://x.example/', url_resolved: '' }]);
});
