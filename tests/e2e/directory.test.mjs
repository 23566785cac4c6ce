// The directory pages: the list, paging, filters and search, slow and failed answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openApp, until } from './lib/env.mjs';
import { makeStation, sampleStations } from './lib/fakes.mjs';

const names = (page) => page.locator('#list .station .station-name').allTextContents();
const notice = (page) => page.locator('#notice');
// The query of the page's latest station request.
const lastQuery = (app) => new URL(app.requests.filter((u) => u.includes('/stations?')).at(-1)).search;

test('Discover lists only the records that have a stream address, with their details', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await assert.doesNotReject(notice(page).filter({ hasText: '1–7' }).waitFor());
  const sample = sampleStations();
  assert.deepEqual(
    await names(page),
    sample.filter((r) => r.name !== 'Station without a usable address').map((r) => r.name),
  );
  assert.equal(await page.locator('h1').textContent(), 'Discover');
  assert.equal(await page.locator('.sectionline h2').textContent(), 'Popular worldwide');
  const first = page.locator('#list .station').first();
  assert.equal(await first.locator('.detail').textContent(), 'pop, top 40, hits, charts');
  assert.equal(await first.locator('.country').textContent(), 'Ireland');
  assert.equal(await first.locator('.quality').innerText(), 'MP3\n128 kbps');
  // Bitrate 0: no kbps line; empty country: a dash; no tags and no language: "Internet radio".
  const hlsRow = page.locator('#list .station', { hasText: 'Costa Azul HLS' });
  assert.equal(await hlsRow.locator('.quality small').count(), 0);
  const bare = page.locator('#list .station', { hasText: 'Keyed by url_resolved' });
  assert.equal(await bare.locator('.country').textContent(), '—');
  assert.equal(await bare.locator('.detail').textContent(), 'Internet radio');
  // Five tags: the first four.
  const many = page.locator('#list .station', { hasText: 'Only url, no url_resolved' });
  assert.equal(await many.locator('.detail').textContent(), 'classical, opera, baroque, early music');
  assert.deepEqual(app.dir.searches[0], { hidebroken: 'true', limit: '100', offset: '0', order: 'clickcount', reverse: 'true' });
});

test('100 records with 3 unplayable: 97 rows, "1–100", paging forwards and back with focus kept on the pager', async (t) => {
  const full = Array.from({ length: 100 }, (_, i) =>
    makeStation(i + 1, [4, 50, 99].includes(i) ? { url_resolved: 'ftp://broken.example/x' } : {}),
  );
  const app = await openApp(t, {
    answer: (q) => (q.offset === '0' ? full : Array.from({ length: 5 }, (_, i) => makeStation(200 + i))),
  });
  const { page } = app;
  // The range counts the directory's places: page 2 begins at 101.
  await notice(page).filter({ hasText: '1–100' }).waitFor();
  assert.equal(await page.locator('#list .station').count(), 97);
  assert.equal(await page.locator('#more').isEnabled(), true);
  assert.equal(await page.locator('#back').isEnabled(), false);
  const focused = () => page.evaluate(() => document.activeElement.id);
  await page.locator('#more').focus();
  await page.keyboard.press('Enter');
  await notice(page).filter({ hasText: '101–105' }).waitFor();
  assert.equal(app.dir.searches.at(-1).offset, '100');
  assert.equal(await page.locator('#more').isEnabled(), false);
  assert.equal(await page.locator('#back').isEnabled(), true);
  // "Next" is off on the last page: focus moves to its neighbour, not to the top of the page.
  await page.waitForFunction(() => document.activeElement.id === 'back');
  await page.keyboard.press('Enter');
  await notice(page).filter({ hasText: '1–100' }).waitFor();
  assert.equal(lastQuery(app), '?offset=0');
  await page.waitForFunction(() => document.activeElement.id === 'more');
  assert.equal(await focused(), 'more');
});

