// Live radio through MSE: near the live edge, the catch-up rule, pause that
// keeps receiving, back and forward, the start of a song, back to live and
// the titles that follow the audio.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { statusIs, waitForStored } from './lib/env.mjs';
import { SECOND, where, behind, behindSeconds, waitFor, heldAtLeast, press, liveApp } from './lib/live.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('live');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

test('MP3 goes through MSE and plays near the newest audio, though the station sends seconds at once', async (t) => {
  const { page } = await liveApp(t, mp3);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  assert.equal(await page.evaluate(() => window.twDebug.usesMse()), true);
  // The station's first three seconds come at once; played from their start the lag would stay ~3 s.
  const w = await where(page);
  assert.ok(w.lag < 1.5, `lag ${w.lag.toFixed(2)} s`);
  assert.equal(await behind(page), '', 'at the live edge nothing shows behind live');
  assert.equal(await page.locator('#liveGo').isDisabled(), true);
  assert.equal(await page.locator('#live').isVisible(), true);
});

test('catch-up: audio arriving three times faster than it plays never leaves the playhead far behind', async (t) => {
  const { page } = await liveApp(t, mp3, { bytesPerSecond: 3 * SECOND });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  // Without the rule the lag grows by two seconds each second: past 20 s by the time 12 s of audio are held.
  await heldAtLeast(page, 36);
  const w = await where(page);
  assert.ok(w.lag < 7, `lag ${w.lag.toFixed(2)} s`);
  assert.equal(await behind(page), '', 'the listener asked for nothing: no behind-live figure');
});

test('pause keeps receiving; play resumes where it paused, behind live; Live jumps back', async (t) => {
  const { station, page } = await liveApp(t, mp3);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'paused');
  assert.equal(await page.locator('#livePause').textContent(), 'Resume');
  const paused = await where(page);
  assert.equal(paused.paused, true);
  // The edge moves on while paused, on the same connection.
  await waitFor(page, () => /^\u22120:0[4-9]$/.test(document.getElementById('liveBehind').textContent));
  const later = await where(page);
  assert.ok(later.end > paused.end + 2, 'audio kept arriving');
  assert.equal(later.t, paused.t, 'the playhead stayed');
  assert.equal(station.connections, 1);
  await page.locator('#livePause').click();
  await statusIs(page, 'Live');
  const resumed = await where(page);
  // Where it paused, not at the live edge, which had moved on by at least 4 s.
  assert.ok(resumed.t - paused.t < 3, 'resumed where it paused');
  assert.ok((await behindSeconds(page)) >= 3);
  // Behind live by the listener's choice: no catch-up pulls it forward.
  assert.equal(await page.locator('#liveGo').isEnabled(), true);
  await page.locator('#liveGo').click();
  await waitFor(page, () => document.getElementById('liveBehind').textContent === '');
  assert.ok((await where(page)).lag < 1.5);
});

test('back and forward 15 s, the start of the song, keys and the system controls; the title follows the audio', async (t) => {
  // Four seconds of audio a second, so that a minute is held soon.
  const { station, app, page } = await liveApp(t, mp3, { bytesPerSecond: 4 * SECOND, title: 'Ayo - One' });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#nowDetail', { hasText: 'Ayo - One' }).waitFor({ timeout: 15000 });
  // The song joined began before the stream: its start is not held.
  assert.equal(await page.locator('#liveSong').isDisabled(), true);
  await heldAtLeast(page, 20);
  station.title = 'Bex - Two';
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 15000 });
  // At 4x the playhead follows by catch-up jumps; the listener then steps back into the new song.
  await heldAtLeast(page, 60);
  await page.locator('#livePause').click();
  await statusIs(page, 'Paused');
  const step = async (action, change) => {
    const before = (await where(page)).t;
    await action();
    await waitFor(page, ([b, c]) => Math.abs(document.getElementById('audio').currentTime - b - c) < 0.6, [before, change], 5000);
  };
  await step(() => page.locator('#liveBack').click(), -15);
  await step(() => page.keyboard.press('j'), -15);
  await step(() => press(page, 'seekbackward'), -15);
  await step(() => page.locator('#liveForward').click(), 15);
  await step(() => page.keyboard.press('l'), 15);
  await step(() => press(page, 'seekforward'), 15);
  assert.equal(await page.locator('#nowDetail').textContent(), 'Bex - Two');
  // Back into the song before: its title shows again, and no song is added twice.
  for (let i = 0; i < 40 && (await page.locator('#nowDetail').textContent()) === 'Bex - Two'; i++) await step(() => page.locator('#liveBack').click(), -15);
  assert.equal(await page.locator('#nowDetail').textContent(), 'Ayo - One');
  // From the start of this song: the first audio after the title change.
  await page.keyboard.press('l');
  await page.keyboard.press('l');
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 5000 });
  await page.locator('#liveSong').click();
  await waitFor(page, () => document.getElementById('liveSong').disabled, null, 5000);
  const songStart = (await where(page)).t;
  // Half a second before it, the song before.
  await page.evaluate(() => (document.getElementById('audio').currentTime -= 0.5));
  await page.locator('#nowDetail', { hasText: 'Ayo - One' }).waitFor({ timeout: 5000 });
  await page.evaluate((s) => (document.getElementById('audio').currentTime = s), songStart);
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 5000 });
  await page.locator('#liveBack').click();
  await page.locator('#nowDetail', { hasText: 'Ayo - One' }).waitFor({ timeout: 5000 });
  // The song joined has no start held: S does nothing.
  const inFirst = (await where(page)).t;
  await page.keyboard.press('s');
  assert.equal((await where(page)).t, inFirst);
  // seekto: seconds from the oldest audio held.
  const held = await where(page);
  await press(page, 'seekto', { seekTime: songStart - held.start + 1 });
  await page.locator('#nowDetail', { hasText: 'Bex - Two' }).waitFor({ timeout: 5000 });
  await page.keyboard.press('e');
  await waitFor(page, () => document.getElementById('liveBehind').textContent === '');
  await statusIs(page, 'Live');
  // Each song once, however often its title showed again.
  const stored = await waitForStored(app, (s) => s.songs && s.songs.length >= 2);
  assert.deepEqual(stored.songs.map((x) => x.title), ['Bex - Two', 'Ayo - One']);
});
