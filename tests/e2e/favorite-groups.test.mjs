// Favorites in groups, through what the user sees: groups made, renamed and
// deleted in the Groups dialog, a favorite put in a group by keyboard, the
// grouped table with a heading row per group, moves within a group and a
// drag into another, the one-list switch, and all of it kept across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, waitForStored } from './lib/env.mjs';
import { makeStation } from './lib/fakes.mjs';

const said = (page, text) => page.waitForFunction((t) => document.getElementById('announcer').textContent === t, text);
const row = (page, name) => page.locator('#list .station').filter({ has: page.locator('.station-name', { hasText: new RegExp('^' + name + '$') }) });
// The table as drawn: "# Jazz (1 station)" for a heading row, the name for a station row.
const drawn = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#list > .group-head, #list > .station')].map((d) =>
      d.classList.contains('group-head') ? '# ' + d.querySelector('.group-name').textContent + ' (' + d.querySelector('.group-count').textContent + ')' : d.querySelector('.station-name').textContent,
    ),
  );
const drawnIs = (page, want) => page.waitForFunction((w) => {
  const got = [...document.querySelectorAll('#list > .group-head, #list > .station')].map((d) =>
    d.classList.contains('group-head') ? '# ' + d.querySelector('.group-name').textContent + ' (' + d.querySelector('.group-count').textContent + ')' : d.querySelector('.station-name').textContent,
  );
  return got.join('|') === w.join('|');
}, want);

async function openFavorites(page) {
  await page.locator('.nav', { hasText: 'Favorites' }).click();
  await page.locator('#list .station').first().waitFor();
}

// Tabs from where focus is until the control named `name` has it.
async function tabTo(page, name) {
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((n) => document.activeElement && document.activeElement.getAttribute('aria-label') === n, name)) return;
  }
  throw new Error('Tab never reached ' + name);
}

