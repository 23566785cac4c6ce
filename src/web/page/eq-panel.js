// The equalizer's panel on the Settings page.
import { BANDS, PRESETS, bandLabel, isPreset } from './equalizer-values.js';
import { element, selectBox, textButton } from './dom.js';
import { library, saveLibrary, setEqualizer } from './library.js';
import { applyEqualizer } from './output.js';

export function eqPanel() {
  const panel = element('section', 'eq-panel');
  const head = element('div', 'eq-head');
  const sw = element('label', 'eq-switch');
  const check = element('input');
  check.type = 'checkbox';
  check.setAttribute('aria-label', 'Enable equalizer');
  sw.append(check, document.createTextNode('Enabled'));
  head.append(element('div', 'eq-title', 'Equalizer'), sw);
  const tools = element('div', 'eq-tools');
  const preset = selectBox([...Object.keys(PRESETS), 'Custom'].map((n) => [n, n]), library.eq.preset, 'Equalizer preset');
  // Every change: the panel follows, the sound follows, and the document is saved when asked.
  const apply = (change, save) => {
    setEqualizer(change);
    sync();
    applyEqualizer();
    if (save) saveLibrary();
  };
  const reset = textButton('Reset', 'secondary', () => apply({ values: BANDS.map(() => 0), preset: 'Flat' }, true));
  tools.append(preset, reset);
  const grid = element('div', 'eq-grid');
  const sliders = [];
  const values = [];
  BANDS.forEach((f, i) => {
    const band = element('div', 'eq-band');
    const out = element('output', 'eq-value');
    const s = element('input');
    s.type = 'range';
    s.min = '-12';
    s.max = '12';
    s.step = '1';
    s.setAttribute('aria-label', f + ' Hz gain');
    // Saved when the slider is let go.
    s.addEventListener('input', () => apply({ values: library.eq.values.map((v, j) => (j === i ? Number(s.value) : v)), preset: 'Custom' }, false));
    s.addEventListener('change', () => saveLibrary());
    band.append(out, s, element('div', 'eq-freq', bandLabel(f)));
    grid.append(band);
    sliders.push(s);
    values.push(out);
  });
  function sync() {
    const e = library.eq;
    preset.value = e.preset;
    check.checked = e.enabled;
    e.values.forEach((v, i) => {
      sliders[i].value = String(v);
      values[i].textContent = v > 0 ? '+' + v : String(v);
      sliders[i].disabled = !e.enabled;
    });
    preset.disabled = reset.disabled = !e.enabled;
  }
  check.addEventListener('change', () => apply({ enabled: check.checked }, true));
  preset.addEventListener('change', () => {
    // "Custom" has no gains of its own: choosing it changes nothing.
    if (!isPreset(preset.value)) {
      sync();
      return;
    }
    apply({ values: PRESETS[preset.value].slice(), preset: preset.value }, true);
  });
  sync();
  panel.append(head, element('p', 'sub', 'Adjust the sound to your speakers or headphones.'), tools, grid, element('p', 'eq-foot', 'Frequency (Hz) · Gain (dB)'));
  return panel;
}
