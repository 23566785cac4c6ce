// Real audio made at test time: an MP3 loop for ICY stations and an HLS
// playlist of AAC segments for the HLS path.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { stdio: 'inherit' });
}

// A few seconds of a tone, 128 kbps MP3 at 44.1 kHz.
export function makeMP3(dir, seconds = 6) {
  const file = path.join(dir, 'tone.mp3');
  ffmpeg(['-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}:sample_rate=44100`, '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '128k', file]);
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