test('groups made, renamed and deleted in the dialog; a favorite put in one by keyboard; grouped view kept across a restart', async (t) => {
  const favorites = ['Alpha', 'Bravo', 'Charlie', 'Delta'].map((name, i) => makeStation(i + 1, { name }));
  const app = await openApp(t, { state: { favorites, somethingElse: { kept: true } } });
  let page = app.page;
  await openFavorites(page);
  assert.equal(await page.locator('#list .group-head').count(), 0, 'no groups, no headings');

  // Made: Enter in the field adds the group; a name taken (in any case) is refused.
  const groupsButton = page.getByRole('button', { name: 'Groups', exact: true });
  await groupsButton.click();
  const dialog = page.getByRole('dialog', { name: 'Groups' });
  const newName = dialog.getByLabel('New group');
  await page.waitForFunction(() => document.activeElement && document.activeElement.closest('.group-new'));
  assert.equal(await dialog.getByText('No groups yet.').count(), 1);
  for (const name of ['Jazz', 'News', 'Spare']) {
    await page.keyboard.type(name);
    await page.keyboard.press('Enter');
    await dialog.getByRole('status').filter({ hasText: 'Added ' + name + '.' }).waitFor();
  }
  await newName.fill('  jAZZ ');
  await page.keyboard.press('Enter');
  await dialog.getByRole('alert').filter({ hasText: 'There is a group named Jazz already.' }).waitFor();
  assert.equal(await newName.getAttribute('aria-invalid'), 'true');
  await newName.fill('');

  // Renamed in its own field.
  const news = dialog.getByLabel('Name of group News');
  await news.fill('Talk');
  await news.press('Enter');
  await dialog.getByRole('status').filter({ hasText: 'Renamed News to Talk.' }).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.value), 'Talk', 'the renamed field keeps focus');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Groups', 'focus goes back to the Groups button');
  await waitForStored(app, (s) => JSON.stringify(s.favoriteGroups) === JSON.stringify([{ id: 'g1', name: 'Jazz' }, { id: 'g2', name: 'Talk' }, { id: 'g3', name: 'Spare' }]));
  await drawnIs(page, ['# Jazz (0 stations)', '# Talk (0 stations)', '# Spare (0 stations)', '# No group (4 stations)', 'Alpha', 'Bravo', 'Charlie', 'Delta']);

  // By keyboard: Space on a row shows its details; Tab reaches its Group choice; an arrow picks a group.
  await row(page, 'Charlie').click();
  await row(page, 'Charlie').focus();
  await page.keyboard.press('Space');
  await tabTo(page, 'Group');
  await page.keyboard.press('ArrowDown');
  await drawnIs(page, ['# Jazz (1 station)', 'Charlie', '# Talk (0 stations)', '# Spare (0 stations)', '# No group (3 stations)', 'Alpha', 'Bravo', 'Delta']);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Group', 'the choice keeps focus');
  for (const [name, group] of [['Alpha', 'g2'], ['Delta', 'g2'], ['Bravo', 'g1']]) {
    await row(page, name).click();
    await page.locator('#inspector').getByLabel('Group').selectOption(group);
  }
  const want = ['# Jazz (2 stations)', 'Bravo', 'Charlie', '# Talk (2 stations)', 'Alpha', 'Delta', '# Spare (0 stations)'];
  await drawnIs(page, want);

  // The heading rows in the grid: a row each, its name a heading; rows counted with them.
  const grid = page.getByRole('grid', { name: 'Saved stations' });
  assert.deepEqual(await grid.getByRole('heading', { level: 3 }).allTextContents(), ['Jazz', 'Talk', 'Spare']);
  assert.equal(await grid.getAttribute('aria-rowcount'), '8');
  assert.equal(await page.locator('#list .group-head').first().getAttribute('aria-rowindex'), '2');
  assert.equal(await row(page, 'Delta').getAttribute('aria-rowindex'), '7');

  // Keys walk the stations over the headings, and say the group entered; Alt+arrows move within the group.
  await row(page, 'Charlie').click();
  await row(page, 'Charlie').focus();
  await page.keyboard.press('ArrowDown');
  await said(page, 'Talk, 2 stations.');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.station-name').textContent), 'Alpha');
  await page.keyboard.press('Alt+ArrowUp');
  await said(page, 'Already first in Talk.');
  await page.keyboard.press('Alt+ArrowDown');
  await said(page, 'Moved Alpha to place 2 of 2 in Talk.');
  await drawnIs(page, ['# Jazz (2 stations)', 'Bravo', 'Charlie', '# Talk (2 stations)', 'Delta', 'Alpha', '# Spare (0 stations)']);
  // Only the order changed: Alpha stepped over Bravo and Charlie of another group.
  await waitForStored(app, (s) => s.favorites.map((f) => f.name).join() === 'Bravo,Charlie,Delta,Alpha');

  // Sorted by name, each group sorts among itself.
  await page.getByLabel('Sort by').selectOption('name');
  await drawnIs(page, ['# Jazz (2 stations)', 'Bravo', 'Charlie', '# Talk (2 stations)', 'Alpha', 'Delta', '# Spare (0 stations)']);
  await page.getByLabel('Sort by').selectOption('own');

  // Deleted: its stations stay, in no group; the undo offer brings the group back.
  await groupsButton.click();
  await dialog.getByRole('button', { name: 'Delete group Talk' }).click();
  await dialog.getByRole('status').filter({ hasText: 'Deleted Talk. Its 2 stations stay in your favorites.' }).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.value), 'Spare', 'focus goes to the group that took its place');
  await dialog.getByRole('button', { name: 'Delete group Spare' }).click();
  await dialog.getByRole('status').filter({ hasText: 'Deleted Spare.' }).waitFor();
  await dialog.getByRole('button', { name: 'Done' }).click();
  await drawnIs(page, ['# Jazz (2 stations)', 'Bravo', 'Charlie', '# No group (2 stations)', 'Delta', 'Alpha']);
  await page.getByRole('button', { name: 'Undo: Deleted Spare.' }).click();
  await drawnIs(page, ['# Jazz (2 stations)', 'Bravo', 'Charlie', '# Spare (0 stations)', '# No group (2 stations)', 'Delta', 'Alpha']);
  assert.equal(await page.locator('#notice').textContent(), '4 stations');

  // One list, by the switch.
  await page.getByLabel('Show groups').uncheck();
  await drawnIs(page, ['Bravo', 'Charlie', 'Delta', 'Alpha']);
  const stored = await waitForStored(app, (s) => s.favoritesInGroups === false && s.favoriteGroups.length === 2);
  assert.deepEqual(stored.favoriteGroups, [{ id: 'g1', name: 'Jazz' }, { id: 'g3', name: 'Spare' }]);
  assert.deepEqual(stored.favoriteGroupOf, { [favorites[1].stationuuid]: 'g1', [favorites[2].stationuuid]: 'g1' });
  // The favorite records themselves are as they were.
  assert.deepEqual(stored.favorites, [favorites[1], favorites[2], favorites[3], favorites[0]]);
  assert.deepEqual(stored.somethingElse, { kept: true });
  await page.getByLabel('Show groups').check();
  await waitForStored(app, (s) => s.favoritesInGroups === true);

  page = await app.restart();
  await openFavorites(page);
  await drawnIs(page, ['# Jazz (2 stations)', 'Bravo', 'Charlie', '# Spare (0 stations)', '# No group (2 stations)', 'Delta', 'Alpha']);
  assert.equal(await page.getByLabel('Show groups').isChecked(), true);
  await row(page, 'Charlie').click();
  assert.equal(await page.locator('#inspector').getByLabel('Group').inputValue(), 'g1');
});

