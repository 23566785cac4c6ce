// The details panel: at 850 and 610 px it opens over the list with every
// action of it, and editing the station that plays updates the panel and the
// player bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs } from './lib/env.mjs';
import { focusedText, inView, ownLibrary } from './lib/own-library.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('details-panel');

test('at 850 and 610 px the details panel opens over the list with every action of it, and closes with Escape', async (t) => {
  const { state } = await ownLibrary(t, tone.mp3);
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

test('editing the station that plays renames the player bar and keeps its heart and the panel’s Stop', async (t) => {
  const { station, state } = await ownLibrary(t, tone.mp3);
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
