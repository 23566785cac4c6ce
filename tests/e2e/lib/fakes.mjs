// The outside world on loopback: a directory mirror, ICY radio stations and an
// HLS origin. Every server listens on 127.0.0.1 with a port of the system's choice.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export function listen(handler) {
  const server = http.createServer(handler);
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        server,
        port,
        base: `http://127.0.0.1:${port}`,
        dropAll() {
          for (const s of sockets) s.destroy();
        },
        close() {
          for (const s of sockets) s.destroy();
          return new Promise((r) => server.close(() => r()));
        },
      });
    });
  });
}

// The directory sample: realistic records with odd ones among them.
export function sampleStations() {
  return JSON.parse(fs.readFileSync(path.join(here, '..', 'fixtures', 'stations.json'), 'utf8'));
}

// A realistic record for station n; fields as the directory sends them.
export function makeStation(n, over = {}) {
  const id = n.toString(16).padStart(12, '0');
  return {
    changeuuid: `c0ffee00-0000-4000-8000-${id}`,
    stationuuid: `5a7e0000-0000-4000-8000-${id}`,
    serveruuid: null,
    name: `Station ${n}`,
    url: `http://radio${n}.example/stream`,
    url_resolved: `http://radio${n}.example/stream`,
    homepage: `https://radio${n}.example/`,
    favicon: '',
    tags: 'pop,rock',
    country: 'Ireland',
    countrycode: 'IE',
    iso_3166_2: null,
    state: '',
    language: 'english',
    languagecodes: 'en',
    votes: 10,
    lastchangetime: '2025-03-02 10:11:12',
    lastchangetime_iso8601: '2025-03-02T10:11:12Z',
    codec: 'MP3',
    bitrate: 128,
    hls: 0,
    lastcheckok: 1,
    lastchecktime: '2025-05-01 08:00:00',
    lastchecktime_iso8601: '2025-05-01T08:00:00Z',
    lastcheckoktime: '2025-05-01 08:00:00',
    lastcheckoktime_iso8601: '2025-05-01T08:00:00Z',
    lastlocalchecktime: '2025-05-01 07:00:00',
    lastlocalchecktime_iso8601: '2025-05-01T07:00:00Z',
    clicktimestamp: '2025-05-01 09:30:00',
    clicktimestamp_iso8601: '2025-05-01T09:30:00Z',
    clickcount: 1000 - n,
    clicktrend: 1,
    ssl_error: 0,
    geo_lat: null,
    geo_long: null,
    geo_distance: null,
    has_extended_info: false,
    ...over,
  };
}

// A directory mirror. `answer(query)` returns the records (or a function that
// handles the response itself); `lookUp(ids)` the records of a look-up by
// station id (those of the sample by default); searches, look-ups (their
// lists of ids) and clicks are recorded.
export async function fakeDirectory() {
  const dir = {
    searches: [],
    lookups: [],
    clicks: [],
    answer: () => sampleStations(),
    lookUp: (ids) => sampleStations().filter((r) => ids.includes(r.stationuuid)),
  };
  const s = await listen(async (req, res) => {
    const u = new URL(req.url, 'http://x');
    if (u.pathname === '/json/stations/search') {
      const query = Object.fromEntries(u.searchParams);
      dir.searches.push(query);
      let body;
      try {
        body = await dir.answer(query, req, res);
      } catch {
        res.writeHead(500).end();
        return;
      }
      if (res.headersSent || res.writableEnded) return;
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
      return;
    }
    if (u.pathname === '/json/stations/byuuid') {
      const ids = (u.searchParams.get('uuids') || '').split(',');
      dir.lookups.push(ids);
      let body;
      try {
        body = await dir.lookUp(ids);
      } catch {
        res.writeHead(500).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(body));
      return;
    }
    if (u.pathname.startsWith('/json/url/')) {
      dir.clicks.push(u.pathname.slice('/json/url/'.length));
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{"ok":true}');
      return;
    }
    res.writeHead(404).end();
  });
  return Object.assign(dir, s);
}

// A title given as bytes goes out as it is (a station of a legacy encoding); text as UTF-8.
function metaBlock(title) {
  const text = Buffer.concat([Buffer.from("StreamTitle='"), Buffer.isBuffer(title) ? title : Buffer.from(title, 'utf8'), Buffer.from("';")]);
  const len = Math.ceil(text.length / 16);
  const block = Buffer.alloc(1 + len * 16);
  block[0] = len;
  text.copy(block, 1);
  return block;
}

// A live ICY station that loops an MP3 file at about its real rate, with a
// StreamTitle block every `metaint` bytes when the client asks for metadata.
// type: the Content-Type sent (an Ogg file is looped the same way); while
// onAir() is false every request is refused with 404.
export async function icyStation(mp3, { metaint = 8192, bytesPerSecond = 16000, title = 'Test Artist - Test Song', type = 'audio/mpeg', onAir = () => true } = {}) {
  // blocks: how many metadata blocks have gone out with each title.
  // bytesPerSecond may be changed while the station runs.
  const st = { title, connections: 0, requests: [], blocks: new Map(), bytesSent: 0, bytesPerSecond };
  // Resolves once this many metadata blocks with this title have gone out.
  st.titleBlocksSent = (t, n) =>
    new Promise((resolve) => {
      const check = () => ((st.blocks.get(t) || 0) >= n ? resolve() : setTimeout(check, 20));
      check();
    });
  st.titleSent = (t) => st.titleBlocksSent(t, 1);
  const s = await listen((req, res) => {
    if (!onAir()) {
      res.writeHead(404).end('off the air');
      return;
    }
    st.connections++;
    st.requests.push({ url: req.url, headers: req.headers });
    const withMeta = req.headers['icy-metadata'] === '1';
    const headers = { 'Content-Type': type, 'icy-name': 'Test station', 'Cache-Control': 'no-cache' };
    if (withMeta) headers['icy-metaint'] = String(metaint);
    res.writeHead(200, headers);
    let pos = 0;
    let untilMeta = metaint;
    const piece = () => {
      const want = Math.round(st.bytesPerSecond / 10);
      const parts = [];
      let left = want;
      while (left > 0) {
        const n = Math.min(left, mp3.length - pos, withMeta ? untilMeta : Infinity);
        parts.push(mp3.subarray(pos, pos + n));
        pos = (pos + n) % mp3.length;
        left -= n;
        if (withMeta) {
          untilMeta -= n;
          if (untilMeta === 0) {
            parts.push(metaBlock(st.title));
            st.blocks.set(st.title, (st.blocks.get(st.title) || 0) + 1);
            untilMeta = metaint;
          }
        }
      }
      const out = Buffer.concat(parts);
      st.bytesSent += out.length;
      return out;
    };
    // A few seconds at once so that playback starts quickly, then real time.
    for (let i = 0; i < 30; i++) res.write(piece());
    const timer = setInterval(() => res.write(piece()), 100);
    const end = () => clearInterval(timer);
    res.on('close', end);
    res.on('error', end);
  });
  return Object.assign(st, s);
}

// Serves the files of a folder (an HLS playlist and its segments).
export async function fileServer(folder) {
  const fsrv = { requests: [] };
  const types = { '.m3u8': 'application/vnd.apple.mpegurl', '.ts': 'video/mp2t', '.aac': 'audio/aac', '.png': 'image/png' };
  const s = await listen((req, res) => {
    const u = new URL(req.url, 'http://x');
    fsrv.requests.push(u.pathname);
    const file = path.join(folder, path.normalize(u.pathname).replace(/^([/\\])+/, ''));
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return Object.assign(fsrv, s);
}
