import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('keyboard');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

test('shortcuts: P plays and stops, M mutes, + and − step the volume, F favorites the focused row; none while typing', async (t) => {
  const station = await icyStation(mp3);
  t.after(() => station.close());
  const recs = [makeStation(1, { name: 'Key Radio', url_resolved: station.base + '/k' }), makeStation(2, { name: 'Other Radio' })];
  const app = await openApp(t, { answer: () => recs, state: { volume: 50 } });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('.station').first().focus();
  await page.keyboard.press('p');
  await statusIs(page, 'Stopped');
  await page.keyboard.press('p');
  await statusIs(page, 'Live');

  await page.keyboard.press('m');
  assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'true');
  assert.equal(await page.evaluate(() => document.getElementById('audio').muted), true);
  await page.keyboard.press('m');
  assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'false');

  await page.keyboard.press('+');
  await page.keyboard.press('=');
  assert.equal(await page.locator('#volume').inputValue(), '60');
  assert.equal(await page.evaluate(() => document.getElementById('audio').volume), 0.6);
  await page.keyboard.press('-');
  assert.equal(await page.locator('#volume').inputValue(), '55');
  await waitForStored(app, (s) => s.volume === 55);

  // F on a focused row toggles that row's favorite.
  await page.locator('.station').nth(1).focus();
  await page.keyboard.press('f');
  let stored = await waitForStored(app, (s) => (s.favorites || []).length === 1);
  assert.equal(stored.favorites[0].name, 'Other Radio');
  assert.equal(await page.locator('.station').nth(1).locator('.fav').evaluate((b) => b.classList.contains('on')), true);
  await page.keyboard.press('f');
  stored = await waitForStored(app, (s) => s.favorites.length === 0);

  // In the search field the letters are text.
  await page.locator('#search').focus();
  await page.keyboard.type('pmf-');
  assert.equal(await page.locator('#search').inputValue(), 'pmf-');
  // Still playing (a busy machine may be buffering a moment).
  assert.match(await page.locator('#status').textContent(), /^(Live|Buffering…)$/);
  assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), 'false');
  assert.equal(await page.locator('#volume').inputValue(), '55');
  assert.deepEqual(app.storedState().favorites, []);
});

test('Settings lists the keyboard shortcuts', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const row = page.locator('.setting', { hasText: 'Keyboard shortcuts' });
  const pairs = await row.locator('dt').evaluateAll((dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
  for (const pair of [
    ['Ctrl K', 'Search stations'],
    ['P', 'Play or stop'],
    ['M', 'Mute or unmute'],
    ['+', 'Volume up'],
    ['−', 'Volume down'],
    ['F', 'Favorite the focused station, else the one playing'],
    ['Alt ↑ ↓', 'Move a favorite up or down'],
  ]) {
    assert.ok(pairs.some(([k, w]) => k === pair[0] && w === pair[1]), JSON.stringify(pair) + ' in ' + JSON.stringify(pairs));
  }
  // The search box's hint goes at 610 px; the list keeps its keys.
  await page.setViewportSize({ width: 610, height: 800 });
  assert.deepEqual(await row.locator('kbd').evaluateAll((ks) => ks.map((k) => k.getBoundingClientRect().width > 0)), pairs.map(() => true));
});
