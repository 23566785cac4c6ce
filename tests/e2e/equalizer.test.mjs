import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, outputSettings, waitForStored } from './lib/env.mjs';
import { listen, makeStation } from './lib/fakes.mjs';

const values = (page) => page.locator('.eq-value').allTextContents();
const presetBox = (page) => page.getByLabel('Equalizer preset');

async function deadStation(t) {
  const gone = await listen(() => {});
  await gone.close();
  return makeStation(1, { name: 'Graph builder', url_resolved: gone.base + '/live' });
}

test('presets, "Custom" on a slider move, Reset, and the switch', async (t) => {
  const app = await openApp(t);
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await page.locator('.eq-title').textContent(), 'Equalizer');
  assert.deepEqual(await presetBox(page).locator('option').allTextContents(), ['Flat', 'Pop', 'Rock', 'Jazz', 'Classical', 'Electronic', 'Speech', 'Bass boost', 'Custom']);
  assert.equal(await presetBox(page).inputValue(), 'Flat');
  assert.deepEqual(await page.locator('.eq-freq').allTextContents(), ['31', '62', '125', '250', '500', '1k', '2k', '4k', '8k', '16k']);
  assert.equal(await page.locator('.eq-band input').nth(9).getAttribute('aria-label'), '16000 Hz gain');

  await presetBox(page).selectOption('Rock');
  assert.deepEqual(await values(page), ['+4', '+3', '+1', '-1', '-2', '0', '+2', '+3', '+4', '+3']);
  await waitForStored(app, (s) => s.eq.preset === 'Rock' && s.eq.values.join() === '4,3,1,-1,-2,0,2,3,4,3');

  // Moving a slider turns the preset into "Custom" at once and saves only on release.
  const posts = () => app.requests.filter((u) => u.endsWith('/state')).length;
  const before = posts();
  await page.getByLabel('500 Hz gain').evaluate((s) => {
    s.value = '5';
    s.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal(await presetBox(page).inputValue(), 'Custom');
  assert.equal((await values(page))[4], '+5');
  assert.equal(posts(), before);
  await page.getByLabel('500 Hz gain').dispatchEvent('change');
  await waitForStored(app, (s) => s.eq.preset === 'Custom' && s.eq.values[4] === 5);
  // Keyboard moves work the same way.
  await page.getByLabel('31 Hz gain').focus();
  await page.keyboard.press('ArrowUp');
  assert.equal((await values(page))[0], '+5');

  // Choosing "Custom" itself changes nothing and saves nothing.
  // Counted once the page has the answer to its Rock save: the file on disk can change before
  // the browser's request event reaches this process.
  const rockSaved = page.waitForResponse((r) => r.url().endsWith('/state') && (r.request().postData() || '').includes('"preset":"Rock"'));
  await presetBox(page).selectOption('Rock');
  await rockSaved;
  await waitForStored(app, (s) => s.eq.preset === 'Rock');
  const savedRock = posts();
  await presetBox(page).selectOption('Custom');
  assert.equal(await presetBox(page).inputValue(), 'Rock');
  assert.deepEqual(await values(page), ['+4', '+3', '+1', '-1', '-2', '0', '+2', '+3', '+4', '+3']);
  await page.evaluate(() => fetch('beat'));
  assert.equal(posts(), savedRock);

  await page.getByRole('button', { name: 'Reset' }).click();
  assert.equal(await presetBox(page).inputValue(), 'Flat');
  assert.deepEqual(await values(page), Array(10).fill('0'));
  await waitForStored(app, (s) => s.eq.preset === 'Flat' && s.eq.values.every((v) => v === 0));

  // Off: the controls are disabled and the stored curve stays.
  await presetBox(page).selectOption('Speech');
  await page.getByLabel('Enable equalizer').uncheck();
  assert.equal(await presetBox(page).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: 'Reset' }).isDisabled(), true);
  assert.equal(await page.locator('.eq-band input:disabled').count(), 10);
  const off = await waitForStored(app, (s) => s.eq.enabled === false);
  assert.deepEqual(off.eq.values, [-5, -4, -2, 1, 3, 4, 3, 1, -1, -3]);
  await page.getByLabel('Enable equalizer').check();
  assert.equal(await page.locator('.eq-band input:disabled').count(), 0);
});

