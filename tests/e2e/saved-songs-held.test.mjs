// The Save buttons follow what the player holds: after a blank title, for a
// station just left and played again, and for a song that ends before Stop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { changeTitles } from './lib/held-songs.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('songs-held', 20);

test('Save buttons show what the player holds: after a blank title between songs, and for the station just left and played again', async (t) => {
  const a = await icyStation(tone.mp3, { title: 'A One' });
  const b = await icyStation(tone.mp3, { title: 'B One' });
  t.after(() => a.close());
  t.after(() => b.close());
  const recA = makeStation(1, { name: 'Station A', url_resolved: a.base + '/live' });
  const recB = makeStation(2, { name: 'Station B', url_resolved: b.base + '/live' });
  const app = await openApp(t, { answer: () => [recA, recB] });
  const { page } = app;
  const row = (name) => page.locator('#list .station').filter({ hasText: name });
  const held = (title) => page.locator('#inspector .held-song', { hasText: title });
  await row('Station A').dblclick();
  await statusIs(page, 'Live');
  await changeTitles(page, a, ['A Two']);
  await held('A One').waitFor({ timeout: 15000 });

  // An advert without a title ends 'A Two'; no further title is needed for its button.
  a.title = '';
  await a.titleBlocksSent('', 3);
  await page.locator('#nowDetail', { hasText: 'Ireland' }).waitFor({ timeout: 10000 });
  await held('A Two').waitFor({ timeout: 15000 });

  // Another station: the one just left keeps its songs, in its panel and in the songs heard.
  await row('Station B').dblclick();
  await statusIs(page, 'Live');
  await row('Station A').click();
  await held('A Two').waitFor({ timeout: 15000 });
  assert.equal(await held('A One').count(), 1);
  await page.locator('.nav', { hasText: 'History' }).click();
  const heard = page.locator('#songs .song');
  await heard.filter({ hasText: 'A Two' }).locator('.secondary', { hasText: 'Save song' }).waitFor({ timeout: 15000 });
  assert.equal(await heard.filter({ hasText: 'A One' }).locator('.secondary').textContent(), 'Save (joined late)');

  // Back to the first station: its songs are still offered.
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await row('Station A').dblclick();
  await statusIs(page, 'Live');
  await row('Station A').click();
  await held('A Two').waitFor({ timeout: 15000 });
  assert.equal(await held('A One').count(), 1);

  // A song that ends just before Stop is offered a moment after it, not when the player lets it go.
  await changeTitles(page, a, ['A Three']);
  a.title = 'A Four';
  await page.locator('#nowDetail', { hasText: 'A Four' }).waitFor({ timeout: 10000 });
  await page.locator('#toggle').click();
  await statusIs(page, 'Stopped');
  await held('A Three').waitFor({ timeout: 15000 });
});
