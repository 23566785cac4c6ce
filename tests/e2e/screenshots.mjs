// Screenshots of the running page at the widths where the layout changes, in
// both themes. Usage: node tests/e2e/screenshots.mjs [out-dir] (default build/screenshots)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fakeDirectory, fileServer, icyStation, sampleStations } from './lib/fakes.mjs';
import { makeLogo, makeMP3 } from './lib/media.mjs';
import { startPlayer } from './lib/player.mjs';
import { launch } from './lib/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] || path.join(here, '..', '..', 'build', 'screenshots'));
fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-shots-'));
const station = await icyStation(makeMP3(work), { title: 'Ella Fitzgerald - Summertime' });
const records = sampleStations();
records[0].url_resolved = station.base + '/live';
makeLogo(work);
const logos = await fileServer(work);
records[0].favicon = records[1].favicon = logos.base + '/logo.png';
const dir = await fakeDirectory();
dir.answer = () => records;
const data = path.join(work, 'data');
fs.mkdirSync(data);
const own = { name: 'Harbour Pirate (own)', url: station.base + '/own', url_resolved: '', homepage: 'https://own.example/' };
const songs = ['Nina Simone - Feeling Good', 'Miles Davis - So What', 'Alice Coltrane - Journey in Satchidananda'].map((title, i) => ({
  title,
  station: records[0].name,
  time: new Date(Date.UTC(2026, 0, 5, 9, 30 - i * 4)).toISOString(),
}));
// Radio Nordlicht failed its last three plays; Costa Azul is gone from the directory's look-up.
const gone = { ...records[2], name: 'Costa Azul (moved away)' };
dir.lookUp = (ids) => records.filter((r) => ids.includes(r.stationuuid) && r.stationuuid !== gone.stationuuid);
fs.writeFileSync(
  path.join(data, 'state.json'),
  JSON.stringify({ favorites: [records[1], gone, own], history: [records[0]], ownStations: [own.url], songs, failedPlays: { [records[1].stationuuid]: 3 } }),
);
const player = await startPlayer({ dataDir: data, mirrors: [dir.base], brand: true });
const browser = await launch();
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  await page.goto(player.url);
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  await page.locator('.station').first().dblclick();
  await page.locator('#status', { hasText: 'Live' }).waitFor();
  await page.locator('#nowDetail', { hasText: 'Summertime' }).waitFor({ timeout: 10000 });
  await page.locator('.station', { hasText: 'Radio Nordlicht' }).click();
  for (const theme of ['dark', 'light']) {
    await page.locator('.nav', { hasText: 'Settings' }).click();
    await page.getByLabel('Appearance').selectOption(theme);
    await page.locator('.nav', { hasText: 'Discover' }).click();
    await page.locator('#notice', { hasText: '1–7' }).waitFor();
    await page.locator('.station', { hasText: 'Radio Nordlicht' }).click();
    for (const width of [1280, 1081, 1080, 850, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.mouse.move(0, 0);
      const file = path.join(out, `discover-${width}-${theme}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('.nav', { hasText: 'Settings' }).click();
    await page.screenshot({ path: path.join(out, `settings-1280-${theme}.png`), fullPage: true });
    await page.setViewportSize({ width: 610, height: 800 });
    await page.screenshot({ path: path.join(out, `settings-610-${theme}.png`), fullPage: true });
    for (const width of [1280, 850, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.locator('.nav', { hasText: 'History' }).click();
      await page.screenshot({ path: path.join(out, `history-${width}-${theme}.png`) });
      await page.locator('.nav', { hasText: 'Favorites' }).click();
      await page.locator('.station', { hasText: 'Harbour Pirate' }).click();
      await page.screenshot({ path: path.join(out, `favorites-own-${width}-${theme}.png`) });
      if (width <= 850) {
        // Narrow: the details panel opened over the list.
        await page.locator('#details').click();
        await page.screenshot({ path: path.join(out, `favorites-own-details-${width}-${theme}.png`) });
        await page.keyboard.press('Escape');
      }
      await page.getByRole('button', { name: 'Add station' }).click();
      await page.locator('dialog.station-dialog').getByLabel('Name', { exact: true }).fill('Late Night Jazz');
      await page.locator('dialog.station-dialog').getByRole('button', { name: 'Save' }).click();
      await page.screenshot({ path: path.join(out, `add-station-${width}-${theme}.png`) });
      await page.locator('dialog.station-dialog').getByRole('button', { name: 'Cancel' }).click();
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  // Favorites in groups: more favorites, two groups made in the dialog, stations put in them.
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await page.locator('#notice', { hasText: '1–7' }).waitFor();
  for (const r of [records[0], records[4], records[5]]) await page.getByRole('button', { name: 'Favorite ' + r.name, exact: true }).first().click();
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.getByRole('button', { name: 'Groups', exact: true }).click();
  for (const name of ['Jazz', 'News and talk', 'Late night']) {
    await page.locator('dialog').getByLabel('New group').fill(name);
    await page.keyboard.press('Enter');
    await page.locator('dialog').getByRole('status', { hasText: 'Added ' + name }).waitFor();
  }
  for (const theme of ['dark', 'light']) {
    await page.evaluate((t) => document.body.classList.toggle('light', t === 'light'), theme);
    for (const width of [1280, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.screenshot({ path: path.join(out, `favorite-groups-dialog-${width}-${theme}.png`) });
    }
  }
  await page.locator('dialog').getByRole('button', { name: 'Done' }).click();
  await page.setViewportSize({ width: 1280, height: 800 });
  for (const [r, group] of [[records[1], 'Jazz'], [records[0], 'Jazz'], [gone, 'News and talk'], [records[5], 'News and talk']]) {
    await page.locator('#list .station', { hasText: r.name }).click();
    await page.locator('#inspector').getByLabel('Group').selectOption({ label: group });
  }
  await page.locator('#list .group-head').first().waitFor();
  for (const theme of ['dark', 'light']) {
    await page.locator('.nav', { hasText: 'Settings' }).click();
    await page.getByLabel('Appearance').selectOption(theme);
    await page.locator('.nav', { hasText: 'Favorites' }).click();
    await page.locator('#list .station', { hasText: records[0].name }).click();
    for (const width of [1280, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.mouse.move(0, 0);
      const file = path.join(out, `favorite-groups-${width}-${theme}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    // The marks of Check favorites and of the failed plays, in the rows and the details.
    await page.getByRole('button', { name: 'Check favorites' }).click();
    await page.locator('#checkResult', { hasText: /changes|Updated/ }).waitFor();
    await page.locator('.station', { hasText: 'Costa Azul' }).click();
    for (const width of [1280, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.mouse.move(0, 0);
      const file = path.join(out, `favorites-check-${width}-${theme}.png`);
      await page.screenshot({ path: file });
      console.log(file);
      if (width <= 850) {
        await page.locator('#details').click();
        await page.screenshot({ path: path.join(out, `favorites-check-details-${width}-${theme}.png`) });
        await page.keyboard.press('Escape');
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  }

  // The player bar behind live: paused a few seconds, then playing on behind.
  await page.locator('.nav', { hasText: 'Discover' }).click();
  await page.locator('#livePause').click();
  await page.waitForFunction(() => /^\u22120:0[4-9]$/.test(document.getElementById('liveBehind').textContent), null, { timeout: 20000 });
  await page.locator('#livePause').click();
  await page.locator('#status', { hasText: 'Live' }).waitFor();
  for (const theme of ['dark', 'light']) {
    await page.locator('.nav', { hasText: 'Settings' }).click();
    await page.getByLabel('Appearance').selectOption(theme);
    await page.locator('.nav', { hasText: 'Discover' }).click();
    for (const width of [1280, 610]) {
      await page.setViewportSize({ width, height: 800 });
      await page.mouse.move(0, 0);
      const file = path.join(out, `behind-live-${width}-${theme}.png`);
      await page.locator('footer.player').screenshot({ path: file });
      console.log(file);
    }
  }
} finally {
  await browser.close();
  await player.stop();
  await dir.close();
  await station.close();
  await logos.close();
  fs.rmSync(work, { recursive: true, force: true });
}
