// Shared by the loudness browser tests: two stations of the same music 12 dB
// apart, the audio's own clock, and the output's level read by an analyser
// after the fader through the test seam.
import { before } from 'node:test';
import { statusIs } from './env.mjs';
import { icyStation, makeStation } from './fakes.mjs';
import { makeMusic, mediaFolder } from './media.mjs';

// Call at the top of a test file: makes the two files once for its tests.
export function loudnessMedia() {
  const media = mediaFolder('loudness');
  const music = {};
  before(() => {
    music.loud = makeMusic(media, 'loud', 0);
    music.quiet = makeMusic(media, 'quiet', -12);
  });
  return music;
}

const audioTime = (page) => page.evaluate(() => document.getElementById('audio').currentTime);

// Waits until this many seconds more of the stream have played.
export async function played(page, seconds) {
  const from = await audioTime(page);
  await page.waitForFunction((t) => document.getElementById('audio').currentTime >= t, from + seconds, { timeout: seconds * 4000 + 20000 });
}

// The output's level in dB over about 3.5 s: the mean power of twelve
// overlapping readings a quarter second of audio apart (the music's tremolo
// evens out), leaving out the highest and the lowest. A reading whose window
// holds a gap (sound a starved machine did not deliver in time) is taken
// again a quarter second later: it is of no sound the page made. Also the
// levelling's gain in dB, the mean of its value at each reading kept.
export async function outputAndGain(page) {
  const read = () => page.evaluate(() => [window.twDebug.outputReading(), window.twDebug.levelling().gain]);
  await read();
  await played(page, 0.75);
  const powers = [];
  let gains = 0;
  let gaps = 0;
  while (powers.length < 12) {
    await played(page, 0.25);
    const [{ db, gap }, gain] = await read();
    // More than a few milliseconds of silence is no music.
    if (gap > 0.005) {
      if (++gaps > 40) throw new Error(`the output kept dropping out: ${gaps} readings with gaps`);
      continue;
    }
    powers.push(10 ** (db / 10));
    gains += gain;
  }
  const kept = powers.sort((x, y) => x - y).slice(1, -1);
  return { level: 10 * Math.log10(kept.reduce((x, y) => x + y, 0) / kept.length), gain: gains / 12, gaps };
}

export const outputLevel = async (page) => (await outputAndGain(page)).level;

export async function playRow(page, name) {
  await page.locator('.station', { hasText: name }).dblclick();
  await statusIs(page, 'Live');
}

// The two stations on loopback, closed after the test: Loud Radio at the
// music's level, Quiet Radio 12 dB under it.
export async function stations(t, music) {
  const loud = await icyStation(music.loud, { title: 'Loud - Song' });
  const quiet = await icyStation(music.quiet, { title: 'Quiet - Song' });
  t.after(() => Promise.all([loud.close(), quiet.close()]));
  return [makeStation(1, { name: 'Loud Radio', url_resolved: loud.base + '/a' }), makeStation(2, { name: 'Quiet Radio', url_resolved: quiet.base + '/b' })];
}
