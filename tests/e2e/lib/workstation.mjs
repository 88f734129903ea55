// Runs the real workstation binary (built against the sample portals) in a
// throw-away profile, and observes it from outside: the window through the X
// tools, the portals through their own reports, the system's URL opener
// through a fake default browser.
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, mkdir, readFile, rm, writeFile, chmod, readdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import {
  SITES, siteUrls, spawnPortalServer, fetchReports, fetchRequests, clearReports,
  waitForReport as waitForReportOf,
} from '../../fixtures/portal_server.mjs';

const run = promisify(execFile);
const ROOT = fileURLToPath(new URL('../../../', import.meta.url));
const FIXTURES = path.join(ROOT, 'tests/fixtures/portals');
export const BINARY = process.env.VELMORANT_BINARY || path.join(ROOT, 'build-sample/src/velmorant-workstation');
export const SAMPLE_PORT = Number(process.env.SAMPLE_PORT || 18080);
export const TITLE = 'Velmorant Ecosystem Workstation';
// The application's identifier: its windows' class (WM_CLASS) and app id.
export const APP_ID = 'com.velmorant.ecosystem';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How long a wait for something that must come goes on before the test fails.
// It only ends waits for what never comes: however slow the machine, a passing
// test never waits for it, so no wait below names a time of its own unless the
// time is the behaviour tested.
export const WAIT_LIMIT_MS = 60000;

// Runs an X tool (or any program) on the display of `env` and resolves to its
// standard output.
async function runOn(env, command, args, encoding = 'utf8') {
  const { stdout } = await run(command, args, { env, maxBuffer: 64 << 20, encoding });
  return stdout;
}

export async function x(command, ...args) {
  return runOn(process.env, command, args);
}

