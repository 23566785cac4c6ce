// The favorites' groups (src/web/page/favorite-groups.js): how the three
// library keys are read, made, renamed, deleted and assigned, how the rows
// are laid out in groups, and the groups an M3U export writes and an import
// (M3U #EXTGRP or group-title, XSPF <album>) reads back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as g from '../../src/web/page/favorite-groups.js';
import { moveBy } from '../../src/web/page/favorite-order.js';
import { backupProblem, m3uText } from '../../src/web/page/library-doc.js';
import { playlistEntries, playlistRecords } from '../../src/web/page/playlists.js';

const st = (k, name = k.toUpperCase()) => ({ stationuuid: k, name, url_resolved: 'http://' + k + '.example/' });
const favorites = ['a', 'b', 'c', 'd', 'e'].map((k) => st(k));
const jazz = { id: 'g1', name: 'Jazz' };
const news = { id: 'g2', name: 'News' };
const doc = { favorites, favoriteGroups: [jazz, news], favoriteGroupOf: { a: 'g2', c: 'g1', d: 'g2' } };

test('groupsOf, inGroups and groupIdOf: a missing, mistyped or broken key or entry reads as its default', () => {
  for (const [name, groups, want] of [
    ['missing', undefined, []],
    ['not a list', { g1: 'Jazz' }, []],
    ['good', [jazz, news], [jazz, news]],
    ['broken entries skipped, a repeated id once', [null, 'Jazz', { id: 1, name: 'x' }, { id: '', name: 'x' }, { id: 'g3', name: 5 }, jazz, { id: 'g1', name: 'Again' }], [jazz]],
    ['names tidied; an empty one named', [{ id: 'g1', name: '  Late   night ' }, { id: 'g2', name: ' ' }], [{ id: 'g1', name: 'Late night' }, { id: 'g2', name: 'Unnamed group' }]],
    ['other fields left out', [{ ...jazz, colour: 'red' }], [jazz]],
  ]) {
    assert.deepEqual(g.groupsOf({ favoriteGroups: groups }), want, name);
  }
  for (const [v, want] of [[undefined, true], [true, true], [false, false], ['no', true], [0, true]]) assert.equal(g.inGroups({ favoritesInGroups: v }), want, String(v));
  for (const [map, key, want] of [
    [doc.favoriteGroupOf, 'c', 'g1'],
    [doc.favoriteGroupOf, 'b', ''],
    [{ c: 'g9' }, 'c', ''], // a group that is gone
    [{ c: 1 }, 'c', ''],
    [['g1'], '0', ''],
    ['g1', 'c', ''],
    [{ c: 'g1' }, '', ''],
    [JSON.parse('{"__proto__": "g1"}'), '__proto__', 'g1'],
    [{}, 'toString', ''],
  ]) {
    assert.equal(g.groupIdOf({ ...doc, favoriteGroupOf: map }, key), want, JSON.stringify([map, key]));
  }
});

test('making and renaming groups: names tidied, checked against the others (any case), ids the first free', () => {
  for (const [name, from, input, want] of [
    ['the first', {}, 'Jazz', { group: { id: 'g1', name: 'Jazz' }, groups: [{ id: 'g1', name: 'Jazz' }] }],
    ['after others', doc, ' Late  night ', { group: { id: 'g3', name: 'Late night' }, groups: [jazz, news, { id: 'g3', name: 'Late night' }] }],
    ['a gap in the ids', { favoriteGroups: [news] }, 'Talk', { group: { id: 'g1', name: 'Talk' }, groups: [news, { id: 'g1', name: 'Talk' }] }],
    ['too long', {}, 'x'.repeat(80), { group: { id: 'g1', name: 'x'.repeat(60) }, groups: [{ id: 'g1', name: 'x'.repeat(60) }] }],
    ['empty', doc, '   ', { problem: 'Enter a name for the group.' }],
    ['taken', doc, 'jAZZ', { problem: 'There is a group named Jazz already.' }],
  ]) {
    const r = g.withNewGroup(from, input);
    assert.deepEqual(r.problem ? { problem: r.problem } : { group: r.group, groups: r.change.favoriteGroups }, want, name);
  }
  for (const [name, id, input, want] of [
    ['renamed', 'g1', 'Smooth jazz', { favoriteGroups: [{ id: 'g1', name: 'Smooth jazz' }, news] }],
    ['its own name in another case', 'g1', 'JAZZ', { favoriteGroups: [{ id: 'g1', name: 'JAZZ' }, news] }],
    ['another group’s name', 'g1', 'news', 'There is a group named News already.'],
    ['empty', 'g2', '', 'Enter a name for the group.'],
    ['gone', 'g7', 'Talk', 'This group is gone.'],
  ]) {
    const r = g.withRenamedGroup(doc, id, input);
    assert.deepEqual(r.problem || r.change, want, name);
  }
});

