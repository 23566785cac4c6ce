// A Hebrew station: the encoding chosen in the inspector is kept across a
// restart, and names and titles read right to left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { direction, showsTitle } from './lib/titles.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('title-direction');

const HEBREW = 'שיר השנה - Idan Raichel';
// How the Hebrew bytes read as Windows-1252, the guess for an English-language station.
const HEBREW_AS_1252 = 'ùéø äùðä - Idan Raichel';
// The title as a station of Windows-1255 sends it.
const cp1255 = Buffer.from([249, 233, 248, 32, 228, 249, 240, 228, 32, 45, 32, 73, 100, 97, 110, 32, 82, 97, 105, 99, 104, 101, 108]);

test('a Hebrew station: the encoding chosen in the inspector is kept; names and titles read right to left', async (t) => {
  const station = await icyStation(tone.mp3, { title: cp1255 });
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