test('a favorite dragged onto a row of another group goes into that group, at that place', async (t) => {
  const favorites = ['Alpha', 'Bravo', 'Charlie'].map((name, i) => makeStation(i + 1, { name }));
  const groups = { favoriteGroups: [{ id: 'g1', name: 'Jazz' }, { id: 'g2', name: 'News' }], favoriteGroupOf: { [favorites[0].stationuuid]: 'g1', [favorites[1].stationuuid]: 'g2' } };
  const app = await openApp(t, { state: { favorites, ...groups } });
  const { page } = app;
  await openFavorites(page);
  await drawnIs(page, ['# Jazz (1 station)', 'Alpha', '# News (1 station)', 'Bravo', '# No group (1 station)', 'Charlie']);
  await row(page, 'Charlie').dragTo(row(page, 'Alpha'), { targetPosition: { x: 80, y: 6 } });
  await said(page, 'Moved Charlie to place 1 of 2 in Jazz.');
  await drawnIs(page, ['# Jazz (2 stations)', 'Charlie', 'Alpha', '# News (1 station)', 'Bravo']);
  const stored = await waitForStored(app, (s) => s.favorites[0].name === 'Charlie');
  assert.deepEqual(stored.favoriteGroupOf, { [favorites[0].stationuuid]: 'g1', [favorites[1].stationuuid]: 'g2', [favorites[2].stationuuid]: 'g1' });
  assert.equal(await page.locator('#list .drop-before, #list .drop-after, #list .dragging').count(), 0);
});

// Compact records: 10,000 full directory records would pass what the player stores.
const many = (n) => Array.from({ length: n }, (_, i) => ({ stationuuid: 'uuid-' + (i + 1), name: 'Station ' + (i + 1), url_resolved: `http://radio${i + 1}.example/` }));

