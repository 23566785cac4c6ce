// Titles in every script: legacy encodings read as the station's language
// suggests or as the user chooses in the inspector, right-to-left names and
// titles in their own direction, and titles that name no song left out of
// Songs.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('titles');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

const RUSSIAN = 'Кино - Группа крови';
const HEBREW = 'שיר השנה - Idan Raichel';
// How the Hebrew bytes read as Windows-1252, the guess for an English-language station.
const HEBREW_AS_1252 = 'ùéø äùðä - Idan Raichel';

// The titles as stations of those encodings send them.
const cp1251 = Buffer.from([202, 232, 237, 238, 32, 45, 32, 195, 240, 243, 239, 239, 224, 32, 234, 240, 238, 226, 232]);
const cp1255 = Buffer.from([249, 233, 248, 32, 228, 249, 240, 228, 32, 45, 32, 73, 100, 97, 110, 32, 82, 97, 105, 99, 104, 101, 108]);

const showsTitle = (page, title) => page.locator('#nowDetail', { hasText: title }).waitFor({ timeout: 15000 });
const direction = (locator) => locator.evaluate((e) => getComputedStyle(e).direction);
// The session of the last stream the page asked for (through MSE the element plays a blob).
const sessionOf = (app) => new URL(app.routeCalls('stream').at(-1), 'http://page/').searchParams.get('id');

test('a Windows-1251 title reads in Cyrillic in the bar, Songs, the held songs and the media controls', async (t) => {
  const station = await icyStation(mp3, { title: cp1251 });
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

test('a Hebrew station: the encoding chosen in the inspector is kept; names and titles read right to left', async (t) => {
  const station = await icyStation(mp3, { title: cp1255 });
  t.after(() => station.close());
  const hebrew = makeStation(1, { name: 'רדיו קול 101', language: 'english', countrycode: 'IL', url_resolved: station.base + '/he' });
  const latin = makeStation(2, { name: 'Radio Latin' });
  const app = await openApp(t, { answer: () => [hebrew, latin] });
  let page = app.page;
  const names = page.locator('.station .station-name');
  assert.deepEqual([await direction(names.nth(0)), await direction(names.nth(1))], ['rtl', 'ltr']);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  // English-language: guessed as Windows-1252, which reads these bytes wrongly.
  await showsTitle(page, HEBREW_AS_1252);
  assert.equal(await direction(page.locator('#nowName')), 'rtl');
  assert.equal(await direction(page.locator('#inspector .inspect-name')), 'rtl');
  await page.locator('#inspector').getByLabel('Title encoding').selectOption({ label: 'Hebrew (Windows-1255)' });
  await showsTitle(page, HEBREW);
  assert.equal(await page.locator('#nowDetail').textContent(), HEBREW);
  for (const where of ['#nowDetail', '#inspector .track-title']) assert.equal(await direction(page.locator(where)), 'rtl', where);
  await waitForStored(app, (s) => (s.songs || []).some((x) => x.title === HEBREW) && s.titleEncodings[hebrew.stationuuid] === 'windows-1255');

  await page.locator('.nav', { hasText: 'History' }).click();
  const song = page.locator('#songs .song').first();
  assert.equal(await song.locator('.station-name').textContent(), HEBREW);
  assert.equal(await direction(song.locator('.station-name')), 'rtl');
  // The station's name keeps its direction inside the line with the time.
  assert.equal(await song.locator('.detail bdi').textContent(), 'רדיו קול 101');
  assert.match(await song.locator('.detail').textContent(), /^רדיו קול 101 · /);

  // After a restart the station's titles are read as chosen from the start.
  page = await app.restart();
  await page.locator('.nav', { hasText: 'History' }).click();
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await showsTitle(page, HEBREW);
  assert.equal(await page.locator('#inspector').getByLabel('Title encoding').inputValue(), 'windows-1255');
  assert.match(app.routeCalls('stream').at(-1), /[?&]enc=windows-1255(&|$)/);
});

test('a title that repeats the station name, or names nothing, is not a song', async (t) => {
  const station = await icyStation(mp3, { title: 'Radio Repeat' });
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
