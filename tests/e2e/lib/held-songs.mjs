// Shared by the saved-songs tests: titles sent one after another, and the
// held songs as the inspector lists them.

// Each title runs until the page has shown it and the station has sent it in
// three metadata blocks (24 KiB of audio, however slowly a busy machine
// streams), so every song is among the songs heard and long enough to save.
export async function changeTitles(page, station, titles) {
  for (const title of [station.title, ...titles]) {
    station.title = title;
    await station.titleSent(title);
    await page.locator('#nowDetail', { hasText: title }).waitFor({ timeout: 10000 });
    await station.titleBlocksSent(title, 3);
  }
}

// [title, the Save button's text] for each held song in the inspector.
export const songRows = (page) =>
  page.locator('#inspector .held-song').evaluateAll((rows) => rows.map((r) => [r.querySelector('span').textContent, r.querySelector('button').textContent]));
