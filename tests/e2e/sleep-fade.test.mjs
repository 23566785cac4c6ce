// The sleep timer with a station playing: its last ten seconds fade out, and a
// station started before that fades in as usual.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, pauseClock, statusIs } from './lib/env.mjs';
import { faderAbove, gain, liveStation, recordRamps } from './lib/fade.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('sleep-fade');

test('the sleep timer fades out over its last 10 seconds and then stops', async (t) => {
  const rec = await liveStation(t, tone.mp3);
  const app = await openApp(t, { answer: () => [rec], clock: true, init: recordRamps });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  // The clock jumps fifteen minutes while the station plays in real time: a
  // moment of buffering on a busy machine would otherwise let the jumped
  // clock judge the connection dead long before the timer ends.
  await page.evaluate(() => window.twDebug.setWatchdog(false));
  // The idle check of the response was armed while the watchdog was on; the
  // pieces of audio read from now on clear it and arm none.
  const end = await page.evaluate(() => {
    const b = document.getElementById('audio').buffered;
    return b.end(b.length - 1);
  });
  await page.waitForFunction((e) => {
    const b = document.getElementById('audio').buffered;
    return b.end(b.length - 1) > e + 0.5;
  }, end, { timeout: 15000 });
  await pauseClock(page);
  await page.locator('#sleep').selectOption('15');
  // The page's clock jumps while the audio clock runs in real time, so the ramps
  // the page asks for are recorded rather than waited for.
  await page.evaluate(() => (window.__ramps = []));
  const rampsDown = () => page.evaluate(() => window.__ramps.filter(([v]) => v === 0));
  // Up to a millisecond before the fade is due the clock jumps (each due
  // timer fires once, as after a sleep of the computer); stepping through
  // fifteen minutes of the page's timers would take a minute of real time.
  await page.clock.fastForward(15 * 60000 - 10000 - 1);
  assert.deepEqual(await rampsDown(), [], 'no fade until ten seconds before the end');
  await page.clock.runFor(1);
  assert.deepEqual(await rampsDown(), [[0, 10]]);
  // The ramp runs on the audio clock, in real time.
  const a = await gain(page);
  await page.waitForFunction((level) => window.twDebug.output().fader < level, a, { timeout: 5000 });
  // Still playing (a busy machine may show a moment of buffering): the toggle offers Stop.
  assert.match(await page.locator('#status').textContent(), /^(Live|Buffering…)$/);
  assert.equal(await page.locator('#toggle').evaluate((b) => b.innerHTML.includes('<rect')), true);
  await page.clock.runFor(10000);
  await statusIs(page, 'Stopped');
  assert.equal(await page.locator('#sleep').inputValue(), '0');
});

test('a station started while the sleep timer runs, before its fade-out, is faded in', async (t) => {
  const rec = await liveStation(t, tone.mp3);
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('#sleep').selectOption('30');
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  assert.equal(await page.locator('#sleep').inputValue(), '30');
});
