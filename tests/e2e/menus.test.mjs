// The menu bar's shortcuts and entries and the tray icon's menu, in the real
// workstation. The tray needs a tray host: its tests run on a display of
// their own with icewm (whose task bar hosts XEmbed icons), as openbox has
// none.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';

import {
  startPortals, startWorkstation, startShownWorkstation, startDisplay, until, waitForReport, lastSeq, lastSeqs,
  reportsAfter,
} from './lib/workstation.mjs';

const activated = (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth';

let portals;
before(async () => { portals = await startPortals(); });
after(async () => { await portals?.stop(); });

// Clicks the bottom entry of the menu that `ws` has open.
async function chooseLastEntry(ws) {
  const menu = await ws.openMenu();
  await ws.x('xdotool', 'mousemove', String(menu.x + 40), String(menu.y + menu.height - 12));
  await ws.x('xdotool', 'click', '1');
}

describe('the menu bar', () => {
  let ws;
  before(async () => {
    ws = await startShownWorkstation(portals);
  });
  after(async () => {
    await ws?.stop();
    await ws?.remove();
  });

  // Puts the keyboard focus into the shown portal's page (a click on its header).
  async function focusPortalPage() {
    const bar = await ws.bar();
    const { width } = await ws.geometry();
    await ws.click(width - 300, bar.pageTop + 20);
  }

  for (const [from, keys, to] of [
    ['delivery', 'ctrl+2', 'admin'],
    ['admin', 'ctrl+3', 'pay'],
    ['pay', 'ctrl+1', 'delivery'],
  ]) {
    test(`${keys} typed in the ${from} page shows ${to}`, async () => {
      assert.deepEqual(await ws.markedTabs(), [from]);
      await focusPortalPage();
      const since = await lastSeqs(portals);
      await ws.type(keys);
      await waitForReport(portals.urls[to], activated, { since: since[to] });
      await waitForReport(portals.urls[to], (r) => r.kind === 'visibilitychange' && r.details.visibility === 'visible',
        { since: since[to] });
      await until(async () => (await ws.markedTabs()).join() === to, { what: `the ${to} tab marked` });
    });
  }

  test('Ctrl+R typed in a portal page reloads the active portal only', async () => {
    const shown = await lastSeqs(portals);
    await ws.type('ctrl+2');
    await waitForReport(portals.urls.admin, activated, { since: shown.admin });
    await until(async () => (await ws.markedTabs()).join() === 'admin', { what: 'the admin tab marked' });
    await focusPortalPage();
    const since = await lastSeqs(portals);
    await ws.type('ctrl+r');
    const load = await waitForReport(portals.urls.admin, (r) => r.kind === 'load', { since: since.admin });
    assert.equal(load.details.url, portals.urls.admin);
    for (const other of ['delivery', 'pay']) {
      assert.deepEqual(await reportsAfter(portals.urls[other], since[other], (r) => r.kind === 'load' || r.kind === 'unload'),
        [], `${other} was not reloaded`);
    }
  });

  test("Ctrl+P opens the web engine's print dialog for the active portal's page", async () => {
    assert.deepEqual(await ws.markedTabs(), ['admin']);
    await focusPortalPage();
    await ws.type('ctrl+p');
    const dialog = await until(async () => (await ws.x('xdotool', 'search', '--all', '--pid', String(ws.child.pid),
      '--onlyvisible', '--name', '^Print$').catch(() => '')).trim(), { what: 'the print dialog' });
    // The dialog's only printer prints to a PDF file in the working folder
    // (the profile's home): choose it and print.
    await ws.x('xdotool', 'key', 'Down');
    await ws.x('xdotool', 'key', 'Return');
    const file = path.join(ws.env.HOME, 'output.pdf');
    const pdf = await until(async () => {
      const text = (await readFile(file)).toString('latin1');
      return /%%EOF\s*$/.test(text) && text;
    }, { what: 'the printed PDF' });
    // The document printed is the active portal's page: the admin page, by its title.
    assert.match(pdf, /\/Title \(Store Admin \\\(sample\\\)\)/);
    assert.ok((await stat(file)).size > 1000);
    await until(async () => !(await ws.x('xdotool', 'search', '--all', '--pid', String(ws.child.pid), '--onlyvisible',
      '--name', '^Print$').catch(() => '')).includes(dialog), { what: 'the dialog to close' });
  });

  test('File > "Exit Velmorant" ends the workstation with exit status 0', async () => {
    const bar = await ws.bar();
    // The File menu's title is the first of the menu bar.
    await ws.click(15, Math.round(bar.menuBar / 2));
    await chooseLastEntry(ws);
    const result = await Promise.race([ws.exited, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
    assert.deepEqual(result, { code: 0, signal: null });
  });
});

const trayHost = (() => {
  try {
    execFileSync('which', ['icewm', 'Xvfb'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

describe('the tray icon', { skip: trayHost ? false : 'needs Xvfb and icewm, whose task bar is a tray host' }, () => {
  let display;
  before(async () => { display = await startDisplay({ windowManager: 'icewm' }); });
  after(async () => { await display?.stop(); });

  // Starts a workstation on the tray display and opens the tray icon's menu.
  async function openTrayMenu() {
    const ws = await startWorkstation({ display: display.display });
    await ws.window();
    // The fallback icon is a window of the program's own, named after the
    // shell's tray id ("shell-tray-…"), embedded in icewm's task bar.
    const icon = await until(async () => (await ws.x('xdotool', 'search', '--all', '--pid', String(ws.child.pid),
      '--classname', 'tray').catch(() => '')).split('\n').filter(Boolean)[0], { what: 'the tray icon' });
    await waitForReport(portals.urls.pay, (r) => r.kind === 'load' && r.receivedAt >= ws.startedAt);
    await ws.x('xdotool', 'mousemove', '--window', icon, '8', '8');
    await ws.x('xdotool', 'click', '1');
    await ws.openMenu();
    return ws;
  }

  test('"💳 Quick Pay Hub" shows the pay portal', async () => {
    const ws = await openTrayMenu();
    try {
      const since = await lastSeq(portals.urls.pay);
      // The entries: the three portals, a separator and the exit. Chosen by
      // keyboard: the first Down selects the first entry.
      await ws.x('xdotool', 'key', 'Down', 'Down', 'Down', 'Return');
      await waitForReport(portals.urls.pay, activated, { since });
      await waitForReport(portals.urls.pay, (r) => r.kind === 'visibilitychange' && r.details.visibility === 'visible',
        { since });
    } finally {
      await ws.stop();
      await ws.remove();
    }
  });

  test('"Exit Velmorant" ends the workstation with exit status 0', async () => {
    const ws = await openTrayMenu();
    try {
      await chooseLastEntry(ws);
      const result = await Promise.race([ws.exited, new Promise((r) => setTimeout(() => r('still running'), 10000))]);
      assert.deepEqual(result, { code: 0, signal: null });
    } finally {
      await ws.stop();
      await ws.remove();
    }
  });
});
