// HLS stations: through hls.js and the HLS relay, without any HLS player, and their timed ID3 titles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs } from './lib/env.mjs';
import { fileServer, makeStation } from './lib/fakes.mjs';
import { makeHLS, makePackedHLS, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('hls');

const decoded = (page) => page.evaluate(() => document.getElementById('audio').webkitAudioDecodedByteCount);

test('an HLS station plays through hls.js via the HLS relay', async (t) => {
  const origin = await fileServer(makeHLS(media));
  t.after(() => origin.close());
  const rec = makeStation(1, { name: 'Costa HLS', url_resolved: origin.base + '/live.m3u8', hls: 1, codec: 'AAC', bitrate: 96 });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live', 20000);
  assert.equal(await page.evaluate(() => window.twDebug.usesHlsJs()), true, 'through hls.js, not the browser\'s own HLS');
  assert.ok((await decoded(page)) > 0, 'audio was decoded');
  assert.ok(origin.requests.some((p) => p.endsWith('.ts')), 'segments came through the relay');
  const hlsCalls = app.requests.filter((u) => new URL(u).pathname.endsWith('/hls'));
  assert.ok(hlsCalls.length >= 2);
  assert.ok(app.requests.every((u) => u.startsWith(app.player.url) || u.startsWith('blob:') || u.startsWith('data:')), 'only the own origin');
  assert.equal(app.routeCalls('metadata').length, 0);
});

test('HLS without hls.min.js and without native HLS: "Unable to play this stream"', async (t) => {
  const rec = makeStation(1, { name: 'Costa HLS', url_resolved: 'http://127.0.0.1:9/hls/Live.M3U8?token=1' });
  const app = await openApp(t, { answer: () => [rec], hlsLibrary: false, nativeHLS: false });
  const { page } = app;
  assert.equal(await page.evaluate(() => fetch('hls.min.js').then((r) => r.status)), 404, 'no hls.min.js installed');
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Unable to play this stream');
  assert.equal(await page.locator('#toggle').getAttribute('aria-label'), 'Play or stop');
  assert.equal(app.routeCalls('hls').length, 0);
  assert.equal(app.routeCalls('stream').length, 0);
  // The rest of the page keeps working.
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('h1', { hasText: 'Favorites' }).waitFor();
});

test('an HLS station with timed ID3 titles shows them, the later segments winning, within the page policy', async (t) => {
  const titles = ['Chet Baker - Almost Blue', 'Bill Evans - Peace Piece', 'Alice Coltrane - Journey in Satchidananda'];
  const origin = await fileServer(makePackedHLS(media, titles));
  t.after(() => origin.close());
  const rec = makeStation(1, { name: 'Packed HLS', url_resolved: origin.base + '/live.m3u8', hls: 0 });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live', 20000);
  await page.locator('#nowDetail', { hasText: titles[2] }).waitFor({ timeout: 15000 });
  await page.locator('#inspector .track-info', { hasText: titles[2] }).waitFor();
  assert.deepEqual(
    await page.evaluate(() => [navigator.mediaSession.metadata.title, navigator.mediaSession.metadata.artist]),
    ['Journey in Satchidananda', 'Alice Coltrane'],
  );
  assert.deepEqual(await page.evaluate(() => window.__csp), []);
  assert.deepEqual(app.consoleErrors.filter((e) => !/\/(brand|image\?url=[^/]*)$/.test(e.url)), []);
});
