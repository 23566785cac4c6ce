// Time to sound in Chromium: play() until 'playing', for live-rate stations
// (32 and 128 kbps, icy-metaint 16000 when asked, no burst on connect),
// played directly and through the player's relay, alternating in one run.
// Goal: the relay within 0.1 s of direct.
// Usage (after scripts/build): node bench/time_to_sound.mjs [rounds=5]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openApp } from '../tests/e2e/lib/env.mjs';
import { listen } from '../tests/e2e/lib/fakes.mjs';

const rounds = Number(process.argv[2] || 5);
const metaint = 16000;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-bench-sound-'));

function tone(kbps) {
  const file = path.join(work, `tone${kbps}.mp3`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'sine=frequency=440:duration=20:sample_rate=44100', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', `${kbps}k`, file]);
  return fs.readFileSync(file);
}

function metaBlock(title) {
  const text = Buffer.from(`StreamTitle='${title}';`);
  const block = Buffer.alloc(1 + Math.ceil(text.length / 16) * 16);
  block[0] = (block.length - 1) / 16;
  text.copy(block, 1);
  return block;
}

// Sends a twentieth of a second of audio every 50 ms from the first byte on,
// with metadata only for a listener that asks for it; '/' is a page of the
// station's own origin, so that the browser may play it directly.
async function liveStation(mp3, kbps) {
  return listen((req, res) => {
    if (req.url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>station</title>');
      return;
    }
    const withMeta = req.headers['icy-metadata'] === '1';
    const headers = { 'Content-Type': 'audio/mpeg', 'Cache-Control': 'no-cache' };
    if (withMeta) headers['icy-metaint'] = String(metaint);
    res.writeHead(200, headers);
    res.flushHeaders();
    const perTick = (kbps * 1000) / 8 / 20;
    let pos = 0;
    let untilMeta = metaint;
    const timer = setInterval(() => {
      const parts = [];
      for (let left = perTick; left > 0; ) {
        const n = Math.min(left, mp3.length - pos, withMeta ? untilMeta : Infinity);
        parts.push(mp3.subarray(pos, pos + n));
        pos = (pos + n) % mp3.length;
        left -= n;
        if (withMeta && (untilMeta -= n) === 0) {
          parts.push(metaBlock('Bench song'));
          untilMeta = metaint;
        }
      }
      res.write(Buffer.concat(parts));
    }, 50);
    res.on('close', () => clearInterval(timer));
  });
}

// Milliseconds from play() to 'playing' for src, played in page.
const timeToSound = (page, src) =>
  page.evaluate(async (url) => {
    const a = new Audio();
    const t0 = performance.now();
    const playing = new Promise((resolve) => a.addEventListener('playing', () => resolve(performance.now() - t0), { once: true }));
    a.src = url;
    await a.play();
    const ms = await playing;
    a.pause();
    a.removeAttribute('src');
    a.load();
    return ms;
  }, src);

const median = (v) => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)];

const cleanups = [];
try {
  const app = await openApp({ after: (fn) => cleanups.push(fn) });
  const appPage = app.page;
  const stationPage = await app.browser.context.newPage();
  for (const kbps of [128, 32]) {
    const station = await liveStation(tone(kbps), kbps);
    cleanups.push(() => station.close());
    await stationPage.goto(station.base + '/');
    const direct = [];
    const relay = [];
    for (let i = 0; i < rounds; i++) {
      const live = `${station.base}/live${i}`;
      direct.push(await timeToSound(stationPage, live));
      relay.push(await timeToSound(appPage, `stream?id=bench-${kbps}-${i}&url=${encodeURIComponent(live)}`));
    }
    const d = median(direct) / 1000;
    const r = median(relay) / 1000;
    console.log(
      `${kbps} kbps, median of ${rounds}: direct ${d.toFixed(2)} s, relay ${r.toFixed(2)} s, ` +
        `${r - d >= 0 ? '+' : ''}${(r - d).toFixed(2)} s ${r - d <= 0.1 ? '(goal met)' : '(goal NOT met)'}`,
    );
  }
} finally {
  for (const c of cleanups.reverse()) await Promise.resolve().then(c).catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
