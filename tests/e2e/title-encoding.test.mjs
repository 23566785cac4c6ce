// A title in a legacy encoding: Windows-1251 read as the station's language
// suggests, in the bar, Songs, the held songs and the media controls, and
// the encoding chosen by hand in the inspector.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { direction, showsTitle } from './lib/titles.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('title-encoding');

const RUSSIAN = 'Кино - Группа крови';
// The title as a station of that encoding sends it.
const cp1251 = Buffer.from([202, 232, 237, 238, 32, 45, 32, 195, 240, 243, 239, 239, 224, 32, 234, 240, 238, 226, 232]);
// The session of the last stream the page asked for (through MSE the element plays a blob).
const sessionOf = (app) => new URL(app.routeCalls('stream').at(-1), 'http://page/').searchParams.get('id');

test('a Windows-1251 title reads in Cyrillic in the bar, Songs, the held songs and the media controls', async (t) => {
  const station = await icyStation(tone.mp3, { title: cp1251 });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Радио Ретро', language: 'russian', countrycode: 'RU', url_resolved: station.base + '/live' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await showsTitle(page, RUSSIAN);
  assert.match(app.routeCalls('stream').at(-1), /[?&]guess=windows-1251(&|$)/);
  const stored = await waitForStored(app, (s) => (s.songs || []).length === 1);
  assert.equal(stored.songs[0].title, RUSSIAN);
  assert.deepEqual(
    await page.evaluate(() => {
      const m = navigator.mediaSession.metadata;
      return [m.title, m.artist];
    }),
    ['Группа крови', 'Кино'],
  );
  // The player keeps the song under the decoded title (its saved file is named after it).
  const id = sessionOf(app);
  const held = await page.evaluate((s) => fetch('tracks?id=' + encodeURIComponent(s)).then((r) => r.json()), id);
  assert.deepEqual(held.tracks.map((x) => x.title), [RUSSIAN]);
  assert.equal(await direction(page.locator('#nowDetail')), 'ltr');

  // Chosen by hand, the encoding is used even where it reads wrong; the play starts again with it.
  const box = page.locator('#inspector').getByLabel('Title encoding');
  assert.equal(await box.inputValue(), '');
  await box.selectOption('windows-1252');
  await showsTitle(page, 'Êèíî - Ãðóïïà êðîâè');
  assert.match(app.routeCalls('stream').at(-1), /[?&]enc=windows-1252(&|$)/);
  const chosen = await waitForStored(app, (s) => s.titleEncodings && s.titleEncodings[rec.stationuuid] === 'windows-1252');
  assert.deepEqual(Object.keys(chosen.titleEncodings), [rec.stationuuid]);
  // Back to Automatic: the entry goes.
  await page.locator('#inspector').getByLabel('Title encoding').selectOption('');
  await showsTitle(page, RUSSIAN);
  await waitForStored(app, (s) => s.titleEncodings && !(rec.stationuuid in s.titleEncodings));
});
