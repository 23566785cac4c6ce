// Addresses typed into the station dialog (src/web/page/address-input.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { completeAddress, refusedAddressReason } from '../../src/web/page/address-input.js';

test('completeAddress: a bare host name gets http://, anything else stays as typed', () => {
  for (const [text, want] of [
    ['example.com/stream', 'http://example.com/stream'],
    ['  radio.example:8000/live  ', 'http://radio.example:8000/live'],
    ['radio.example', 'http://radio.example'],
    ['radio.example?x=1', 'http://radio.example?x=1'],
    ['192.168.1.5:8000/a', 'http://192.168.1.5:8000/a'],
    ['[2001:db8::1]/live', 'http://[2001:db8::1]/live'],
    ['localhost:8000', 'http://localhost:8000'],
    ['https://radio.example/live', 'https://radio.example/live'],
    ['HTTP://radio.example/', 'HTTP://radio.example/'],
    ['ftp://radio.example/live', 'ftp://radio.example/live'],
    ['javascript:alert(1)', 'javascript:alert(1)'],
    ['mailto:x@example.org', 'mailto:x@example.org'],
    ['user@radio.example/live', 'user@radio.example/live'],
    ['/live', '/live'],
    ['//radio.example/live', '//radio.example/live'],
    ['stream', 'stream'],
    ['radio example.com', 'radio example.com'],
    ['', ''],
    [null, ''],
  ]) {
    assert.equal(completeAddress(text), want, String(text));
  }
});

test('refusedAddressReason: the ranges the player refuses, by what the address shows', () => {
  const here = 'The player plays only stations on the public internet; this address points to this computer.';
  const lan = 'The player plays only stations on the public internet; this address is on a local network.';
  for (const [href, want] of [
    ['http://192.168.1.20:8000/live', lan],
    ['http://10.0.0.1/', lan],
    ['http://172.16.0.1/', lan],
    ['http://172.31.255.255/', lan],
    ['http://169.254.3.4/', lan],
    ['http://[fd00::1]/', lan],
    ['http://[fe80::1]/', lan],
    ['http://[::ffff:192.168.0.1]/', lan],
    ['http://127.0.0.1:8000/', here],
    ['http://127.8.9.10/', here],
    ['http://localhost:8000/', here],
    ['http://[::1]/', here],
    ['http://100.64.0.1/', "The player plays only stations on the public internet; this address is inside a provider's network."],
    ['http://0.0.0.0/', 'The player plays only stations on the public internet; this address cannot be reached that way.'],
    ['http://224.0.0.1/', 'The player plays only stations on the public internet; this address cannot be reached that way.'],
    ['http://172.32.0.1/', ''],
    ['http://100.128.0.1/', ''],
    ['http://8.8.8.8/', ''],
    ['http://[2001:db8::1]/', ''],
    ['http://radio.example/', ''],
    ['http://192.168.example/', ''],
    ['not an address', ''],
  ]) {
    assert.equal(refusedAddressReason(href), want, href);
  }
  assert.equal(refusedAddressReason('http://127.0.0.1:8000/', true), '', 'loopback let through for the tests');
  assert.equal(refusedAddressReason('http://10.0.0.1/', true), lan, 'only loopback is let through');
});
