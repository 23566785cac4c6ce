// Check favorites (src/web/page/favorite-check.js) and the failed plays
// (play-record.js): which favorites are asked about, how the directory's
// answer is merged into them and marks those it no longer knows, what the
// check says, and how plays are counted. All pure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CHECK_BATCH, MISSING, checkBatches, checkId, checkText, isMissing, marksOf, mergeCheck } from '../../src/web/page/favorite-check.js';
import { FAILS_MARKED, NOT_PLAYING, failedPlaysOf, isStationFailure, notPlayingLately, withPlayOutcome } from '../../src/web/page/play-record.js';

const uuid = (n) => `5a7e0000-0000-4000-8000-${n.toString(16).padStart(12, '0')}`;
// A favorite as the directory once sent it.
const fav = (n, over = {}) => ({
  stationuuid: uuid(n),
  name: `Station ${n}`,
  url: `http://radio${n}.example/stream`,
  url_resolved: `http://radio${n}.example/stream`,
  favicon: `https://radio${n}.example/logo.png`,
  country: 'Ireland',
  votes: 10,
  ...over,
});
const own = { name: 'My Own', url: 'http://own.example/live', url_resolved: '' };
const dirRecord = (n, over = {}) => ({ ...fav(n), votes: 99, tags: 'new,tags', ...over });

test('checkBatches: directory ids only, lower-cased, once each, a hundred at a time', () => {
  const upper = fav(2, { stationuuid: uuid(2).toUpperCase() });
  const list = [fav(1), own, upper, fav(2), fav(3, { stationuuid: 'not-a-uuid' }), fav(4, { stationuuid: 42 }), 'junk', null, fav(5)];
  assert.deepEqual(checkBatches(list), [[uuid(1), uuid(2), uuid(5)]]);
  assert.equal(checkId(own), '');
  const many = Array.from({ length: 250 }, (_, i) => fav(i));
  assert.deepEqual(
    checkBatches(many).map((b) => b.length),
    [CHECK_BATCH, CHECK_BATCH, 50],
  );
  assert.deepEqual(checkBatches([own]), []);
});

test('mergeCheck: what is taken over from the directory, and what is marked', () => {
  const n = 1;
  const noLogo = fav(n);
  delete noLogo.favicon;
  const cases = [
    // [name, favorite, directory records, favorite after, updated, missing]
    ['a new stream address', fav(n), [dirRecord(n, { url_resolved: 'https://edge.radio1.example/live' })], fav(n, { url_resolved: 'https://edge.radio1.example/live' }), 1, 0],
    ['a new name', fav(n), [dirRecord(n, { name: 'Station One Classic' })], fav(n, { name: 'Station One Classic' }), 1, 0],
    ['a new logo', fav(n), [dirRecord(n, { favicon: 'https://cdn.example/one.png' })], fav(n, { favicon: 'https://cdn.example/one.png' }), 1, 0],
    [
      'several fields count as one station',
      fav(n),
      [dirRecord(n, { name: 'New', url: 'https://new.example/a', url_resolved: 'https://new.example/b' })],
      fav(n, { name: 'New', url: 'https://new.example/a', url_resolved: 'https://new.example/b' }),
      1,
      0,
    ],
    ['nothing changed (other fields of the record are not taken)', fav(n), [dirRecord(n)], fav(n), 0, 0],
    ['a field the favorite lacks is not added', noLogo, [dirRecord(n, { favicon: 'https://cdn.example/one.png' })], noLogo, 0, 0],
    ['an emptied logo or name is not taken', fav(n), [dirRecord(n, { favicon: '', name: '  ' })], fav(n), 0, 0],
    ['an address that is no web address is not taken', fav(n), [dirRecord(n, { url_resolved: 'javascript:alert(1)', url: 'ftp://x.example/' })], fav(n), 0, 0],
    ['a value that is no text is not taken', fav(n), [dirRecord(n, { name: 7, url_resolved: null })], fav(n), 0, 0],
    ['the id in upper case is the same station', fav(n), [dirRecord(n, { stationuuid: uuid(n).toUpperCase(), name: 'Loud' })], fav(n, { name: 'Loud' }), 1, 0],
    ['not in the answer', fav(n), [dirRecord(2)], fav(n), 0, 1],
    ['an empty answer', fav(n), [], fav(n), 0, 1],
    ['an answer that is no list', fav(n), { not: 'a list' }, fav(n), 0, 1],
  ];
  for (const [name, before, records, after, updated, missing] of cases) {
    const doc = { favorites: [before, own], other: { kept: true } };
    const got = mergeCheck(doc, [uuid(n)], records);
    assert.deepEqual(JSON.parse(JSON.stringify(got.doc.favorites)), JSON.parse(JSON.stringify([after, own])), name);
    assert.equal(got.updated, updated, name);
    assert.equal(got.missing, missing, name);
    assert.equal(isMissing(got.doc, uuid(n)), missing === 1, name);
    assert.deepEqual(got.doc.other, { kept: true }, name);
    assert.equal(got.doc.favorites[1], own, name + ': the own station stays as it was');
    if (!updated && !missing) assert.equal(got.doc, doc, name + ': nothing changed, the same document');
  }
});

