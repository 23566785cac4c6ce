import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { icyStation, makeStation } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';
import { answerDialogs } from './lib/files.mjs';

const media = mediaFolder('narrow');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

// A library with an own station on a live loopback station and a directory favorite.
async function ownLibrary(t, title = 'Narrow Artist - Narrow Song') {
  const station = await icyStation(mp3, { title });
  t.after(() => station.close());
  const own = { name: 'My Own', url: station.base + '/own', url_resolved: '' };
  const other = makeStation(2, { name: 'Directory Two' });
  const third = makeStation(3, { name: 'Directory Three' });
  return { station, own, state: { favorites: [own, other, third], ownStations: [own.url] } };
}

const focusedText = (page) => page.evaluate(() => document.activeElement && (document.activeElement.getAttribute('aria-label') || document.activeElement.textContent));
const inView = (page, sel) =>
  page.evaluate((s) => {
    const out = [];
    for (const e of document.querySelectorAll(s)) {
      const r = e.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      out.push([e.getAttribute('aria-label') || e.textContent, r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth && !!hit && e.contains(hit)]);
    }
    return out;
  }, sel);

test('at 850 and 610 px the details panel opens over the list with every action of it, and closes with Escape', async (t) => {
  const { state } = await ownLibrary(t);
  const app = await openApp(t, { state });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station', { hasText: 'My Own' }).dblclick();
  await statusIs(page, 'Live');
  await page.locator('#inspector .track-title', { hasText: 'Narrow Song' }).waitFor({ timeout: 15000 });
  assert.equal(await page.locator('#details').isVisible(), false, 'beside the list the panel needs no button');
  for (const width of [850, 610]) {
    await page.setViewportSize({ width, height: 800 });
    assert.equal(await page.locator('#inspector').isVisible(), false, `${width} px: hidden until asked for`);
    await page.locator('#details').click();
    assert.equal(await page.locator('#details').getAttribute('aria-expanded'), 'true');
    assert.equal(await focusedText(page), 'Close station details');
    const buttons = await inView(page, '#inspector button');
    const names = buttons.map(([n]) => n);
    for (const wanted of ['Stop', 'Favorite', 'Edit', 'Remove', 'Copy title']) assert.ok(names.some((n) => n.startsWith(wanted)), `${width} px: ${wanted} in ${names}`);
    assert.deepEqual(buttons.filter(([, shown]) => !shown), [], `${width} px: every button of the panel is on screen and on top`);
    // The player bar stays usable below the panel.
    assert.deepEqual((await inView(page, '#toggle')).map(([, v]) => v), [true]);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#inspector').isVisible(), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'details');
    // Its actions work from there: Edit opens the dialog.
    await page.locator('#details').click();
    await page.locator('#inspector').getByRole('button', { name: 'Edit' }).click();
    await page.locator('dialog.station-dialog').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('#inspector .details-close').click();
  }
  // Wide again: the panel is in its column and the button is gone.
  await page.setViewportSize({ width: 1280, height: 800 });
  assert.equal(await page.locator('#inspector').isVisible(), true);
  assert.equal(await page.locator('#details').isVisible(), false);
});

