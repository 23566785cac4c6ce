// The titles of HLS timed ID3 tags (src/web/page/id3.js), from tags built here byte by byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import './lib/text-decoder.mjs';
import { id3Text } from '../../src/web/page/id3.js';

const synchsafe = (n) => [(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f];
const be32 = (n) => [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff];
const latin1 = (s) => [...s].map((c) => c.charCodeAt(0));
const utf8 = (s) => [...Buffer.from(s, 'utf8')];
const utf16 = (s, le) => [...s].flatMap((c) => {
  const u = c.charCodeAt(0);
  return le ? [u & 0xff, u >> 8] : [u >> 8, u & 0xff];
});

// A text frame: encoding byte then the text bytes; v4 sizes are synchsafe, v3 plain.
const frame = (v, id, enc, bytes) => {
  const payload = [enc, ...bytes];
  return [...latin1(id), ...(v === 4 ? synchsafe(payload.length) : be32(payload.length)), 0, 0, ...payload];
};
const tag = (v, frames, flags = 0) => {
  const body = frames.flat();
  return [...latin1('ID3'), v, 0, flags, ...synchsafe(body.length), ...body];
};
const long = 'L'.repeat(200);

const table = [
  ['TPE1 only gives no title', tag(4, [frame(4, 'TPE1', 3, utf8('Artist'))]), ''],
  ['title alone', tag(3, [frame(3, 'TIT2', 0, latin1('Only Title'))]), 'Only Title'],
  ['artist and title', tag(4, [frame(4, 'TIT2', 3, utf8('Song')), frame(4, 'TPE1', 3, utf8('Band'))]), 'Band - Song'],
  ['extended header: tag skipped', tag(4, [frame(4, 'TIT2', 3, utf8('Hidden'))], 0x40), ''],
  ['unsynchronisation: tag skipped', tag(3, [frame(3, 'TIT2', 3, utf8('Hidden'))], 0x80), ''],
  ['version 2: tag skipped', tag(2, [frame(3, 'TIT2', 3, utf8('Old'))]), ''],
  [
    'two tags: both read, later frames win',
    [...tag(4, [frame(4, 'TIT2', 3, utf8('First')), frame(4, 'TPE1', 3, utf8('Keeps'))]), ...tag(3, [frame(3, 'TIT2', 3, utf8('Second'))])],
    'Keeps - Second',
  ],
  ['skipped tag then a good one', [...tag(4, [frame(4, 'TIT2', 3, utf8('No'))], 0x40), ...tag(4, [frame(4, 'TIT2', 3, utf8('Yes'))])], 'Yes'],
  ['v3 frame size is plain (200 bytes)', tag(3, [frame(3, 'TIT2', 0, latin1(long)), frame(3, 'TPE1', 0, latin1('After'))]), 'After - ' + long],
  ['v4 frame size is synchsafe (200 bytes)', tag(4, [frame(4, 'TIT2', 0, latin1(long)), frame(4, 'TPE1', 0, latin1('After'))]), 'After - ' + long],
  ['Windows-1252', tag(4, [frame(4, 'TIT2', 0, [0x43, 0x61, 0x66, 0xe9, 0x20, 0x80])]), 'Café €'],
  ['UTF-16 little-endian with mark', tag(4, [frame(4, 'TIT2', 1, [0xff, 0xfe, ...utf16('Ünïcode', true)])]), 'Ünïcode'],
  ['UTF-16 big-endian with mark', tag(4, [frame(4, 'TIT2', 1, [0xfe, 0xff, ...utf16('Ünïcode', false)])]), 'Ünïcode'],
  ['UTF-16 big-endian', tag(4, [frame(4, 'TIT2', 2, utf16('Big End', false))]), 'Big End'],
  ['UTF-8', tag(4, [frame(4, 'TIT2', 3, utf8('Żółw 🐢'))]), 'Żółw 🐢'],
  ['unknown encoding skips the frame', tag(4, [frame(4, 'TIT2', 3, utf8('Kept')), frame(4, 'TIT2', 9, utf8('Dropped'))]), 'Kept'],
  ['NUL characters removed and text trimmed', tag(4, [frame(4, 'TIT2', 3, utf8('  Pad\0ded \0'))]), 'Padded'],
  ['bytes before the tag are skipped', [1, 2, 3, ...tag(4, [frame(4, 'TIT2', 3, utf8('Found'))])], 'Found'],
  ['a frame running past the tag ends the frames', tag(4, [frame(4, 'TIT2', 3, utf8('Good')), [...latin1('TPE1'), ...synchsafe(999), 0, 0, 3, 65]]), 'Good'],
];

for (const [name, bytes, want] of table) {
  test('id3Text: ' + name, () => {
    assert.equal(id3Text(new Uint8Array(bytes)), want);
  });
}

test('id3Text takes an ArrayBuffer, a plain array and nothing', () => {
  const bytes = table[2][1];
  assert.equal(id3Text(new Uint8Array(bytes).buffer), 'Band - Song');
  assert.equal(id3Text(bytes), 'Band - Song');
  assert.equal(id3Text(undefined), '');
});
