import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openApp, storedAfterSave, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { chooseFile } from './lib/files.mjs';

const result = (page) => page.locator('#importResult');
const settings = (page) => page.locator('.nav', { hasText: 'Settings' }).click();
const names = (s) => (s.favorites || []).map((f) => [f.name, f.url]);

test('import reads M3U with and without #EXTINF, M3U8, PLS and XSPF; entries without an accepted address and duplicates are skipped', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await settings(page);
  const cases = [
    ['with titles.m3u', '#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/1\n#EXTINF:-1,Two\nhttps://b.example/2\n', 'Added 2 stations, skipped 0.',
      [['One', 'http://a.example/1'], ['Two', 'https://b.example/2']]],
    ['bare.m3u', 'http://c.example/3\r\n\r\nrtsp://c.example/x\r\nhttp://c.example/3\r\n', 'Added 1 station, skipped 2.', [['http://c.example/3', 'http://c.example/3']]],
    ['utf8.m3u8', '\uFEFF#EXTM3U\n#EXTINF:-1 tvg-logo="x",Sender Köln · Eins\nhttp://d.example/köln\n', 'Added 1 station, skipped 0.',
      [['Sender Köln · Eins', 'http://d.example/k%C3%B6ln']]],
    ['radio.pls', '[playlist]\nFile2=ftp://e.example/bad\nTitle2=Bad\nFile1=http://e.example/5\nTitle1=Five\nNumberOfEntries=2\nVersion=2\n', 'Added 1 station, skipped 1.',
      [['Five', 'http://e.example/5']]],
    ['radio.xspf',
      '<?xml version="1.0" encoding="UTF-8"?><playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>' +
        '<track><location>https://f.example/6</location><title>Six &amp; more</title><image>https://f.example/logo.png</image></track>' +
        '<track><location>javascript:alert(1)</location><title>Bad</title></track></trackList></playlist>',
      'Added 1 station, skipped 1.', [['Six & more', 'https://f.example/6']]],
    // Everything again: all duplicates by their key.
    ['quoted comma.m3u', '#EXTM3U\n#EXTINF:-1 tvg-name="Beta, the best" tvg-logo="https://beta.example/logo.png",Beta FM\nhttp://beta.example/live\n', 'Added 1 station, skipped 0.', [['Beta FM', 'http://beta.example/live']]],
    ['commented.pls', '; written by hand\n[playlist]\nFile1=http://pls.example/1\nTitle1=Commented PLS\n', 'Added 1 station, skipped 0.', [['Commented PLS', 'http://pls.example/1']]],
    ['notepad unicode.m3u', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('#EXTM3U\r\n#EXTINF:-1,Wide Köln\r\nhttp://wide.example/\r\n', 'utf16le')]), 'Added 1 station, skipped 0.', [['Wide Köln', 'http://wide.example/']]],
    ['with titles again.m3u', '#EXTM3U\n#EXTINF:-1,One\nhttp://a.example/1\n#EXTINF:-1,Two\nhttps://b.example/2\n', 'Added 0 stations, skipped 2.', []],
  ];
  const all = [];
  for (const [name, text, message, added] of cases) {
    await chooseFile(page, 'Import playlist', name, text);
    await result(page).filter({ hasText: message }).waitFor();
    all.push(...added);
    const want = JSON.stringify(all);
    await waitForStored(app, (s) => JSON.stringify(names(s)) === want);
  }
  const stored = await waitForStored(app, (s) => (s.favorites || []).length === all.length);
  assert.deepEqual(stored.ownStations, all.map(([, u]) => u));
  assert.equal(stored.favorites.find((f) => f.name === 'Six & more').favicon, 'https://f.example/logo.png');
  assert.equal(stored.favorites.find((f) => f.name === 'Beta FM').favicon, 'https://beta.example/logo.png');
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.equal(await page.locator('#notice').textContent(), all.length + ' stations');
});

test('files over 1 MiB, binary files and files without entries are refused and change nothing', async (t) => {
  const fav = makeStation(1);
  const app = await openApp(t, { state: { favorites: [fav] } });
  const { page } = app;
  await settings(page);
  const big = '#EXTM3U\n' + 'http://big.example/stream\n'.repeat(45000);
  assert.ok(Buffer.byteLength(big) > 1024 * 1024);
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  for (const [name, content, message] of [
    ['big.m3u', big, 'This file is over 1 MiB: too large for a playlist.'],
    ['logo.m3u', png, 'This file is not a playlist.'],
    ['empty.m3u', '#EXTM3U\n', 'No stations found in this file.'],
    ['comments.pls', '[playlist]\nNumberOfEntries=0\n', 'No stations found in this file.'],
    ['broken.xspf', '<playlist><trackList><track>', 'No stations found in this file.'],
    ['notes.txt', 'Remember to buy milk\nand call the radio\n', 'No stations found in this file.'],
    ['unplayable.m3u', '#EXTM3U\nrtsp://x.example/\nftp://y.example/\n', 'No stations found in this file.'],
  ]) {
    const posts = app.requests.filter((u) => u.endsWith('/state')).length;
    await chooseFile(page, 'Import playlist', name, content);
    await result(page).filter({ hasText: message }).waitFor();
    assert.equal(app.requests.filter((u) => u.endsWith('/state')).length, posts, name + ': nothing saved');
  }
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  assert.deepEqual(await page.locator('#list .station-name').allTextContents(), [fav.name]);
  // A save writes the document as the page holds it: no own stations were added.
  const stored = await storedAfterSave(app);
  assert.deepEqual([stored.favorites, 'ownStations' in stored], [[fav], false]);
});

test('our own export comes back unchanged through import', async (t) => {
  const favorites = [
    makeStation(1, { name: 'Directory one' }),
    { name: 'Own, with a comma', url: 'https://own.example/live?x=1', url_resolved: '' },
    makeStation(2, { name: 'Line\nbreak', url_resolved: 'http://radio2.example/other' }),
  ];
  const exportText = async (page) => {
    await settings(page);
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export M3U' }).click()]);
    return fs.readFileSync(await download.path(), 'utf8');
  };
  const first = await openApp(t, { state: { favorites } });
  const text = await exportText(first.page);
  const second = await openApp(t);
  await settings(second.page);
  await chooseFile(second.page, 'Import playlist', 'TideWhistle Radio.m3u', text);
  await result(second.page).filter({ hasText: 'Added 3 stations, skipped 0.' }).waitFor();
  assert.equal(await exportText(second.page), text);
  assert.ok(text.endsWith('\n'), 'the export ends with a line feed');
  // Directory stations come back as themselves, with their id and details; only the own one is own.
  const stored = await waitForStored(second, (s) => (s.favorites || []).length === 3);
  const keep = ['stationuuid', 'name', 'url_resolved', 'homepage', 'favicon', 'tags', 'country', 'countrycode', 'state', 'language', 'codec', 'bitrate', 'hls'];
  const pick = (f) => Object.fromEntries(keep.filter((k) => f[k] !== undefined && f[k] !== '').map((k) => [k, f[k]]));
  assert.deepEqual(stored.favorites.map(pick), [
    pick({ ...favorites[0] }),
    pick({ ...favorites[1], url_resolved: '' }),
    pick({ ...favorites[2], name: 'Line break' }),
  ]);
  assert.deepEqual(stored.ownStations, ['https://own.example/live?x=1']);
  // Importing it into the library it came from adds nothing.
  await chooseFile(first.page, 'Import playlist', 'TideWhistle Radio.m3u', text);
  await result(first.page).filter({ hasText: 'Added 0 stations, skipped 3.' }).waitFor();
});
