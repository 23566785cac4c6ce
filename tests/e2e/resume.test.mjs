// Resuming the last station at start: off by default, and on, with and
// without the browser letting the page play by itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, until, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';
import { liveStation } from './lib/fade.mjs';
import { toneFile } from './lib/tone.mjs';

const tone = toneFile('resume');

test('resume at start: off by default; on, it plays the latest history station, or asks for Play when autoplay is refused', async (t) => {
  const rec = await liveStation(t, tone.mp3, 'Resumed Radio');
  const older = makeStation(2, { name: 'Older' });
  const off = await openApp(t, { state: { history: [rec, older] } });
  // The first beat goes out once start-up is through, after a resumed play would have begun.
  await until(() => off.routeCalls('beat').length >= 1, 'the first beat');
  assert.equal(await off.page.locator('#status').textContent(), 'Ready');
  assert.equal(off.routeCalls('stream').length, 0);
  await off.page.locator('.nav', { hasText: 'Settings' }).click();
  const box = off.page.getByLabel('Resume the last station at start');
  assert.equal(await box.isChecked(), false);
  await box.check();
  await waitForStored(off, (s) => s.resume === true);

  const on = await openApp(t, { state: { history: [rec, older], resume: true } });
  await statusIs(on.page, 'Live');
  assert.equal(await on.page.locator('#nowName').textContent(), 'Resumed Radio');

  const refuse = () => {
    HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('no gesture', 'NotAllowedError'));
  };
  const refused = await openApp(t, { state: { history: [rec], resume: true }, init: refuse });
  await statusIs(refused.page, 'Press Play to start');
  assert.equal(await refused.page.locator('#nowName').textContent(), 'Resumed Radio');
  assert.equal(await refused.page.locator('#toggle').isDisabled(), false);
});
