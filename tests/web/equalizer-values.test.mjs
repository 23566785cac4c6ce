// The equalizer's values (src/web/page/equalizer-values.js): the gains the
// output chain is asked for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BANDS, PRESETS, bandFrequency, bandLabel, equalizerGains, isPreset } from '../../src/web/page/equalizer-values.js';

const dB = (db) => 10 ** (db / 20);

test('equalizerGains: bands as stored when on, flat when off; the preamp leaves headroom for any boost', () => {
  for (const [name, eq, bands, preamp] of [
    ['flat', { enabled: true, values: PRESETS.Flat }, PRESETS.Flat, 1],
    ['only cuts: no headroom', { enabled: true, values: PRESETS.Speech.map((v) => Math.min(v, 0)) }, PRESETS.Speech.map((v) => Math.min(v, 0)), 1],
    ['Pop: +3 dB top band, 6 dB headroom', { enabled: true, values: PRESETS.Pop }, PRESETS.Pop, dB(-6)],
    ['Rock: +4 dB, 7 dB headroom', { enabled: true, values: PRESETS.Rock }, PRESETS.Rock, dB(-7)],
    ['Bass boost: +6 dB, 9 dB headroom', { enabled: true, values: PRESETS['Bass boost'] }, PRESETS['Bass boost'], dB(-9)],
    ['one band at +1: 4 dB', { enabled: true, values: [0, 0, 0, 0, 0, 1, 0, 0, 0, 0] }, [0, 0, 0, 0, 0, 1, 0, 0, 0, 0], dB(-4)],
    ['a fraction', { enabled: true, values: [2.5, 0, 0, 0, 0, 0, 0, 0, 0, 0] }, [2.5, 0, 0, 0, 0, 0, 0, 0, 0, 0], dB(-5.5)],
    ['off', { enabled: false, values: PRESETS['Bass boost'] }, Array(10).fill(0), 1],
  ]) {
    const got = equalizerGains(eq);
    assert.deepEqual(got.bands, bands, name);
    assert.ok(Math.abs(got.preamp - preamp) < 1e-12, `${name}: ${got.preamp} vs ${preamp}`);
  }
});

test('bands, labels and presets', () => {
  assert.deepEqual(BANDS.map(bandLabel), ['31', '62', '125', '250', '500', '1k', '2k', '4k', '8k', '16k']);
  for (const [name, values] of Object.entries(PRESETS)) {
    assert.equal(values.length, BANDS.length, name);
    assert.ok(values.every((v) => v >= -12 && v <= 12), name);
  }
  assert.deepEqual([isPreset('Rock'), isPreset('Custom'), isPreset('toString'), isPreset('')], [true, false, false, false]);
});

test('bandFrequency stays below the Nyquist limit', () => {
  for (const [f, rate, want] of [
    [16000, 48000, 16000],
    [16000, 44100, 16000],
    [16000, 32000, 14400],
    [8000, 16000, 7200],
    [31, 8000, 31],
  ]) {
    assert.equal(bandFrequency(f, rate), want, `${f} Hz at ${rate}`);
  }
});
