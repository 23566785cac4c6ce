// A pause from outside the page after every way of ending a play, for one
// of the two paths a stream takes (media-pause-mse, media-pause-element).
// The page once counted its own pauses, and a count never spent (the load()
// after a pause drops the queued event) swallowed the next real pause: the
// status stayed "Live" over silence.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs } from './env.mjs';
import { makeStation } from './fakes.mjs';
import { press, recordActions } from './live.mjs';

export const mediaState = (page) => page.evaluate(() => navigator.mediaSession.playbackState);
// What the player bar's toggle offers: 'play' or 'stop'.
export const toggleShows = (page) => page.locator('#toggle').evaluate((b) => (b.innerHTML.includes('M8 5.5v13') ? 'play' : 'stop'));

const endings = [
  ['media pause, play again', async (page) => {
    await press(page, 'pause');
    await page.waitForFunction(() => /^(Paused|Stopped)$/.test(document.getElementById('status').textContent));
    await press(page, 'play');
  }],
  ['Stop, then Play', async (page) => {
    await page.locator('#toggle').click();
    await statusIs(page, 'Stopped');
    await page.locator('#toggle').click();
  }],
  ['a switch to the other station', async (page) => {
    await page.locator('#next').click();
    // The Live that follows is the second station's, not the first one's before the switch.
    await page.locator('#nowName', { hasText: 'Pause 2' }).waitFor();
  }],
];

// path: the name in the tests' titles; open: starts the station; mse: whether
// the stream goes through MSE, where a pause reads "Paused" (else "Stopped").
export function pauseAfterEveryEnding({ path, open, codec, mse }) {
  const outcome = mse ? 'Paused' : 'Stopped';
  for (const [steps, ending] of endings) {
    test(`${path}: ${steps}, then a pause from outside reads "${outcome}"`, async (t) => {
      const station = await open();
      t.after(() => station.close());
      const recs = [1, 2].map((n) => makeStation(n, { name: `Pause ${n}`, url_resolved: station.base + '/q' + n, codec }));
      const app = await openApp(t, { answer: () => recs, init: recordActions });
      const { page } = app;
      await page.locator('.station').first().dblclick();
      await statusIs(page, 'Live');
      await ending(page);
      await statusIs(page, 'Live');
      assert.equal(await page.evaluate(() => window.twDebug.usesMse()), mse);
      await page.evaluate(() => document.getElementById('audio').pause());
      await statusIs(page, outcome);
      assert.equal(await mediaState(page), 'paused');
      // And once more: nothing is left over from the pause before.
      if (mse) await press(page, 'play');
      else await page.locator('#toggle').click();
      await statusIs(page, 'Live');
      await page.evaluate(() => document.getElementById('audio').pause());
      await statusIs(page, outcome);
      assert.equal(await mediaState(page), 'paused');
    });
  }
}
