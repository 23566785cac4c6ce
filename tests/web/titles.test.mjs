// How titles are read and kept: the encodings offered, the guess for a
// station on Automatic, what the stream route is told
// (src/web/page/encodings.js), and which titles make a song
// (src/web/page/song-titles.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TITLE_ENCODINGS, guessedEncoding, isTitleEncoding, titleCharsetQuery } from '../../src/web/page/encodings.js';
import { namesASong } from '../../src/web/page/song-titles.js';

test('the encodings offered: Automatic first, each label once, the ones the player knows', () => {
  const labels = TITLE_ENCODINGS.map(([v]) => v);
  assert.equal(labels[0], '');
  assert.equal(TITLE_ENCODINGS[0][1], 'Automatic');
  assert.equal(new Set(labels).size, labels.length);
  // The same list as the player's table (src/platform/text_decode.cpp), Latin-1 aside.
  assert.deepEqual(labels.slice(1).sort(), [
    'big5', 'euc-kr', 'gb18030', 'iso-8859-2', 'koi8-r', 'shift_jis',
    'windows-1250', 'windows-1251', 'windows-1252', 'windows-1253', 'windows-1254', 'windows-1255', 'windows-1256', 'windows-1257',
  ]);
  for (const v of labels) assert.ok(isTitleEncoding(v), v);
  for (const v of ['utf-8', 'Windows-1251', 'latin1', null, 1251, undefined]) assert.equal(isTitleEncoding(v), false, String(v));
});

test('guessedEncoding: by language first, then country, Windows-1252 otherwise', () => {
  for (const [record, want] of [
    [{ language: 'russian', countrycode: 'RU' }, 'windows-1251'],
    [{ language: 'ukrainian,russian' }, 'windows-1251'],
    [{ language: 'Bulgarian' }, 'windows-1251'],
    [{ language: 'hebrew', countrycode: 'IL' }, 'windows-1255'],
    [{ language: 'arabic' }, 'windows-1256'],
    [{ language: 'persian' }, 'windows-1256'],
    [{ language: 'greek' }, 'windows-1253'],
    [{ language: 'turkish' }, 'windows-1254'],
    [{ language: 'polish' }, 'windows-1250'],
    [{ language: 'lithuanian' }, 'windows-1257'],
    [{ language: 'japanese' }, 'shift_jis'],
    [{ language: 'korean' }, 'euc-kr'],
    [{ language: 'chinese' }, 'gb18030'],
    [{ language: 'cantonese' }, 'big5'],
    // The language wins over the country: an English station in Israel.
    [{ language: 'english', countrycode: 'IL' }, 'windows-1252'],
    [{ language: '', countrycode: 'IL' }, 'windows-1255'],
    [{ countrycode: 'ru' }, 'windows-1251'],
    [{ countrycode: 'TW' }, 'big5'],
    [{ countrycode: 'KR' }, 'euc-kr'],
    [{ countrycode: 'DE' }, 'windows-1252'],
    [{}, 'windows-1252'],
    [null, 'windows-1252'],
    [{ language: 42, countrycode: ['RU'] }, 'windows-1252'],
  ]) {
    assert.equal(guessedEncoding(record), want, JSON.stringify(record));
  }
});

test('titleCharsetQuery: a chosen encoding is fixed, Automatic sends the guess', () => {
  for (const [choice, record, want] of [
    ['windows-1251', { language: 'hebrew' }, '&enc=windows-1251'],
    ['shift_jis', {}, '&enc=shift_jis'],
    ['', { language: 'hebrew' }, '&guess=windows-1255'],
    ['', {}, '&guess=windows-1252'],
    // A label the player does not offer is Automatic.
    ['ebcdic', { language: 'greek' }, '&guess=windows-1253'],
  ]) {
    assert.equal(titleCharsetQuery(choice, record), want, choice);
  }
});

test('namesASong: empty titles and the station name repeated are no songs', () => {
  for (const [title, station, want] of [
    ['Artist - Song', 'Radio One', true],
    ['', 'Radio One', false],
    ['   ', 'Radio One', false],
    [' - ', 'Radio One', false],
    ['Radio One', 'Radio One', false],
    ['RADIO ONE', 'Radio One', false],
    ['Radio One!', 'Radio One', false],
    ['Radio-One', 'Radio One', false],
    ['Radio One - Song', 'Radio One', true],
    ['רדיו אחד', 'רדיו אחד', false],
    ['שיר - Artist', 'רדיו אחד', true],
    ['Radio One', '', true],
    [undefined, 'Radio One', false],
  ]) {
    assert.equal(namesASong(title, station), want, `${title} / ${station}`);
  }
});
