// The frameless window with the launcher bar, and what a run leaves on disk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

import { startPortals, startWorkstation, listFiles, x, until, waitForReport, TITLE } from './lib/workstation.mjs';

let portals;
before(async () => { portals = await startPortals(); });
after(async () => { await portals.stop(); });

test('the window: frameless, titled, centred, with the launcher bar', async () => {
  const ws = await startWorkstation();
  try {
    const id = await ws.window();
    assert.equal((await x('xdotool', 'getwindowname', id)).trim(), TITLE);
    // No native frame: the Motif hints ask for no decorations.
    const hints = await x('xprop', '-id', id, '_MOTIF_WM_HINTS');
    const fields = hints.split('=')[1].split(',').map((f) => Number(f.trim()));
    assert.ok(fields[0] & 2, `decorations flag set in ${hints}`);
    assert.equal(fields[2], 0, `no decorations in ${hints}`);

    await waitForReport(portals.urls.delivery, (r) => r.kind === 'load');
    const geometry = await ws.geometry();
    assert.equal(geometry.width, 1440);
    const screen = await x('xdpyinfo');
    const [, sw, sh] = /dimensions:\s+(\d+)x(\d+)/.exec(screen).map(Number);
    assert.ok(Math.abs(geometry.x - (sw - geometry.width) / 2) <= 2, `centred horizontally: ${JSON.stringify(geometry)}`);
    assert.ok(Math.abs(geometry.y - (sh - geometry.height) / 2) <= 2, `centred vertically: ${JSON.stringify(geometry)}`);

    // The delivery portal begins right under the 48-px bar and fills the rest.
    const load = await waitForReport(portals.urls.delivery, (r) => r.kind === 'load');
    assert.equal(load.details.viewport.width, 1440);
    const barTop = geometry.height - load.details.viewport.height - 48;
    assert.ok(barTop >= 0 && barTop < 40, `the bar lies under the menu bar only (${barTop} px)`);

    // The bar is painted: its three tabs make the band anything but uniform.
    const shot = await ws.screenshot(path.join(ws.dir, 'window.png'));
    const spread = await until(async () => {
      await ws.screenshot(shot);
      const value = Number(await x('/usr/bin/convert', shot, '-crop', `1440x48+${geometry.x}+${geometry.y + barTop}`, '+repage',
        '-colorspace', 'gray', '-format', '%[fx:standard_deviation]', 'info:'));
      return value > 0.02 && value;
    }, { what: 'a painted launcher bar' });
    assert.ok(spread > 0.02);
  } finally {
    await ws.stop();
    await ws.remove();
  }
});

test('a run writes only the web engine profile named by the identifier', async () => {
  const ws = await startWorkstation();
  try {
    await ws.window();
    await waitForReport(portals.urls.pay, (r) => r.kind === 'load');
  } finally {
    await ws.stop();
  }
  const files = await listFiles(ws.dir);
  const ours = new Set(['launches.txt', 'fake-browser.sh', 'config/mimeapps.list', 'data/applications/fake-browser.desktop',
    'data/applications/mimeapps.list', 'window.png']);
  const written = files.filter((f) => !ours.has(f) && !f.startsWith('runtime/'));
  assert.ok(written.length > 0, 'the profile holds something');
  for (const file of written) {
    assert.match(file, /^(data|cache)\/com\.velmorant\.ecosystem\//, `unexpected file ${file}`);
  }
  assert.ok(written.some((f) => f.startsWith('data/com.velmorant.ecosystem/')), 'local storage lives in the data folder');
  await ws.remove();
});
