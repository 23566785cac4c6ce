// Song change notices: opt-in in Settings, shown only while the window is not
// in front, with title, station and logo, at most one per ten seconds. The
// system's notifications are the outside world here: a recording stand-in
// takes their place, and whether the window is in front is the test's to say.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, statusIs, waitForStored } from './lib/env.mjs';
import { fileServer, icyStation, makeStation } from './lib/fakes.mjs';
import { makeLogo, makeMP3, mediaFolder } from './lib/media.mjs';

const media = mediaFolder('notices');
let mp3;
before(() => {
  mp3 = makeMP3(media);
  makeLogo(media);
});

// permission: what the stand-in answers when asked.
const standIn = (answer) => {
  window.__notices = [];
  window.__front = true;
  document.hasFocus = () => window.__front;
  class Shown {
    constructor(title, options) {
      window.__notices.push({ title, ...options, at: Date.now() });
    }
    close() {}
  }
  Shown.permission = 'default';
  Shown.requestPermission = async () => {
    Shown.permission = answer;
    return answer;
  };
  window.Notification = Shown;
};

const notices = (page) => page.evaluate(() => window.__notices);
const showsTitle = (page, title) => page.locator('#nowDetail', { hasText: title }).waitFor({ timeout: 15000 });

test('turned on, a new title while the window is not in front is shown, at most one per ten seconds', async (t) => {
  const station = await icyStation(mp3, { title: 'One - First' });
  const logos = await fileServer(media);
  t.after(() => Promise.all([station.close(), logos.close()]));
  const logo = logos.base + '/logo.png';
  const rec = makeStation(1, { name: 'Notice Radio', favicon: logo, url_resolved: station.base + '/n' });
  const app = await openApp(t, { answer: () => [rec], clock: true, init: `(${standIn})('granted')` });
  const { page } = app;
  await page.evaluate(() => window.twDebug.setWatchdog(false));
  await page.locator('.station').first().dblclick();
  await statusIs(page, 'Live');
  // Off by default: nothing is shown even behind other windows.
  await page.evaluate(() => (window.__front = false));
  station.title = 'Two - Second';
  await showsTitle(page, 'Second');
  assert.deepEqual(await notices(page), []);

  await page.locator('.nav', { hasText: 'Settings' }).click();
  const box = page.getByLabel('Song notifications');
  assert.equal(await box.isChecked(), false);
  await box.check();
  await waitForStored(app, (s) => s.songNotices === true);
  // In front: no notice.
  await page.evaluate(() => (window.__front = true));
  station.title = 'Three - Third';
  await showsTitle(page, 'Third');
  assert.deepEqual(await notices(page), []);

  await page.evaluate(() => (window.__front = false));
  station.title = 'Four - Fourth';
  await showsTitle(page, 'Fourth');
  const [first] = await notices(page);
  assert.equal(first.title, 'Four - Fourth');
  assert.equal(first.body, 'Notice Radio');
  assert.equal(first.icon, 'image?url=' + encodeURIComponent(logo));

  // Within ten seconds the next titles wait; the latest is shown once they are over.
  station.title = 'Five - Fifth';
  await showsTitle(page, 'Fifth');
  station.title = 'Six - Sixth';
  await showsTitle(page, 'Sixth');
  await page.clock.fastForward(10000);
  await page.waitForFunction(() => window.__notices.at(-1).title === 'Six - Sixth');
  const shown = await notices(page);
  // On a slow machine Fifth may come after the ten seconds and be shown; never sooner.
  assert.ok(shown.length <= 3, JSON.stringify(shown));
  for (let i = 1; i < shown.length; i++) assert.ok(shown[i].at - shown[i - 1].at >= 10000, JSON.stringify(shown));
});

test('a refused permission turns the setting off again and says so', async (t) => {
  const app = await openApp(t, { init: `(${standIn})('denied')` });
  const { page } = app;
  await page.locator('.nav', { hasText: 'Settings' }).click();
  const box = page.getByLabel('Song notifications');
  await box.click();
  await page.locator('#noticeResult', { hasText: 'Notifications are blocked for this window.' }).waitFor();
  assert.equal(await box.isChecked(), false);
  await waitForStored(app, (s) => s.songNotices === false);
});