// Where an X window of `env`'s display lies on its screen, and its size.
export async function windowRectangle(env, id) {
  const info = await runOn(env, 'xwininfo', ['-id', String(id)]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

// The pixels of a rectangle of the screen of `env`'s display, as RGB bytes,
// row by row.
export function captureScreen(env, { x: left, y: top, width, height }) {
  return runOn(env, 'import', ['-window', 'root', '-crop', `${width}x${height}+${left}+${top}`, '+repage',
    '-depth', '8', 'rgb:-'], 'buffer');
}

// Polls `probe` until it returns a truthy value.
export async function until(probe, { timeout = WAIT_LIMIT_MS, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

// A display of its own: Xvfb on a free display number with a window manager,
// for tests that need another window manager than the shared display's (a
// tray host, say). Resolves to { display, env, x(), stop() }.
export async function startDisplay({ windowManager, size = '1920x1080x24' } = {}) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  server.stderr.on('data', (d) => { errors += d; });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.once('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${errors}`)));
    server.once('error', reject);
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  await until(() => runOn(env, 'xdpyinfo', []).then(() => true), { what: `display ${display}` });
  let manager = null;
  if (windowManager) {
    manager = spawn(windowManager, [], { env, stdio: 'ignore' });
    // The window manager owns its selection once it manages the screen.
    await until(async () => /_NET_SUPPORTING_WM_CHECK/.test(await runOn(env, 'xprop', ['-root'])),
      { what: `${windowManager} on ${display}` });
  }
  const stopChild = async (child) => {
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    if (!(await Promise.race([gone.then(() => true), sleep(5000).then(() => false)]))) child.kill('SIGKILL');
  };
  return {
    display, env,
    x: (command, ...args) => runOn(env, command, args),
    async stop() {
      await stopChild(manager);
      await stopChild(server);
    },
  };
}

// A session bus of the workstation's own, so that nothing is started on the
// desktop's bus (or autolaunched for the display) and outlives the run.
async function startSessionBus(env) {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'],
    { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    daemon.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.once('error', reject);
    daemon.once('exit', (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
  return { address, daemon };
}

// The sample portals, shared by the tests of one file.
//
// `pages` puts other fixture pages at some paths of a portal's host, for
// example { delivery: { '/': 'delivery/bridge-probe.html' } } to have the
// delivery view start on that page: the sample server then runs on a free
// port behind one listener per host on the workstation's port, which answers
// those paths itself and passes everything else (the reports included) on.
export async function startPortals({ pages } = {}) {
  if (!pages) return spawnPortalServer({ port: SAMPLE_PORT });
  const backend = await spawnPortalServer({ port: 0 });
  const fronts = [];
  try {
    for (const site of SITES) {
      const own = pages[site.name] || {};
      const server = http.createServer(async (req, res) => {
        const { pathname } = new URL(req.url, `http://${site.address}`);
        if (req.method === 'GET' && Object.hasOwn(own, pathname)) {
          try {
            const body = await readFile(path.join(FIXTURES, own[pathname]));
            res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
            res.end(body);
          } catch (error) {
            res.writeHead(500).end(String(error));
          }
          return;
        }
        const onward = http.request({
          host: site.address, port: backend.port, method: req.method, path: req.url, headers: req.headers,
        }, (answer) => {
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
          // A body the sample server cut off is cut off here too.
          answer.once('close', () => { if (!answer.complete) res.destroy(); });
        });
        onward.on('error', (error) => { if (!res.headersSent) res.writeHead(502); res.end(String(error)); });
        req.pipe(onward);
      });
      fronts.push(server);
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen({ host: site.address, port: SAMPLE_PORT, exclusive: true }, resolve);
      });
    }
  } catch (error) {
    await Promise.all(fronts.filter((f) => f.listening).map((f) => new Promise((r) => f.close(r))));
    await backend.stop();
    throw error;
  }
  return {
    port: SAMPLE_PORT,
    urls: siteUrls(SAMPLE_PORT),
    async stop() {
      await Promise.all(fronts.map((server) => new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      })));
      return backend.stop();
    },
  };
}

export { fetchReports, fetchRequests, clearReports };

// Polls until a report of the host with seq > since matches (see the portal server).
export function waitForReport(siteUrl, matches, { since = 0, timeout = WAIT_LIMIT_MS } = {}) {
  return waitForReportOf(siteUrl, matches, { since, timeout });
}

// The seq of the newest report of a portal's host (0 for none): reports after
// it are those that something done afterwards caused.
export async function lastSeq(siteUrl) {
  return (await fetchReports(siteUrl)).at(-1)?.seq ?? 0;
}

export const PORTALS = ['delivery', 'admin', 'pay'];

// The newest report's seq of each portal's host, by portal name.
export async function lastSeqs(portals) {
  return Object.fromEntries(await Promise.all(PORTALS.map(async (p) => [p, await lastSeq(portals.urls[p])])));
}

// The reports of a host after `since` that match, once `ms` have passed: for
// what must not happen, after the thing that would have caused it.
export async function reportsAfter(siteUrl, since, matches = () => true, ms = 1500) {
  await sleep(ms);
  return (await fetchReports(siteUrl, since)).filter(matches);
}

// The portal views begin 48 px under the top of the client area, which lies
// under the menu bar; the menu bar's height is what the window has beyond
// the page's viewport and the launcher bar.
const LAUNCHER_BAR_HEIGHT = 48;

// Where the launcher bar's controls lie, in the window's coordinates. The tab
// group is centred on the bar (Delivery Hub, Store Admin, Quick Pay, about
// 160 px each); the pill and the reload, full-screen and open-in-browser
// buttons (28 px, 10 px apart) sit at the bar's right end, 14 px in.
export function barLayout(width, menuBar) {
  const middle = Math.round(width / 2);
  return {
    menuBar,
    top: menuBar,
    y: menuBar + LAUNCHER_BAR_HEIGHT / 2,
    pageTop: menuBar + LAUNCHER_BAR_HEIGHT,
    tabs: { delivery: middle - 160, admin: middle, pay: middle + 170 },
    pill: width - 140,
    reload: width - 104,
    fullscreen: width - 66,
    external: width - 28,
    // The bar's own background (the place kept for the window buttons).
    bare: 50,
  };
}

// The lines of a record file, each split at its first space; none while the
// file does not exist.
async function recordLines(file) {
  try {
    return (await readFile(file, 'utf8')).split('\n').filter(Boolean).map((line) => {
      const space = line.indexOf(' ');
      return [line.slice(0, space), line.slice(space + 1)];
    });
  } catch {
    return [];
  }
}

// A fake default browser: records every URL it is asked to open, with when
// it started (ms since the epoch, a line "<ms> <url>" in launches.txt). With
// `files`, also a fake viewer of the sample downloads' type (text/csv) and a
// fake file manager (inode/directory), which record in one file, each line
// "<handler> <what it was given>": the handlers GIO picks for a file by its
// content type, and for a folder.
async function installFakeBrowser(dir, { files = false } = {}) {
  const launches = path.join(dir, 'launches.txt');
  const script = path.join(dir, 'fake-browser.sh');
  await writeFile(script, `#!/bin/sh\nnow=$(date +%s%3N)\n` +
    `for url in "$@"; do printf '%s %s\\n' "$now" "$url" >> '${launches}'; done\n`);
  await chmod(script, 0o755);
  const apps = path.join(dir, 'data', 'applications');
  await mkdir(apps, { recursive: true });
  await writeFile(path.join(apps, 'fake-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=Fake Browser\n' +
    `Exec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`);
  let mimeapps = '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n' +
    'x-scheme-handler/https=fake-browser.desktop\n';
  if (files) {
    const opener = path.join(dir, 'fake-opener.sh');
    await writeFile(opener, `#!/bin/sh\nhandler="$1"; shift\n` +
      `for arg in "$@"; do printf '%s %s\\n' "$handler" "$arg" >> '${path.join(dir, 'opened-files.txt')}'; done\n`);
    await chmod(opener, 0o755);
    for (const [handler, type] of [['viewer', 'text/csv'], ['file-manager', 'inode/directory']]) {
      await writeFile(path.join(apps, `fake-${handler}.desktop`),
        `[Desktop Entry]\nType=Application\nName=Fake ${handler}\n` +
        `Exec=${opener} ${handler} %u\nMimeType=${type};\nNoDisplay=true\n`);
      mimeapps += `${type}=fake-${handler}.desktop\n`;
    }
  }
  await mkdir(path.join(dir, 'config'), { recursive: true });
  await writeFile(path.join(dir, 'config', 'mimeapps.list'), mimeapps);
  await writeFile(path.join(apps, 'mimeapps.list'), mimeapps);
  return launches;
}

// Starts the workstation. `profile` reuses the folder of an earlier run (a
// restart); otherwise a new one is made. `display` runs it on another display
// than the test's own (see startDisplay); `environment` adds variables (and
// removes those it gives as undefined); `fileOpeners` installs the fake
// handlers of files and folders; `beforeStart(env)` runs once its session bus
// is up, before the program starts; `binary` is another build's program (an
// installed one, say).
export async function startWorkstation({
  profile, display, environment = {}, fileOpeners = false, beforeStart, binary = BINARY,
} = {}) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build it with "make build-sample"`);
  const dir = profile || (await mkdtemp(path.join(os.tmpdir(), 'velmorant-e2e-')));
  for (const sub of ['data', 'cache', 'config', 'home']) await mkdir(path.join(dir, sub), { recursive: true });
  // A desktop session's runtime folder; it does not outlive the session.
  const runtime = path.join(dir, 'runtime');
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const launches = await installFakeBrowser(dir, { files: fileOpeners });
  const env = {
    ...process.env,
    HOME: path.join(dir, 'home'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_DIRS: process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share',
    NO_AT_BRIDGE: '1',
  };
  // The desktop's own compositor is not the test's.
  delete env.WAYLAND_DISPLAY;
  for (const [name, value] of Object.entries(environment)) {
    if (value === undefined) delete env[name];
    else env[name] = value;
  }
  if (display) env.DISPLAY = display;
  const bus = await startSessionBus(env);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  try {
    await beforeStart?.(env);
  } catch (error) {
    bus.daemon.kill();
    throw error;
  }
  // Started in the profile's home, so that a file it writes where it stands
  // (a print to a file, say) stays in the profile.
  const child = spawn(binary, [], { env, cwd: env.HOME, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const startedAt = Date.now();
  const wx = (command, ...args) => runOn(env, command, args);

  // The bus goes with the workstation, whichever way it ends.
  const stopBus = async () => {
    if (bus.daemon.exitCode !== null || bus.daemon.signalCode !== null) return;
    const gone = new Promise((resolve) => bus.daemon.once('exit', resolve));
    bus.daemon.kill('SIGTERM');
    await Promise.race([gone, sleep(2000)]);
  };
  exited.then(() => sleep(1000)).then(stopBus);

  let menuBar;

  const ws = {
    dir, child, env, startedAt, exited,
    x: wx,
    output: () => output,
    async window() {
      return until(async () => {
        if (child.exitCode !== null) throw new Error(`the workstation exited: ${output}`);
        // This run's window: another workstation may be on the display too.
        const ids = (await wx('xdotool', 'search', '--all', '--pid', String(child.pid), '--onlyvisible',
          '--name', `^${TITLE}$`).catch(() => '')).split('\n').filter(Boolean);
        return ids[0];
      }, { what: 'the workstation window' });
    },
    async geometry() {
      return windowRectangle(env, await ws.window());
    },
    // The menu bar's height, from the delivery page's first load in this run
    // (before anything resized the window).
    async menuBarHeight() {
      if (menuBar === undefined) {
        const load = await waitForReport(siteUrls(SAMPLE_PORT).delivery,
          (r) => r.kind === 'load' && !r.details.inFrame && r.receivedAt >= startedAt);
        const { height } = await ws.geometry();
        menuBar = height - LAUNCHER_BAR_HEIGHT - load.details.viewport.height;
      }
      return menuBar;
    },
    // The launcher bar's controls for the window as it is now (see barLayout).
    async bar() {
      const { width } = await ws.geometry();
      return barLayout(width, await ws.menuBarHeight());
    },
    // The tabs that the bar shows marked: the active tab is the one with a
    // white face.
    async markedTabs() {
      const geometry = await ws.geometry();
      const bar = barLayout(geometry.width, await ws.menuBarHeight());
      const marked = [];
      for (const [key, centre] of Object.entries(bar.tabs)) {
        const pixels = await ws.capture({ x: geometry.x + centre - 40, y: geometry.y + bar.y - 8, width: 80, height: 16 });
        if (whiteShare(pixels) > 0.3) marked.push(key);
      }
      return marked;
    },
    // A menu that the workstation has open (a window of its own, other than
    // the main window), as its screen geometry.
    async openMenu() {
      const main = await ws.window();
      return until(async () => {
        const ids = (await wx('xdotool', 'search', '--all', '--pid', String(child.pid), '--onlyvisible',
          '--class', `^${APP_ID.replaceAll('.', '\\.')}$`).catch(() => '')).split('\n').filter((id) => id && id !== main);
        for (const id of ids) {
          const menu = { id, ...(await windowRectangle(env, id)) };
          if (menu.width > 40 && menu.height > 20) return menu;
        }
        return null;
      }, { what: 'an open menu of the workstation' });
    },
    // The screen's size.
    async screen() {
      const [, width, height] = /dimensions:\s+(\d+)x(\d+)/.exec(await wx('xdpyinfo')).map(Number);
      return { width, height };
    },
    // The web engine's page processes of the workstation, oldest first. The
    // launcher's view loads first, so the first one started is the launcher's;
    // the portal views share the other.
    async webProcesses() {
      const children = (await wx('ps', '-o', 'pid=,comm=', '--ppid', String(child.pid))).split('\n')
        .map((line) => line.trim().split(/\s+/)).filter(([pid, comm]) => pid && /^WebKitWebProces/.test(comm));
      const started = async ([pid]) => {
        // Field 22 of /proc/<pid>/stat is the start time; the name (field 2) has no spaces here.
        const fields = (await readFile(`/proc/${pid}/stat`, 'utf8')).split(' ');
        return { pid: Number(pid), start: Number(fields[21]) };
      };
      const all = await Promise.all(children.map(started));
      return all.sort((a, b) => a.start - b.start || a.pid - b.pid).map((p) => p.pid);
    },
    // The URLs the fake browser was asked to open, in order.
    async opened() {
      return (await ws.launches()).map(({ url }) => url);
    },
    // Each start of the fake browser: { at (ms since the epoch), url }.
    async launches() {
      return (await recordLines(launches)).map(([at, url]) => ({ at: Number(at), url }));
    },
    // What the fake handlers of files and folders were given (fileOpeners),
    // as { handler, target }.
    async openedFiles() {
      return (await recordLines(path.join(dir, 'opened-files.txt'))).map(([handler, target]) => ({ handler, target }));
    },
    // Clicks at a point of the window, in its own coordinates.
    async click(px, py, button = 1) {
      const id = await ws.window();
      await wx('xdotool', 'mousemove', '--window', id, String(px), String(py));
      await wx('xdotool', 'click', String(button));
    },
    async key(...keys) {
      const id = await ws.window();
      await wx('xdotool', 'key', '--window', id, '--clearmodifiers', ...keys);
    },
    // Types keys as a person does: into the window with the keyboard focus
    // (the workstation's, raised first), through the X server's test input.
    // The web views take only such keys, not ones sent to a window.
    async type(...keys) {
      await wx('xdotool', 'windowactivate', '--sync', await ws.window());
      await wx('xdotool', 'key', '--clearmodifiers', ...keys);
    },
    async screenshot(file) {
      await wx('import', '-window', 'root', file);
      return file;
    },
    // The pixels of a rectangle of the screen, as RGB bytes, row by row.
    capture: (rectangle) => captureScreen(env, rectangle),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await Promise.race([exited, sleep(5000).then(() => null)]);
      if (!result) child.kill('SIGKILL');
      await stopBus();
      return exited;
    },
    async remove() {
      // The web engine's helper processes may still be writing their caches
      // for a moment after the program ended.
      await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
  return ws;
}

// A workstation started against `portals` once every portal page has loaded
// and the launcher bar is painted (its delivery tab shows marked); `start`
// starts it (in another session, say).
export async function startShownWorkstation(portals, options, start = startWorkstation) {
  const ws = await start(options);
  try {
    await ws.window();
    for (const portal of PORTALS) await waitForReport(portals.urls[portal], (r) => r.kind === 'load');
    await until(async () => (await ws.markedTabs()).join() === 'delivery', { what: 'the painted bar' });
  } catch (error) {
    await ws.stop();
    await ws.remove();
    throw error;
  }
  return ws;
}

// The share of white pixels in RGB bytes. The engine may blend a white face
// with what lies under it by a level or two (it draws translucent layers
// differently with and without accelerated compositing); an idle tab's face
// lies some 15 levels below white.
const WHITE_FLOOR = 250;
export function whiteShare(pixels) {
  let white = 0;
  for (let i = 0; i + 2 < pixels.length; i += 3) {
    if (pixels[i] >= WHITE_FLOOR && pixels[i + 1] >= WHITE_FLOOR && pixels[i + 2] >= WHITE_FLOOR) white += 1;
  }
  return white / (pixels.length / 3);
}

// How far a channel may move before a pixel counts as changed: the engine's
// blending of edges and translucent layers stays below it.
const CHANNEL_TOLERANCE = 24;

// The share of pixels in which two captures of one size differ.
export function differingShare(a, b) {
  assertSameSize(a, b);
  let differing = 0;
  for (let i = 0; i + 2 < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) > CHANNEL_TOLERANCE || Math.abs(a[i + 1] - b[i + 1]) > CHANNEL_TOLERANCE ||
        Math.abs(a[i + 2] - b[i + 2]) > CHANNEL_TOLERANCE) differing += 1;
  }
  return differing / (a.length / 3);
}

// The share of pixels whose lightness differs between two captures by more
// than a light change (a hover's background, some 15 levels) or an edge's
// blending would move it: lines and text drawn, moved or gone. No fixed
// level of "ink" decides, so anti-aliased strokes do not flip from one side
// of it to the other.
const INK_STEP = 48;
export function inkDifference(a, b) {
  assertSameSize(a, b);
  const lightness = (p, i) => 0.299 * p[i] + 0.587 * p[i + 1] + 0.114 * p[i + 2];
  let differing = 0;
  for (let i = 0; i + 2 < a.length; i += 3) {
    if (Math.abs(lightness(a, i) - lightness(b, i)) > INK_STEP) differing += 1;
  }
  return differing / (a.length / 3);
}

function assertSameSize(a, b) {
  if (a.length !== b.length) throw new Error(`captures of different sizes (${a.length} and ${b.length} bytes)`);
}

// Every file under `dir`, relative to it.
export async function listFiles(dir) {
  const out = [];
  async function walk(sub) {
    for (const entry of await readdir(path.join(dir, sub), { withFileTypes: true })) {
      const rel = path.join(sub, entry.name);
      if (entry.isDirectory()) await walk(rel);
      else out.push(rel);
    }
  }
  await walk('');
  return out;
}
