// Runs the real workstation binary (built against the sample portals) in a
// throw-away profile, and observes it from outside: the window through the X
// tools, the portals through their own reports, the system's URL opener
// through a fake default browser.
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, mkdir, readFile, rm, writeFile, chmod, readdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { spawnPortalServer, fetchReports, clearReports, waitForReport } from '../../fixtures/portal_server.mjs';

const run = promisify(execFile);
const ROOT = fileURLToPath(new URL('../../../', import.meta.url));
export const BINARY = process.env.VELMORANT_BINARY || path.join(ROOT, 'build-sample/src/velmorant-workstation');
export const SAMPLE_PORT = Number(process.env.SAMPLE_PORT || 18080);
export const TITLE = 'Velmorant Ecosystem Workstation';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function x(command, ...args) {
  const { stdout } = await run(command, args, { env: process.env, maxBuffer: 16 << 20 });
  return stdout;
}

// Polls `probe` until it returns a truthy value.
export async function until(probe, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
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

// The sample portals, shared by the tests of one file.
export async function startPortals() {
  return spawnPortalServer({ port: SAMPLE_PORT });
}

export { fetchReports, clearReports, waitForReport };

// A fake default browser: records every URL it is asked to open.
async function installFakeBrowser(dir) {
  const record = path.join(dir, 'opened.txt');
  const script = path.join(dir, 'fake-browser.sh');
  await writeFile(script, `#!/bin/sh\nfor url in "$@"; do printf '%s\\n' "$url" >> '${record}'; done\n`);
  await chmod(script, 0o755);
  const apps = path.join(dir, 'data', 'applications');
  await mkdir(apps, { recursive: true });
  await writeFile(path.join(apps, 'fake-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=Fake Browser\n' +
    `Exec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`);
  const mimeapps = '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n' +
    'x-scheme-handler/https=fake-browser.desktop\n';
  await mkdir(path.join(dir, 'config'), { recursive: true });
  await writeFile(path.join(dir, 'config', 'mimeapps.list'), mimeapps);
  await writeFile(path.join(apps, 'mimeapps.list'), mimeapps);
  return record;
}

// Starts the workstation. `profile` reuses the folder of an earlier run (a
// restart); otherwise a new one is made.
export async function startWorkstation({ profile } = {}) {
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: build it with "make build-sample"`);
  const dir = profile || (await mkdtemp(path.join(os.tmpdir(), 'velmorant-e2e-')));
  for (const sub of ['data', 'cache', 'config', 'home']) await mkdir(path.join(dir, sub), { recursive: true });
  // A desktop session's runtime folder; it does not outlive the session.
  const runtime = path.join(dir, 'runtime');
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const opened = await installFakeBrowser(dir);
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
  delete env.WAYLAND_DISPLAY;
  const child = spawn(BINARY, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const startedAt = Date.now();

  const ws = {
    dir, child, env, startedAt, exited,
    output: () => output,
    async window() {
      return until(async () => {
        if (child.exitCode !== null) throw new Error(`the workstation exited: ${output}`);
        const ids = (await x('xdotool', 'search', '--onlyvisible', '--name', `^${TITLE}$`).catch(() => ''))
          .split('\n').filter(Boolean);
        return ids[0];
      }, { what: 'the workstation window' });
    },
    async geometry() {
      const info = await x('xwininfo', '-id', await ws.window());
      const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
      return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'),
               width: field('Width'), height: field('Height') };
    },
    async opened() {
      try {
        return (await readFile(opened, 'utf8')).split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    // Clicks at a point of the window, in its own coordinates.
    async click(px, py, button = 1) {
      const id = await ws.window();
      await x('xdotool', 'mousemove', '--window', id, String(px), String(py));
      await x('xdotool', 'click', String(button));
    },
    async key(...keys) {
      const id = await ws.window();
      await x('xdotool', 'key', '--window', id, '--clearmodifiers', ...keys);
    },
    async screenshot(file) {
      await x('import', '-window', 'root', file);
      return file;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await Promise.race([exited, sleep(5000).then(() => null)]);
      if (!result) child.kill('SIGKILL');
      return exited;
    },
    async remove() {
      await rm(dir, { recursive: true, force: true });
    },
  };
  return ws;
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
