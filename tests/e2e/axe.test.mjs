// axe-core over every page in both themes. Its source goes in through the
// test driver, so the page's own policy (script only from its origin) stays
// as the player sends it.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { openApp, statusIs } from './lib/env.mjs';
import { icyStation, makeStation, sampleStations } from './lib/fakes.mjs';
import { makeMP3, mediaFolder } from './lib/media.mjs';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const media = mediaFolder('axe');
let mp3;
before(() => {
  mp3 = makeMP3(media);
});

// The serious and critical findings, one line each: rule, impact, where.
async function findings(page, where) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ') + ' ' + (n.failureSummary || '').split('\n').slice(1, 2).join('')) }));
  });
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => `${where}: ${v.id} (${v.impact}) ${v.nodes.slice(0, 4).join(' | ')}`);
}

test('axe finds nothing serious or critical on any page, in either theme, wide and narrow', async (t) => {
  const station = await icyStation(mp3, { title: 'Axe Artist - Axe Song' });
  t.after(() => station.close());
  const records = sampleStations();
  records[0].url_resolved = station.base + '/live';
  const own = { name: 'Own Axe', url: station.base + '/own', url_resolved: '' };
  const app = await openApp(t, {
    answer: () => records,
    state: {
      favorites: [records[1], own, makeStation(9)],
      ownStations: [own.url],
      // The Favorites page in groups: a heading row before each group's rows.
      favoriteGroups: [{ id: 'g1', name: 'Jazz' }, { id: 'g2', name: 'Empty' }],
      favoriteGroupOf: { [records[1].stationuuid]: 'g1' },
      history: [records[0]],
      songs: [{ title: 'Earlier Artist - Earlier Song', station: records[0].name, time: '2026-01-05T09:00:00Z' }],
    },
  });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–' }).waitFor();
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  await page.locator('#nowDetail', { hasText: 'Axe Song' }).waitFor({ timeout: 15000 });
  // A selected row that does not play, beside the playing one.
  await page.locator('.station').nth(1).click();
  const problems = [];
  const nav = async (label) => {
    await page.locator('.nav', { hasText: label }).click();
    await page.locator('#notice, .settings').first().waitFor();
  };
  for (const theme of ['dark', 'light']) {
    await nav('Settings');
    await page.getByLabel('Appearance').selectOption(theme);
    problems.push(...(await findings(page, `${theme} Settings`)));
    for (const label of ['Discover', 'All stations', 'Countries']) {
      await nav(label);
      await page.locator('#list .station').first().waitFor();
      await page.locator('.station').nth(1).click();
      problems.push(...(await findings(page, `${theme} ${label}`)));
    }
    await nav('Favorites');
    await page.locator('.station', { hasText: 'Own Axe' }).click();
    problems.push(...(await findings(page, `${theme} Favorites`)));
    await page.getByRole('button', { name: 'Add station' }).click();
    await page.locator('dialog.station-dialog').getByRole('button', { name: 'Save' }).click();
    problems.push(...(await findings(page, `${theme} Add dialog`)));
    await page.locator('dialog.station-dialog').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('#list .group-head').first().waitFor();
    await page.getByRole('button', { name: 'Groups', exact: true }).click();
    await page.locator('dialog').getByRole('button', { name: 'Add group' }).click();
    await page.locator('dialog').getByRole('alert').filter({ hasText: 'Enter a name for the group.' }).waitFor();
    problems.push(...(await findings(page, `${theme} Groups dialog`)));
    await page.locator('dialog').getByRole('button', { name: 'Done' }).click();
    await nav('History');
    problems.push(...(await findings(page, `${theme} History`)));
    for (const width of [850, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.locator('#details').click();
      problems.push(...(await findings(page, `${theme} History at ${width} px with the details open`)));
      await page.keyboard.press('Escape');
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  assert.deepEqual(problems, []);
});
