// Shared by the backup and stored-document tests: a library document that
// uses every key, and the way to the Settings page.
import { makeStation } from './fakes.mjs';

export const openSettings = (page) => page.locator('.nav', { hasText: 'Settings' }).click();

export const richDocument = () => ({
  favorites: [makeStation(1), makeStation(2)],
  history: [makeStation(3), makeStation(4), makeStation(5)],
  volume: 40,
  theme: 'light',
  eq: { enabled: false, values: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], preset: 'Custom' },
  ownStations: [],
  songs: [{ title: 'A - B', station: 'Station 3', time: '2026-01-05T09:00:00.000Z' }],
  resume: false,
  fade: true,
  somethingElse: { kept: [1, 'two'] },
});
