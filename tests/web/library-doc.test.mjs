// The library document (src/web/page/library-doc.js): normalising a stored
// one, the checks a backup must pass, own stations and the M3U export.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as doc from '../../src/web/page/library-doc.js';

const flat = { enabled: true, values: Array(10).fill(0), preset: 'Flat' };

test('normaliseLibrary: lists, volume and equalizer read as the page uses them; other keys stay', () => {
  for (const [name, stored, want] of [
    ['defaults', doc.DEFAULTS, { favorites: [], history: [], volume: 75, theme: 'dark', eq: flat }],
    ['volume as text', { volume: '40' }, { volume: 40, eq: flat, favorites: [], history: [] }],
    ['volume null', { volume: null }, { volume: 0, eq: flat, favorites: [], history: [] }],
    ['no volume', {}, { eq: flat, favorites: [], history: [], volume: 0 }],
    ['volume above range', { volume: 140 }, { volume: 100, eq: flat, favorites: [], history: [] }],
    ['volume below range', { volume: -3 }, { volume: 0, eq: flat, favorites: [], history: [] }],
    ['volume not a number', { volume: 'loud' }, { volume: 0, eq: flat, favorites: [], history: [] }],
    [
      'mistyped lists',
      { favorites: 'not a list', history: { also: 'not a list' }, songs: 'kept', ownStations: { kept: 1 } },
      { favorites: [], history: [], songs: 'kept', ownStations: { kept: 1 }, eq: flat, volume: 0 },
    ],
    [
      'equalizer values clamped, numeric texts read, the rest 0',
      { eq: { enabled: 0, values: [20, -30, 'abc', '4.5', null, 2.5], preset: 7, mode: 'x' } },
      { eq: { enabled: true, values: [12, -12, 0, 4.5, 0, 2.5, 0, 0, 0, 0], preset: 'Flat' }, favorites: [], history: [], volume: 0 },
    ],
    ['equalizer off only when false', { eq: { enabled: false, preset: 'Late night' } }, { eq: { enabled: false, values: Array(10).fill(0), preset: 'Late night' }, favorites: [], history: [], volume: 0 }],
    ['equalizer as a list', { eq: [1, 2] }, { eq: flat, favorites: [], history: [], volume: 0 }],
    ['unknown keys kept', { nested: { list: [1, 'two', null] }, theme: 'sepia' }, { nested: { list: [1, 'two', null] }, theme: 'sepia', eq: flat, favorites: [], history: [], volume: 0 }],
  ]) {
    assert.deepEqual(doc.normaliseLibrary(stored), want, name);
  }
});

test('normaliseLibrary keeps the order of the stored keys and leaves the stored document alone', () => {
  const stored = { theme: 'light', eq: { enabled: true }, volume: '5', extra: 1 };
  const out = doc.normaliseLibrary(stored);
  assert.deepEqual(Object.keys(out), ['theme', 'eq', 'volume', 'extra', 'favorites', 'history']);
  assert.deepEqual(stored, { theme: 'light', eq: { enabled: true }, volume: '5', extra: 1 });
});

test('backupProblem: the known keys must have their types', () => {
  for (const [text, want] of [
    ['{}', ''],
    ['{"favorites": [], "history": [], "volume": 40, "theme": "light", "eq": {}, "ownStations": [], "songs": [], "resume": true, "fade": false, "other": "x"}', ''],
    ['[1, 2]', 'This file is not a library backup.'],
    ['"text"', 'This file is not a library backup.'],
    ['null', 'This file is not a library backup.'],
    ['{"favorites": {"a": 1}}', 'This file is not a library backup: “favorites” should be a list.'],
    ['{"history": "none"}', 'This file is not a library backup: “history” should be a list.'],
    ['{"volume": "loud"}', 'This file is not a library backup: “volume” should be a number.'],
    ['{"theme": 1}', 'This file is not a library backup: “theme” should be a text.'],
    ['{"eq": [1]}', 'This file is not a library backup: “eq” should be an object.'],
    ['{"eq": null}', 'This file is not a library backup: “eq” should be an object.'],
    ['{"ownStations": "x"}', 'This file is not a library backup: “ownStations” should be a list.'],
    ['{"songs": {}}', 'This file is not a library backup: “songs” should be a list.'],
    ['{"resume": 1}', 'This file is not a library backup: “resume” should be true or false.'],
    ['{"fade": "yes"}', 'This file is not a library backup: “fade” should be true or false.'],
  ]) {
    assert.equal(doc.backupProblem(JSON.parse(text)), want, text);
  }
});

test('backupHolds counts the station entries of favorites and history, nothing else', () => {
  const s = (n) => ({ name: 'S' + n, url: `http://s${n}.example/` });
  for (const [backup, want] of [
    [{}, '0 favorites, 0 history entries'],
    [{ favorites: [s(1)], history: [{ stationuuid: 'u' }] }, '1 favorite, 1 history entry'],
    [{ favorites: [s(1), s(2)], history: [s(1), s(2), s(3)] }, '2 favorites, 3 history entries'],
    // Entries that are no stations: no key, a key or name that is not a text, not an object.
    [{ favorites: [{}, { a: 1 }, { name: { x: 1 }, url: 'http://x.example/' }, { stationuuid: ['u'] }, 'text', 7, null, [s(4)], s(5)], history: [{ name: 'No address' }] }, '1 favorite, 0 history entries'],
  ]) {
    assert.equal(doc.backupHolds(backup), want);
  }
});

