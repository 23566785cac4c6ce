// The player against the loopback fakes, for trying the page by hand: a
// directory with the sample records and a hundred more, a live ICY station
// whose title changes every 20 s, an HLS station and station logos.
// Usage: node tests/e2e/demo.mjs [--source], then open the printed address in
// Chromium. With --source the page comes from src/web as it is now, bundled
// again by esbuild on every change: reload to see it, no C++ build needed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fakeDirectory, fileServer, icyStation, makeStation, sampleStations } from './lib/fakes.mjs';
import { makeHLS, makeLogo, makeMP3 } from './lib/media.mjs';
import { bundlePage, startPlayer } from './lib/player.mjs';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-demo-'));
const titles = ['Ella Fitzgerald - Summertime', 'Miles Davis - So What', 'Nina Simone - Feeling Good'];
const station = await icyStation(makeMP3(work), { title: titles[0] });
let n = 0;
setInterval(() => (station.title = titles[++n % titles.length]), 20000);
makeHLS(work, 60);
makeLogo(work);
const files = await fileServer(work);
const records = sampleStations();
records[0].url_resolved = station.base + '/live';
records[0].favicon = files.base + '/logo.png';
records[2].url_resolved = files.base + '/hls/live.m3u8';
const more = Array.from({ length: 150 }, (_, i) => makeStation(i + 1, { url_resolved: station.base + '/s' + i }));
const dir = await fakeDirectory();
dir.answer = (q) => {
  const all = [...records, ...more].filter((r) => !q.name || r.name.toLowerCase().includes(q.name.toLowerCase()));
  const from = Number(q.offset) || 0;
  return all.slice(from, from + 100);
};
const data = path.join(work, 'data');
fs.mkdirSync(data);
const source = process.argv.includes('--source');
const webDir = source ? path.join(work, 'page') : undefined;
const bundler = source ? bundlePage(webDir, { watch: true }) : null;
const player = await startPlayer({ dataDir: data, mirrors: [dir.base], brand: true, webDir });
console.log(player.url);
if (source) console.log('page from src/web, bundled again on every change: reload to see it');
const end = async () => {
  if (bundler) bundler.kill();
  await player.stop();
  await Promise.all([dir.close(), station.close(), files.close()]);
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(0);
};
process.on('SIGINT', end);
process.on('SIGTERM', end);
