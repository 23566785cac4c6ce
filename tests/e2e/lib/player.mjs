// Starts the real player wiring (the test harness) on loopback: its directory
// mirrors are our fakes, station addresses on loopback are let through, and it
// tells us its page address instead of opening a browser.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const build = process.env.TW_BUILD_DIR || path.join(root, 'build');
const harness = path.join(build, 'tests', 'tidewhistle-harness');
const hlsLibrary = path.join(root, 'node_modules', 'hls.js', 'dist', 'hls.min.js');
const web = path.join(root, 'src', 'web');

// The arguments src/web/CMakeLists.txt bundles the page's modules with.
export const bundleArgs = (outDir) => [
  'page/main.js', '--bundle', '--format=iife', '--target=chrome120', '--charset=utf8', '--log-level=warning', '--outfile=' + path.join(outDir, 'app.js'),
];

// The page from the source tree, for the harness's --web-dir: index.html and
// app.js bundled from src/web/page now. With watch, esbuild stays running and
// bundles again on every change (the harness reads the files per request);
// the returned child is then that esbuild.
export function bundlePage(outDir, { watch = false } = {}) {
  fs.mkdirSync(outDir, { recursive: true });
  fs.copyFileSync(path.join(web, 'index.html'), path.join(outDir, 'index.html'));
  execFileSync('esbuild', bundleArgs(outDir), { cwd: web, stdio: 'inherit' });
  if (!watch) return null;
  return spawn('esbuild', [...bundleArgs(outDir), '--watch'], { cwd: web, stdio: ['pipe', 'inherit', 'inherit'] });
}

// TW_PAGE_SOURCE=1: every player of this test process serves the page bundled
// from the source tree once, instead of the one built into the harness.
let sourcePage = null;
function sourcePageDir() {
  if (!sourcePage) {
    sourcePage = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-e2e-page-'));
    bundlePage(sourcePage);
    process.once('exit', () => fs.rmSync(sourcePage, { recursive: true, force: true }));
  }
  return sourcePage;
}

// installDir: the folder the player reads hls.min.js and brand files from;
// made inside dataDir's parent when not given, holding hls.min.js.
// brand: also put the test brand image there; hls: false leaves hls.min.js out.
// webDir: serve index.html and app.js from this folder (see bundlePage).
export async function startPlayer({ dataDir, mirrors, installDir, brand = false, hls = true, webDir }) {
  if (!fs.existsSync(harness)) throw new Error(`no test harness at ${harness}: build first`);
  if (!installDir) {
    installDir = dataDir + '-install';
    fs.mkdirSync(installDir, { recursive: true });
    if (hls) fs.copyFileSync(hlsLibrary, path.join(installDir, 'hls.min.js'));
    if (brand) fs.copyFileSync(path.join(root, 'tests', 'e2e', 'fixtures', 'brand.svg'), path.join(installDir, 'brand.svg'));
  }
  const args = ['--install-dir', installDir, '--idle-limit-ms', '600000'];
  if (!webDir && process.env.TW_PAGE_SOURCE === '1') webDir = sourcePageDir();
  if (webDir) args.push('--web-dir', webDir);
  for (const m of mirrors) args.push('--mirror', m);
  const child = spawn(harness, args, {
    env: { ...process.env, TIDEWHISTLE_DATA: dataDir },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n').find((l) => l.startsWith('http://'));
      if (line) resolve(line.trim());
    });
    child.once('exit', (code) => reject(new Error(`harness ended with ${code} before giving its address`)));
  });
  return {
    url,
    installDir,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      if (installDir === dataDir + '-install') fs.rmSync(installDir, { recursive: true, force: true });
    },
  };
}
