// Fading: a start eases in, a stop eases out before the stream is let go, a
// switch waits for the fade, and with fading off nothing eases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { audioClock, faderAbove, faderMovesSince, gain, liveStation, rampLength, watchFader } from './lib/fade.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('fade');

test('fading: starts ramp up, a stop ramps down to silence before the stream is let go, a switch waits for the fade', async (t) => {
  const recs = [await liveStation(t, tone.mp3, 'Fade one', 1), await liveStation(t, tone.mp3, 'Fade two', 2)];
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  // The ramps are read as asked of the audio graph: they run on the audio
  // clock, and a page timer sampling the gain on a busy machine can miss them.
  const up = (await faderMovesSince(page)).filter((m) => m.to === 1);
  assert.ok(up.some((m) => m.from < 0.05 && rampLength(m) === 0.4), `the start fades in from silence over 0.4 s: ${JSON.stringify(up)}`);

  await watchFader(page);
  const stopAt = await audioClock(page);
  await page.locator('#toggle').click();
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  await page.waitForFunction(() => window.__fadeAtRelease !== null, null, { timeout: 3000 });
  // A busy machine may have buffered for a moment before the click: its
  // return to "Live" eases to the full level again, a move that is no fade.
  const down = (await faderMovesSince(page, stopAt)).filter((m) => m.to === 0);
  assert.equal(down.length, 1, `one move down on Stop: ${JSON.stringify(down)}`);
  assert.ok(down[0].from > 0.95 && rampLength(down[0]) === 0.4, `the stop fades out from full level over 0.4 s: ${JSON.stringify(down)}`);
  const releasedAt = await page.evaluate(() => window.__releasedAtClock);
  assert.ok(releasedAt >= down[0].end, `the stream plays through the whole ramp (let go at ${releasedAt}, ramp ends at ${down[0].end})`);
  assert.ok((await page.evaluate(() => window.__fadeAtRelease)) <= 0.001, 'silence is reached before the stream ends');
  const samples = await page.evaluate(() => window.__fade);
  const released = samples.find(([, , src]) => !src);
  assert.ok(!released || released[0] >= 380, `the stream is let go at the end of the fade (${released && released[0]} ms)`);

  // Switching: the first station fades out before the second connects.
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  const streams = app.routeCalls('stream').length;
  const next = page.waitForRequest((r) => new URL(r.url()).pathname.endsWith('/stream'));
  const clicked = Date.now();
  await page.locator('.station').nth(1).dblclick();
  await next;
  assert.equal(app.routeCalls('stream').length, streams + 1);
  assert.ok(Date.now() - clicked >= 350, 'the next station connects after the fade');
  await statusIs(page, 'Live');
  assert.equal(await page.locator('#nowName').textContent(), 'Fade two');
});

test('a second click during a fade-out does not cut it: the stream is let go only at silence', async (t) => {
  const rec = await liveStation(t, tone.mp3);
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  await watchFader(page);
  const stopAt = await audioClock(page);
  // Stop, and once the fade is a third of the way down, Play again: the
  // second fade starts from there and must run to its end.
  // The gain is read in a tight loop, not on a timer: a busy machine can run
  // a page timer late by most of the 0.4 s fade. The audio thread moves the
  // gain meanwhile.
  await page.evaluate(() => {
    const toggle = document.getElementById('toggle');
    const fader = () => window.twDebug.output().fader;
    toggle.click();
    const bound = performance.now() + 3000;
    let g = fader();
    while (g >= 0.67 && performance.now() < bound) g = fader();
    toggle.click();
  });
  // Whether the second click came within the first fade is read from the
  // ramps asked: a busy machine can hold the loop above between two reads.
  const [first, second] = (await faderMovesSince(page, stopAt)).filter((m) => m.to === 0);
  assert.ok(second && second.start < first.end && second.from > 0.001 && second.from < first.from, `the second click came within the first fade: ${JSON.stringify([first, second])}`);
  assert.ok(rampLength(second) === 0.4, `the second fade runs its full 0.4 s: ${JSON.stringify(second)}`);
  await page.waitForFunction(() => window.__fadeAtRelease !== null, null, { timeout: 5000 });
  assert.ok((await page.evaluate(() => window.__fadeAtRelease)) <= 0.001, `released at gain ${await page.evaluate(() => window.__fadeAtRelease)}`);
  const releasedAt = await page.evaluate(() => window.__releasedAtClock);
  assert.ok(releasedAt >= second.end, `the stream plays through the second ramp (let go at ${releasedAt}, ramp ends at ${second.end})`);
  await statusIs(page, 'Live');
});

test('with fading off the output stays at full level and a stop cuts at once; the setting is stored', async (t) => {
  const rec = await liveStation(t, tone.mp3);
  const app = await openApp(t, { answer: () => [rec], state: { fade: false } });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  assert.equal(await gain(page), 1);
  const cut = await page.evaluate(() => {
    document.getElementById('toggle').click();
    return [document.getElementById('audio').hasAttribute('src'), window.twDebug.output().fader];
  });
  assert.deepEqual(cut, [false, 1]);
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const box = page.getByLabel('Fade in and out');
  assert.equal(await box.isChecked(), false);
  await box.check();
  await waitForStored(app, (s) => s.fade === true);
});
