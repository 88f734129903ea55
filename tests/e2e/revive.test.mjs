// Views that lost their document come back without a restart: a portal whose
// first load failed (the workstation started before its server), and every
// view of a web process that ended.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import {
  startPortals, startWorkstation, startShownWorkstation, until, waitForReport, lastSeqs, reportsAfter,
  inkDifference, differingShare, PORTALS, sleep,
} from './lib/workstation.mjs';

const loaded = (r) => r.kind === 'load' && !r.details.inFrame;

// The web engine's page processes of a workstation, oldest first. The
// launcher's view loads first, so the first one started is the launcher's;
// the portal views share the other.
async function webProcesses(ws) {
  const children = (await ws.x('ps', '-o', 'pid=,comm=', '--ppid', String(ws.child.pid))).split('\n')
    .map((line) => line.trim().split(/\s+/)).filter(([pid, comm]) => pid && /^WebKitWebProces/.test(comm));
  const started = async ([pid]) => {
    // Field 22 of /proc/<pid>/stat is the start time; the name (field 2) has no spaces here.
    const fields = (await readFile(`/proc/${pid}/stat`, 'utf8')).split(' ');
    return { pid: Number(pid), start: Number(fields[21]) };
  };
  const all = await Promise.all(children.map(started));
  return all.sort((a, b) => a.start - b.start || a.pid - b.pid).map((p) => p.pid);
}

async function killWebProcess(ws, which) {
  const pids = await until(async () => {
    const found = await webProcesses(ws);
    return found.length === 2 && found;
  }, { what: 'the launcher\'s and the portals\' web processes' });
  const pid = which === 'launcher' ? pids[0] : pids[1];
  process.kill(pid, 'SIGKILL');
  return pid;
}

describe('a portal server that comes up after the workstation', () => {
  let ws;
  let portals;
  before(async () => {
    ws = await startWorkstation();
    await ws.window();
  });
  after(async () => {
    await ws?.stop();
    await ws?.remove();
    await portals?.stop();
  });

  test('the failed view shows what failed, and Reload (Ctrl+R, then the button) brings each portal', async () => {
    // The loads fail at once (nothing listens); the view then shows a page
    // saying so, not a blank area.
    // (The page starts under the menu bar and the 48-px bar, 73 px down.)
    // The window may still be placed while it first shows, and anything
    // else there (the bar, before the window moved) would pass for the
    // page: the page counts once it has stood for three looks in a row.
    let seen = 0;
    await until(async () => {
      const geometry = await ws.geometry();
      const top = { x: geometry.x, y: geometry.y + 76, width: 700, height: 80 };
      const pixels = await ws.capture(top);
      seen = inkDifference(pixels, Buffer.alloc(pixels.length, 255)) > 0.002 ? seen + 1 : 0;
      return seen >= 3;
    }, { what: 'the failed load\'s page', interval: 200 });
    const geometry = await ws.geometry();
    // The three views share one web process, started with them; the page
    // above is delivery's, but admin's and pay's first loads must have
    // failed as well before the server comes up.
    await sleep(1000);

    portals = await startPortals();
    await sleep(1000);
    assert.deepEqual(await reportsAfter(portals.urls.delivery, 0, loaded, 500), [], 'nothing loads by itself');

    // Typed as a user would, with the keyboard focus in the failed page.
    await ws.click(geometry.width - 300, geometry.height - 100);
    await ws.type('ctrl+r');
    const delivery = await waitForReport(portals.urls.delivery, loaded, { timeout: 10000 });
    assert.equal(delivery.details.visibility, 'visible');

    // Admin failed too; showing it loads nothing, its Reload button does.
    const bar = await ws.bar();
    await ws.click(bar.tabs.admin, bar.y);
    await until(async () => (await ws.markedTabs()).join() === 'admin', { what: 'the admin tab marked' });
    assert.deepEqual(await reportsAfter(portals.urls.admin, 0, loaded, 500), [], 'a switch does not load it');
    await ws.click(bar.reload, bar.y);
    const admin = await waitForReport(portals.urls.admin, loaded, { timeout: 10000 });
    assert.equal(admin.details.visibility, 'visible');
    assert.deepEqual(await reportsAfter(portals.urls.pay, 0, loaded, 0), [], 'pay is reloaded only when asked');
  });
});

describe('a web process that ends', () => {
  let portals;
  let ws;
  before(async () => {
    portals = await startPortals();
    ws = await startShownWorkstation(portals);
    await ws.type('ctrl+2');
    await until(async () => (await ws.markedTabs()).join() === 'admin', { what: 'the admin tab marked' });
  });
  after(async () => {
    await ws?.stop();
    await ws?.remove();
    await portals?.stop();
  });

  test('the portals\' process killed: each portal loads again, admin still the one shown', async () => {
    const since = await lastSeqs(portals);
    await killWebProcess(ws, 'portals');
    const loads = {};
    for (const portal of PORTALS) {
      loads[portal] = await waitForReport(portals.urls[portal], loaded, { since: since[portal], timeout: 20000 });
    }
    assert.equal(loads.admin.details.visibility, 'visible');
    assert.equal(loads.delivery.details.visibility, 'hidden');
    assert.equal(loads.pay.details.visibility, 'hidden');
    assert.deepEqual(await ws.markedTabs(), ['admin']);
    assert.equal(ws.child.exitCode, null, 'the workstation runs on');
  });

  test('the launcher\'s process killed: the bar is painted again with the admin tab marked', async () => {
    const since = await lastSeqs(portals);
    await killWebProcess(ws, 'launcher');
    // The launcher page loads again and restores its tab, which switches to
    // admin once more (the admin page sees the switch's activation).
    await waitForReport(portals.urls.admin,
      (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth', { since: since.admin, timeout: 20000 });
    await until(async () => (await ws.markedTabs()).join() === 'admin', { timeout: 20000, what: 'the bar painted' });
    for (const portal of PORTALS) {
      assert.deepEqual(await reportsAfter(portals.urls[portal], since[portal], loaded, 0), [],
        `${portal} was not reloaded`);
    }
    // The program's own state is the same: Ctrl+R still reloads admin.
    await ws.type('ctrl+r');
    await waitForReport(portals.urls.admin, loaded, { since: since.admin });
  });
});

describe('a deep page whose load fails in a network blip', () => {
  const pages = { delivery: { '/': 'delivery/deep-link.html' } };
  let portals;
  let ws;
  before(async () => {
    portals = await startPortals({ pages });
    ws = await startShownWorkstation(portals);
  });
  after(async () => {
    await ws?.stop();
    await ws?.remove();
    await portals?.stop();
  });

  test('Reload (Ctrl+R) loads that page again, not the portal\'s base URL', async () => {
    const bar = await ws.bar();
    const geometry = await ws.geometry();
    const link = { x: geometry.x + 100, y: geometry.y + bar.pageTop + 50, width: 400, height: 100 };
    const shown = await ws.capture(link);
    await portals.stop();
    await ws.click(300, bar.pageTop + 100);
    // The engine's page for the failed load takes the link's place.
    await until(async () => differingShare(shown, await ws.capture(link)) > 0.5, { what: 'the failed load\'s page' });

    portals = await startPortals({ pages });
    await ws.click(geometry.width - 300, geometry.height - 100);
    await ws.type('ctrl+r');
    const load = await waitForReport(portals.urls.delivery, loaded, { timeout: 10000 });
    const { pathname, search } = new URL(load.details.url);
    assert.equal(pathname + search, '/index.html?deep=1');
    assert.equal(load.details.visibility, 'visible');
  });
});
