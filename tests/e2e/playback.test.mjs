// ICY stations: live audio and titles, a drop, the queue and refused addresses
// (retries and the watchdog: playback-retries.test.mjs).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { openApp, pauseClock, recordStatus, statusIs, until, waitForStored } from './lib/env.mjs';
import { icyStation, listen, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('media');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

const bar = (page) => page.evaluate(() => [document.getElementById('nowName').textContent, document.getElementById('nowDetail').textContent, document.getElementById('status').textContent]);
const decoded = (page) => page.evaluate(() => document.getElementById('audio').webkitAudioDecodedByteCount);

test('a plain station goes live with real audio; its ICY title reaches the player bar and the inspector; one history entry and one click across a drop', async (t) => {
  const station = await icyStation(mp3, { title: 'Nina Simone - Feeling Good' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Harbour Live', url_resolved: station.base + '/live', country: 'Ireland', codec: 'MP3', bitrate: 128 });
  const app = await openApp(t, { answer: () => [rec], clock: true });
  const { page } = app;
  // The page's timers move only when the test moves them, so the first title poll cannot come
  // before the bar is read, however long going live takes.
  await pauseClock(page);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  // (A starved machine may be buffering a moment by the time the bar is read.)
  const [name, detail] = await bar(page);
  assert.deepEqual([name, detail], ['Harbour Live', 'Ireland · MP3 · 128 kbps']);
  // The status's text and its class, read at one moment.
  const [status, statusClass] = await page.evaluate(() => {
    const s = document.getElementById('status');
    return [s.textContent, s.className];
  });
  assert.match(status, /^(Live|Buffering…)$/);
  if (status === 'Live') assert.equal(statusClass, 'status live');
  assert.ok((await decoded(page)) > 0, 'audio was decoded');
  assert.equal(station.requests[0].headers['icy-metadata'], '1');
  // The first now-playing poll runs 2 s after the connection starts.
  await page.clock.runFor(2000);
  await page.locator('#nowDetail', { hasText: 'Nina Simone - Feeling Good' }).waitFor();
  await page.locator('#inspector .track-info', { hasText: 'Nina Simone - Feeling Good' }).waitFor();
  assert.equal(await page.locator('.station.playing .play').getAttribute('aria-label'), 'Play or stop Harbour Live');
  assert.equal(await page.locator('#inspector .primary').textContent(), 'Stop');
  assert.deepEqual(
    await page.evaluate(() => {
      const m = navigator.mediaSession.metadata;
      return [m.title, m.artist, m.album];
    }),
    ['Feeling Good', 'Nina Simone', 'Harbour Live'],
  );
  // A new title follows at a later poll.
  station.title = 'Miles Davis - So What';
  await station.titleSent(station.title);
  for (let i = 0; i < 5; i++) {
    const answered = page.waitForResponse((r) => r.url().includes('/metadata?id='));
    await page.clock.runFor(2000);
    const { title } = await (await answered).json();
    if (title !== 'Miles Davis - So What') continue;
    await page.locator('#nowDetail', { hasText: 'So What' }).waitFor();
    break;
  }
  assert.equal(await page.locator('#nowDetail').textContent(), 'Miles Davis - So What');

  // The station drops: the page sees the end of the stream at once and asks
  // again straight away (the page's clock stands still), playing what it holds.
  // The page asks again at once only for a response that brought some seconds
  // of audio (fewer is a failure, retried after the backoff on the page's clock).
  await until(() => station.bytesSent >= 8 * 16000, 'eight seconds of audio sent', 30000);
  const statuses = await recordStatus(page);
  station.dropAll();
  await until(() => station.connections >= 2, 'a second connection', 20000);
  await page.waitForFunction(() => window.__statuses.length > 1 && document.getElementById('status').textContent === 'Live', null, { timeout: 20000 });
  // A busy machine may buffer now and then: Live, Buffering…, Live reads as one Live.
  const seen = (await statuses()).filter((s) => s !== 'Buffering…').filter((s, i, all) => s !== all[i - 1]);
  // (The bar may still have been buffering when the recording began.)
  assert.deepEqual(seen[0] === 'Live' ? seen.slice(1) : seen, ['Reconnecting…', 'Live']);
  const stored = await waitForStored(app, (s) => s.history.length === 1);
  assert.equal(stored.history[0].stationuuid, rec.stationuuid);
  // Every field of the record is kept.
  assert.deepEqual(stored.history[0], rec);
  assert.deepEqual(app.dir.clicks, [rec.stationuuid]);
  assert.equal(app.routeCalls('click').length, 1);
  assert.deepEqual(await page.evaluate(() => window.__csp), []);
  assert.deepEqual(app.pageErrors, []);
});

test('Next and Previous wrap and keep cycling the old queue after navigating', async (t) => {
  const station = await icyStation(mp3);
  t.after(() => station.close());
  const recs = [1, 2, 3].map((n) => makeStation(n, { name: `Queue ${n}`, url_resolved: station.base + '/s' + n }));
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  const now = () => page.locator('#nowName').textContent();
  assert.equal(await page.locator('#next').isDisabled(), true);
  await page.locator('.station').first().dblclick();
  assert.equal(await now(), 'Queue 1');
  await page.locator('#prev').click();
  assert.equal(await now(), 'Queue 3');
  await page.locator('#next').click();
  assert.equal(await now(), 'Queue 1');
  await page.locator('#next').click();
  assert.equal(await now(), 'Queue 2');
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.locator('#next').click();
  assert.equal(await now(), 'Queue 3');
  await page.locator('#next').click();
  assert.equal(await now(), 'Queue 1');
  await statusIs(page, 'Live');
  // The toggle stops and starts the same station.
  await page.locator('#toggle').click();
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  await page.locator('#toggle').click();
  await statusIs(page, 'Live');
  assert.equal(await now(), 'Queue 1');
});

// The live row under the play controls moves them; it once came and went
// while the next station connected, and a quick second click on Next hit
// another button.
test('the play controls keep their place while a station connects and goes live, the first one and the next', async (t) => {
  const station = await icyStation(mp3);
  // Each station's answer waits until the test lets it through, so that connecting lasts.
  const gates = new Map(
    [1, 2].map((n) => {
      const gate = {};
      gate.promise = new Promise((r) => (gate.resolve = r));
      return [`/p${n}`, gate];
    }),
  );
  const held = await listen((req, res) => {
    gates.get(req.url.split('?')[0]).promise.then(() =>
      http.get(station.base + req.url, { headers: req.headers }, (up) => {
        res.writeHead(up.statusCode, up.headers);
        up.pipe(res);
        res.on('close', () => up.destroy());
      }),
    );
  });
  t.after(() => Promise.all([held.close(), station.close()]));
  const recs = [1, 2].map((n) => makeStation(n, { name: `Place ${n}`, url_resolved: held.base + '/p' + n, codec: 'MP3' }));
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  // Every place the three buttons took, with the status of the frame that first showed it.
  await page.evaluate(() => {
    window.__places = [];
    const place = () => ['prev', 'toggle', 'next'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return `${id} ${Math.round(r.x)},${Math.round(r.y)}`;
    }).join(' ');
    const frame = () => {
      const p = place();
      if (window.__places.at(-1)?.[0] !== p) window.__places.push([p, document.getElementById('status').textContent]);
      requestAnimationFrame(frame);
    };
    frame();
  });
  const places = () => page.evaluate(() => window.__places.slice());
  const drawn = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  for (const [n, click] of [[1, () => page.locator('.station').first().dblclick()], [2, () => page.locator('#next').click()]]) {
    await click();
    await page.locator('#nowName', { hasText: `Place ${n}` }).waitFor();
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Connecting…');
    await drawn();
    const connecting = (await places()).at(-1)[0];
    gates.get(`/p${n}`).resolve();
    await statusIs(page, 'Live');
    await drawn();
    assert.equal(await page.locator('#live').isVisible(), true);
    assert.deepEqual((await places()).at(-1), [connecting, 'Connecting…'], `Place ${n}: the controls moved after the click: ${JSON.stringify(await places())}`);
  }
});

test('a stored station whose url_resolved is not http(s) gives "Invalid stream address" without a request', async (t) => {
  const rec = makeStation(7, { name: 'RTSP only', url_resolved: 'rtsp://media.example/stream', url: 'http://ok.example/stream' });
  const app = await openApp(t, { state: { favorites: [rec] } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Invalid stream address');
  assert.equal(app.routeCalls('stream').length, 0);
});
