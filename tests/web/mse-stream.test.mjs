// Which stream Content-Types go through MSE, and as which type: Chromium takes
// audio/mpeg and audio/aac (ADTS) only, so the others are mapped onto those.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mseType, mseWorthTrying } from '../../src/web/page/mse-stream.js';

// Chromium's answers as measured: codec parameters and audio/mp3, audio/aacp refused.
globalThis.MediaSource = { isTypeSupported: (t) => t === 'audio/mpeg' || t === 'audio/aac' };
after(() => delete globalThis.MediaSource);

test('Content-Types map onto the two types MSE takes; everything else plays through <audio src>', () => {
  const cases = [
    ['audio/mpeg', 'audio/mpeg'],
    ['audio/MPEG; charset=binary', 'audio/mpeg'],
    ['audio/mp3', 'audio/mpeg'],
    ['audio/x-mp3', 'audio/mpeg'],
    ['audio/mpeg3', 'audio/mpeg'],
    ['audio/aac', 'audio/aac'],
    ['audio/aacp', 'audio/aac'],
    ['audio/x-aac', 'audio/aac'],
    [' audio/x-aacp ', 'audio/aac'],
    ['audio/ogg', ''],
    ['application/ogg', ''],
    ['audio/opus', ''],
    ['audio/flac', ''],
    ['application/octet-stream', ''],
    ['', ''],
    [null, ''],
  ];
  for (const [contentType, want] of cases) assert.equal(mseType(contentType), want, String(contentType));
});

test('a type the browser refuses, or no MediaSource at all, goes to <audio src>', () => {
  const saved = globalThis.MediaSource;
  globalThis.MediaSource = { isTypeSupported: (t) => t === 'audio/mpeg' };
  assert.equal(mseType('audio/aac'), '');
  delete globalThis.MediaSource;
  assert.equal(mseType('audio/mpeg'), '');
  assert.equal(mseWorthTrying('MP3'), false);
  globalThis.MediaSource = saved;
});

test('codecs of directory records that never go through MSE skip the first ask', () => {
  const cases = [
    ['MP3', true],
    ['AAC+', true],
    ['', true],
    [undefined, true],
    ['OGG', false],
    ['Opus', false],
    ['FLAC', false],
    ['vorbis', false],
  ];
  for (const [codec, want] of cases) assert.equal(mseWorthTrying(codec), want, String(codec));
});
