// Start-up: the first view, the brand, the heartbeat and the order of saves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, until, waitForStored } from './lib/env.mjs';

test('start-up: no script errors, no policy violations, the initial player bar and inspector', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  for (const label of ['All stations', 'Countries', 'Favorites', 'History', 'Settings', 'Discover']) {
    await page.locator('.nav', { hasText: label }).click();
    await page.locator('h1', { hasText: label }).waitFor();
  }
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  assert.deepEqual(app.pageErrors, []);
  assert.deepEqual(await page.evaluate(() => window.__csp), []);
  // Only the brand file and station logos may be missing (the relay answers 404).
  const unexpected = app.consoleErrors.filter((e) => !/\/(brand|image\?url=[^/]*)$/.test(e.url));
  assert.deepEqual(unexpected, []);
  assert.ok(app.requests.every((u) => u.startsWith(app.player.url)), 'every request stays inside the token path');

  assert.equal(await page.title(), 'TideWhistle Radio');
  assert.deepEqual(
    await page.evaluate(() => ['nowName', 'nowDetail', 'status'].map((id) => document.getElementById(id).textContent)),
    ['No station playing', 'Select a station to listen', 'Ready'],
  );
  for (const id of ['toggle', 'nowFav', 'prev', 'next']) assert.equal(await page.locator('#' + id).isDisabled(), true, id);
  assert.equal(await page.locator('#inspector h2').textContent(), 'Select a station');
  assert.deepEqual(await page.locator('#browse .nav, #library .nav, #bottomnav .nav').allTextContents(), ['Discover', 'All stations', 'Countries', 'Favorites', 'History', 'Settings']);
  assert.equal(await page.locator('#brand').isHidden(), true, 'a missing brand image is hidden');
  assert.equal(await page.locator('.brand-name').innerText(), 'TideWhistle\nRadio');
  assert.deepEqual(await page.locator('#sleep option').evaluateAll((os) => os.map((o) => [o.value, o.textContent])), [
    ['0', 'Timer off'], ['15', '15 min'], ['30', '30 min'], ['60', '60 min'], ['90', '90 min'],
  ]);
  assert.equal(await page.locator('svg').evaluateAll((ss) => ss.every((s) => s.getAttribute('aria-hidden') === 'true')), true);
});

test('an installed brand image shows in the brand block', async (t) => {
  const app = await openApp(t, { brand: true });
  const { page } = app;
  await page.waitForFunction(() => document.getElementById('brand').complete);
  assert.equal(await page.locator('#brand').isVisible(), true);
  assert.ok((await page.locator('#brand').evaluate((i) => i.naturalWidth)) > 0);
  assert.deepEqual(await page.locator('#brand').boundingBox().then((b) => [b.width, b.height]), [33, 33]);
  assert.equal(app.consoleErrors.filter((e) => e.url.endsWith('/brand')).length, 0);
});

test('the heartbeat goes out at start and every 15 seconds', async (t) => {
  const app = await openApp(t, { clock: 'paused' });
  const { page } = app;
  const beats = () => app.routeCalls('beat').length;
  assert.equal(beats(), 1);
  await page.clock.runFor(14999);
  assert.equal(beats(), 1);
  await page.clock.runFor(1);
  await page.evaluate(() => fetch('app.js', { method: 'HEAD' }));
  assert.equal(beats(), 2);
  await page.clock.runFor(30000);
  assert.equal(beats(), 4);
});

test('saves go out one after another in call order; a refused save is reported', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  const seen = [];
  let release;
  const held = new Promise((r) => (release = r));
  await page.route(/\/state$/, async (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    const body = JSON.parse(route.request().postData());
    seen.push(body.theme + '/' + body.volume);
    if (seen.length === 1) await held;
    return route.continue();
  });
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Appearance').selectOption('light');
  await page.locator('#volume').fill('30');
  await page.getByLabel('Appearance').selectOption('dark');
  await until(() => seen.length >= 1, 'the first save');
  // The later saves wait for the first: none has gone out by the time a request made now is answered.
  await page.evaluate(() => fetch('app.js', { method: 'HEAD' }));
  assert.deepEqual(seen, ['light/75']);
  assert.equal(app.requests.filter((u) => u.endsWith('/state')).length, 2, 'the load and the first save');
  release();
  await waitForStored(app, (s) => s.theme === 'dark' && s.volume === 30);
  assert.deepEqual(seen, ['light/75', 'light/30', 'dark/30']);

  await page.unroute(/\/state$/);
  await page.route(/\/state$/, (route) =>
    route.request().method() === 'POST' ? route.fulfill({ status: 500, body: 'Save failed\n' }) : route.continue(),
  );
  await page.getByLabel('Appearance').selectOption('light');
  await page.locator('#status', { hasText: 'Could not save your library' }).waitFor();
});
