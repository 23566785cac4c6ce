// The page with a big library, in Chromium: script time (Chrome's
// ScriptDuration, everything the page's script ran, saves included) for
// opening Favorites and History, toggling a heart and a new song arriving,
// with 10,000 favorites and 500 songs heard; and the wall time of importing
// a 10,000-entry M3U. Goals: < 50 ms of script each, the import < 1 s.
// Usage (after scripts/build): node bench/page_scale.mjs [favorites=10000] [rounds=5]
// TW_PAGE_SOURCE=1 runs it against the page's source modules instead of the built page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openApp } from '../tests/e2e/lib/env.mjs';
import { icyStation, makeStation } from '../tests/e2e/lib/fakes.mjs';
import { makeMP3 } from '../tests/e2e/lib/media.mjs';

const favoriteCount = Number(process.argv[2] || 10000);
const rounds = Number(process.argv[3] || 5);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-bench-scale-'));

const median = (v) => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)];

// Milliseconds of script that `act` causes until `done` holds and two frames have passed.
async function scriptTime(page, cdp, act, done, arg = null) {
  const metric = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;
  const before = await metric();
  await act();
  await page.waitForFunction(done, arg, { timeout: 120000 });
  // Saves and other work the action queued run before the figure is read.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50)))));
  return ((await metric()) - before) * 1000;
}

function report(what, values, goal) {
  const m = median(values);
  console.log(`${what}: median ${m.toFixed(1)} ms of ${values.length} (${values.map((v) => v.toFixed(0)).join(', ')}) ${m < goal ? '(goal met)' : '(goal NOT met)'}`);
}

const cleanups = [];
try {
  const mp3 = makeMP3(work, 20);
  const station = await icyStation(mp3, { title: 'Bench Song 0' });
  cleanups.push(() => station.close());
  const live = makeStation(1, { name: 'Bench Live', url: station.base + '/live', url_resolved: station.base + '/live' });
  // Records of the fields a directory favorite mostly has (about 400 bytes; the
  // whole directory record is about twice that, and 10,000 of those would
  // pass the 8 MiB the player stores).
  const trim = ({ stationuuid, name, url, url_resolved, homepage, favicon, tags, country, countrycode, language, codec, bitrate, hls }) =>
    ({ stationuuid, name, url, url_resolved, homepage, favicon, tags, country, countrycode, language, codec, bitrate, hls });
  const favorites = [live, ...Array.from({ length: favoriteCount - 1 }, (_, i) => trim(makeStation(i + 2)))];
  const songs = Array.from({ length: 500 }, (_, i) => ({ title: 'Old Song ' + i, station: 'Somewhere', time: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString() }));
  const app = await openApp({ after: (fn) => cleanups.push(fn) }, { state: { favorites, history: [live], songs } });
  const { page } = app;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const nav = (name) => page.locator('.nav', { hasText: name }).click();
  console.log(`${favorites.length} favorites, ${songs.length} songs heard`);

  const opening = [];
  const openingHistory = [];
  for (let i = 0; i < rounds; i++) {
    await nav('Settings');
    await page.locator('.settings').waitFor();
    opening.push(await scriptTime(page, cdp, () => nav('Favorites'), () => document.querySelectorAll('#list .station').length > 0));
    openingHistory.push(await scriptTime(page, cdp, () => nav('History'), () => document.querySelectorAll('#songs .song').length > 0));
  }
  report('open Favorites', opening, 50);
  report('open History (500 songs)', openingHistory, 50);

  await nav('Favorites');
  await page.locator('#list .station').first().waitFor();
  const toggles = [];
  for (let i = 0; i < rounds; i++) {
    // The second row's heart: off (the row leaves Favorites), then on again from the player bar's station list.
    const name = await page.locator('#list .station').nth(1).locator('.station-name').textContent();
    toggles.push(
      await scriptTime(
        page,
        cdp,
        () => page.locator('#list .station').nth(1).locator('.fav').click(),
        (n) => ![...document.querySelectorAll('#list .station-name')].some((e) => e.textContent === n),
        name,
      ),
    );
  }
  report('toggle a heart', toggles, 50);

  // A playing station on the History page, its songs list full.
  await nav('History');
  await page.locator('#list .station').first().dblclick();
  await page.locator('#status', { hasText: 'Live' }).waitFor({ timeout: 30000 });
  await page.locator('#songs .song .station-name', { hasText: 'Bench Song 0' }).waitFor({ timeout: 30000 });
  const arrivals = [];
  for (let i = 1; i <= rounds; i++) {
    const title = 'Bench Song ' + i;
    arrivals.push(
      await scriptTime(
        page,
        cdp,
        async () => {
          station.title = title;
        },
        (t) => document.querySelector('#songs .song .station-name')?.textContent === t,
        title,
      ),
    );
  }
  // The window spans the title's next poll (up to two seconds of an idle page playing audio).
  report('a new song arriving (window up to the next 2 s poll)', arrivals, 50);

  // The playlist is made in the page and handed to the import's file input
  // there, so that the figure is the page's own work (no file transfer from here).
  await nav('Settings');
  await page.locator('.settings').waitFor();
  const importing = await page.evaluate(async () => {
    const lines = ['#EXTM3U'];
    for (let i = 0; i < 10000; i++) lines.push(`#EXTINF:-1 tvg-logo="http://logo${i}.example/l.png",Imported ${i}`, `http://imported${i}.example/stream`);
    const file = new File([lines.join('\n') + '\n'], 'big.m3u');
    const input = [...document.querySelectorAll('.file-button')].find((w) => w.textContent.includes('Import playlist')).querySelector('input');
    const out = document.getElementById('importResult');
    const t0 = performance.now();
    let longest = 0;
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    observer.observe({ type: 'longtask' });
    const done = new Promise((resolve) => new MutationObserver(() => resolve(performance.now() - t0)).observe(out, { childList: true, characterData: true, subtree: true }));
    const dt = new DataTransfer();
    dt.items.add(file);
    input.files = dt.files;
    input.dispatchEvent(new Event('change'));
    const ms = await done;
    await new Promise((r) => setTimeout(r, 100));
    observer.disconnect();
    return { ms, longest, size: file.size, text: out.textContent };
  });
  console.log(
    `import ${importing.size} bytes, 10000 entries: ${importing.ms.toFixed(0)} ms, longest task ${importing.longest.toFixed(0)} ms (${importing.text}) ${importing.ms < 1000 ? '(goal met)' : '(goal NOT met)'}`,
  );
} finally {
  for (const c of cleanups.reverse()) await Promise.resolve().then(c).catch(() => {});
  fs.rmSync(work, { recursive: true, force: true });
}
