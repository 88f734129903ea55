// A Wayland session for the end-to-end tests: weston with its X11 backend,
// drawn into a window of the test's X display. It has a real seat: the X
// server's pointer and keyboard reach weston through that window, and weston
// hands them to its clients, so xdotool clicks and types into Wayland
// windows, and wl-copy / wl-paste share weston's clipboard. The workstation
// runs there as a Wayland client (GDK_BACKEND=wayland, no DISPLAY); where its
// windows are comes from weston's scene graph, and what they show from
// weston's window, with the X tools.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import {
  startWorkstation, startShownWorkstation, until, sleep, TITLE, windowRectangle, captureScreen,
} from './workstation.mjs';

const run = promisify(execFile);
const FIXTURES = fileURLToPath(new URL('../../fixtures/', import.meta.url));
// Debian's own interpreter, which has the GObject bindings (python3-gi).
const PYTHON = '/usr/bin/python3';

// The desktop's background, painted once weston's shell is up.
const BACKGROUND = [0x20, 0x40, 0x60];
const WESTON_INI = `[core]
idle-time=0

[shell]
background-color=0xff${BACKGROUND.map((c) => c.toString(16).padStart(2, '0')).join('')}
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
`;

// What the Wayland lane needs on this machine, or why it is skipped.
export const waylandMissing = (() => {
  for (const program of ['weston', 'weston-debug', 'wl-copy', 'wl-paste', PYTHON]) {
    try {
      execFileSync('which', [program], { stdio: 'ignore' });
    } catch {
      return `needs ${program}`;
    }
  }
  if (!process.env.DISPLAY) return 'needs the X display that weston draws into';
  return false;
})();

// An X tool on the test's display.
async function xtool(command, ...args) {
  const { stdout } = await run(command, args, { env: process.env, maxBuffer: 64 << 20 });
  return stdout;
}

// Views of the scene graph, as weston-debug prints them:
//   View 0 (role xdg_toplevel, PID 42, surface ID 18, top-level window 'Title' of app.id, 0x…):
//           position: (35, 67) -> (407, 276)
export function parseSceneGraph(text) {
  const windows = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i += 1) {
    const view = /^\s*View \d+ \(role (xdg_toplevel|xdg_popup), PID (\d+), surface ID \d+, (.*), 0x[0-9a-f]+\):$/.exec(lines[i]);
    if (!view) continue;
    const place = /position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)/.exec(lines[i + 1] || '');
    if (!place) continue;
    const [x, y, right, bottom] = place.slice(1).map(Number);
    const toplevel = /^top-level window '(.*)' of (.*)$/.exec(view[3]);
    windows.push({
      role: view[1], pid: Number(view[2]), title: toplevel?.[1] ?? null, appId: toplevel?.[2] ?? null,
      x, y, width: right - x, height: bottom - y,
    });
  }
  return windows;
}

// Calls `each` with every whole line a child writes to `stream`.
function onLines(stream, each) {
  let text = '';
  stream.on('data', (d) => {
    text += d;
    const parts = text.split('\n');
    text = parts.pop();
    for (const line of parts) each(line);
  });
}

async function stopChild(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill(signal);
  if (!(await Promise.race([gone.then(() => true), sleep(5000).then(() => false)]))) child.kill('SIGKILL');
  await gone;
}

