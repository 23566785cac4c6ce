// One test's world: a fresh data folder, a fake directory mirror, the player
// wired to it on loopback, and a fresh Chromium showing the page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fakeDirectory } from './fakes.mjs';
import { startPlayer } from './player.mjs';
import { launch } from './browser.mjs';

const noNativeHLS = () => {
  const original = HTMLMediaElement.prototype.canPlayType;
  HTMLMediaElement.prototype.canPlayType = function (type) {
    return /mpegurl/i.test(type) ? '' : original.call(this, type);
  };
};

const watchPage = () => {
  // The page's test seam (tests/README.md): installed only when asked for.
  window.twDebugWanted = true;
  window.__csp = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__csp.push(e.violatedDirective + ' ' + e.blockedURI);
  });
};

// Options: state (document stored before start), clock (true installs
// Playwright's clock before the page loads; 'paused' also stops it), nativeHLS (false hides the browser's own HLS),
// hlsLibrary (false installs no hls.min.js), brand (install a brand
// image), answer (directory answers), init (a script run before the page's).
export async function openApp(t, opts = {}) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-e2e-data-'));
  if (opts.state !== undefined) {
    fs.writeFileSync(path.join(dataDir, 'state.json'), typeof opts.state === 'string' ? opts.state : JSON.stringify(opts.state));
  }
  const dir = await fakeDirectory();
  if (opts.answer) dir.answer = opts.answer;
  const app = {
    dataDir,
    dir,
    player: null,
    browser: null,
    page: null,
    consoleErrors: [],
    pageErrors: [],
    requests: [],
  };
  const cleanups = [];
  t.after(async () => {
    // A script error anywhere in a test is a fault of the page, whatever the test checked.
    const errors = app.pageErrors.slice();
    for (const c of cleanups.reverse()) await c();
    fs.rmSync(dataDir, { recursive: true, force: true });
    if (errors.length) throw new Error('script errors in the page: ' + errors.join(' | '));
  });
  cleanups.push(() => dir.close());

  app.start = async () => {
    app.player = await startPlayer({ dataDir, mirrors: [dir.base], brand: !!opts.brand, hls: opts.hlsLibrary !== false });
    const player = app.player;
    cleanups.push(() => player.stop());
  };
  app.open = async () => {
    app.browser = await launch();
    const browser = app.browser;
    cleanups.push(() => browser.close());
    const page = browser.context.pages()[0] || (await browser.context.newPage());
    app.page = page;
    await page.addInitScript(watchPage);
    if (opts.nativeHLS === false) await page.addInitScript(noNativeHLS);
    if (opts.init) await page.addInitScript(opts.init);
    page.on('console', (m) => {
      if (m.type() === 'error') app.consoleErrors.push({ text: m.text(), url: m.location().url });
    });
    page.on('pageerror', (e) => app.pageErrors.push(e.message));
    page.on('request', (r) => app.requests.push(r.url()));
    if (opts.clock) {
      const t0 = new Date('2026-01-05T09:00:00Z').getTime();
      // 'paused': no page timer runs unless the test moves the clock. The
      // installed clock runs until it is paused, and a pause in its past
      // fails: installed a minute early, a slow step between the two is
      // covered and the paused time stays t0 + 1 s.
      if (opts.clock === 'paused') {
        await page.clock.install({ time: t0 - 60000 });
        await page.clock.pauseAt(t0 + 1000);
      } else {
        await page.clock.install({ time: t0 });
      }
    }
    await page.goto(app.player.url);
    await page.locator('#notice, .settings').first().waitFor();
    return page;
  };
  // Closes browser and player and starts both again on the same data folder.
  // The page's saves go one after another; a browser closed with some still
  // queued would lose them, so the restart waits for them as a user would.
  app.restart = async () => {
    await queuedSaves(app.page);
    await app.browser.close();
    await app.player.stop();
    await app.start();
    return app.open();
  };
  app.routeCalls = (route) => app.requests.filter((u) => new URL(u).pathname.endsWith('/' + route));
  app.storedState = () => JSON.parse(fs.readFileSync(path.join(dataDir, 'state.json'), 'utf8'));

  await app.start();
  await app.open();
  return app;
}

// Resolves once the page has an answer to every save it has asked for so far.
const queuedSaves = (page) => page.evaluate(() => window.twDebug.saved());

// Waits until the stored document satisfies the check (saves are asynchronous).
// Saves queue one after another and an early one may already pass the check,
// so the saves queued by now are let through first; a page that is gone or
// going has none left to wait for.
export async function waitForStored(app, check, timeout = 15000) {
  if (app.page) await queuedSaves(app.page).catch(() => {});
  const until = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = app.storedState();
      if (check(last)) return last;
    } catch {
      // not written yet
    }
    if (Date.now() > until) throw new Error('stored document never matched: ' + JSON.stringify(last)?.slice(0, 300));
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Makes the page save its document as it holds it (letting go of the volume
// slider saves without changing anything) and returns what was stored once
// that save, the last of those queued, was answered.
export async function storedAfterSave(app) {
  await app.page.locator('#volume').dispatchEvent('change');
  await queuedSaves(app.page);
  return app.storedState();
}

// Records every text that the status line shows, in order.
export async function recordStatus(page) {
  await page.evaluate(() => {
    const s = document.getElementById('status');
    window.__statuses = [s.textContent];
    new MutationObserver(() => {
      const t = s.textContent;
      if (window.__statuses[window.__statuses.length - 1] !== t) window.__statuses.push(t);
    }).observe(s, { childList: true, characterData: true, subtree: true });
  });
  return () => page.evaluate(() => window.__statuses.slice());
}

// Stops a running page clock a second ahead of the page's time, so that no page
// timer runs unless the test moves the clock. pauseAt stops the clock before it
// jumps, and a target already behind it (a round trip over a second on a busy
// machine) fails with the clock stopped: the second try reads a time that no
// longer moves.
export async function pauseClock(page) {
  for (let tries = 2; ; tries--) {
    const now = await page.evaluate(() => Date.now());
    try {
      return await page.clock.pauseAt(now + 1000);
    } catch (e) {
      if (tries === 1 || !/fast-forward to the past/.test(e.message)) throw e;
    }
  }
}

// Polls a check in the test process until it holds; the timeout only bounds a failure.
export async function until(check, what, timeout = 15000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// Resolves once the page has drawn twice and a request made now has come
// back: whatever the page was going to fetch after the last action (logos
// load lazily, at layout) has been asked for by then.
export async function settled(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => fetch('app.js', { method: 'HEAD' }));
}

// The output chain's settings through the page's test seam (null before the first play).
export const outputSettings = (page) => page.evaluate(() => window.twDebug.output());

export const statusIs = (page, text, timeout = 15000) =>
  page.waitForFunction((t) => document.getElementById('status').textContent === t, text, { timeout });