test('focus stays on the panel control after Play/Stop, the heart and a saved Edit, and moves to the next row after Remove', async (t) => {
  const { state } = await ownLibrary(t);
  const app = await openApp(t, { state });
  const { page } = app;
  const dialogs = answerDialogs(page, [true]);
  await page.evaluate(() => window.twDebug.allowLoopbackStations(true));
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station', { hasText: 'Directory Two' }).click();
  const panel = page.locator('#inspector');
  await panel.getByRole('button', { name: 'Favorite' }).focus();
  await page.keyboard.press('Enter');
  await waitForStored(app, (s) => s.favorites.length === 2);
  assert.equal(await focusedText(page), 'Favorite Directory Two', 'the heart keeps focus though the panel was redrawn');
  assert.equal(await panel.getByRole('button', { name: 'Favorite Directory Two' }).evaluate((b) => b.classList.contains('on')), false);

  await page.locator('.station', { hasText: 'My Own' }).click();
  await panel.getByRole('button', { name: 'Play station' }).focus();
  await page.keyboard.press('Enter');
  await statusIs(page, 'Live');
  assert.equal(await focusedText(page), 'Stop My Own');
  await page.keyboard.press('Enter');
  await statusIs(page, 'Stopped');
  assert.equal(await focusedText(page), 'Play station My Own');

  await panel.getByRole('button', { name: 'Edit' }).focus();
  await page.keyboard.press('Enter');
  const dialog = page.locator('dialog.station-dialog');
  await dialog.getByLabel('Name', { exact: true }).fill('My Own, renamed');
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.station .station-name', { hasText: 'My Own, renamed' }).waitFor();
  assert.equal(await focusedText(page), 'Edit', 'back on the redrawn panel’s Edit button');

  // Rows: My Own, renamed; Directory Three. Removing the first focuses the one that took its place.
  await panel.getByRole('button', { name: 'Remove' }).focus();
  await page.keyboard.press('Enter');
  await waitForStored(app, (s) => s.favorites.length === 1);
  assert.deepEqual(dialogs, [], 'Remove asks nothing: Undo is offered instead');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('station') && document.activeElement.textContent.includes('Directory Three')), true);
});

test('a new song arriving keeps focus on the same song’s Copy button in the Songs list', async (t) => {
  const { station, state } = await ownLibrary(t, 'Song One');
  const app = await openApp(t, { state });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station', { hasText: 'My Own' }).dblclick();
  await statusIs(page, 'Live');
  await page.locator('#nowDetail', { hasText: 'Song One' }).waitFor({ timeout: 15000 });
  station.title = 'Song Two';
  await page.locator('#nowDetail', { hasText: 'Song Two' }).waitFor({ timeout: 15000 });
  await page.locator('.nav', { hasText: 'History' }).click();
  const copyOf = (title) => page.locator('#songs .song', { hasText: title }).getByRole('button', { name: 'Copy title' });
  await copyOf('Song One').focus();
  station.title = 'Song Three';
  await page.locator('#songs .song .station-name', { hasText: 'Song Three' }).waitFor({ timeout: 15000 });
  assert.equal(
    await page.evaluate(() => {
      const a = document.activeElement;
      return a.getAttribute('aria-label') + ' / ' + a.closest('.song').querySelector('.station-name').textContent;
    }),
    'Copy title Song One / Song One',
  );
});

test('editing the station that plays renames the player bar and keeps its heart and the panel’s Stop', async (t) => {
  const { station, state } = await ownLibrary(t);
  const app = await openApp(t, { state });
  const { page } = app;
  await page.evaluate(() => window.twDebug.allowLoopbackStations(true));
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('.station', { hasText: 'My Own' }).dblclick();
  await statusIs(page, 'Live');
  assert.equal(await page.locator('#nowFav').evaluate((b) => b.classList.contains('on')), true);
  await page.locator('#inspector').getByRole('button', { name: 'Edit' }).click();
  const dialog = page.locator('dialog.station-dialog');
  await dialog.getByLabel('Name', { exact: true }).fill('My Own, moved');
  await dialog.getByLabel('Stream address').fill(station.base + '/moved');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await page.locator('#nowName').textContent(), 'My Own, moved');
  assert.equal(await page.locator('#nowFav').evaluate((b) => b.classList.contains('on')), true, 'still a favorite');
  assert.equal(await page.locator('#inspector .inspect-name').textContent(), 'My Own, moved');
  assert.equal(await page.locator('#inspector .inspect-actions .primary').textContent(), 'Stop');
  assert.equal(await page.locator('.station.playing .station-name').textContent(), 'My Own, moved');
  // Stop and Play again use the new address.
  await page.locator('#toggle').click();
  await page.locator('#toggle').click();
  await statusIs(page, 'Live');
  assert.equal(new URL(app.routeCalls('stream').at(-1)).searchParams.get('url'), station.base + '/moved');
});
