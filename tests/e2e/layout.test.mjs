import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './lib/env.mjs';
import { makeStation, sampleStations } from './lib/fakes.mjs';

const box = (page, sel) => page.locator(sel).first().boundingBox();
const shown = (page, sel) => page.locator(sel).first().isVisible();

test('the layout follows the window width at 1081, 1080, 850 and 610 px', async (t) => {
  const app = await openApp(t, { answer: () => sampleStations() });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  const table = [
    // width, sidebar, inspector (0 = hidden), format column, country column, nav labels, player bar height
    [1280, 212, 264, true, true, true, 82],
    [1081, 212, 264, true, true, true, 82],
    [1080, 188, 220, false, true, true, 82],
    [850, 164, 0, false, true, true, 82],
    [610, 52, 0, false, false, false, 104],
  ];
  for (const [width, side, inspector, format, country, labels, barHeight] of table) {
    await page.setViewportSize({ width, height: 800 });
    const at = `at ${width} px`;
    assert.equal((await box(page, 'aside')).width, side, at);
    if (inspector) assert.equal((await box(page, '#inspector')).width, inspector, at);
    else assert.equal(await shown(page, '#inspector'), false, at);
    assert.equal(await shown(page, '.station .quality'), format, at);
    assert.equal(await shown(page, '.station .country'), country, at);
    assert.equal(await shown(page, '.nav span + span'), labels, at);
    assert.equal(await shown(page, '.nav-label'), labels, at);
    assert.equal(await shown(page, '.topbar kbd'), width > 610, at);
    const bar = await box(page, '.player');
    assert.equal(bar.height, barHeight, at);
    assert.equal(bar.width, width, at);
    const right = await box(page, '.player .right');
    const now = await box(page, '.player .now');
    // At 610 px the right-hand group has a row of its own.
    assert.equal(right.y > now.y + now.height - 1, width <= 610, at);
    // The body itself never scrolls.
    assert.deepEqual(await page.evaluate(() => [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight]), [width, 800], at);
  }
});

test('a very long name is cut in the table and the player bar and wraps in the inspector', async (t) => {
  const long = sampleStations().find((r) => r.name.length >= 300);
  const app = await openApp(t, { answer: () => [long] });
  const { page } = app;
  const row = page.locator('.station').first();
  await row.click();
  const cut = (sel) => page.locator(sel).first().evaluate((e) => [getComputedStyle(e).textOverflow, e.scrollWidth > e.clientWidth, e.getBoundingClientRect().height]);
  const [overflow, clipped, height] = await cut('.station .station-name');
  assert.deepEqual([overflow, clipped], ['ellipsis', true]);
  assert.ok(height < 20);
  await row.locator('.play').click();
  const [o2, c2] = await cut('#nowName');
  assert.deepEqual([o2, c2], ['ellipsis', true]);
  const name = await box(page, '#inspector .inspect-name');
  assert.ok(name.height > 100, 'the inspector name wraps over many lines');
  assert.ok(name.width <= 224);
});

test('the light theme changes every token and the text on accent buttons', async (t) => {
  const app = await openApp(t, { state: { history: [sampleStations()[0]] } });
  const { page } = app;
  const look = () =>
    page.evaluate(() => {
      const cs = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
      return [cs('body', 'backgroundColor'), cs('aside', 'backgroundColor'), cs('.resume .primary', 'color'), cs('.resume .primary', 'backgroundColor'), cs('#search', 'color')];
    });
  assert.deepEqual(await look(), ['rgb(23, 24, 27)', 'rgb(29, 30, 34)', 'rgb(33, 27, 19)', 'rgb(217, 179, 108)', 'rgb(241, 241, 243)']);
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await page.getByLabel('Appearance').selectOption('light');
  await page.locator('.nav', { hasText: 'Discover' }).click();
  assert.deepEqual(await look(), ['rgb(250, 250, 250)', 'rgb(240, 240, 242)', 'rgb(255, 255, 255)', 'rgb(134, 89, 26)', 'rgb(33, 34, 40)']);
});

test('the brand name keeps inside the sidebar at every width that shows it', async (t) => {
  const app = await openApp(t, { brand: true });
  const { page } = app;
  const problems = [];
  for (const width of [611, 700, 850, 851, 1080, 1081, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    const [nameRight, innerRight] = await page.evaluate(() => {
      const aside = document.querySelector('aside');
      const cs = getComputedStyle(aside);
      const inner = aside.getBoundingClientRect().right - parseFloat(cs.paddingRight) - parseFloat(cs.borderRightWidth);
      return [document.querySelector('.brand-name').getBoundingClientRect().right, inner];
    });
    if (nameRight > innerRight + 0.5) problems.push(`${width} px: ${nameRight} > ${innerRight}`);
  }
  assert.deepEqual(problems, []);
});

test('the table header stays in view below the top bar while the list scrolls', async (t) => {
  const recs = Array.from({ length: 40 }, (_, i) => makeStation(i + 1));
  const app = await openApp(t, { answer: () => recs });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–40' }).waitFor();
  for (const width of [1280, 1080, 610]) {
    await page.setViewportSize({ width, height: 800 });
    await page.evaluate(() => (document.querySelector('main').scrollTop = 900));
    const [headTop, barBottom, hit] = await page.evaluate(() => {
      const head = document.querySelector('.tablehead').getBoundingClientRect();
      const bar = document.querySelector('.topbar').getBoundingClientRect();
      const at = document.elementFromPoint(head.left + 60, head.top + head.height / 2);
      return [head.top, bar.bottom, !!at && !!at.closest('.tablehead')];
    });
    assert.ok(Math.abs(headTop - barBottom) <= 1, `${width} px: header at ${headTop}, top bar ends at ${barBottom}`);
    assert.ok(hit, `${width} px: the header is on top of the rows`);
  }
});