test('deleting a group keeps its stations as favorites in no group; assigning puts a favorite in one group', () => {
  assert.deepEqual(g.withoutGroup(doc, 'g2'), { favoriteGroups: [jazz], favoriteGroupOf: { c: 'g1' } });
  assert.deepEqual(g.withoutGroup(doc, 'g9'), { favoriteGroups: [jazz, news], favoriteGroupOf: { a: 'g2', c: 'g1', d: 'g2' } });
  for (const [name, key, id, want] of [
    ['into a group', 'b', 'g1', { a: 'g2', b: 'g1', c: 'g1', d: 'g2' }],
    ['into another', 'a', 'g1', { a: 'g1', c: 'g1', d: 'g2' }],
    ['out of its group', 'd', '', { a: 'g2', c: 'g1' }],
    ['into a group that is gone', 'b', 'g9', { a: 'g2', c: 'g1', d: 'g2' }],
  ]) {
    assert.deepEqual(g.withGroupOf(doc, key, id), { favoriteGroupOf: want }, name);
  }
  // Entries of stations no longer favorites, or of groups gone, are dropped on the way.
  assert.deepEqual(g.withGroupOf({ ...doc, favoriteGroupOf: { ...doc.favoriteGroupOf, gone: 'g1', e: 'g8' } }, 'b', 'g2'), { favoriteGroupOf: { a: 'g2', b: 'g2', c: 'g1', d: 'g2' } });
  // An own station's address edited: its group follows its new key.
  assert.deepEqual(g.keptInGroup(doc, 'c', 'http://new.example/'), { favoriteGroupOf: { a: 'g2', d: 'g2', 'http://new.example/': 'g1' } });
  assert.deepEqual(g.keptInGroup(doc, 'b', 'http://new.example/'), {});
});

test('groupedRows: group by group in the groups’ order, each keeping the order given; no group last', () => {
  const keys = (rows) => rows.map((r) => r.stationuuid).join('');
  const shown = (lines) => lines.map((x) => (typeof x === 'number' ? x : x.name + ':' + x.count)).join(' ');
  const given = [favorites[4], favorites[3], favorites[2], favorites[1], favorites[0]]; // a sort's order: e d c b a
  const { rows, lines } = g.groupedRows(given, doc);
  assert.equal(keys(rows), 'cdaeb');
  assert.equal(shown(lines), 'Jazz:1 0 News:2 1 2 No group:2 3 4');
  assert.deepEqual([...g.lineOfRows(lines, rows.length)], [1, 3, 4, 6, 7]);
  assert.equal(g.headingOf(lines, 4).name, 'News');
  for (const [name, d, want] of [
    ['an empty group has its heading; no heading for no group when none is loose', { ...doc, favoriteGroups: [news, { id: 'g3', name: 'Talk' }], favoriteGroupOf: { a: 'g2', b: 'g2', c: 'g2', d: 'g2', e: 'g2' } }, 'News:5 0 1 2 3 4 Talk:0'],
    ['groups kept in their order', { ...doc, favoriteGroups: [news, jazz] }, 'News:2 0 1 Jazz:1 2 No group:2 3 4'],
  ]) {
    assert.equal(shown(g.groupedRows(favorites, d).lines), want, name);
  }
  for (const [name, d] of [
    ['no groups', { favorites, favoriteGroupOf: { a: 'g1' } }],
    ['shown as one list', { ...doc, favoritesInGroups: false }],
  ]) {
    const plain = g.groupedRows(given, d);
    assert.equal(plain.rows, given, name);
    assert.equal(plain.lines, null, name);
  }
  assert.deepEqual([...g.lineOfRows(null, 3)], [0, 1, 2]);
});

test('moving by key among a group’s favorites steps over the others', () => {
  const read = g.groupReader(doc);
  const among = (id) => (x) => read(x.stationuuid) === id;
  const keys = (list) => list.map((r) => r.stationuuid).join('');
  for (const [key, by, id, want] of [
    ['d', -1, 'g2', 'dabce'], // past b and c, which are in other groups
    ['a', 1, 'g2', 'bcdae'],
    ['a', -1, 'g2', 'abcde'], // first of its group
    ['c', 1, 'g1', 'abcde'], // alone in its group
    ['e', -1, '', 'aebcd'], // in no group: b is its neighbour
  ]) {
    assert.equal(keys(moveBy(favorites, key, by, among(id))), want, key + by);
  }
});