test('songsHeard and ownKeys skip what is not theirs', () => {
  assert.deepEqual(doc.songsHeard({ songs: [{ title: 'A' }, { title: 3 }, null, 'x', [], { title: 'B', station: 'S' }] }), [{ title: 'A' }, { title: 'B', station: 'S' }]);
  assert.deepEqual(doc.songsHeard({ songs: 'not a list' }), []);
  assert.deepEqual(doc.ownKeys({ ownStations: ['http://a/', 7, null, 'http://b/'] }), ['http://a/', 'http://b/']);
  assert.deepEqual(doc.ownKeys({}), []);
});

test('own stations: keyed by address, never a directory record', () => {
  const own = doc.ownRecord('Mine', 'http://a.example/', '', 'https://mine.example/');
  assert.deepEqual(own, { name: 'Mine', url: 'http://a.example/', url_resolved: '', homepage: 'https://mine.example/' });
  const library = { favorites: [own], ownStations: ['http://a.example/'] };
  for (const [record, want] of [
    [own, true],
    [{ name: 'Same address, directory id', stationuuid: 'id', url: 'http://a.example/' }, false],
    [{ url: 'http://other.example/' }, false],
    [null, false],
  ]) {
    assert.equal(doc.isOwnStation(library, record), want, JSON.stringify(record));
  }
});

test('alreadyFavorite: by key or by stream address, except the record being edited', () => {
  const a = { stationuuid: 'id-a', url_resolved: 'http://a.example/live' };
  const b = { name: 'Own', url: 'http://b.example/', url_resolved: '' };
  const library = { favorites: [a, b, null, 'text'] };
  for (const [key, address, except, want] of [
    ['id-a', '', undefined, true],
    ['x', 'http://a.example/live', undefined, true],
    ['http://b.example/', 'http://b.example/', undefined, true],
    ['http://b.example/', 'http://b.example/', b, false],
    ['x', 'http://c.example/', undefined, false],
    ['x', '', undefined, false],
  ]) {
    assert.equal(doc.alreadyFavorite(library, key, address, except), want, key + ' ' + address);
  }
});

test('m3uText: one #EXTINF line per favorite, line breaks in names made spaces, a line feed at the end', () => {
  for (const [favorites, want] of [
    [[], '#EXTM3U\n'],
    [[{ name: 'One', url_resolved: 'http://one.example:8000/live' }], '#EXTM3U\n#EXTINF:-1,One\nhttp://one.example:8000/live\n'],
    [
      [{ name: 'Line\r\nBreak', url_resolved: '', url: 'https://two.example/s?x=1' }, { name: 'Bad', url_resolved: 'rtsp://x/' }, { url: 'http://four.example/' }],
      '#EXTM3U\n#EXTINF:-1,Line  Break\nhttps://two.example/s?x=1\n#EXTINF:-1,Bad\n\n#EXTINF:-1,\nhttp://four.example/\n',
    ],
    // A directory station keeps its id and details; logos and websites ride along for every station.
    [
      [
        { stationuuid: 'uuid-1', name: 'Jazz, "Live"', url: 'http://j.example/', url_resolved: 'http://j.example/hi', favicon: 'http://j.example/l.png', homepage: 'http://j.example/', country: 'Germany', countrycode: 'DE', tags: 'jazz,100% blues', codec: 'MP3', bitrate: 128, hls: 0, votes: 9 },
        { name: 'Own', url: 'http://own.example/', url_resolved: '', favicon: 'javascript:x', homepage: 'https://own.example/' },
      ],
      '#EXTM3U\n' +
        '#EXTINF:-1 station-id="uuid-1" station-country="Germany" station-countrycode="DE" station-tags="jazz,100%25 blues" station-codec="MP3" station-bitrate="128" station-hls="0" tvg-logo="http://j.example/l.png" homepage="http://j.example/",Jazz, "Live"\n' +
        'http://j.example/hi\n' +
        '#EXTINF:-1 homepage="https://own.example/",Own\nhttp://own.example/\n',
    ],
  ]) {
    assert.equal(doc.m3uText(favorites), want);
  }
});

test('copyKeys and normaliseLibrary copy keys, never a prototype', () => {
  const read = JSON.parse('{"__proto__": {"theme": "light", "polluted": true}, "volume": 5}');
  for (const out of [doc.copyKeys(doc.DEFAULTS, read), doc.normaliseLibrary(doc.copyKeys(doc.DEFAULTS, read))]) {
    assert.equal(Object.getPrototypeOf(out), Object.prototype);
    assert.equal(out.theme, 'dark');
    assert.equal(out.polluted, undefined);
    assert.deepEqual(Object.getOwnPropertyDescriptor(out, '__proto__').value, { theme: 'light', polluted: true }, 'kept as a key of its own');
    assert.match(JSON.stringify(out), /"__proto__":\{"theme":"light","polluted":true\}/);
  }
  assert.equal({}.polluted, undefined);
});
