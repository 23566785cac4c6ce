// The equalizer's bands, presets and the gains they ask of the output chain.
// Pure: nothing here touches the document.

export const BANDS = Object.freeze([31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]);

export const bandLabel = (f) => (f >= 1000 ? f / 1000 + 'k' : String(f));

export const PRESETS = Object.freeze({
  Flat: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
  Pop: [-1, 2, 3, 2, 0, -1, 1, 3, 2, 0],
  Rock: [4, 3, 1, -1, -2, 0, 2, 3, 4, 3],
  Jazz: [3, 2, 1, 2, -1, -1, 0, 2, 3, 2],
  Classical: [3, 2, 1, 0, 0, 0, 0, 1, 2, 3],
  Electronic: [4, 3, 1, 0, -2, 0, 1, 2, 3, 4],
  Speech: [-5, -4, -2, 1, 3, 4, 3, 1, -1, -3],
  'Bass boost': [6, 5, 4, 2, 0, 0, 0, 0, 0, 0],
});

export const isPreset = (name) => Object.prototype.hasOwnProperty.call(PRESETS, name);

// The band gains (dB) and the preamp's gain (linear) for a stored equalizer:
// flat when it is off; any boost lowers the preamp by the largest band gain
// plus 3 dB, so that the limiter rarely has to act.
export function equalizerGains(eq) {
  const bands = eq.values.map((v) => (eq.enabled ? v : 0));
  const boosted = bands.some((v) => v > 0);
  const headroom = Math.max(0, ...bands) + (boosted ? 3 : 0);
  return { bands, preamp: Math.pow(10, -headroom / 20) };
}

// A band's frequency, kept below the context's Nyquist limit.
export const bandFrequency = (f, sampleRate) => Math.min(f, 0.45 * sampleRate);
