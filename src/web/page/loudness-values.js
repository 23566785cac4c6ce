// The arithmetic of evening out loudness: block loudness as in ITU-R
// BS.1770 (after K-weighting), the gated mean over a few seconds, and the
// slow steps of the levelling gain. Pure.

export const LEVELLING = Object.freeze({
  target: -16, // LUFS the levelled sound aims at
  maxBoost: 12, // dB
  maxCut: -20, // dB
  rate: 3, // dB per second at most
  window: 3, // seconds of blocks in the short-term mean
  minimum: 1, // seconds measured before the gain moves at all
});

// The analyser hears both channels mixed to one, (L + R) / 2; for the usual
// broadcast of much-alike channels the sum of both channels' power that
// BS.1770 takes is 3 dB above that.
const STEREO_SUM = 10 * Math.log10(2);

export function blockLoudness(meanSquare) {
  return meanSquare > 0 ? -0.691 + 10 * Math.log10(meanSquare) + STEREO_SUM : -Infinity;
}

const ABSOLUTE_GATE = -70;
const RELATIVE_GATE = -10;

function meanLoudness(squares) {
  return blockLoudness(squares.reduce((a, b) => a + b, 0) / squares.length);
}

// The gated loudness of blocks (mean squares of K-weighted samples): blocks
// under -70 LUFS are silence, then those 10 LU under the mean of the rest
// are pauses; null when nothing is left.
export function gatedLoudness(squares) {
  const heard = squares.filter((m) => blockLoudness(m) > ABSOLUTE_GATE);
  if (!heard.length) return null;
  const gate = meanLoudness(heard) + RELATIVE_GATE;
  const kept = heard.filter((m) => blockLoudness(m) > gate);
  return meanLoudness(kept.length ? kept : heard);
}

export const clampGain = (db, p = LEVELLING) => Math.min(p.maxBoost, Math.max(p.maxCut, db));

// The gain after `seconds` more of sound measured at `loudness` (LUFS, of
// what comes in before the gain): toward the target, by at most rate per
// second, within the bounds.
export function gainStep(current, loudness, seconds, p = LEVELLING) {
  const wanted = clampGain(p.target - loudness, p);
  const most = Math.max(0, seconds) * p.rate;
  return clampGain(current + Math.min(most, Math.max(-most, wanted - current)), p);
}

export const dbToGain = (db) => 10 ** (db / 20);
