// The system's media controls and mute.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs } from './lib/env.mjs';
import { icyStation, fileServer, makeStation } from './lib/fakes.mjs';
import { press, recordActions } from './lib/live.mjs';
import { mediaState, toggleShows } from './lib/media-pause.mjs';
import { makeLogo, makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('keys');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

test('media keys and the system controls: play, pause, stop, previous and next, the playback state and the artwork', async (t) => {
  const station = await icyStation(mp3);
  t.after(() => station.close());
  makeLogo(media);
  const logos = await fileServer(media);
  t.after(() => logos.close());
  const logo = logos.base + '/logo.png';
  const recs = [1, 2].map((n) => makeStation(n, { name: `Keys ${n}`, url_resolved: station.base + '/k' + n, favicon: n === 1 ? logo : '' }));
  const app = await openApp(t, { answer: () => recs, init: recordActions });
  const { page } = app;
  assert.deepEqual((await page.evaluate(() => Object.keys(window.__actions))).sort(), [
    'nexttrack',
    'pause',
    'play',
    'previoustrack',
    'seekbackward',
    'seekforward',
    'seekto',
    'stop',
  ]);
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  assert.equal(await mediaState(page), 'playing');
  assert.deepEqual(await page.evaluate(() => navigator.mediaSession.metadata.artwork.map((a) => a.src)), [new URL('image?url=' + encodeURIComponent(logo), app.player.url).href]);
  // An MSE stream pauses and keeps coming: the toggle still offers Stop.
  await press(page, 'pause');
  await statusIs(page, 'Paused');
  assert.deepEqual([await toggleShows(page), await mediaState(page)], ['stop', 'paused']);
  await press(page, 'play');
  await statusIs(page, 'Live');
  assert.equal(await toggleShows(page), 'stop');
  await press(page, 'nexttrack');
  assert.equal(await page.locator('#nowName').textContent(), 'Keys 2');
  await statusIs(page, 'Live');
  await press(page, 'previoustrack');
  assert.equal(await page.locator('#nowName').textContent(), 'Keys 1');
  await press(page, 'stop');
  await statusIs(page, 'Stopped');
  assert.equal(await mediaState(page), 'paused');
});

// A pause from outside on <audio src>: media-outside-pause; after every way of ending a play,
// on both paths: media-pause-mse and media-pause-element.

test('mute shows plainly: the button in the accent state and the slider drawn as muted', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  const look = () =>
    page.evaluate(() => {
      const m = document.getElementById('mute');
      const v = document.getElementById('volume');
      return [m.classList.contains('on'), getComputedStyle(m).color, m.getAttribute('aria-pressed'), getComputedStyle(v).opacity, getComputedStyle(v).accentColor];
    });
  const unmuted = await look();
  assert.deepEqual(unmuted.slice(0, 3), [false, 'rgb(160, 161, 169)', 'false']);
  await page.locator('#mute').click();
  const muted = await look();
  assert.deepEqual(muted.slice(0, 3), [true, 'rgb(217, 179, 108)', 'true']);
  assert.ok(muted[3] !== unmuted[3] || muted[4] !== unmuted[4], 'the slider looks different while muted');
  assert.equal(await page.evaluate(() => document.getElementById('audio').muted), true);
  await page.locator('#mute').click();
  await page.mouse.move(0, 0);
  assert.deepEqual(await look(), unmuted);
});
