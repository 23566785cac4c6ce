// The library's state (src/web/page/library.js): a frozen document that only
// its mutators replace, each telling the store what changed, and saves that
// go out one at a time. The player's state route is faked by a fetch that
// records what it is sent.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import * as lib from '../../src/web/page/library.js';
import { onChange } from '../../src/web/page/store.js';

const told = [];
onChange((parts) => told.push([...parts].sort().join()));

let saves = [];
let answer = () => ({ ok: true });
globalThis.fetch = async (address, init) => {
  saves.push({ address, body: JSON.parse(init.body) });
  return answer();
};
const settled = () => new Promise((r) => setTimeout(r, 0));

const station = (n, over = {}) => ({ stationuuid: 'id-' + n, name: 'Station ' + n, url_resolved: `http://radio${n}.example/`, ...over });

beforeEach(() => {
  lib.replaceLibrary({});
  told.length = 0;
  saves = [];
  answer = () => ({ ok: true });
});

test('the document cannot be changed from outside its mutators', () => {
  lib.replaceLibrary({ favorites: [station(1)], eq: { values: [1] } });
  for (const change of [
    () => (lib.library.favorites = []),
    () => lib.library.favorites.push(station(2)),
    () => (lib.library.favorites[0].name = 'x'),
    () => (lib.library.eq.values[0] = 5),
    () => delete lib.library.theme,
  ]) {
    assert.throws(change, TypeError);
  }
  assert.deepEqual(lib.library.favorites, [station(1)]);
});

test('every mutator tells the store the parts it changed', async () => {
  const a = station(1, { stationuuid: '5a7e0000-0000-4000-8000-000000000001' });
  const own = { name: 'Own', url: 'http://own.example/', url_resolved: '' };
  for (const [name, change, parts] of [
    ['replaceLibrary', () => lib.replaceLibrary({ history: [a] }), 'favorites,history,page,settings,songs'],
    ['toggleFavorite', () => lib.toggleFavorite(a), 'favorites'],
    ['recordPlay', () => lib.recordPlay(a), 'history'],
    ['recordFailedPlay', () => lib.recordFailedPlay(a), 'favorites,history'],
    ['recordPlay after a failed one', () => lib.recordPlay(a), 'favorites,history'],
    ['applyFavoriteCheck', () => lib.applyFavoriteCheck([a.stationuuid], []), 'favorites'],
    ['clearHistory', () => lib.clearHistory(false), 'history,songs'],
    ['recordSong', () => lib.recordSong('A - B', 'S'), 'songs'],
    ['addOwnStations', () => lib.addOwnStations([own]), 'favorites'],
    ['replaceOwnStation', () => lib.replaceOwnStation(lib.library.favorites.at(-1), { ...own, name: 'Renamed' }), 'favorites'],
    ['removeOwnStation', () => lib.removeOwnStation(own), 'favorites'],
    ['setSetting', () => lib.setSetting('theme', 'light'), 'settings'],
    ['setEqualizer', () => lib.setEqualizer({ preset: 'Rock' }), 'settings'],
  ]) {
    told.length = 0;
    change();
    assert.deepEqual(told, [parts], name);
  }
  await settled();
});

test('favorites toggle by key, newest first', () => {
  const [a, b] = [station(1), station(2)];
  lib.toggleFavorite(a);
  lib.toggleFavorite(b);
  assert.deepEqual(lib.library.favorites, [b, a]);
  assert.ok(lib.isFavorite({ stationuuid: 'id-1' }));
  lib.toggleFavorite({ ...a, name: 'Same key' });
  assert.deepEqual(lib.library.favorites, [b]);
  lib.toggleFavorite(null);
  assert.deepEqual(lib.library.favorites, [b]);
});

test('history: the station moves to the top, at most 200 kept', () => {
  lib.replaceLibrary({ history: Array.from({ length: 200 }, (_, i) => station(i)) });
  lib.recordPlay(station(5));
  assert.equal(lib.library.history.length, 200);
  assert.equal(lib.library.history[0].stationuuid, 'id-5');
  assert.equal(lib.library.history.filter((h) => h.stationuuid === 'id-5').length, 1);
  lib.recordPlay(station(999));
  assert.equal(lib.library.history.length, 200);
  assert.deepEqual([lib.library.history[0].stationuuid, lib.library.history.at(-1).stationuuid], ['id-999', 'id-198']);
});

test('clearing the history clears the songs only when asked', async () => {
  const songs = [{ title: 'A', station: 'S', time: 't' }];
  for (const [songsToo, want] of [
    [false, songs],
    [true, []],
  ]) {
    lib.replaceLibrary({ history: [station(1)], songs, other: 1 });
    saves = [];
    lib.clearHistory(songsToo);
    assert.deepEqual([lib.library.history, lib.library.songs, lib.library.other], [[], want, 1]);
    await settled();
    assert.deepEqual(saves.map((s) => [s.body.history, s.body.songs]), [[[], want]]);
  }
});

test('songs heard: one entry per change, newest first, at most 500', () => {
  lib.replaceLibrary({ songs: Array.from({ length: 500 }, (_, i) => ({ title: 'Old ' + i, station: 'Old', time: 't' })) });
  lib.recordSong('New', 'Radio');
  lib.recordSong('New', 'Radio');
  assert.equal(lib.library.songs.length, 500);
  assert.deepEqual(lib.songsHeard().slice(0, 2).map((s) => s.title), ['New', 'Old 0']);
  assert.ok(!Number.isNaN(Date.parse(lib.library.songs[0].time)));
  lib.recordSong('New', 'Other station');
  assert.deepEqual(lib.songsHeard().slice(0, 2).map((s) => s.station), ['Other station', 'Radio']);
});

