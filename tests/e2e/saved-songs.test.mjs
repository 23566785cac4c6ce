// Songs heard, saved from the inspector and from the songs heard, under
// their own names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { openApp, statusIs } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { changeTitles, songRows } from './lib/held-songs.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('songs', 20);

test('songs heard are saved from the inspector and from the songs heard under their own names; the joined one says so', async (t) => {
  const station = await icyStation(tone.mp3, { title: 'Joined Song' });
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
    const file = path.join(tone.media, 'saved.mp3');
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
