import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, until, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('fade');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

// The fader's level, through the page's test seam: nothing on screen shows it.
const gain = (page) => page.evaluate(() => window.twDebug.output().fader);
const faderAbove = (page, level) => page.waitForFunction((l) => window.twDebug.output().fader > l, level, { timeout: 3000 });
// Follows the fader while something happens: [ms since start, gain, whether the audio still has its stream].
const watchFader = (page) =>
  page.evaluate(() => {
    const audio = document.getElementById('audio');
    const fader = () => window.twDebug.output().fader;
    window.__fade = [];
    const t0 = performance.now();
    window.__fadeAtRelease = null;
    new MutationObserver(() => {
      if (!audio.hasAttribute('src') && window.__fadeAtRelease === null) window.__fadeAtRelease = fader();
    }).observe(audio, { attributes: true, attributeFilter: ['src'] });
    const id = setInterval(() => {
      window.__fade.push([performance.now() - t0, fader(), audio.hasAttribute('src')]);
      if (window.__fade.length > 150) clearInterval(id);
    }, 5);
  });

// Records the ramps asked of the audio graph (only the fader ramps in a
// straight line): [level, seconds from the context's time of asking].
const recordRamps = () => {
  window.__ramps = [];
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(o) {
      super(o);
      window.__context = this;
    }
  };
  const original = AudioParam.prototype.linearRampToValueAtTime;
  AudioParam.prototype.linearRampToValueAtTime = function (v, end) {
    window.__ramps.push([v, +(end - window.__context.currentTime).toFixed(1)]);
    return original.call(this, v, end);
  };
};

async function liveStation(t, name = 'Fade Radio', n = 1) {
  const station = await icyStation(mp3);
  t.after(() => station.close());
  return makeStation(n, { name, url_resolved: station.base + '/f' + n });
}

test('fading: starts ramp up, a stop ramps down to silence before the stream is let go, a switch waits for the fade', async (t) => {
  const recs = [await liveStation(t, 'Fade one', 1), await liveStation(t, 'Fade two', 2)];
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  // Sampled from before the start, so that a busy machine that is slow to
  // report "Live" cannot hide the ramp.
  await page.evaluate(() => {
    window.__startGains = [];
    const id = setInterval(() => {
      const out = window.twDebug.output();
      if (out) window.__startGains.push(out.fader);
      if (window.__startGains.length > 600) clearInterval(id);
    }, 5);
  });
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  const early = Math.min(...(await page.evaluate(() => window.__startGains)));
  assert.ok(early < 0.95, `the start fades in (lowest gain ${early})`);

  await watchFader(page);
  await page.locator('#toggle').click();
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  await page.waitForFunction(() => window.__fadeAtRelease !== null, null, { timeout: 3000 });
  const samples = await page.evaluate(() => window.__fade);
  assert.ok(samples.some(([, g, src]) => src && g > 0.05 && g < 0.95), 'the gain passes through the ramp while the stream plays');
  assert.ok((await page.evaluate(() => window.__fadeAtRelease)) <= 0.001, 'silence is reached before the stream ends');
  const releasedAt = samples.find(([, , src]) => !src);
  assert.ok(!releasedAt || releasedAt[0] >= 380, `the stream is let go at the end of the fade (${releasedAt && releasedAt[0]} ms)`);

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
  const rec = await liveStation(t);
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  await watchFader(page);
  // Stop, and once the fade is a third of the way down, Play again: the
  // second fade starts from there and must run to its end.
  const secondAt = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const toggle = document.getElementById('toggle');
        toggle.click();
        const id = setInterval(() => {
          const g = window.twDebug.output().fader;
          if (g < 0.67) {
            clearInterval(id);
            toggle.click();
            resolve(g);
          }
        }, 2);
      }),
  );
  assert.ok(secondAt > 0.2, `the second click came within the first fade (gain ${secondAt})`);
  await page.waitForFunction(() => window.__fadeAtRelease !== null, null, { timeout: 5000 });
  assert.ok((await page.evaluate(() => window.__fadeAtRelease)) <= 0.001, `released at gain ${await page.evaluate(() => window.__fadeAtRelease)}`);
  await statusIs(page, 'Live');
});

test('with fading off the output stays at full level and a stop cuts at once; the setting is stored', async (t) => {
  const rec = await liveStation(t);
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

test('the sleep timer fades out over its last 10 seconds and then stops', async (t) => {
  const rec = await liveStation(t);
  const app = await openApp(t, { answer: () => [rec], clock: true, init: recordRamps });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  // The clock jumps fifteen minutes while the station plays in real time: a
  // moment of buffering on a busy machine would otherwise let the jumped
  // clock judge the connection dead long before the timer ends.
  await page.evaluate(() => window.twDebug.setWatchdog(false));
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.locator('#sleep').selectOption('15');
  // The page's clock jumps while the audio clock runs in real time, so the ramps
  // the page asks for are recorded rather than waited for.
  await page.evaluate(() => (window.__ramps = []));
  const rampsDown = () => page.evaluate(() => window.__ramps.filter(([v]) => v === 0));
  await page.clock.runFor(15 * 60000 - 10000 - 1);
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
  const rec = await liveStation(t);
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  await page.locator('#sleep').selectOption('30');
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await faderAbove(page, 0.999);
  assert.equal(await page.locator('#sleep').inputValue(), '30');
});

test('resume at start: off by default; on, it plays the latest history station, or asks for Play when autoplay is refused', async (t) => {
  const rec = await liveStation(t, 'Resumed Radio');
  const older = makeStation(2, { name: 'Older' });
  const off = await openApp(t, { state: { history: [rec, older] } });
  // The first beat goes out once start-up is through, after a resumed play would have begun.
  await until(() => off.routeCalls('beat').length >= 1, 'the first beat');
  assert.equal(await off.page.locator('#status').textContent(), 'Ready');
  assert.equal(off.routeCalls('stream').length, 0);
  await off.page.locator('.nav', { hasText: 'Settings' }).click();
  const box = off.page.getByLabel('Resume the last station at start');
  assert.equal(await box.isChecked(), false);
  await box.check();
  await waitForStored(off, (s) => s.resume === true);

  const on = await openApp(t, { state: { history: [rec, older], resume: true } });
  await statusIs(on.page, 'Live');
  assert.equal(await on.page.locator('#nowName').textContent(), 'Resumed Radio');

  const refuse = () => {
    HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('no gesture', 'NotAllowedError'));
  };
  const refused = await openApp(t, { state: { history: [rec], resume: true }, init: refuse });
  await statusIs(refused.page, 'Press Play to start');
  assert.equal(await refused.page.locator('#nowName').textContent(), 'Resumed Radio');
  assert.equal(await refused.page.locator('#toggle').isDisabled(), false);
});
