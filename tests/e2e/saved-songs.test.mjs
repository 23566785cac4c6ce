import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('songs');
let mp3;
before(() => {
  mp3 = makeMP3(media, 20);
});

// Each title runs until the page has shown it and the station has sent it in
// three metadata blocks (24 KiB of audio, however slowly a busy machine
// streams), so every song is among the songs heard and long enough to save.
async function changeTitles(page, station, titles) {
  for (const title of [station.title, ...titles]) {
    station.title = title;
    await station.titleSent(title);
    await page.locator('#nowDetail', { hasText: title }).waitFor({ timeout: 10000 });
    await station.titleBlocksSent(title, 3);
  }
}

const songRows = (page) =>
  page.locator('#inspector .held-song').evaluateAll((rows) => rows.map((r) => [r.querySelector('span').textContent, r.querySelector('button').textContent]));

test('songs heard are saved from the inspector and from the songs heard under their own names; the joined one says so', async (t) => {
  const station = await icyStation(mp3, { title: 'Joined Song' });
  t.after(() => station.close());
  const rec = makeStation(1, { name: 'Harbour Live', url_resolved: station.base + '/live', codec: 'MP3' });
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  const nordic = 'Sigur Rós – Hoppípolla';
  const marks = 'AC/DC: Who\\Made*Who? "Live" <1986> |';
  await changeTitles(page, station, [nordic, marks, 'Still Playing']);
  await page.waitForFunction(() => document.querySelectorAll('#inspector .held-song').length === 3, null, { timeout: 15000 });
  assert.deepEqual(await songRows(page), [
    [marks, 'Save song'],
    [nordic, 'Save song'],
    ['Joined Song', 'Save (joined late)'],
  ]);
  assert.equal(await page.locator('#inspector .track-info .track-label').first().textContent(), 'Now playing');
  assert.equal(await page.getByRole('button', { name: 'Save (joined late) Joined Song' }).count(), 1);

  for (const [title, name] of [
    [nordic, 'Sigur Rós – Hoppípolla.mp3'],
    [marks, 'AC_DC_ Who_Made_Who_ _Live_ _1986_ _.mp3'],
  ]) {
    const row = page.locator('#inspector .held-song').filter({ hasText: title });
    const [download] = await Promise.all([page.waitForEvent('download'), row.locator('button').click()]);
    assert.equal(download.suggestedFilename(), name);
    const file = path.join(media, 'saved.mp3');
    await download.saveAs(file);
    const bytes = fs.readFileSync(file);
    // Cut on a frame: the file starts with an MPEG audio sync word.
    assert.ok(bytes.length > 10000, 'a second and more of audio');
    assert.equal(bytes[0], 0xff);
    assert.equal(bytes[1] & 0xe0, 0xe0);
    const probed = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0', file]).toString().trim();
    assert.equal(probed, 'mp3');
  }
  // Saving changes nothing in the list or in what plays.
  assert.equal((await songRows(page)).length, 3);
  assert.equal(await page.locator('#nowDetail').textContent(), 'Still Playing');

  // The songs heard on the History page offer the same songs; the one still playing has none yet.
  await page.locator('.nav', { hasText: 'History' }).click();
  const heard = page.locator('#songs .song');
  await heard.first().waitFor();
  const offered = await heard.evaluateAll((rows) =>
    rows.map((r) => [r.querySelector('.station-name').textContent, [...r.querySelectorAll('.song-actions .secondary')].map((b) => b.textContent).join()]),
  );
  assert.deepEqual(offered, [
    ['Still Playing', ''],
    [marks, 'Save song'],
    [nordic, 'Save song'],
    ['Joined Song', 'Save (joined late)'],
  ]);
  // The Copy buttons line up, with a Save button beside them or not.
  const copyEnds = await heard.getByRole('button', { name: 'Copy title' }).evaluateAll((bs) => bs.map((b) => Math.round(b.getBoundingClientRect().right)));
  assert.equal(copyEnds.length, 4);
  assert.equal(new Set(copyEnds).size, 1, `Copy buttons end at ${copyEnds}`);
  const [fromHistory] = await Promise.all([page.waitForEvent('download'), heard.filter({ hasText: nordic }).locator('.secondary').click()]);
  assert.equal(fromHistory.suggestedFilename(), 'Sigur Rós – Hoppípolla.mp3');
});

test('with "Keep recent songs for saving" off the player is told so per stream and no song is offered', async (t) => {
  const station = await icyStation(mp3, { title: 'First' });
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

test('Save buttons show what the player holds: after a blank title between songs, and for the station just left and played again', async (t) => {
  const a = await icyStation(mp3, { title: 'A One' });
  const b = await icyStation(mp3, { title: 'B One' });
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
