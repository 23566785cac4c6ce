// Titles that name no song (the station's name again, or nothing) are left
// out of Songs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { showsTitle } from './lib/titles.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('titles');

test('a title that repeats the station name, or names nothing, is not a song', async (t) => {
  const station = await icyStation(tone.mp3, { title: 'Radio Repeat' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Radio Repeat', url_resolved: station.base + '/r' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await showsTitle(page, 'Radio Repeat');
  for (const title of ['RADIO REPEAT!', ' - ']) {
    station.title = title;
    await station.titleBlocksSent(title, 3);
    await page.waitForFunction((t) => document.getElementById('nowDetail').textContent === t, title.trim(), { timeout: 15000 });
  }
  station.title = 'An Artist - A Song';
  await showsTitle(page, 'A Song');
  const stored = await waitForStored(app, (s) => (s.songs || []).length >= 1);
  assert.deepEqual(stored.songs.map((x) => x.title), ['An Artist - A Song']);
});