test('the filter bar and the global search keep and clear filters', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await notice(page).filter({ hasText: '1–7' }).waitFor();
  await page.locator('#search').fill('  jazz  ');
  await page.locator('#search').press('Enter');
  await page.locator('h1', { hasText: 'All stations' }).waitFor();
  await notice(page).filter({ hasText: '1–7' }).waitFor();
  assert.equal(app.dir.searches.at(-1).name, 'jazz');
  assert.equal(await page.locator('#search').inputValue(), '  jazz  ');
  assert.equal(await page.locator('.nav.active').textContent(), 'All stations');

  await page.getByLabel('Country', { exact: true }).selectOption('DE');
  await page.getByLabel('Genre or tag').fill('  smooth jazz ');
  await page.getByLabel('Language').fill('german');
  await page.getByLabel('Audio format').selectOption('AAC+');
  const before = app.dir.searches.length;
  await page.getByLabel('Language').press('Enter');
  await until(() => app.dir.searches.length > before, 'the filtered search');
  await page.waitForFunction(() => document.getElementById('notice').textContent === '1–7');
  const q = app.dir.searches.at(-1);
  assert.deepEqual(
    { name: q.name, countrycode: q.countrycode, tag: q.tag, language: q.language, codec: q.codec, offset: q.offset },
    { name: 'jazz', countrycode: 'DE', tag: 'smooth jazz', language: 'german', codec: 'AAC+', offset: '0' },
  );
  // The bar is not rebuilt: the typed text stays as typed.
  assert.equal(await page.getByLabel('Genre or tag').inputValue(), '  smooth jazz ');

  // Page order of the query: the keys in the order they entered, then offset.
  assert.equal(lastQuery(app), '?name=jazz&countrycode=DE&tag=smooth+jazz&language=german&codec=AAC%2B&offset=0');

  // Navigation clears every filter and the search field.
  await page.locator('.nav', { hasText: 'Countries' }).click();
  await page.locator('h1', { hasText: 'Countries' }).waitFor();
  await notice(page).filter({ hasText: '1–7' }).waitFor();
  assert.equal(await page.locator('#search').inputValue(), '');
  assert.equal(await page.getByLabel('Country', { exact: true }).inputValue(), '');
  assert.equal(lastQuery(app), '?offset=0');

  // An empty global search lists all stations without a name.
  await page.locator('#search').press('Enter');
  await page.locator('h1', { hasText: 'All stations' }).waitFor();
  await notice(page).filter({ hasText: '1–7' }).waitFor();
  assert.equal(lastQuery(app), '?name=&offset=0');
  assert.equal(await page.locator('#list .station').count(), 6);
});

