// Shared by the details-panel and focus tests: a library with an own station
// on a live loopback station and two directory favorites, what has the focus,
// and which elements are on screen and take their own clicks.
import { icyStation, makeStation } from './fakes.mjs';

export async function ownLibrary(t, mp3, title = 'Narrow Artist - Narrow Song') {
  const station = await icyStation(mp3, { title });
  t.after(() => station.close());
  const own = { name: 'My Own', url: station.base + '/own', url_resolved: '' };
  const other = makeStation(2, { name: 'Directory Two' });
  const third = makeStation(3, { name: 'Directory Three' });
  return { station, own, state: { favorites: [own, other, third], ownStations: [own.url] } };
}

export const focusedText = (page) =>
  page.evaluate(() => document.activeElement && (document.activeElement.getAttribute('aria-label') || document.activeElement.textContent));

// [name, shown] for each element matching the selector: shown when it has a
// size, lies inside the window and is the one hit at its middle.
export const inView = (page, sel) =>
  page.evaluate((s) => {
    const out = [];
    for (const e of document.querySelectorAll(s)) {
      const r = e.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      out.push([e.getAttribute('aria-label') || e.textContent, r.width > 0 && r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth && !!hit && e.contains(hit)]);
    }
    return out;
  }, sel);
