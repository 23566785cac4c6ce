// Real audio made at test time: an MP3 loop for ICY stations and an HLS
// playlist of AAC segments for the HLS path.
import { execFileSync } from 'node:child_process';
import { after } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { stdio: 'inherit' });
}

// A folder for one test file's media, removed once its tests have run.
export function mediaFolder(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tw-e2e-${name}-`));
  after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A few seconds of a tone, 128 kbps MP3 at 44.1 kHz.
export function makeMP3(dir, seconds = 6) {
  const file = path.join(dir, 'tone.mp3');
  ffmpeg(['-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}:sample_rate=44100`, '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k', file]);
  return fs.readFileSync(file);
}

// Eight seconds of steady "music" (two tones and pink noise under a slow
// tremolo) at a level of its own: at 0 dB about -13 LUFS with peaks under
// -3 dBFS, clear of the limiter. The same noise seed each time, so that two
// files differ only in level.
export function makeMusic(dir, name, gainDb = 0) {
  const file = path.join(dir, `${name}.mp3`);
  ffmpeg([
    '-f', 'lavfi', '-i', 'sine=frequency=220:duration=8:sample_rate=44100',
    '-f', 'lavfi', '-i', 'sine=frequency=331:duration=8:sample_rate=44100',
    '-f', 'lavfi', '-i', 'anoisesrc=color=pink:amplitude=0.25:duration=8:sample_rate=44100:seed=7',
    '-filter_complex', `[0][1][2]amix=inputs=3:normalize=0,tremolo=f=2:d=0.5,volume=${8 + gainDb}dB`,
    '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k', file,
  ]);
  return fs.readFileSync(file);
}

// A few seconds of a tone in Ogg Vorbis: a type that plays through <audio src>, not MSE.
export function makeOgg(dir, seconds = 6) {
  const file = path.join(dir, 'tone.ogg');
  ffmpeg(['-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}:sample_rate=44100`, '-ac', '2', '-c:a', 'libvorbis', '-q:a', '4', file]);
  return fs.readFileSync(file);
}

// A finished (VOD) HLS playlist of MPEG-TS segments with AAC audio.
export function makeHLS(dir, seconds = 12) {
  const out = path.join(dir, 'hls');
  fs.mkdirSync(out, { recursive: true });
  ffmpeg([
    '-f', 'lavfi', '-i', `sine=frequency=660:duration=${seconds}:sample_rate=44100`,
    '-ac', '2', '-c:a', 'aac', '-b:a', '96k',
    '-f', 'hls', '-hls_time', '2', '-hls_playlist_type', 'vod',
    '-hls_segment_filename', path.join(out, 'seg%03d.ts'),
    path.join(out, 'live.m3u8'),
  ]);
  return out;
}

// A small square PNG logo.
export function makeLogo(dir) {
  const file = path.join(dir, 'logo.png');
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=0x3a7bd5:s=64x64', '-frames:v', '1', file]);
  return file;
}

const ss = (n) => [(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f];
function id3v24(frames) {
  const body = Buffer.concat(
    frames.map(([id, payload]) => Buffer.concat([Buffer.from(id, 'latin1'), Buffer.from(ss(payload.length)), Buffer.alloc(2), payload])),
  );
  return Buffer.concat([Buffer.from('ID3'), Buffer.from([4, 0, 0, ...ss(body.length)]), body]);
}

// HLS packed audio: ADTS segments, each led by an ID3 tag with its start time
// (the transport-stream timestamp) and a title of its own, as stations do.
export function makePackedHLS(dir, titles) {
  const out = path.join(dir, 'packed');
  fs.mkdirSync(out, { recursive: true });
  ffmpeg([
    '-f', 'lavfi', '-i', `sine=frequency=550:duration=${titles.length * 2}:sample_rate=44100`,
    '-ac', '2', '-c:a', 'aac', '-b:a', '96k',
    '-f', 'segment', '-segment_time', '2', '-segment_format', 'adts', path.join(out, 'raw%03d.aac'),
  ]);
  const lines = ['#EXTM3U', '#EXT-X-VERSION:3', '#EXT-X-TARGETDURATION:3', '#EXT-X-MEDIA-SEQUENCE:0'];
  let start = 0;
  for (let i = 0; i < titles.length; i++) {
    const raw = path.join(out, `raw${String(i).padStart(3, '0')}.aac`);
    if (!fs.existsSync(raw)) break;
    const adts = fs.readFileSync(raw);
    let frames = 0;
    for (let p = 0; p + 7 <= adts.length; frames++) p += ((adts[p + 3] & 3) << 11) | (adts[p + 4] << 3) | (adts[p + 5] >> 5);
    const pts = Buffer.alloc(8);
    pts.writeBigUInt64BE(BigInt(Math.round(start * 90000)));
    const [artist, title] = titles[i].split(' - ');
    const tag = id3v24([
      ['PRIV', Buffer.concat([Buffer.from('com.apple.streaming.transportStreamTimestamp\0', 'latin1'), pts])],
      ['TIT2', Buffer.concat([Buffer.from([3]), Buffer.from(title, 'utf8')])],
      ['TPE1', Buffer.concat([Buffer.from([3]), Buffer.from(artist, 'utf8')])],
    ]);
    fs.writeFileSync(path.join(out, `seg${i}.aac`), Buffer.concat([tag, adts]));
    fs.rmSync(raw);
    const seconds = (frames * 1024) / 44100;
    lines.push(`#EXTINF:${seconds.toFixed(5)},`, `seg${i}.aac`);
    start += seconds;
  }
  lines.push('#EXT-X-ENDLIST');
  fs.writeFileSync(path.join(out, 'live.m3u8'), lines.join('\n') + '\n');
  return out;
}
