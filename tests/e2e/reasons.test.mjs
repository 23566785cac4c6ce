// Why a station does not play, said under the status texts, for each way a
// station can fail.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { openApp, pauseClock, statusIs } from './lib/env.mjs';
import { listen, makeStation } from './lib/fakes.mjs';
import { mediaFolder } from './lib/media.mjs';

const media = mediaFolder('reasons');
let tls;
before(() => {
  const key = path.join(media, 'key.pem');
  const cert = path.join(media, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-days', '1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  tls = { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
});

// Runs the three attempts on the page's clock until the play gives up.
async function untilGivenUp(page) {
  for (const [n, wait] of [[1, 2000], [2, 4000], [3, 8000]]) {
    await statusIs(page, `Reconnecting (${n}/3)`);
    await page.clock.runFor(wait);
  }
  await statusIs(page, 'Station temporarily unavailable');
}

const stations = [
  ['a refusal', async () => listen((req, res) => res.writeHead(404).end('no')), 'The station refused (HTTP 404)'],
  ['a web page', async () => listen((req, res) => res.writeHead(200, { 'Content-Type': 'text/html' }).end('<p>hi</p>')), 'Not an audio stream'],
  ['nobody there', async () => {
    const gone = await listen(() => {});
    await gone.close();
    return { base: gone.base, close() {} };
  }, 'Station unreachable'],
  ['a certificate no one signed', async () => {
    const server = https.createServer(tls, (req, res) => res.writeHead(200, { 'Content-Type': 'audio/mpeg' }).end());
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    return { base: `https://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
  }, 'Certificate problem'],
];

for (const [what, make, reason] of stations) {
  test(`${what}: "Station temporarily unavailable", and under it "${reason}"`, async (t) => {
    const station = await make();
    t.after(() => station.close());
    const rec = makeStation(1, { name: 'Reasons', url_resolved: station.base + '/live', codec: 'MP3' });
    const app = await openApp(t, { answer: () => [rec], clock: true });
    const { page } = app;
    await pauseClock(page);
    await page.locator('.station').first().dblclick();
    await untilGivenUp(page);
    assert.equal(await page.locator('#status').textContent(), 'Station temporarily unavailable');
    assert.equal(await page.locator('#statusReason').textContent(), reason);
    // A new play starts without the old reason.
    await page.locator('#toggle').click();
    assert.equal(await page.locator('#statusReason').textContent(), '');
  });
}
