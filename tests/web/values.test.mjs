// Plain values of the page (src/web/page/values.js): addresses, station keys and details.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { acceptedAddress, asNumber, asText, isHLS, rowDetail, stationDetail, stationKey, streamAddress } from '../../src/web/page/values.js';

test('acceptedAddress: absolute http(s) without credentials, normalised; anything else is empty', () => {
  for (const [text, want] of [
    ['http://radio.example/live', 'http://radio.example/live'],
    ['https://radio.example', 'https://radio.example/'],
    ['HTTP://Radio.Example:80/a b', 'http://radio.example/a%20b'],
    ['https://radio.example:8443/x?y=1#z', 'https://radio.example:8443/x?y=1#z'],
    ['http://d.example/köln', 'http://d.example/k%C3%B6ln'],
    ['  http://padded.example/  ', 'http://padded.example/'],
    ['http://user:secret@radio.example/', ''],
    ['http://user@radio.example/', ''],
    ['ftp://radio.example/live', ''],
    ['rtsp://media.example/stream', ''],
    ['javascript:alert(1)', ''],
    ['mailto:x@example.org', ''],
    ['//radio.example/live', ''],
    ['/live', ''],
    ['radio.example', ''],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ]) {
    assert.equal(acceptedAddress(text), want, String(text));
  }
});

test('stationKey: the directory id, else url_resolved, else url', () => {
  for (const [record, want] of [
    [{ stationuuid: 'id-1', url_resolved: 'http://a/', url: 'http://b/' }, 'id-1'],
    [{ stationuuid: '', url_resolved: 'http://a/', url: 'http://b/' }, 'http://a/'],
    [{ stationuuid: null, url_resolved: '', url: 'http://b/' }, 'http://b/'],
    [{ url: 'http://b/' }, 'http://b/'],
    [{ stationuuid: 7 }, '7'],
    [{}, ''],
    [null, ''],
    [undefined, ''],
  ]) {
    assert.equal(stationKey(record), want, JSON.stringify(record));
  }
});

test('streamAddress: url_resolved when given (even when refused), else url', () => {
  for (const [record, want] of [
    [{ url_resolved: 'http://a.example/live', url: 'http://b.example/' }, 'http://a.example/live'],
    [{ url_resolved: 'rtsp://a.example/live', url: 'http://b.example/' }, ''],
    [{ url_resolved: '', url: 'https://b.example/x' }, 'https://b.example/x'],
    [{ url: 'ftp://b.example/' }, ''],
    [null, ''],
  ]) {
    assert.equal(streamAddress(record), want, JSON.stringify(record));
  }
});

test('asText and asNumber', () => {
  assert.deepEqual([null, undefined, 0, false, 'x', 12].map(asText), ['', '', '0', 'false', 'x', '12']);
  assert.deepEqual([40, '40', ' 4.5 ', '', '  ', 'loud', null, true].map(asNumber), [40, 40, 4.5, NaN, NaN, NaN, NaN, NaN]);
});

test('isHLS: the directory flag or an .m3u8 path', () => {
  for (const [record, src, want] of [
    [{ hls: 1 }, 'http://a/live', true],
    [{ hls: '1' }, 'http://a/live', true],
    [{ hls: 0 }, 'http://a/live.m3u8', true],
    [{}, 'http://a/Live.M3U8?token=1', true],
    [{}, 'http://a/live.m3u8#x', true],
    [{}, 'http://a/live.m3u8x', false],
    [{}, 'http://a/m3u8/live', false],
    [{ hls: 0 }, 'http://a/live.mp3', false],
  ]) {
    assert.equal(isHLS(record, src), want, src);
  }
});

test('the table and player bar details', () => {
  for (const [record, want] of [
    [{ tags: 'pop,top 40,hits,charts,more' }, 'pop, top 40, hits, charts'],
    [{ tags: '', language: 'german,english' }, 'german, english'],
    [{}, 'Internet radio'],
  ]) {
    assert.equal(rowDetail(record), want);
  }
  for (const [record, want] of [
    [{ country: 'Ireland', codec: 'MP3', bitrate: 128 }, 'Ireland · MP3 · 128 kbps'],
    [{ country: '', codec: 'AAC', bitrate: 0 }, 'AAC'],
    [{ bitrate: '64' }, '64 kbps'],
    [{}, ''],
  ]) {
    assert.equal(stationDetail(record), want);
  }
});
