// A pause from outside the page on a stream through <audio src> (Ogg) stops
// as Stop does (on an MSE stream it pauses: media-controls); the page's own
// reconnection is no such pause.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, recordStatus, statusIs } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { toggleShows } from './lib/media-pause.mjs';
import { makeOgg, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('outside-pause');
let ogg;
before(() => {
  // Long enough that no test plays across the loop's seam.
  ogg = makeOgg(media, 90);
});

test('pausing the audio element behind the page\'s back: <audio src> stops as Stop does; the page\'s own reconnection is no pause', async (t) => {
  const station = await icyStation(ogg, { type: 'audio/ogg' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Paused elsewhere', url_resolved: station.base + '/p', codec: 'OGG' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  assert.equal(await page.evaluate(() => window.twDebug.usesMse()), false);
  await page.evaluate(() => document.getElementById('audio').pause());
  await statusIs(page, 'Stopped');
  assert.equal(await toggleShows(page), 'play');
  assert.equal(await page.locator('#inspector .primary').textContent(), 'Play station');
  // The page's own reconnection is not mistaken for a pause.
  await page.locator('#toggle').click();
  await statusIs(page, 'Live');
  // The statuses are recorded, not watched for: "Reconnecting (1/3)" lasts the two
  // seconds of the first retry's wait, whenever the held audio has run out.
  const statuses = await recordStatus(page);
  station.dropAll();
  await page.waitForFunction(() => window.__statuses.includes('Reconnecting (1/3)') && document.getElementById('status').textContent === 'Live', null, { timeout: 60000 });
  const seen = await statuses();
  assert.ok(!seen.includes('Stopped'), seen.join(', '));
  assert.equal(await toggleShows(page), 'stop');
});