// Starts weston on the test's X display, `width` × `height` logical pixels.
// Resolves to the session: `env` for its clients, the output's place on the
// X screen, captures of it, and the windows on it.
export async function startWeston({ width = 1600, height = 1000 } = {}) {
  const runtime = await mkdtemp(path.join(os.tmpdir(), 'velmorant-weston-'));
  const socket = path.join(runtime, 'wayland-0');
  await writeFile(path.join(runtime, 'weston.ini'), WESTON_INI);
  // The software renderer: weston's GL one would render through Mesa's
  // software GL on Xvfb, at a whole core.
  // --debug: its scene graph tells where each window is.
  const weston = spawn('weston', ['--debug', `--config=${path.join(runtime, 'weston.ini')}`, '--backend=x11-backend.so',
    '--socket=wayland-0', `--width=${width}`, `--height=${height}`, '--use-pixman', '--idle-time=0'],
  { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, cwd: runtime, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  weston.stderr.on('data', (d) => { log += d; });

  // Clients find the compositor by the socket's full path.
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime, WAYLAND_DISPLAY: socket };
  delete env.DISPLAY;

  const session = {
    runtime, env, width, height,
    log: () => log,
    // The X window that weston draws its output into.
    async xid() {
      return until(() => {
        if (weston.exitCode !== null) throw new Error(`weston exited (${weston.exitCode}): ${log}`);
        return /x11 output \d+x\d+, window id (\d+)/.exec(log)?.[1];
      }, { what: 'weston\'s window' });
    },
    // Where the output lies on the X screen (the window manager frames and
    // places weston's window).
    async origin() {
      const { x, y } = await windowRectangle(process.env, await session.xid());
      return { x, y };
    },
    // The pixels of a rectangle of the output, as RGB bytes, row by row.
    async capture({ x, y, width: w, height: h }) {
      const o = await session.origin();
      return captureScreen(process.env, { x: o.x + x, y: o.y + y, width: w, height: h });
    },
    async screenshot(file) {
      await xtool('import', '-window', await session.xid(), file);
      return file;
    },
    // The windows on the output, from weston's scene graph: each toplevel and
    // popup surface with its role, the client's pid, its title and app id (of
    // toplevels) and its rectangle in output coordinates, topmost first.
    async windows() {
      const { stdout } = await run('timeout', ['5', 'weston-debug', 'scene-graph'], { env });
      return parseSceneGraph(stdout);
    },
    // Moves the X pointer to a point of the output. weston moves its own
    // pointer by the X pointer's motions relative to the last one it saw, so
    // it can drift from where the X pointer is (motion it missed while the
    // window manager held the pointer, say); it takes the X pointer's place
    // as it is only when the pointer comes into its window. So the pointer
    // comes in from outside.
    async pointTo(x, y) {
      const o = await session.origin();
      const outside = o.x > 0 ? [o.x - 1, o.y + y] : [o.x + width, o.y + y];
      await xtool('xdotool', 'mousemove', ...outside.map(String), 'mousemove', String(o.x + x), String(o.y + y));
    },
    async click(x, y, button = 1) {
      await session.pointTo(x, y);
      await xtool('xdotool', 'click', String(button));
    },
    // Keys as typed: weston's window takes the X keyboard focus first, and
    // weston gives them to the Wayland window that has its own.
    async type(...keys) {
      await xtool('xdotool', 'windowactivate', '--sync', await session.xid());
      await xtool('xdotool', 'key', '--clearmodifiers', ...keys);
    },
    // A Wayland client of this session.
    spawn(command, args, options = {}) {
      return spawn(command, args, { stdio: ['ignore', 'ignore', 'ignore'], ...options, env: { ...env, ...options.env } });
    },
    async paste(...args) {
      const { stdout } = await run('wl-paste', args, { env, encoding: 'buffer' });
      return stdout;
    },
    async stop() {
      await stopChild(weston);
      await rm(runtime, { recursive: true, force: true });
    },
  };
  await until(() => existsSync(socket), { what: 'weston\'s socket' });
  await session.xid();
  // Ready once its shell has painted the background.
  await until(async () => {
    const p = await session.capture({ x: width - 2, y: height - 2, width: 1, height: 1 });
    return p[0] === BACKGROUND[0] && p[1] === BACKGROUND[1] && p[2] === BACKGROUND[2];
  }, { what: 'weston\'s desktop' });
  return session;
}

// A program that puts `bytes` on the clipboard and serves them until stopped
// (wl-copy, which takes the keyboard focus for a moment to make its copy).
export async function copyInWayland(session, bytes, types = []) {
  const copier = session.spawn('wl-copy', ['--foreground', ...types.flatMap((t) => ['--type', t])],
    { stdio: ['pipe', 'ignore', 'ignore'] });
  copier.stdin.end(bytes);
  const target = Buffer.from(bytes);
  await until(async () => (await session.paste('--no-newline').catch(() => Buffer.alloc(0))).equals(target),
    { what: 'the copy on the clipboard' });
  return { child: copier, stop: () => stopChild(copier) };
}

// Another program of the session with a window of its own: it takes the
// keyboard focus when it opens and copies texts when asked, as a person
// copying in it would (see tests/fixtures/wayland/other_program.py).
export async function startOtherProgram(session) {
  const child = session.spawn(PYTHON, [path.join(FIXTURES, 'wayland/other_program.py')],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  onLines(child.stdout, (line) => lines.push(line));
  const said = (line, since) => until(() => lines.slice(since).includes(line) && lines.length,
    { what: `the other program saying "${line}"` });
  await said('focused', 0);
  return {
    lines,
    async copy(value) {
      const since = lines.length;
      child.stdin.write(`copy ${value}\n`);
      await said('copied', since);
    },
    async close() {
      if (child.exitCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end('quit\n');
      await Promise.race([gone, sleep(5000).then(() => child.kill('SIGKILL'))]);
    },
  };
}

// A desktop's tray, as an indicator meets it on the session bus: a
// StatusNotifierWatcher with a host registered (see
// tests/fixtures/status_notifier_watcher.py). `items` are the indicators
// that registered, each with what the watcher read of it.
export async function startStatusNotifierWatcher(busAddress) {
  const child = spawn(PYTHON, [path.join(FIXTURES, 'status_notifier_watcher.py')],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress }, stdio: ['ignore', 'pipe', 'inherit'] });
  const items = [];
  let ready = false;
  onLines(child.stdout, (line) => {
    if (line === 'ready') ready = true;
    else if (line) items.push(JSON.parse(line));
  });
  await until(() => ready || child.exitCode !== null, { what: 'the StatusNotifierWatcher' });
  if (!ready) throw new Error('the StatusNotifierWatcher did not start');
  return { items, stop: () => stopChild(child) };
}

// The workstation as a client of `session`: its windows' places are
// weston's, everything else is the X11 harness's (startWorkstation).
export async function startWaylandWorkstation(session, options = {}) {
  const ws = await startWorkstation({
    ...options,
    environment: {
      GDK_BACKEND: 'wayland',
      WAYLAND_DISPLAY: session.env.WAYLAND_DISPLAY,
      DISPLAY: undefined,
      ...options.environment,
    },
  });
  // The workstation's main window, by its title, as weston has it.
  const mainWindow = async () => {
    if (ws.child.exitCode !== null) throw new Error(`the workstation exited: ${ws.output()}`);
    return (await session.windows()).find((w) => w.pid === ws.child.pid && w.role === 'xdg_toplevel' && w.title === TITLE);
  };
  Object.assign(ws, {
    x: xtool,
    window: () => session.xid(),
    // The window's place on the X screen.
    async geometry() {
      const area = await until(mainWindow, { timeout: 30000, what: 'the workstation window' });
      const o = await session.origin();
      return { x: o.x + area.x, y: o.y + area.y, width: area.width, height: area.height };
    },
    // The workstation's other windows (a dialog, an open menu), in the same form.
    async otherWindows() {
      const o = await session.origin();
      return (await session.windows())
        .filter((w) => w.pid === ws.child.pid && !(w.role === 'xdg_toplevel' && w.title === TITLE))
        .map((w) => ({ ...w, x: o.x + w.x, y: o.y + w.y }));
    },
    // A menu that the workstation has open, as in the X11 harness.
    async openMenu() {
      return until(async () => (await ws.otherWindows()).find((w) => w.role === 'xdg_popup' && w.width > 40 && w.height > 20),
        { what: 'an open menu of the workstation' });
    },
    async screen() {
      return { width: session.width, height: session.height };
    },
    async click(px, py, button = 1) {
      const g = await ws.geometry();
      const o = await session.origin();
      await session.click(g.x - o.x + px, g.y - o.y + py, button);
    },
    key: (...keys) => session.type(...keys),
    type: (...keys) => session.type(...keys),
    screenshot: (file) => session.screenshot(file),
    capture: (rectangle) => captureScreen(process.env, rectangle),
  });
  return ws;
}

// As startShownWorkstation, in `session`.
export function startShownWaylandWorkstation(session, portals, options) {
  return startShownWorkstation(portals, options, (o) => startWaylandWorkstation(session, o));
}