test('mergeCheck: marks come and go with the answers; stations not asked keep theirs', () => {
  const marked = { missing: true };
  const doc = { favorites: [fav(1), fav(2), fav(3)], favoriteChecks: { [uuid(1)]: marked, [uuid(3)]: marked, [uuid(9)]: marked } };
  // 1 is found again, 2 is gone, 3 was not asked (another batch failed); 9 is no favorite any more.
  const got = mergeCheck(doc, [uuid(1), uuid(2)], [dirRecord(1)]);
  assert.deepEqual(got.doc.favoriteChecks, { [uuid(2)]: { missing: true }, [uuid(3)]: marked });
  assert.deepEqual([got.updated, got.missing], [0, 1]);
  assert.equal(got.doc.favorites, doc.favorites, 'no favorite changed');
  // The same answer again changes nothing.
  const again = mergeCheck(got.doc, [uuid(1), uuid(2)], [dirRecord(1)]);
  assert.equal(again.doc, got.doc);
  // A mistyped key reads as no marks and stays until a mark is written.
  const wrong = { favorites: [fav(1)], favoriteChecks: 'x' };
  assert.equal(mergeCheck(wrong, [uuid(1)], [dirRecord(1)]).doc, wrong);
  assert.deepEqual(mergeCheck(wrong, [uuid(1)], []).doc.favoriteChecks, { [uuid(1)]: { missing: true } });
  // A mistyped entry is no mark.
  assert.equal(isMissing({ favoriteChecks: { [uuid(1)]: true } }, uuid(1)), false);
  assert.equal(isMissing({ favoriteChecks: { [uuid(1)]: { missing: 'yes' } } }, uuid(1)), false);
  assert.equal(isMissing({ favoriteChecks: [] }, uuid(1)), false);
});

test('checkText: updated, unchanged, gone, partly or not at all answered', () => {
  for (const [result, failed, batches, want] of [
    [{ updated: 3, missing: 0 }, 0, 1, 'Updated 3 stations.'],
    [{ updated: 1, missing: 0 }, 0, 1, 'Updated 1 station.'],
    [{ updated: 0, missing: 0 }, 0, 1, 'No changes.'],
    [{ updated: 0, missing: 2 }, 0, 1, 'No changes. 2 stations are no longer in the directory.'],
    [{ updated: 2, missing: 1 }, 0, 1, 'Updated 2 stations. 1 station is no longer in the directory.'],
    [{ updated: 1, missing: 0 }, 1, 2, 'Updated 1 station. Some stations could not be checked.'],
    [{ updated: 0, missing: 0 }, 2, 2, 'Could not reach the directory.'],
    [{ updated: 0, missing: 0 }, 0, 0, 'No favorites from the directory to check.'],
  ]) {
    assert.equal(checkText(result, failed, batches), want);
  }
});

test('failed plays: counted in a row, marked from the third, cleared by a play that starts', () => {
  const k = uuid(1);
  let doc = { favorites: [fav(1)] };
  const seen = [];
  for (const worked of [false, false, false, false, true, false]) {
    doc = withPlayOutcome(doc, k, worked);
    seen.push([failedPlaysOf(doc, k), notPlayingLately(doc, k)]);
  }
  assert.deepEqual(seen, [
    [1, false],
    [2, false],
    [FAILS_MARKED, true],
    [4, true],
    [0, false],
    [1, false],
  ]);
  assert.deepEqual(doc.failedPlays, { [k]: 1 });
  // A good play of a station without failures leaves the document as it was.
  const older = { favorites: [] };
  assert.equal(withPlayOutcome(older, k, true), older);
  const wrong = { failedPlays: ['x'] };
  assert.equal(withPlayOutcome(wrong, k, true), wrong);
  assert.equal(failedPlaysOf(wrong, k), 0);
  assert.deepEqual(withPlayOutcome(wrong, k, false).failedPlays, { [k]: 1 });
  for (const v of ['3', -2, 1.5, null, NaN]) assert.equal(failedPlaysOf({ failedPlays: { [k]: v } }, k), 0, String(v));
  assert.equal(withPlayOutcome(doc, '', false), doc, 'a station without a key is not counted');
});

test('failed plays: a refused autoplay or a stop is no failure of the station', () => {
  for (const [reason, want] of [
    ['Station temporarily unavailable', true],
    ['This station cannot be reached', true],
    ['This address is not an audio stream', true],
    ['Invalid stream address', true],
    ['Unable to play this stream', true],
    ['Press Play to start', false],
    ['', false],
    [undefined, false],
  ]) {
    assert.equal(isStationFailure(reason), want, String(reason));
  }
});

test('marksOf: the directory mark only on a favorite, the plays mark on any station', () => {
  const k = uuid(1);
  const doc = { favoriteChecks: { [k]: { missing: true } }, failedPlays: { [k]: 3 } };
  assert.deepEqual(marksOf(doc, k, true), [MISSING, NOT_PLAYING]);
  assert.deepEqual(marksOf(doc, k, false), [NOT_PLAYING]);
  assert.deepEqual(marksOf({}, k, true), []);
  assert.deepEqual([MISSING, NOT_PLAYING], ['No longer in the directory', 'Not playing lately']);
});
