// The installed workstation: `cmake --install` into a folder of its own, the
// files it puts there, and that the desktop finds the running window's entry,
// and with it the program's name and icon, by the window's class (X11) and
// app id (Wayland).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { startWorkstation, APP_ID, BINARY } from './lib/workstation.mjs';
import { startWeston, startWaylandWorkstation, waylandMissing } from './lib/wayland.mjs';

const run = promisify(execFile);
const ROOT = fileURLToPath(new URL('../../', import.meta.url));

let prefix;
let entryFile;
let program;
before(async () => {
  prefix = await mkdtemp(path.join(os.tmpdir(), 'velmorant-install-'));
  await run('cmake', ['--install', path.dirname(path.dirname(BINARY)), '--prefix', prefix]);
  entryFile = path.join(prefix, 'share/applications', `${APP_ID}.desktop`);
  program = path.join(prefix, 'bin/velmorant-workstation');
});
after(async () => { if (prefix) await rm(prefix, { recursive: true, force: true }); });

// The [Desktop Entry] group's keys.
async function desktopEntry(file) {
  const text = await readFile(file, 'utf8');
  assert.match(text, /^\[Desktop Entry\]\n/);
  return Object.fromEntries(text.split('\n').filter((line) => /^[A-Za-z]+=/.test(line))
    .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

// A PNG's width and height, from its header.
async function pngSize(file) {
  const bytes = await readFile(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// What the desktop shows for an app id, looked up as GNOME does (GIO's
// desktop entries on XDG_DATA_DIRS, GTK's icon theme).
async function desktopLookup(appId) {
  const { stdout } = await run('/usr/bin/python3', [path.join(ROOT, 'tests/fixtures/desktop_lookup.py'), appId],
    { env: { ...process.env, XDG_DATA_DIRS: `${path.join(prefix, 'share')}:/usr/share`, NO_AT_BRIDGE: '1' } });
  return JSON.parse(stdout);
}

test('the program, a desktop entry named by the identifier and its icon in three sizes are installed', async () => {
  assert.ok(((await stat(program)).mode & 0o111) !== 0, 'the program is executable');
  const entry = await desktopEntry(entryFile);
  assert.deepEqual(
    { Type: entry.Type, Name: entry.Name, Exec: entry.Exec, TryExec: entry.TryExec, Icon: entry.Icon,
      StartupWMClass: entry.StartupWMClass, Terminal: entry.Terminal },
    { Type: 'Application', Name: 'Velmorant', Exec: program, TryExec: program, Icon: APP_ID,
      StartupWMClass: APP_ID, Terminal: 'false' });
  for (const size of [32, 128, 256]) {
    const icon = path.join(prefix, `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`);
    assert.deepEqual(await pngSize(icon), [size, size], icon);
  }

  const shown = await desktopLookup(APP_ID);
  assert.equal(shown.file, entryFile);
  assert.equal(shown.name, 'Velmorant');
  assert.equal(shown.executable, program);
  for (const [size, file] of Object.entries(shown.iconFiles)) {
    assert.ok(file?.startsWith(path.join(prefix, 'share/icons/hicolor/')), `a ${size}-px icon of its own: ${file}`);
  }
});

test("under X11 the window's class is the entry's name and its StartupWMClass", async () => {
  const ws = await startWorkstation({ binary: program });
  try {
    const wmClass = await ws.x('xprop', '-id', await ws.window(), 'WM_CLASS');
    const [instance, className] = [...wmClass.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    assert.equal(instance, path.basename(entryFile, '.desktop'));
    assert.equal(className, (await desktopEntry(entryFile)).StartupWMClass);
  } finally {
    await ws.stop();
    await ws.remove();
  }
});

describe('under Wayland', { skip: waylandMissing }, () => {
  let weston;
  before(async () => { weston = await startWeston(); });
  after(async () => { await weston?.stop(); });

  test("the window's app id is the entry's name", async () => {
    const ws = await startWaylandWorkstation(weston, { binary: program });
    try {
      await ws.geometry();
      const window = (await weston.windows()).find((w) => w.pid === ws.child.pid && w.role === 'xdg_toplevel');
      assert.equal(window.appId, path.basename(entryFile, '.desktop'));
    } finally {
      await ws.stop();
      await ws.remove();
    }
  });
});
