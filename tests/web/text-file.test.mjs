// Reading a chosen file as text (src/web/page/text-file.js), with Blobs as the browser hands them.
import './lib/text-decoder.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readTextFile } from '../../src/web/page/text-file.js';

const read = (bytes, limit = 100) => readTextFile(new Blob([Buffer.from(bytes)]), limit, 'too large', 'not text');

test('readTextFile: UTF-8 (mark dropped), Windows-1252 otherwise, and refusals', async () => {
  for (const [name, bytes, limit, want] of [
    ['UTF-8', Buffer.from('Köln · Eins\n'), 100, { text: 'Köln · Eins\n' }],
    ['UTF-8 with a byte order mark', Buffer.from('\uFEFF#EXTM3U\n'), 100, { text: '#EXTM3U\n' }],
    ['Windows-1252', [0x43, 0x61, 0x66, 0xe9, 0x20, 0x80, 0x0a], 100, { text: 'Café €\n' }],
    ['exactly the limit', Buffer.from('1234'), 4, { text: '1234' }],
    ['over the limit', Buffer.from('12345'), 4, { problem: 'too large' }],
    ['a NUL byte', [0x7b, 0, 0x7d], 100, { problem: 'not text' }],
    ['control bytes in a non-UTF-8 file', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 100, { problem: 'not text' }],
    ['tabs and line ends are text', Buffer.from('a\tb\r\nc'), 100, { text: 'a\tb\r\nc' }],
    ['empty', [], 100, { text: '' }],
  ]) {
    assert.deepEqual(await read(bytes, limit), want, name);
  }
});

test('readTextFile: UTF-16 by its byte order mark, or by the NUL bytes of ASCII text written as UTF-16', async () => {
  const le = (t) => [...Buffer.from(t, 'utf16le')];
  const be = (t) => {
    const b = Buffer.from(t, 'utf16le');
    for (let i = 0; i < b.length; i += 2) [b[i], b[i + 1]] = [b[i + 1], b[i]];
    return [...b];
  };
  const playlist = '#EXTM3U\r\n#EXTINF:-1,Köln €\r\nhttp://k.example/\r\n';
  for (const [name, bytes, want] of [
    ['little-endian with a mark (Notepad\'s "Unicode")', [0xff, 0xfe, ...le(playlist)], { text: playlist }],
    ['big-endian with a mark', [0xfe, 0xff, ...be(playlist)], { text: playlist }],
    ['little-endian without a mark', le('[playlist]\nFile1=http://a.example/\n'), { text: '[playlist]\nFile1=http://a.example/\n' }],
    ['big-endian without a mark', be('http://b.example/\n'), { text: 'http://b.example/\n' }],
    ['UTF-16 holding control bytes', [0xff, 0xfe, ...le('a\u0001b')], { problem: 'not text' }],
    ['a lone half of a pair', [0xff, 0xfe, 0x00, 0xd8], { problem: 'not text' }],
    ['NUL bytes that are no UTF-16', [0x41, 0x42, 0, 0x43, 0, 0], { problem: 'not text' }],
  ]) {
    assert.deepEqual(await read(bytes, 1000), want, name);
  }
});
