// Evening out loudness: block loudness, the gated short-term mean and the
// gain's slow steps (src/web/page/loudness-values.js), and the per-station
// lists of the library (src/web/page/station-settings.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LEVELLING, blockLoudness, dbToGain, gainStep, gatedLoudness } from '../../src/web/page/loudness-values.js';
import * as st from '../../src/web/page/station-settings.js';

const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} is not ${b} ± ${eps}`);
// The mean square of a block whose loudness is `lufs`.
const square = (lufs) => 10 ** ((lufs + 0.691 - 10 * Math.log10(2)) / 10);

test('blockLoudness: a full-scale sine mixed to one channel is -0.691 + 10 log10(0.5) + 3 LUFS', () => {
  near(blockLoudness(0.5), -0.691, 1e-9, 'sine');
  near(blockLoudness(square(-23)), -23, 1e-9, 'round trip');
  assert.equal(blockLoudness(0), -Infinity);
});

test('gatedLoudness: silence and pauses are left out of the mean', () => {
  for (const [name, blocks, want] of [
    ['steady', [square(-20), square(-20), square(-20)], -20],
    ['silence only', [0, square(-80)], null],
    ['nothing', [], null],
    // Blocks under -70 LUFS do not pull the mean down.
    ['with silence', [square(-20), 0, square(-90), square(-20)], -20],
    // A pause 15 LU under the rest is gated by the relative gate.
    ['with a pause', [square(-18), square(-18), square(-18), square(-33)], -18],
    // Within 10 LU everything counts: the mean of the powers.
    ['two levels', [square(-20), square(-26)], blockLoudness((square(-20) + square(-26)) / 2)],
  ]) {
    const got = gatedLoudness(blocks);
    if (want === null) assert.equal(got, null, name);
    else near(got, want, 1e-9, name);
  }
});

test('gainStep: toward the target, at most the rate per second, within +12 / -20 dB', () => {
  const t = LEVELLING.target;
  assert.equal(LEVELLING.rate, 3);
  assert.equal(LEVELLING.maxBoost, 12);
  assert.equal(LEVELLING.maxCut, -20);
  for (const [name, current, loudness, seconds, want] of [
    ['at the target', 0, t, 0.1, 0],
    ['too loud, one tick', 0, t + 10, 0.1, -0.3],
    ['too quiet, one tick', 0, t - 10, 0.1, 0.3],
    ['close enough to arrive', 0, t + 0.2, 0.1, -0.2],
    ['a whole second', 2, t - 10, 1, 5],
    ['a long gap counts no more than it lasts', 0, t - 10, 2, 6],
    ['far too quiet: no more than +12', 11.9, t - 40, 1, 12],
    ['far too loud: no more than -20', -19.5, t + 40, 1, -20],
    ['a stored gain beyond the bounds comes back within them', 30, t - 40, 0, 12],
    ['no time, no step', 1, t + 10, 0, 1],
    ['negative time is no time', 1, t + 10, -1, 1],
  ]) {
    near(gainStep(current, loudness, seconds), want, 1e-9, name);
  }
  // Step by step, a 12 dB quieter station is brought up within 4 s, never faster than the rate.
  let g = 0;
  let steps = 0;
  while (Math.abs(g - 12) > 1e-9 && steps < 1000) {
    const next = gainStep(g, t - 12, 0.1);
    assert.ok(next - g <= 0.3 + 1e-9);
    g = next;
    steps++;
  }
  assert.ok(steps <= 40, `${steps} steps`);
  // A faster pace for tests only.
  near(gainStep(0, t + 10, 0.1, { ...LEVELLING, rate: 30 }), -3, 1e-9, 'fast pace');
  near(dbToGain(-6), 0.501187, 1e-6, 'dB to gain');
});

test('per-station values: read with their defaults, mistyped entries ignored', () => {
  const doc = {
    titleEncodings: { a: 'windows-1251', b: 'utf-16', c: 7 },
    loudnessGains: { a: -4.5, b: 'loud', c: 40, d: -40, e: NaN },
    stationVolumes: { a: 3, b: 30, c: null },
  };
  assert.deepEqual(['a', 'b', 'c', 'x', ''].map((k) => st.titleEncodingOf(doc, k)), ['windows-1251', '', '', '', '']);
  assert.deepEqual(['a', 'b', 'c', 'd', 'e', 'x'].map((k) => st.learnedGainOf(doc, k)), [-4.5, 0, 12, -20, 0, 0]);
  assert.deepEqual(['a', 'b', 'c', 'x'].map((k) => st.stationVolumeOf(doc, k)), [3, 12, 0, 0]);
  for (const wrong of [{}, { titleEncodings: 'x', loudnessGains: [1], stationVolumes: null }]) {
    assert.equal(st.titleEncodingOf(wrong, 'a'), '');
    assert.equal(st.learnedGainOf(wrong, 'a'), 0);
    assert.equal(st.stationVolumeOf(wrong, 'a'), 0);
  }
  // Keys of the object's prototype are no stations.
  assert.equal(st.learnedGainOf({ loudnessGains: {} }, 'constructor'), 0);
});

test('withStationValue: sets, replaces and removes one entry; other keys stay', () => {
  const old = { favorites: [1], extra: { keep: true }, loudnessGains: { a: 1, b: 2 } };
  const set = st.withStationValue(old, 'loudnessGains', 'c', -3);
  assert.deepEqual(set, { favorites: [1], extra: { keep: true }, loudnessGains: { a: 1, b: 2, c: -3 } });
  assert.deepEqual(old.loudnessGains, { a: 1, b: 2 }, 'the old document is left alone');
  // A new value moves the entry to the end: the newest are kept.
  assert.deepEqual(Object.keys(st.withStationValue(set, 'loudnessGains', 'a', 5).loudnessGains), ['b', 'c', 'a']);
  assert.deepEqual(st.withStationValue(set, 'loudnessGains', 'a', 0).loudnessGains, { b: 2, c: -3 });
  assert.deepEqual(st.withStationValue({}, 'titleEncodings', 'x', 'koi8-r'), { titleEncodings: { x: 'koi8-r' } });
  assert.deepEqual(st.withStationValue({ titleEncodings: { x: 'koi8-r' } }, 'titleEncodings', 'x', ''), { titleEncodings: {} });
  // Setting the default where there is no entry adds no key at all.
  assert.equal(st.withStationValue(old, 'stationVolumes', 'a', 0), old);
  assert.equal(st.withStationValue(old, 'titleEncodings', 'a', ''), old);
  // Unknown lists and empty keys change nothing.
  assert.equal(st.withStationValue(old, 'favorites', 'a', 1), old);
  assert.equal(st.withStationValue(old, 'loudnessGains', '', 1), old);
  // A mistyped list is replaced by one holding the new entry.
  assert.deepEqual(st.withStationValue({ stationVolumes: [1, 2] }, 'stationVolumes', 'a', 2), { stationVolumes: { a: 2 } });
  // Only the newest entries are kept.
  let many = {};
  for (let i = 0; i < st.STATION_ENTRIES_KEPT + 3; i++) many = st.withStationValue(many, 'loudnessGains', 'k' + i, 1);
  const keys = Object.keys(many.loudnessGains);
  assert.equal(keys.length, st.STATION_ENTRIES_KEPT);
  assert.equal(keys[0], 'k3');
});
