// Time to sound in Chromium, both ways the page can play a stream: through
// Media Source Extensions (the page reads /stream and appends it) and through
// <audio src>. Live-rate stations (real MP3 and AAC frames, icy-metaint 16000
// when asked, no burst on connect):
//  - relay: the real page, a click on Play until 'playing' and until the first
//    sound after the page's fader (an analyser, twDebug.soundLevel);
//  - direct: a bare page on the station's own origin doing the same with its
//    own element (and its own MediaSource for the MSE rows).
// Then the silence after a drop: the station cuts every connection and takes
// the next at once; the longest silence after the page's fader is measured.
// Goals: first sound within 0.5 s through the relay (MSE) for every row; the
// silence after a drop within 1 s.
// Usage (after scripts/build): node bench/time_to_sound.mjs [rounds=3]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openApp } from '../tests/e2e/lib/env.mjs';
import { listen, makeStation } from '../tests/e2e/lib/fakes.mjs';

const rounds = Number(process.argv[2] || 3);
const metaint = 16000;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-bench-sound-'));

const STREAMS = [
  { name: 'MP3 32 kbps', kbps: 32, codec: 'libmp3lame', ext: 'mp3', type: 'audio/mpeg' },
  { name: 'MP3 64 kbps', kbps: 64, codec: 'libmp3lame', ext: 'mp3', type: 'audio/mpeg' },
  { name: 'MP3 128 kbps', kbps: 128, codec: 'libmp3lame', ext: 'mp3', type: 'audio/mpeg' },
  { name: 'AAC 32 kbps', kbps: 32, codec: 'aac', ext: 'aac', type: 'audio/aac' },
];

function tone(s) {
  const file = path.join(work, `tone${s.kbps}.${s.ext}`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'sine=frequency=440:duration=30:sample_rate=44100', '-ac', '2', '-c:a', s.codec, '-b:a', `${s.kbps}k`,
    ...(s.ext === 'aac' ? ['-f', 'adts'] : []), file]);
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
async function liveStation(bytes, s) {
  const open = new Set();
  const station = await listen((req, res) => {
    if (req.url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>station</title>');
      return;
    }
    const withMeta = req.headers['icy-metadata'] === '1';
    const headers = { 'Content-Type': s.type, 'Cache-Control': 'no-cache', 'Access-Control-Allow-Origin': '*' };
    if (withMeta) headers['icy-metaint'] = String(metaint);
    res.writeHead(200, headers);
    res.flushHeaders();
    const perTick = (s.kbps * 1000) / 8 / 20;
    let pos = 0;
    let untilMeta = metaint;
    const timer = setInterval(() => {
      const parts = [];
      for (let left = perTick; left > 0; ) {
        const n = Math.min(left, bytes.length - pos, withMeta ? untilMeta : Infinity);
        parts.push(bytes.subarray(pos, pos + n));
        pos = (pos + n) % bytes.length;
        left -= n;
        if (withMeta && (untilMeta -= n) === 0) {
          parts.push(metaBlock('Bench song'));
          untilMeta = metaint;
        }
      }
      res.write(Buffer.concat(parts));
    }, 50);
    open.add(res);
    res.on('close', () => {
      clearInterval(timer);
      open.delete(res);
    });
  });
  station.dropAll = () => {
    for (const r of open) r.destroy();
  };
  return station;
}

// On the station's own page: play url with a bare element, or through a
// bare MediaSource; milliseconds until 'playing' and until the first sound.
const direct = (page, url, type, mse) =>
  page.evaluate(
    async ({ url, type, mse }) => {
      const ctx = window.__ctx || (window.__ctx = new AudioContext());
      await ctx.resume();
      const a = new Audio();
      const an = ctx.createAnalyser();
      ctx.createMediaElementSource(a).connect(an);
      an.connect(ctx.destination);
      const data = new Float32Array(an.fftSize);
      const t0 = performance.now();
      const playing = new Promise((resolve) => a.addEventListener('playing', () => resolve(performance.now() - t0), { once: true }));
      const sound = new Promise((resolve) => {
        const id = setInterval(() => {
          an.getFloatTimeDomainData(data);
          if (data.some((v) => Math.abs(v) > 1e-3)) {
            clearInterval(id);
            resolve(performance.now() - t0);
          }
        }, 2);
      });
      const ctl = new AbortController();
      if (mse) {
        const ms = new MediaSource();
        a.src = URL.createObjectURL(ms);
        await new Promise((r) => ms.addEventListener('sourceopen', r, { once: true }));
        const sb = ms.addSourceBuffer(type);
        const res = await fetch(url, { signal: ctl.signal });
        const reader = res.body.getReader();
        const queue = [];
        let first = true;
        const pump = () => {
          if (sb.updating || !queue.length) return;
          sb.appendBuffer(queue.shift());
        };
        sb.addEventListener('updateend', () => {
          if (first) {
            first = false;
            a.play();
          }
          pump();
        });
        (async () => {
          for (;;) {
            const { done, value } = await reader.read().catch(() => ({ done: true }));
            if (done) return;
            queue.push(value);
            pump();
          }
        })();
      } else {
        a.src = url;
        a.play();
      }
      const result = [await playing, await sound];
      ctl.abort();
      a.pause();
      a.removeAttribute('src');
      a.load();
      return result;
    },
    { url, type, mse },
  );

