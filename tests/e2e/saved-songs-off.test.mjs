// "Keep recent songs for saving" off: the player is told so per stream, and
// back on, the next connection is captured again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { changeTitles } from './lib/held-songs.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('songs-off', 20);

test('with "Keep recent songs for saving" off the player is told so per stream and no song is offered', async (t) => {
  const station = await icyStation(tone.mp3, { title: 'First' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Quiet FM', url_resolved: station.base + '/live' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const row = page.locator('.setting').filter({ hasText: 'Keep recent songs for saving' });
  assert.match(await row.locator('.desc').textContent(), /Saved songs are for your personal use\.$/);
  const keep = page.getByLabel('Keep recent songs for saving');
  assert.equal(await keep.isChecked(), true);
  await keep.uncheck();
  await waitForStored(app, (s) => s.keepSongs === false);

  await page.locator('.nav', { hasText: 'Discover' }).click();
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  const streams = app.routeCalls('stream');
  assert.equal(streams.length, 1);
  const asked = new URL(streams[0]);
  assert.equal(asked.searchParams.get('capture'), '0');
  await changeTitles(page, station, ['Second', 'Third']);
  // With capture on, the player is asked for its songs a second after each
  // title change; 'Third' came two seconds after 'Second'.
  assert.equal(app.routeCalls('tracks').length, 0);
  assert.equal(await page.locator('#inspector .held-song').count(), 0);
  const id = asked.searchParams.get('id');
  assert.equal(await page.evaluate((i) => fetch('tracks?id=' + i).then((r) => r.status), id), 404);

  // Back on, the next connection is captured again.
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Keep recent songs for saving').check();
  await waitForStored(app, (s) => s.keepSongs === true);
  await page.locator('#toggle').click();
  await page.locator('#toggle').click();
  await statusIs(page, 'Live');
  const again = new URL(app.routeCalls('stream').at(-1));
  assert.equal(again.searchParams.get('capture'), null);
  const tracks = await page.evaluate((i) => fetch('tracks?id=' + i).then((r) => r.json()), again.searchParams.get('id'));
  assert.ok(Array.isArray(tracks.tracks));
});
