// The page's side of the player's routes (src/web/page/api.js): the
// addresses it asks for and how it reads the answers. The player is faked
// by a fetch that records each request and answers from a table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { heldTracks, loadState, routes, searchStations } from '../../src/web/page/api.js';

let asked = [];
function answer(status, body, headers = {}) {
  globalThis.fetch = async (address, init = {}) => {
    asked.push({ address, init });
    if (body instanceof Error) throw body;
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, headers });
  };
}

test('every route address is relative and escapes what it carries', () => {
  const src = 'http://radio.example/live?a=1&b=2';
  for (const [got, want] of [
    [routes.state, 'state'],
    [routes.beat, 'beat'],
    [routes.click('id 1'), 'click?id=id%201'],
    [routes.stream(src, 'abc', true), 'stream?url=http%3A%2F%2Fradio.example%2Flive%3Fa%3D1%26b%3D2&id=abc'],
    [routes.stream(src, 'abc', false), 'stream?url=http%3A%2F%2Fradio.example%2Flive%3Fa%3D1%26b%3D2&id=abc&capture=0'],
    [routes.metadata('a&b'), 'metadata?id=a%26b'],
    [routes.hls('https://h.example/x.m3u8'), 'hls?url=https%3A%2F%2Fh.example%2Fx.m3u8'],
    [routes.image('https://l.example/logo.png'), 'image?url=https%3A%2F%2Fl.example%2Flogo.png'],
    [routes.tracks('s'), 'tracks?id=s'],
    [routes.track('s', '3'), 'track?id=s&track=3'],
  ]) {
    assert.equal(got, want);
  }
});

test('searchStations: the filters in their order, then the offset; the cache mark; refusals', async () => {
  asked = [];
  answer(200, [{ name: 'A' }], { 'X-Cached': '1' });
  const got = await searchStations({ name: 'jazz', countrycode: 'DE', tag: 'smooth jazz', codec: 'AAC+' }, 100);
  assert.deepEqual(got, { records: [{ name: 'A' }], cached: true });
  assert.equal(asked[0].address, 'stations?name=jazz&countrycode=DE&tag=smooth+jazz&codec=AAC%2B&offset=100');
  answer(200, []);
  assert.deepEqual(await searchStations({}, 0), { records: [], cached: false });
  for (const [status, body] of [
    [500, []],
    [200, { not: 'a list' }],
    [200, 'not json'],
  ]) {
    answer(status, body);
    await assert.rejects(searchStations({}, 0), JSON.stringify(body));
  }
});

test('loadState: an object, or null for anything else', async () => {
  for (const [status, body, want] of [
    [200, { volume: 40 }, { volume: 40 }],
    [200, [1], null],
    [200, 'null', null],
    [200, '{"volume": 12, broken', null],
    [404, { volume: 40 }, null],
    [0, new Error('unreachable'), null],
  ]) {
    answer(status || 200, body);
    assert.deepEqual(await loadState(), want, JSON.stringify(body));
  }
});

test('heldTracks: null once the player no longer knows the connection, [] on an error answer', async () => {
  for (const [status, body, want] of [
    [200, { tracks: [{ track: 1 }] }, [{ track: 1 }]],
    [200, {}, []],
    [404, 'gone', null],
    [500, 'broken', []],
  ]) {
    answer(status, body);
    assert.deepEqual(await heldTracks('s'), want, String(status));
  }
});
