// ICY stations that fail: three attempts on the backoff, then "Station
// temporarily unavailable"; a stall caught by the watchdog. The page's clock
// is Playwright's, moved by the tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, pauseClock, recordStatus, statusIs } from './lib/env.mjs';
import { listen, makeStation } from './lib/fakes.mjs';

test('a station that never works: three attempts after 2, 4 and 8 s, then "Station temporarily unavailable"', async (t) => {
  const gone = await listen(() => {});
  await gone.close();
  const rec = makeStation(1, { name: 'Dead air', url_resolved: gone.base + '/live' });
  const app = await openApp(t, { answer: () => [rec], clock: true });
  const { page } = app;
  await pauseClock(page);
  const statuses = await recordStatus(page);
  await page.locator('.station').first().dblclick();
  for (const [n, wait] of [[1, 2000], [2, 4000], [3, 8000]]) {
    await statusIs(page, `Reconnecting (${n}/3)`);
    await page.clock.runFor(wait - 1);
    assert.equal(await page.locator('#status').textContent(), `Reconnecting (${n}/3)`);
    await page.clock.runFor(1);
  }
  await statusIs(page, 'Station temporarily unavailable');
  const seen = (await statuses()).filter((s) => s !== 'Buffering…' && s !== 'Stopped');
  assert.deepEqual(seen, [
    'Ready',
    'Connecting…',
    'Reconnecting (1/3)',
    'Reconnecting…',
    'Reconnecting (2/3)',
    'Reconnecting…',
    'Reconnecting (3/3)',
    'Reconnecting…',
    'Station temporarily unavailable',
  ]);
  // Stopped: the play button shows play again, the station stays current, nothing was recorded.
  assert.equal(await page.locator('#toggle').isEnabled(), true);
  assert.equal(await page.locator('#nowName').textContent(), 'Dead air');
  assert.equal(app.dir.clicks.length, 0);
  assert.equal(app.routeCalls('stream').length, 4);
});

test('a stall with no data for 25 s fails the connection through the watchdog', async (t) => {
  const silent = await listen((req, res) => {
    res.writeHead(200, { 'Content-Type': 'audio/mpeg' });
    res.flushHeaders();
  });
  t.after(() => silent.close());
  const rec = makeStation(1, { name: 'Silent', url_resolved: silent.base + '/live' });
  const app = await openApp(t, { answer: () => [rec], clock: true });
  const { page } = app;
  await pauseClock(page);
  await page.locator('.station').first().dblclick();
  await page.waitForFunction(() => /^(Connecting…|Buffering…)$/.test(document.getElementById('status').textContent));
  await page.clock.runFor(24000);
  assert.match(await page.locator('#status').textContent(), /^(Connecting…|Buffering…)$/);
  await page.clock.runFor(1000);
  await statusIs(page, 'Reconnecting (1/3)');
});
