// Offline: the reason says so, and a play that failed while offline starts
// again by itself once the network is back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, pauseClock, statusIs } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('offline');

test('offline: the reason says so, and the station starts again by itself when the network is back', async (t) => {
  const station = await icyStation(tone.mp3);
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Offline Radio', url_resolved: station.base + '/live', codec: 'MP3' });
  const app = await openApp(t, { answer: () => [rec], clock: true });
  const { page } = app;
  await pauseClock(page);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.context().setOffline(true);
  station.dropAll();
  await page.waitForFunction(() => /^Reconnecting \(1\/3\)$/.test(document.getElementById('status').textContent), null, { timeout: 20000 });
  // The held audio plays on; a stall in it and its end (on a busy machine)
  // leave the count as it is.
  await page.evaluate(() => ['waiting', 'playing'].forEach((e) => document.getElementById('audio').dispatchEvent(new Event(e))));
  assert.equal(await page.locator('#status').textContent(), 'Reconnecting (1/3)');
  await page.clock.runFor(2000);
  await statusIs(page, 'Reconnecting (2/3)');
  await page.clock.runFor(4000);
  await statusIs(page, 'Reconnecting (3/3)');
  await page.clock.runFor(8000);
  await statusIs(page, 'Station temporarily unavailable');
  assert.equal(await page.locator('#statusReason').textContent(), 'You are offline');
  await page.context().setOffline(false);
  // The new play waits out the fade of the old one on the page's clock.
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Station temporarily unavailable');
  await page.clock.runFor(1000);
  await statusIs(page, 'Live', 20000);
  assert.equal(await page.locator('#statusReason').textContent(), '');
});
