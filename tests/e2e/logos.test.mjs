// Station logos in the table, the inspector and the player bar, through the image relay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openApp, settled } from './lib/env.mjs';
import { fileServer, listen, makeStation } from './lib/fakes.mjs';
import { makeLogo } from './lib/media.mjs';

test('logos come through the image relay; a logo that fails leaves the placeholder', async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-e2e-logo-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  makeLogo(folder);
  const origin = await fileServer(folder);
  t.after(() => origin.close());
  const good = origin.base + '/logo.png';
  const app = await openApp(t, {
    answer: () => [
      makeStation(1, { name: 'With logo', favicon: good }),
      makeStation(2, { name: 'Broken logo', favicon: origin.base + '/missing.png' }),
      makeStation(3, { name: 'Odd logo', favicon: 'javascript:alert(1)' }),
    ],
  });
  const { page } = app;
  const withLogo = page.locator('.station', { hasText: 'With logo' }).locator('.art img');
  await page.waitForFunction(() => [...document.querySelectorAll('.station .art img')].every((i) => i.complete));
  assert.equal(await withLogo.getAttribute('src'), 'image?url=' + encodeURIComponent(good));
  assert.ok((await withLogo.evaluate((i) => i.naturalWidth)) > 0);
  assert.deepEqual(await withLogo.evaluate((i) => [i.alt, i.loading, i.referrerPolicy]), ['', 'lazy', 'no-referrer']);
  await page.locator('.station', { hasText: 'Broken logo' }).locator('.art img').waitFor({ state: 'detached' });
  assert.equal(await page.locator('.station', { hasText: 'Broken logo' }).locator('.art svg').count(), 1);
  assert.equal(await page.locator('.station', { hasText: 'Odd logo' }).locator('.art img').count(), 0);
  assert.ok(origin.requests.includes('/logo.png'));
  // The inspector's art box takes the logo too.
  await page.locator('.station', { hasText: 'With logo' }).click();
  await page.locator('#inspector .art img').waitFor();
});

test('a logo shows only once loaded; a failed logo is asked for once; rows and logos survive select, play, stop and favorite', async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-e2e-logo-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const png = fs.readFileSync(makeLogo(folder));
  let releaseSlow;
  const slowHeld = new Promise((r) => (releaseSlow = r));
  const origin = await listen(async (req, res) => {
    if (req.url === '/slow.png') await slowHeld;
    if (req.url === '/missing.png') return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'image/png' }).end(png);
  });
  t.after(() => origin.close());
  const gone = await listen(() => {});
  await gone.close();
  const recs = [
    makeStation(1, { name: 'Good logo', favicon: origin.base + '/logo.png', url_resolved: gone.base + '/a' }),
    makeStation(2, { name: 'Failing logo', favicon: origin.base + '/missing.png' }),
    makeStation(3, { name: 'Slow logo', favicon: origin.base + '/slow.png' }),
    makeStation(4, { name: 'Second failing logo', favicon: origin.base + '/missing.png?2' }),
  ];
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  const row = (name) => page.locator('.station', { hasText: name }).first();
  // While the slow logo loads, the box shows the placeholder on the surface colour, no bright square.
  await row('Slow logo').locator('.art img').waitFor({ state: 'attached' });
  const look = await row('Slow logo').locator('.art').evaluate((box) => {
    const img = box.querySelector('img');
    const cs = getComputedStyle(img);
    return [img.complete, cs.opacity === '0' || cs.visibility === 'hidden', getComputedStyle(box).backgroundColor];
  });
  assert.deepEqual(look, [false, true, 'rgb(34, 35, 39)']);
  releaseSlow();
  await page.waitForFunction(() => [...document.querySelectorAll('.station .art img')].every((i) => i.complete && i.naturalWidth > 0));
  assert.deepEqual(
    await row('Good logo').locator('.art img').evaluate((i) => [getComputedStyle(i).opacity, getComputedStyle(i).backgroundColor]),
    ['1', 'rgb(244, 244, 244)'],
  );
  assert.equal(await row('Failing logo').locator('.art img').count(), 0);

  // Show each station once in the inspector, then count from there.
  for (const r of recs) await row(r.name).click();
  await page.evaluate(() => document.querySelectorAll('.station').forEach((d, i) => (d.__mark = i)));
  const images = () => app.requests.filter((u) => u.includes('/image?url=')).length;
  const before = images();
  for (const r of [...recs, recs[0]]) await row(r.name).click();
  await row('Good logo').dblclick();
  await page.locator('#toggle').click();
  await row('Slow logo').locator('.icon:not(.play)').click();
  await row('Failing logo').locator('.icon:not(.play)').click();
  await page.locator('#inspector .inspect-actions .icon').click();
  await settled(page);
  assert.equal(images() - before, 0, 'no logo is fetched again');
  for (const u of ['/missing.png', '/missing.png?2']) {
    assert.equal(app.requests.filter((x) => x.endsWith('/image?url=' + encodeURIComponent(origin.base + u))).length, 1, u);
  }
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.station')].map((d) => d.__mark)), [0, 1, 2, 3]);
  assert.equal(await row('Slow logo').locator('.icon.on').count(), 1);
});
