import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, recordStatus, statusIs, until, waitForStored } from './lib/env.mjs';
import { fileServer, icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, makePackedHLS, mediaFolder } from './lib/media.mjs';
import { answerDialogs } from './lib/files.mjs';

const media = mediaFolder('songs');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

const songTitles = (s) => (s.songs || []).map((x) => x.title);
const showsTitle = (page, title) => page.locator('#nowDetail', { hasText: title }).waitFor({ timeout: 15000 });

test('ICY titles are kept once per change with station and time, newest first; listed under History with copy buttons', async (t) => {
  const station = await icyStation(mp3, { title: 'First Artist - First Song' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Song Radio', url_resolved: station.base + '/songs' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await app.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(app.player.url).origin });
  const startedAt = Date.now();
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await showsTitle(page, 'First Song');
  station.title = 'Second Artist - Second Song';
  await showsTitle(page, 'Second Song');
  // A reconnection brings the same title back: it is not a new song.
  // The page asks again at once and plays what it holds meanwhile, so the
  // "Reconnecting…" between may be brief: it is recorded, not watched for.
  const statuses = await recordStatus(page);
  station.dropAll();
  await until(() => station.connections >= 2, 'a second connection', 20000);
  await page.waitForFunction(
    () => window.__statuses.some((s) => /^Reconnecting/.test(s)) && document.getElementById('status').textContent === 'Live',
    null,
    { timeout: 20000 },
  );
  assert.ok((await statuses()).some((s) => /^Reconnecting/.test(s)));
  // The new connection starts without a title; its first polls bring the same one back.
  await showsTitle(page, 'Second Song');
  assert.equal(await page.locator('#nowDetail').textContent(), 'Second Artist - Second Song');
  const stored = await waitForStored(app, (s) => (s.songs || []).length === 2);
  assert.deepEqual(songTitles(stored), ['Second Artist - Second Song', 'First Artist - First Song']);
  for (const song of stored.songs) {
    assert.equal(song.station, 'Song Radio');
    const when = Date.parse(song.time);
    assert.ok(when >= startedAt - 1000 && when <= Date.now(), song.time);
  }

  // The inspector's title has a copy button.
  await page.locator('#inspector .track-info').getByRole('button', { name: 'Copy title' }).click();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Second Artist - Second Song');

  await page.locator('.nav', { hasText: 'History' }).click();
  const rows = page.locator('#songs .song');
  assert.deepEqual(await page.locator('#songs h2').textContent(), 'Songs');
  assert.equal(await page.locator('#songs .notice').textContent(), '2 songs');
  assert.deepEqual(await rows.locator('.station-name').allTextContents(), ['Second Artist - Second Song', 'First Artist - First Song']);
  assert.match(await rows.first().locator('.detail').textContent(), /^Song Radio · /);
  await rows.nth(1).getByRole('button', { name: 'Copy title' }).click();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'First Artist - First Song');
  // A new title shows in the list at once.
  station.title = 'Third Artist - Third Song';
  await page.locator('#songs .song .station-name', { hasText: 'Third Song' }).waitFor({ timeout: 15000 });
  assert.equal(await page.locator('#songs .notice').textContent(), '3 songs');
});

test('HLS titles are kept as well', async (t) => {
  const titles = ['Chet Baker - Almost Blue', 'Bill Evans - Peace Piece', 'Alice Coltrane - Journey in Satchidananda'];
  const origin = await fileServer(makePackedHLS(media, titles));
  t.after(() => origin.close());
  const rec = makeStation(1, { name: 'Packed HLS', url_resolved: origin.base + '/live.m3u8' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await showsTitle(page, titles[2]);
  const want = titles.slice().reverse().join();
  const stored = await waitForStored(app, (s) => songTitles(s).slice(0, 3).join() === want);
  assert.equal(stored.songs[0].station, 'Packed HLS');
});

test('at most 500 songs are kept, the oldest dropped; clearing the history offers to clear the songs too', async (t) => {
  const station = await icyStation(mp3, { title: 'New Artist - Newest Song' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Cap Radio', url_resolved: station.base + '/cap' });
  const songs = Array.from({ length: 500 }, (_, i) => ({ title: 'Old song ' + i, station: 'Old Radio', time: new Date(Date.UTC(2026, 0, 1, 0, 500 - i)).toISOString() }));
  const app = await openApp(t, { answer: () => [rec], state: { songs, history: [rec] } });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await showsTitle(page, 'Newest Song');
  let stored = await waitForStored(app, (s) => s.songs[0].title === 'New Artist - Newest Song');
  assert.equal(stored.songs.length, 500);
  assert.deepEqual(stored.songs.slice(1), songs.slice(0, 499));
  await page.locator('#toggle').click();

  const dialogs = answerDialogs(page, [true, false, true, true]);
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByRole('button', { name: 'Clear history' }).click();
  stored = await waitForStored(app, (s) => s.history.length === 0);
  assert.equal(stored.songs.length, 500, 'songs kept when the second question is declined');
  assert.deepEqual(dialogs, ['Clear your listening history?', 'Also clear the list of songs heard?']);
  await page.getByRole('button', { name: 'Clear history' }).click();
  stored = await waitForStored(app, (s) => s.songs.length === 0);
  assert.equal(dialogs.length, 4);
  // Nothing left to clear: no second question.
  // The save follows the questions.
  const saved = page.waitForResponse((r) => r.url().endsWith('/state') && r.request().method() === 'POST');
  await page.getByRole('button', { name: 'Clear history' }).click();
  await saved;
  assert.equal(dialogs.length, 5);
});
