// The sleep timer while nothing plays: when it stops, what its select shows,
// and a second choice that replaces the first. The page's clock jumps over the
// minutes between the moments checked (fastForward: each due timer fires
// once, as after a sleep of the computer; the timer's end is a time, not a
// count of ticks); a step of one millisecond shows the stop coming neither
// early nor late.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, pauseClock } from './lib/env.mjs';

test('a 15-minute sleep timer set while nothing plays stops and returns to "Timer off"', async (t) => {
  const app = await openApp(t, { clock: true });
  const { page } = app;
  await pauseClock(page);
  await page.locator('#sleep').selectOption('15');
  await page.clock.fastForward(15 * 60000 - 1);
  assert.equal(await page.locator('#status').textContent(), 'Ready');
  assert.equal(await page.locator('#sleep').inputValue(), '15');
  await page.clock.runFor(1);
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  assert.equal(await page.locator('#sleep').inputValue(), '0');
});

test('30 minutes, then 15 minutes ten minutes later: the stop comes 25 minutes after the first choice', async (t) => {
  const app = await openApp(t, { clock: true });
  const { page } = app;
  await pauseClock(page);
  await page.locator('#sleep').selectOption('30');
  await page.clock.fastForward(10 * 60000);
  await page.locator('#sleep').selectOption('15');
  await page.clock.fastForward(15 * 60000 - 1);
  assert.equal(await page.locator('#status').textContent(), 'Ready');
  await page.clock.runFor(1);
  assert.equal(await page.locator('#status').textContent(), 'Stopped');
  assert.equal(await page.locator('#sleep').inputValue(), '0');
  // "Timer off" only cancels.
  await page.locator('#sleep').selectOption('60');
  await page.locator('#sleep').selectOption('0');
  await page.evaluate(() => document.getElementById('status').replaceChildren('Ready'));
  await page.clock.fastForward(61 * 60000);
  assert.equal(await page.locator('#status').textContent(), 'Ready');
});

test('the sleep timer shows the minutes left, and its usual text again once off', async (t) => {
  const app = await openApp(t, { clock: 'paused' });
  const { page } = app;
  const shown = () => page.locator('#sleep').evaluate((s) => s.options[s.selectedIndex].textContent);
  await page.locator('#sleep').selectOption('30');
  assert.equal(await shown(), '30 min left');
  await page.clock.fastForward(10 * 60000 + 5000);
  assert.equal(await shown(), '20 min left');
  assert.equal(await page.locator('#sleep').getAttribute('title'), 'Sleep timer: 20 min left');
  await page.clock.fastForward(19 * 60000);
  assert.equal(await shown(), '1 min left');
  await page.locator('#sleep').selectOption('15');
  assert.equal(await shown(), '15 min left');
  assert.deepEqual(await page.locator('#sleep option').allTextContents(), ['Timer off', '15 min left', '30 min', '60 min', '90 min']);
  await page.locator('#sleep').selectOption('0');
  assert.deepEqual(await page.locator('#sleep option').allTextContents(), ['Timer off', '15 min', '30 min', '60 min', '90 min']);
  // Run to its end: the select is back at "Timer off" with its usual texts.
  await page.locator('#sleep').selectOption('15');
  await page.clock.fastForward(15 * 60000 + 1000);
  assert.equal(await page.locator('#sleep').inputValue(), '0');
  assert.deepEqual(await page.locator('#sleep option').allTextContents(), ['Timer off', '15 min', '30 min', '60 min', '90 min']);
});