test('10,000 favorites in groups: few rows drawn, the headings among them, keys reach the last row of the last group', async (t) => {
  const favorites = many(10000);
  const groupOf = {};
  // Every third station in Jazz, every third in News, the rest in none.
  favorites.forEach((f, i) => {
    if (i % 3 === 0) groupOf[f.stationuuid] = 'g1';
    else if (i % 3 === 1) groupOf[f.stationuuid] = 'g2';
  });
  const app = await openApp(t, { state: { favorites, favoriteGroups: [{ id: 'g1', name: 'Jazz' }, { id: 'g2', name: 'News' }], favoriteGroupOf: groupOf } });
  const { page } = app;
  await openFavorites(page);
  assert.equal(await page.locator('#list').getAttribute('aria-rowcount'), String(10000 + 3 + 1));
  const first = await drawn(page);
  assert.equal(first[0], '# Jazz (3334 stations)');
  assert.deepEqual(first.slice(1, 3), ['Station 1', 'Station 4']);
  assert.ok(first.length < 200, first.length + ' rows drawn');
  await page.locator('#list .station').first().click();
  await page.locator('#list .station').first().focus();
  await page.keyboard.press('End');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '10004');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.station-name').textContent), 'Station 9999');
  await said(page, 'No group, 3333 stations.');
  await page.keyboard.press('Alt+ArrowUp');
  await said(page, 'Moved Station 9999 to place 3332 of 3333.');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '10003');
  assert.ok((await drawn(page)).length < 200);
  await waitForStored(app, (s) => s.favorites[9995].name === 'Station 9999');
  // Scrolled to the middle, the second group's heading is drawn just above its first row.
  await page.locator('main').evaluate((m) => {
    const list = document.getElementById('list');
    const rowsTop = list.getBoundingClientRect().top - m.getBoundingClientRect().top + m.scrollTop + list.querySelector('.tablehead').offsetHeight;
    m.scrollTop = rowsTop + 3335 * list.querySelector('.station').offsetHeight - 100;
  });
  await page.locator('#list .group-head', { hasText: 'News' }).waitFor();
  const middle = await drawn(page);
  const at = middle.indexOf('# News (3333 stations)');
  assert.deepEqual(middle.slice(at - 1, at + 3), ['Station 10000', '# News (3333 stations)', 'Station 2', 'Station 5']);
  assert.ok(middle.length < 200);
  assert.equal(await page.locator('#list .group-head', { hasText: 'News' }).getAttribute('aria-rowindex'), String(3335 + 2));
  // Home scrolls up to the first row, and its group's heading shows above it, below the sticky bars.
  await page.keyboard.press('Home');
  await page.waitForFunction(() => document.activeElement.getAttribute('aria-rowindex') === '3');
  const [headTop, barsBottom] = await page.evaluate(() => [document.querySelector('#list .group-head').getBoundingClientRect().top, document.querySelector('#list .tablehead').getBoundingClientRect().bottom]);
  assert.ok(headTop >= barsBottom - 1, `the heading at ${headTop} px, the bars end at ${barsBottom} px`);
});

test('an own station whose address is edited stays in its group', async (t) => {
  const own = { name: 'Own Alpha', url: 'http://alpha.example/live', url_resolved: '' };
  const other = makeStation(2, { name: 'Bravo' });
  const app = await openApp(t, { state: { favorites: [own, other], ownStations: [own.url], favoriteGroups: [{ id: 'g1', name: 'Jazz' }], favoriteGroupOf: { [own.url]: 'g1' } } });
  const { page } = app;
  await openFavorites(page);
  await drawnIs(page, ['# Jazz (1 station)', 'Own Alpha', '# No group (1 station)', 'Bravo']);
  await row(page, 'Own Alpha').click();
  await page.locator('#inspector').getByRole('button', { name: 'Edit' }).click();
  const dialog = page.locator('dialog.station-dialog');
  await dialog.getByLabel('Stream address').fill('http://alpha.example/moved');
  await dialog.getByRole('button', { name: 'Save' }).click();
  await dialog.waitFor({ state: 'detached' });
  await drawnIs(page, ['# Jazz (1 station)', 'Own Alpha', '# No group (1 station)', 'Bravo']);
  const stored = await waitForStored(app, (s) => s.favorites[0].url === 'http://alpha.example/moved');
  assert.deepEqual(stored.favoriteGroupOf, { 'http://alpha.example/moved': 'g1' });
});
