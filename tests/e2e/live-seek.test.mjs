// Live radio through MSE: back and forward 15 s, the start of a song, the
// keys and the system's controls, and the title following the audio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { statusIs, waitForStored } from './lib/env.mjs';
import { SECOND, where, waitFor, heldAtLeast, press, liveApp, playFirst } from './lib/live.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('live-seek');

test('back and forward 15 s, the start of the song, keys and the system controls; the title follows the audio', async (t) => {
  // Four seconds of audio a second, so that a minute is held soon.
  const { station, app, page } = await liveApp(t, tone.mp3, { bytesPerSecond: 4 * SECOND, title: 'Ayo - One' });
  await playFirst(page);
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
