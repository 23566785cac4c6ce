// The filter bar across the whole range of window widths (lib/widths.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './lib/env.mjs';
import { sampleStations } from './lib/fakes.mjs';
import { sweep } from './lib/widths.mjs';

test('the filter bar wraps as whole groups, never leaving a button alone on a row', async (t) => {
  const app = await openApp(t, { answer: () => sampleStations() });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  const problems = [];
  for (const width of sweep) {
    await page.setViewportSize({ width, height: 800 });
    const found = await page.evaluate(() => {
      const form = document.querySelector('.filterbar');
      const controls = [...form.querySelectorAll('input, select, button')];
      const apply = controls.find((c) => c.textContent === 'Apply');
      const top = (e) => Math.round(e.getBoundingClientRect().top);
      const out = [];
      if (!controls.some((c) => c !== apply && top(c) === top(apply))) out.push('Apply alone on its row');
      const right = form.getBoundingClientRect().right;
      for (const c of controls) if (c.getBoundingClientRect().right > right + 0.5) out.push(`${c.getAttribute('aria-label') || c.textContent} spills out`);
      return out;
    });
    for (const p of found) problems.push(`${width} px: ${p}`);
  }
  assert.deepEqual(problems.slice(0, 60), []);
});