test('the preamp keeps headroom and the bands follow the presets in the live graph', async (t) => {
  const rec = await deadStation(t);
  const app = await openApp(t, { answer: () => [rec] });
  const { page } = app;
  // Chosen before anything played: the first play builds the graph with it.
  await page.locator('.nav', { hasText: 'Settings' }).click();
  await presetBox(page).selectOption('Pop');
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await page.locator('.station').first().dblclick();
  const settled = (gain, bands) =>
    page.waitForFunction(
      ([g, b]) => {
        const out = window.twDebug.output();
        return !!out && Math.abs(out.preamp - g) < 1e-3 && out.bands.every((n, i) => Math.abs(n.gain - b[i]) < 1e-2);
      },
      [gain, bands],
    );
  await settled(0.5012, [-1, 2, 3, 2, 0, -1, 1, 3, 2, 0]);
  const out = await outputSettings(page);
  assert.deepEqual(
    [out.bands.map((n) => [n.type, n.frequency, +n.q.toFixed(2)]), out.limiter.threshold, out.limiter.knee, out.limiter.ratio, +out.limiter.attack.toFixed(3), +out.limiter.release.toFixed(2)],
    [[31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000].map((f) => ['peaking', f, 1.4]), -2, 0, 20, 0.003, 0.15],
  );
  await page.locator('.nav', { hasText: 'Settings' }).click();
  for (const [name, gain, bands] of [
    ['Rock', 0.4467, [4, 3, 1, -1, -2, 0, 2, 3, 4, 3]],
    ['Bass boost', 0.3548, [6, 5, 4, 2, 0, 0, 0, 0, 0, 0]],
    ['Flat', 1, Array(10).fill(0)],
  ]) {
    await presetBox(page).selectOption(name);
    await settled(gain, bands);
  }
  // One band at +1: 4 dB of headroom.
  await page.getByLabel('1000 Hz gain').fill('1');
  await settled(10 ** (-4 / 20), [0, 0, 0, 0, 0, 1, 0, 0, 0, 0]);
  // Off: flat bands and unity gain; on again: the stored curve.
  await presetBox(page).selectOption('Bass boost');
  await page.getByLabel('Enable equalizer').uncheck();
  await settled(1, Array(10).fill(0));
  await page.getByLabel('Enable equalizer').check();
  await settled(0.3548, [6, 5, 4, 2, 0, 0, 0, 0, 0, 0]);
});

test('with a 32 kHz audio context the 16 kHz band sits at 14,400 Hz', async (t) => {
  const rec = await deadStation(t);
  const init = () => {
    const Base = window.AudioContext;
    window.AudioContext = class extends Base {
      constructor(o) {
        super({ ...o, sampleRate: 32000 });
      }
    };
  };
  const app = await openApp(t, { answer: () => [rec], init });
  const { page } = app;
  await page.locator('.station').first().dblclick();
  await page.waitForFunction(() => window.twDebug.output() !== null);
  const out = await outputSettings(page);
  assert.deepEqual([out.sampleRate, out.bands.map((n) => n.frequency)], [
    32000,
    [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 14400],
  ]);
});

test('a stored preset outside the list selects nothing and keeps its curve; fractions show with a plus', async (t) => {
  const app = await openApp(t, { state: { eq: { enabled: true, values: [2.5, 0, -3], preset: 'Late night' } } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  assert.equal(await presetBox(page).inputValue(), '');
  assert.deepEqual((await values(page)).slice(0, 3), ['+2.5', '0', '-3']);
});

test('with the equalizer off, the preset list dims like Reset and the sliders', async (t) => {
  const app = await openApp(t, { state: { eq: { enabled: false } } });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const opacity = (loc) => loc.evaluate((e) => getComputedStyle(e).opacity);
  const reset = page.locator('.eq-tools button');
  assert.equal(await presetBox(page).isDisabled(), true);
  assert.equal(await opacity(presetBox(page)), await opacity(reset));
  assert.equal(await opacity(presetBox(page)), '0.35');
  await page.getByLabel('Enable equalizer').check();
  assert.equal(await opacity(presetBox(page)), '1');
});