// The real page: a click on Play until 'playing' and until the first sound after the fader.
async function relayed(page, mse) {
  return page.evaluate(async (mse) => {
    window.twDebug.setMse(mse);
    const audio = document.getElementById('audio');
    const t0 = performance.now();
    const playing = new Promise((resolve) => audio.addEventListener('playing', () => resolve(performance.now() - t0), { once: true }));
    document.getElementById('toggle').click();
    const sound = new Promise((resolve) => {
      const id = setInterval(() => {
        if (window.twDebug.soundLevel() > 1e-3) {
          clearInterval(id);
          resolve(performance.now() - t0);
        }
      }, 2);
    });
    const result = [await playing, await sound];
    if (mse !== window.twDebug.usesMse()) throw new Error('the page did not take the path asked for');
    document.getElementById('toggle').click();
    await new Promise((r) => setTimeout(r, 600)); // the fade-out before the stream is let go
    return result;
  }, mse);
}

// The longest silence after the fader from a drop until 6 s after it, in ms.
async function silenceAfterDrop(page, station, mse) {
  await page.evaluate((mse) => window.twDebug.setMse(mse), mse);
  await page.locator('#toggle').click();
  await page.locator('#status', { hasText: /^Live$/ }).waitFor({ timeout: 30000 });
  // Settled: the fade-in is over, the element holds what it will hold, and
  // the connection has played long enough for its end to count as a drop.
  await page.waitForTimeout(12000);
  const watching = page.evaluate(
    () =>
      new Promise((resolve) => {
        let quietSince = null;
        let longest = 0;
        const t0 = performance.now();
        const id = setInterval(() => {
          const now = performance.now();
          if (window.twDebug.soundLevel() > 1e-3) {
            if (quietSince !== null) longest = Math.max(longest, now - quietSince);
            quietSince = null;
          } else if (quietSince === null) quietSince = now;
          if (now - t0 > 25000) {
            clearInterval(id);
            if (quietSince !== null) longest = Math.max(longest, now - quietSince);
            resolve(longest);
          }
        }, 5);
      }),
  );
  station.dropAll();
  const ms = await watching;
  await page.locator('#toggle').click();
  await page.locator('#status', { hasText: 'Stopped' }).waitFor();
  await page.waitForTimeout(600);
  return ms;
}

// A measurement that never ends is reported, not waited for.
const bounded = (what, p) =>
  Promise.race([p, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what}: no sound within 60 s`)), 60000))]);

const median = (v) => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)];
const sec = (ms) => (ms / 1000).toFixed(2);

const cleanups = [];
try {
  const stations = [];
  for (const s of STREAMS) {
    const st = await liveStation(tone(s), s);
    cleanups.push(() => st.close());
    stations.push({ ...s, station: st });
  }
  const records = stations.map((s, i) => makeStation(i + 1, { name: s.name, url_resolved: s.station.base + '/live', codec: s.ext === 'aac' ? 'AAC' : 'MP3', bitrate: s.kbps }));
  const app = await openApp({ after: (fn) => cleanups.push(fn) }, { answer: () => records });
  const { page } = app;
  const stationPage = await app.browser.context.newPage();
  console.log(`median of ${rounds}; click → playing / click → first sound, seconds`);
  console.log('station        | relay MSE   | relay <audio> | direct MSE  | direct <audio> | sound <audio>/MSE (relay)');
  const rows = [];
  for (const [i, s] of stations.entries()) {
    await stationPage.goto(s.station.base + '/');
    await page.locator('.station').nth(i).click();
    await page.locator('.station').nth(i).dblclick();
    await page.locator('#status', { hasText: /^Live$/ }).waitFor({ timeout: 30000 });
    await page.locator('#toggle').click();
    await page.waitForTimeout(600);
    const r = { rm: [], re: [], dm: [], de: [] };
    for (let k = 0; k < rounds; k++) {
      if (process.env.BENCH_VERBOSE) console.error(`${s.name}, round ${k + 1}`);
      r.rm.push(await bounded('relay MSE', relayed(page, true)));
      r.re.push(await bounded('relay <audio>', relayed(page, false)));
      // A fresh station page each time: nothing of the last measurement stays.
      await stationPage.goto(s.station.base + '/');
      r.dm.push(await bounded('direct MSE', direct(stationPage, `${s.station.base}/live-m${k}`, s.type, true)));
      await stationPage.goto(s.station.base + '/');
      r.de.push(await bounded('direct <audio>', direct(stationPage, `${s.station.base}/live-e${k}`, s.type, false)));
    }
    const m = Object.fromEntries(Object.entries(r).map(([key, v]) => [key, [median(v.map((x) => x[0])), median(v.map((x) => x[1]))]]));
    rows.push({ s, m });
    const cell = (x) => `${sec(x[0])} / ${sec(x[1])}`.padEnd(12);
    console.log(
      `${s.name.padEnd(14)} | ${cell(m.rm)}| ${cell(m.re)}  | ${cell(m.dm)}| ${cell(m.de)}   | ${(m.re[1] / m.rm[1]).toFixed(1)}x ${m.rm[1] <= 500 ? '(goal met)' : '(goal NOT met)'}`,
    );
  }
  console.log('silence after a drop (station back at once), longest gap, seconds');
  for (const i of [0, 2]) {
    const s = stations[i];
    await page.locator('.station').nth(i).click();
    await page.locator('.station').nth(i).dblclick();
    await page.locator('#status', { hasText: /^Live$/ }).waitFor({ timeout: 30000 });
    await page.locator('#toggle').click();
    await page.locator('#status', { hasText: 'Stopped' }).waitFor();
    const mse = await silenceAfterDrop(page, s.station, true);
    const el = await silenceAfterDrop(page, s.station, false);
    console.log(`${s.name.padEnd(14)} | MSE ${sec(mse)} | <audio> ${sec(el)} | ${mse <= 1000 ? '(goal met)' : '(goal NOT met)'}`);
  }
} finally {
  for (const c of cleanups.reverse()) await Promise.resolve().then(c).catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