test('an M3U export writes #EXTGRP before each entry in a group; an import reads it back', () => {
  const text = m3uText(favorites, g.groupNamer({ ...doc, favoriteGroups: [{ id: 'g1', name: 'Jazz\nand blues' }, news] }));
  const lines = text.split('\n');
  assert.deepEqual(lines.filter((l) => l.startsWith('#EXTGRP:')), ['#EXTGRP:News', '#EXTGRP:Jazz and blues', '#EXTGRP:News']);
  assert.equal(lines[lines.indexOf('#EXTGRP:Jazz and blues') + 1].startsWith('#EXTINF:-1 station-id="c"'), true);
  const { records, groups } = playlistRecords(playlistEntries(text));
  assert.deepEqual(records.map((r) => r.stationuuid), ['a', 'b', 'c', 'd', 'e']);
  assert.deepEqual(groups, ['News', '', 'Jazz and blues', 'News', '']);
  assert.equal(m3uText(favorites), m3uText(favorites, () => ''), 'no groups, no #EXTGRP lines');
});

test('groups read from playlists: #EXTGRP for its entry only, group-title, XSPF <album>', () => {
  const groupsOf = (text, parse) => playlistEntries(text, parse).map((e) => e.group || '');
  for (const [name, text, want] of [
    ['before #EXTINF', '#EXTM3U\n#EXTGRP:Jazz\n#EXTINF:-1,A\nhttp://a.example/\n#EXTINF:-1,B\nhttp://b.example/\n', ['Jazz', '']],
    ['after #EXTINF, trimmed', '#EXTINF:-1,A\n#extgrp:  Late night \nhttp://a.example/\n', ['Late night']],
    ['bare addresses', '#EXTGRP:News\nhttp://a.example/\nhttp://b.example/\n', ['News', '']],
    ['group-title', '#EXTINF:-1 group-title="Talk",A\nhttp://a.example/\n', ['Talk']],
    ['#EXTGRP over group-title', '#EXTGRP:News\n#EXTINF:-1 group-title="Talk",A\nhttp://a.example/\n', ['News']],
    ['empty', '#EXTGRP:\nhttp://a.example/\n', ['']],
  ]) {
    assert.deepEqual(groupsOf(text), want, name);
  }
  const xml = (tracks) => () => ({
    getElementsByTagName: (tag) => (tag === 'track' ? tracks.map((f) => ({ children: Object.entries(f).map(([localName, textContent]) => ({ localName, textContent })) })) : []),
  });
  assert.deepEqual(groupsOf('<playlist/>', xml([{ location: 'http://a.example/', album: ' Jazz ' }, { location: 'http://b.example/' }])), ['Jazz', '']);
});

test('withGroupsByName: an import’s stations go in the groups named, the missing ones made; a grouped favorite stays', () => {
  const from = { ...doc, favorites: [...favorites, st('f')] };
  const { change, made } = g.withGroupsByName(from, [
    ['b', 'jazz'], // an existing group, in any case
    ['a', 'Jazz'], // already in News: stays
    ['e', 'Talk'],
    ['f', ' talk '], // the group just made
    ['x', 'Other'], // not a favorite: nothing made
    ['b', 'News'], // placed already by this import
    ['e', ''],
  ]);
  assert.equal(made, 1);
  assert.deepEqual(change, { favoriteGroups: [jazz, news, { id: 'g3', name: 'Talk' }], favoriteGroupOf: { a: 'g2', b: 'g1', c: 'g1', d: 'g2', e: 'g3', f: 'g3' } });
  assert.deepEqual(g.withGroupsByName(doc, []), { change: { favoriteGroups: [jazz, news], favoriteGroupOf: doc.favoriteGroupOf }, made: 0 });
});

test('a backup with group keys of the wrong type is refused, naming the key', () => {
  for (const [backup, want] of [
    [doc, ''],
    [{ ...doc, favoritesInGroups: false }, ''],
    [{ favoriteGroups: {} }, 'This file is not a library backup: “favoriteGroups” should be a list.'],
    [{ favoriteGroupOf: [] }, 'This file is not a library backup: “favoriteGroupOf” should be an object.'],
    [{ favoritesInGroups: 'yes' }, 'This file is not a library backup: “favoritesInGroups” should be true or false.'],
  ]) {
    assert.equal(backupProblem(backup), want, JSON.stringify(backup));
  }
});
