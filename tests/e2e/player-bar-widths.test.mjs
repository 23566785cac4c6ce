// The player bar across the whole range of window widths (lib/widths.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './lib/env.mjs';
import { sampleStations } from './lib/fakes.mjs';
import { sweep } from './lib/widths.mjs';

test('the player bar: its groups never overlap from 400 to 2000 px, every control takes its own clicks, and both rows fit at 610 px and below', async (t) => {
  const app = await openApp(t, { answer: () => sampleStations() });
  const { page } = app;
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  // A current station enables every control; playing it is not needed.
  await page.locator('.station').first().click();
  await page.locator('.station').first().locator('.play').click();
  await page.locator('#toggle').click();
  const problems = [];
  for (const width of sweep) {
    await page.setViewportSize({ width, height: 800 });
    const found = await page.evaluate(() => {
      const out = [];
      const rect = (e) => e.getBoundingClientRect();
      const bar = rect(document.querySelector('.player'));
      const groups = ['.now', '.controls', '.right'].map((s) => [s, document.querySelector('.player ' + s)]);
      for (const [s, g] of groups) {
        for (const c of g.children) {
          const r = rect(c);
          const gr = rect(g);
          if (r.left < gr.left - 0.5 || r.right > gr.right + 0.5) out.push(`${c.id || c.className} spills out of ${s}`);
          if (r.top < bar.top + 3 || r.bottom > bar.bottom - 3) out.push(`${c.id || c.className} touches the bar's edge`);
        }
      }
      for (let i = 0; i < groups.length; i++) {
        for (let j = i + 1; j < groups.length; j++) {
          const a = rect(groups[i][1]);
          const b = rect(groups[j][1]);
          if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) out.push(`${groups[i][0]} overlaps ${groups[j][0]}`);
        }
      }
      for (const id of ['prev', 'toggle', 'next', 'nowFav', 'mute', 'volume', 'sleep']) {
        const e = document.getElementById(id);
        const r = rect(e);
        for (const x of [r.left + 2, r.left + r.width / 2, r.right - 2]) {
          const hit = document.elementFromPoint(x, r.top + r.height / 2);
          if (!hit || !e.contains(hit)) out.push(`${id} at x=${Math.round(x)} goes to ${hit && (hit.id || hit.className)}`);
        }
      }
      return out;
    });
    for (const p of found) problems.push(`${width} px: ${p}`);
  }
  assert.deepEqual(problems.slice(0, 60), []);
});
