// The keyboard shortcuts' table and how a key press is matched
// (src/web/page/shortcut-keys.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SHORTCUT_KEYS, shortcutFor } from '../../src/web/page/shortcut-keys.js';

const press = (key, extra = {}) => ({ key, ctrlKey: false, metaKey: false, altKey: false, repeat: false, ...extra });
const action = (e, typing = false) => (shortcutFor(e, typing) || { action: null }).action;

test('each key stands for its action, letters in either case', () => {
  for (const [e, want] of [
    [press('p'), 'playStop'],
    [press('P', { shiftKey: true }), 'playStop'],
    [press('m'), 'mute'],
    [press('+'), 'volumeUp'],
    [press('='), 'volumeUp'],
    [press('-'), 'volumeDown'],
    [press('f'), 'favorite'],
    [press('k', { ctrlKey: true }), 'search'],
    [press('K', { metaKey: true }), 'search'],
    [press('k'), 'pauseResume'],
    [press('j'), 'back'],
    [press('l'), 'forward'],
    [press('s'), 'songStart'],
    [press('e'), 'live'],
    [press('p', { ctrlKey: true }), null],
    [press('m', { altKey: true }), null],
    [press('x'), null],
    [press('Enter'), null],
    [press(' '), null],
    [press('ArrowUp'), null],
    [{}, null],
  ]) {
    assert.equal(action(e), want, JSON.stringify(e));
  }
});

test('plain keys are the field’s while typing; held down, only the volume keys repeat', () => {
  for (const [e, typing, want] of [
    [press('m'), true, null],
    [press('-'), true, null],
    [press('k', { ctrlKey: true }), true, 'search'],
    [press('+', { repeat: true }), false, 'volumeUp'],
    [press('-', { repeat: true }), false, 'volumeDown'],
    [press('m', { repeat: true }), false, null],
    [press('p', { repeat: true }), false, null],
    [press('f', { repeat: true }), false, null],
  ]) {
    assert.equal(action(e, typing), want, JSON.stringify([e, typing]));
  }
});

test('the table lists every shortcut once, each shown with a description', () => {
  const shown = SHORTCUT_KEYS.map((s) => s.shown);
  assert.equal(new Set(shown).size, shown.length);
  for (const s of SHORTCUT_KEYS) assert.ok(s.shown && s.what, JSON.stringify(s));
  const keys = SHORTCUT_KEYS.flatMap((s) => s.keys.map((k) => (s.ctrl ? 'ctrl+' : '') + k));
  assert.equal(new Set(keys).size, keys.length, 'no key stands for two actions');
});
