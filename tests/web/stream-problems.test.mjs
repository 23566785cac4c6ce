// The relay's refusals of /stream in the words said under the status line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { refusal, unreachable } from '../../src/web/page/stream-problems.js';

const answer = (status, problem) => new Response('Stream unavailable\n', { status, headers: problem ? { 'X-Stream-Problem': problem } : {} });

test('each refusal in words', () => {
  const cases = [
    [502, 'status 404', 'The station refused (HTTP 404)'],
    [502, 'status 503', 'The station refused (HTTP 503)'],
    [502, 'certificate', 'Certificate problem'],
    [502, 'unreachable', 'Station unreachable'],
    [502, '', 'Station unreachable'],
    [415, '', 'Not an audio stream'],
    [502, 'status x', 'Station unreachable'],
  ];
  for (const [status, problem, want] of cases) assert.equal(refusal(answer(status, problem)), want, `${status} ${problem}`);
  assert.equal(unreachable(), 'Station unreachable');
});

test('offline, every refusal says so', () => {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value: { onLine: false }, configurable: true });
  try {
    assert.equal(refusal(answer(502, 'status 404')), 'You are offline');
    assert.equal(unreachable(), 'You are offline');
  } finally {
    if (saved) Object.defineProperty(globalThis, 'navigator', saved);
    else delete globalThis.navigator;
  }
});