test('the countries list comes from the browser region names, sorted, without the excluded codes', async (t) => {
  const app = await openApp(t);
  const options = await app.page.getByLabel('Country', { exact: true }).locator('option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(options[0], ['', 'All countries']);
  const codes = options.slice(1).map((o) => o[0]);
  for (const gone of ['EU', 'UN', 'ZZ', 'QO', 'XA', 'XB', 'XK', 'AA']) assert.ok(!codes.includes(gone), gone);
  assert.ok(codes.includes('DE') && codes.includes('IE') && codes.includes('PT'));
  const texts = options.slice(1).map((o) => o[1]);
  assert.deepEqual(texts, [...texts].sort((a, b) => a.localeCompare(b)));
  assert.ok(options.some(([c, n]) => c === 'DE' && n === 'Germany'));
});

test('a slow older answer never replaces a newer one', async (t) => {
  let release;
  const held = new Promise((r) => (release = r));
  const app = await openApp(t, {
    answer: async (q) => {
      if (q.name === 'slow') {
        await held;
        return [makeStation(1, { name: 'Old answer' })];
      }
      return [makeStation(2, { name: 'New answer' })];
    },
  });
  const { page } = app;
  await notice(page).filter({ hasText: '1–1' }).waitFor();
  await page.locator('#search').fill('slow');
  await page.locator('#search').press('Enter');
  await page.waitForFunction(() => document.getElementById('notice').textContent === 'Loading stations…');
  await until(() => app.dir.searches.some((s) => s.name === 'slow'), 'the slow search at the directory');
  const slowGone = page.waitForEvent('requestfailed', (r) => r.url().includes('name=slow'));
  await page.locator('#search').fill('fast');
  await page.locator('#search').press('Enter');
  await page.locator('.station-name', { hasText: 'New answer' }).waitFor();
  // The newer search abandoned the older request; its late answer has nowhere to go.
  await slowGone;
  release();
  assert.deepEqual(await names(page), ['New answer']);
  assert.equal(await notice(page).textContent(), '1–1');
});

test('an unreachable directory shows the message, "Try again" and "Unavailable"', async (t) => {
  let up = false;
  const app = await openApp(t, {
    answer: (q, req, res) => {
      if (!up) {
        res.writeHead(500).end();
        return;
      }
      return sampleStations();
    },
  });
  const { page } = app;
  await notice(page).filter({ hasText: 'Unavailable' }).waitFor();
  assert.equal(
    await page.locator('#list .empty').innerText(),
    'The station directory could not be reached. Check your internet connection.\nTry again',
  );
  assert.equal(await page.locator('#more').isEnabled(), false);
  assert.equal(await page.locator('#back').isEnabled(), false);
  up = true;
  await page.getByRole('button', { name: 'Try again' }).click();
  await notice(page).filter({ hasText: '1–7' }).waitFor();
  assert.equal(await page.locator('#list .station').count(), 6);
});

test('an outdated copy served when the directory is down reads "Cached · "', async (t) => {
  let up = true;
  const app = await openApp(t, {
    answer: (q, req, res) => {
      if (up) return sampleStations();
      res.writeHead(503).end();
    },
  });
  const { page } = app;
  await notice(page).filter({ hasText: '1–7' }).waitFor();
  // Age the relay's cache past its freshness, then take the directory down.
  const cache = path.join(app.dataDir, 'cache');
  const old = new Date(Date.now() - 3600e3);
  if (fs.existsSync(cache)) for (const f of fs.readdirSync(cache)) fs.utimesSync(path.join(cache, f), old, old);
  up = false;
  await page.locator('#refresh').click();
  await notice(page).filter({ hasText: 'Cached · 1–7' }).waitFor();
  assert.equal(await page.locator('#list .station').count(), 6);
});

test('the search field has its own clear button in the theme\'s colours; clearing shows the unfiltered list', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  const clear = page.getByRole('button', { name: 'Clear search' });
  assert.equal(await clear.isVisible(), false);
  // The native clear button would sit at the field's right end: a click there clears nothing.
  await page.locator('#search').fill('jazz');
  const field = await page.locator('#search').boundingBox();
  await page.mouse.click(field.x + field.width - 7, field.y + field.height / 2);
  assert.equal(await page.locator('#search').inputValue(), 'jazz');
  for (const how of ['button', 'Escape']) {
    await page.locator('#search').fill('jazz');
    await page.locator('#search').press('Enter');
    // The range of the list before is "1–7" too: first the page's request for jazz, then its answer.
    await until(() => new URLSearchParams(lastQuery(app)).get('name') === 'jazz', how + ': the search for jazz');
    await notice(page).filter({ hasText: '1–7' }).waitFor();
    // The second time the relay may answer from its cache, so any search the directory saw.
    assert.ok(app.dir.searches.some((s) => s.name === 'jazz'), how + ': the name reaches the directory');
    assert.equal(await clear.isVisible(), true);
    await page.mouse.move(0, 0);
    assert.equal(await clear.evaluate((b) => getComputedStyle(b).color), 'rgb(160, 161, 169)');
    // The relay may answer the unfiltered list from its cache: count the page's own requests.
    const stationRequests = () => app.requests.filter((u) => u.includes('/stations?')).length;
    const before = stationRequests();
    if (how === 'button') await clear.click();
    else await page.locator('#search').press('Escape');
    await until(() => stationRequests() > before, how + ': the unfiltered search');
    assert.equal(stationRequests(), before + 1, how + ': one new request');
    assert.equal(new URLSearchParams(lastQuery(app)).get('name'), '', how);
    await notice(page).filter({ hasText: '1–7' }).waitFor();
    assert.deepEqual([await page.locator('#search').inputValue(), await clear.isVisible()], ['', false], how);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'search', how);
  }
});
