// The renderer's memory over a long play of a 128 kbps MP3 station at its
// real rate, through MSE or through <audio src> (one path per run; start two
// runs side by side to compare). Every minute: the resident size of the
// page's renderer processes (the Chromium processes of --type=renderer under
// this run) and, for MSE, the span the page holds. The page's bound: the
// SourceBuffer's 12 MiB (mse-stream.js), about ten minutes at 128 kbps.
// Usage (after scripts/build): node bench/stream_memory.mjs mse|element [minutes=30]
import fs from 'node:fs';
import { openApp } from '../tests/e2e/lib/env.mjs';
import { icyStation, makeStation } from '../tests/e2e/lib/fakes.mjs';
import { makeMP3 } from '../tests/e2e/lib/media.mjs';
import os from 'node:os';
import path from 'node:path';

const mode = process.argv[2] === 'element' ? 'element' : 'mse';
const minutes = Number(process.argv[3] || 30);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-bench-mem-'));

// Processes under this one: pid -> { ppid, cmd }.
function processTree() {
  const all = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'utf8');
      all.set(Number(d), { ppid, cmd });
    } catch {
      // gone meanwhile
    }
  }
  const mine = (pid) => {
    for (let p = pid; p > 1; p = (all.get(p) || { ppid: 0 }).ppid) if (p === process.pid) return true;
    return false;
  };
  return [...all.entries()].filter(([pid]) => mine(pid));
}

function rendererMiB() {
  let kib = 0;
  for (const [pid, { cmd }] of processTree()) {
    if (!cmd.includes('--type=renderer')) continue;
    try {
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) kib += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

const cleanups = [];
try {
  const station = await icyStation(makeMP3(work, 30), { metaint: 16000, bytesPerSecond: 16000 });
  cleanups.push(() => station.close());
  const rec = makeStation(1, { name: 'Memory', url_resolved: station.base + '/live', codec: 'MP3', bitrate: 128 });
  const app = await openApp({ after: (fn) => cleanups.push(fn) }, { answer: () => [rec] });
  const { page } = app;
  await page.evaluate((m) => window.twDebug.setMse(m === 'mse'), mode);
  await page.locator('.station').first().dblclick();
  await page.locator('#status', { hasText: /^Live$/ }).waitFor({ timeout: 30000 });
  console.log(`${mode}: renderer resident MiB each minute (128 kbps, real rate)`);
  const samples = [];
  for (let m = 0; m <= minutes; m++) {
    if (m) await new Promise((r) => setTimeout(r, 60000));
    const held = await page.evaluate(() => {
      const b = document.getElementById('audio').buffered;
      return b.length ? b.end(b.length - 1) - b.start(0) : 0;
    });
    const mib = rendererMiB();
    samples.push(mib);
    const status = await page.locator('#status').textContent();
    console.log(`${String(m).padStart(3)} min: ${mib.toFixed(1)} MiB, held ${held.toFixed(0)} s, ${status}`);
  }
  const first = samples[1] ?? samples[0];
  console.log(`${mode}: after 1 min ${first.toFixed(1)} MiB, peak ${Math.max(...samples).toFixed(1)} MiB, end ${samples[samples.length - 1].toFixed(1)} MiB`);
} finally {
  for (const c of cleanups.reverse()) await Promise.resolve().then(c).catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