test('own stations are added at the end once per address and key, replaced and removed with their key', () => {
  const dir = station(1);
  lib.replaceLibrary({ favorites: [dir] });
  const mine = { name: 'Mine', url: 'http://mine.example/', url_resolved: '' };
  const added = lib.addOwnStations([mine, { ...mine, name: 'Twice' }, { name: 'Dir again', url: dir.url_resolved, url_resolved: '' }]);
  assert.equal(added, 1);
  assert.deepEqual(lib.library.favorites, [dir, mine]);
  assert.deepEqual(lib.library.ownStations, ['http://mine.example/']);
  assert.ok(lib.isOwnStation(mine));
  const moved = { name: 'Moved', url: 'http://moved.example/', url_resolved: '' };
  lib.replaceOwnStation(lib.library.favorites[1], moved);
  assert.deepEqual([lib.library.favorites, lib.library.ownStations], [[dir, moved], ['http://moved.example/']]);
  lib.removeOwnStation(moved);
  assert.deepEqual([lib.library.favorites, lib.library.ownStations], [[dir], []]);
});

test('saves go out one at a time in call order, each with the document of its call; a refused one is reported', async () => {
  const reported = [];
  lib.onSaveFailed(() => reported.push('failed'));
  let release;
  const held = new Promise((r) => (release = r));
  let first = true;
  answer = () => (first ? ((first = false), held.then(() => ({ ok: true }))) : { ok: true });
  lib.setSetting('theme', 'light');
  lib.saveLibrary();
  lib.setSetting('volume', 30);
  lib.saveLibrary();
  await settled();
  assert.deepEqual(saves.map((s) => s.body.theme + '/' + s.body.volume), ['light/75']);
  release();
  await held;
  await settled();
  assert.deepEqual(saves.map((s) => s.body.theme + '/' + s.body.volume), ['light/75', 'light/30']);
  assert.deepEqual(saves.map((s) => s.address), ['state', 'state']);
  answer = () => ({ ok: false });
  lib.saveLibrary();
  await settled();
  await settled();
  assert.deepEqual(reported, ['failed']);
});

// Counts the URLs parsed while `run` runs: what an import costs per station.
function urlsParsed(run) {
  const Real = globalThis.URL;
  let n = 0;
  globalThis.URL = class extends Real {
    constructor(...args) {
      super(...args);
      n++;
    }
  };
  try {
    run();
  } finally {
    globalThis.URL = Real;
  }
  return n;
}

test('adding stations costs a few address readings per station, not one per favorite for each', () => {
  const n = 1000;
  lib.replaceLibrary({ favorites: Array.from({ length: n }, (_, i) => station(i)) });
  const records = Array.from({ length: n }, (_, i) => ({ name: 'Own ' + i, url: `http://own${i}.example/`, url_resolved: '' }));
  records.push({ name: 'Dup', url: station(3).url_resolved, url_resolved: '' });
  let added;
  const parsed = urlsParsed(() => (added = lib.addOwnStations(records)));
  assert.equal(added, n);
  assert.equal(lib.library.favorites.length, 2 * n);
  // One reading of each favorite and each new station; a scan per station would be n * n.
  assert.ok(parsed <= 3 * (2 * n + 1), `${parsed} addresses read`);
});

test('stations from an export of ours stay directory stations; own ones get their key', () => {
  lib.replaceLibrary({});
  const dir = { stationuuid: 'uuid-9', name: 'Dir', url: 'http://d.example/', url_resolved: 'http://d.example/' };
  const own = { name: 'Own', url: 'http://o.example/', url_resolved: '' };
  assert.equal(lib.addOwnStations([dir, own, { ...dir, url: 'http://other.example/', url_resolved: 'http://other.example/' }]), 2);
  assert.deepEqual(lib.library.ownStations, ['http://o.example/']);
  assert.ok(!lib.isOwnStation(dir));
});

test('an own station\'s heart removes it as Remove does, key and all, and its undo puts it back in place', async () => {
  const offers = [];
  lib.onOwnStationRemoved((r, undo) => offers.push({ r, undo }));
  const [a, b] = [station(1), station(2)];
  const mine = { name: 'Mine', url: 'http://mine.example/', url_resolved: '' };
  lib.replaceLibrary({ favorites: [a, mine, b], ownStations: ['http://mine.example/'] });
  for (const remove of [() => lib.toggleFavorite(mine), () => lib.removeOwnStation(mine)]) {
    offers.length = 0;
    saves = [];
    remove();
    assert.deepEqual([lib.library.favorites, lib.library.ownStations], [[a, b], []]);
    assert.equal(offers.length, 1);
    assert.equal(offers[0].r, mine);
    offers[0].undo();
    assert.deepEqual([lib.library.favorites, lib.library.ownStations], [[a, mine, b], ['http://mine.example/']]);
    assert.ok(lib.isOwnStation(mine));
    offers[0].undo();
    assert.equal(lib.library.favorites.length, 3, 'a second undo adds nothing');
    await settled();
    assert.deepEqual(saves.map((s) => s.body.favorites.length), [2, 3], 'the removal and the undo are saved');
  }
  lib.onOwnStationRemoved(() => {});
});

test('saveLibrary never throws into the page: a document that cannot be serialised is reported like a refused save', async () => {
  const reported = [];
  lib.onSaveFailed(() => reported.push('failed'));
  lib.setSetting('odd', 10n);
  let stored;
  assert.doesNotThrow(() => (stored = lib.saveLibrary()));
  assert.equal(await stored, false);
  assert.deepEqual(reported, ['failed']);
  lib.setSetting('odd', 1);
  assert.equal(await lib.saveLibrary(), true, 'the next save goes through');
  assert.equal(saves.at(-1).body.odd, 1);
});
