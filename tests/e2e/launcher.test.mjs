// The launcher bar of the real workstation: tabs, keys, buttons, the restore
// of the last portal and the clipboard pill, seen through the portals' own
// reports, the window's geometry and the bar's pixels.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import {
  startPortals, startWorkstation, startShownWorkstation, until, waitForReport, lastSeq, lastSeqs, reportsAfter,
  differingShare, inkDifference,
} from './lib/workstation.mjs';

let portals;
let ws;
before(async () => {
  portals = await startPortals();
  ws = await startShownWorkstation(portals);
});
after(async () => {
  await ws?.stop();
  await ws?.remove();
  await portals?.stop();
});

// The portal shown after `since`: its page turned visible and was activated by
// the native switch (the activation script's class, resize and auth call).
async function assertShown(portal, since) {
  const url = portals.urls[portal];
  await waitForReport(url, (r) => r.kind === 'visibilitychange' && r.details.visibility === 'visible',
    { since: since[portal] });
  await waitForReport(url, (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth',
    { since: since[portal] }).then((call) => assert.deepEqual(call.details.args, [true]));
  const resize = await waitForReport(url, (r) => r.kind === 'resize' && r.details.isTrusted === false,
    { since: since[portal] });
  assert.ok(resize.details.classes.includes('is-windows-app'), `activated: ${resize.details.classes}`);
  await until(async () => (await ws.markedTabs()).join() === portal, { what: `the ${portal} tab marked alone` });
}

// Moves the pointer off the bar, so that no hover colours what is captured.
async function pointerAway() {
  const bar = await ws.bar();
  await ws.x('xdotool', 'mousemove', '--window', await ws.window(), '700', String(bar.pageTop + 400));
}

async function clickTab(portal) {
  const bar = await ws.bar();
  await ws.click(bar.tabs[portal], bar.y);
}

// Shows `portal` by its tab, then puts the keyboard focus back into the
// launcher with a click on the idle pill (which only looks at the clipboard).
async function showThenFocusLauncher(portal) {
  const since = await lastSeqs(portals);
  await clickTab(portal);
  // Every switch activates its portal, a portal already shown included.
  await waitForReport(portals.urls[portal], (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth',
    { since: since[portal] });
  const bar = await ws.bar();
  await ws.click(bar.pill, bar.y);
}

test('a tab click shows that portal, activates it and marks its tab', async () => {
  assert.deepEqual(await ws.markedTabs(), ['delivery']);
  const since = await lastSeqs(portals);
  await clickTab('admin');
  await assertShown('admin', since);
  await waitForReport(portals.urls.delivery, (r) => r.kind === 'visibilitychange' && r.details.visibility === 'hidden',
    { since: since.delivery });
});

test('Ctrl+2 typed while the launcher has the focus shows the admin portal', async () => {
  await showThenFocusLauncher('delivery');
  const since = await lastSeqs(portals);
  await ws.type('ctrl+2');
  await assertShown('admin', since);
});

test('the reload button reloads the active portal only', async () => {
  await showThenFocusLauncher('pay');
  const since = await lastSeqs(portals);
  const bar = await ws.bar();
  await ws.click(bar.reload, bar.y);
  const load = await waitForReport(portals.urls.pay, (r) => r.kind === 'load', { since: since.pay });
  assert.equal(load.details.url, portals.urls.pay);
  for (const other of ['delivery', 'admin']) {
    const reloads = await reportsAfter(portals.urls[other], since[other], (r) => r.kind === 'load' || r.kind === 'unload');
    assert.deepEqual(reloads, [], `${other} was not reloaded`);
  }
});

test("the open-in-browser button hands the active portal's base URL to the default browser", async () => {
  await showThenFocusLauncher('admin');
  const before = (await ws.opened()).length;
  const bar = await ws.bar();
  await ws.click(bar.external, bar.y);
  const opened = await until(async () => {
    const all = await ws.opened();
    return all.length > before && all.slice(before);
  }, { what: 'the fake browser to be started' });
  assert.deepEqual(opened, [portals.urls.admin]);
  // The launcher stays where it is.
  assert.deepEqual(await ws.markedTabs(), ['admin']);
});

test('the full-screen button fills the screen and swaps its icon, and a second press restores both', async () => {
  const id = await ws.window();
  const normal = await ws.geometry();
  const screen = await ws.screen();
  const icon = async () => {
    await pointerAway();
    const g = await ws.geometry();
    const bar = await ws.bar();
    return ws.capture({ x: g.x + bar.fullscreen - 10, y: g.y + bar.y - 10, width: 20, height: 20 });
  };
  const expand = await icon();

  let bar = await ws.bar();
  await ws.click(bar.fullscreen, bar.y);
  await until(async () => {
    const g = await ws.geometry();
    return g.x === 0 && g.y === 0 && g.width === screen.width && g.height === screen.height;
  }, { what: 'a full-screen window' });
  assert.match(await ws.x('xprop', '-id', id, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/);
  await until(async () => inkDifference(await icon(), expand) > 0.06, { what: 'the compress icon' });

  bar = await ws.bar();
  await ws.click(bar.fullscreen, bar.y);
  await until(async () => {
    const g = await ws.geometry();
    return g.width === normal.width && g.height === normal.height && g.x === normal.x && g.y === normal.y;
  }, { what: 'the window back at its place and size' });
  assert.doesNotMatch(await ws.x('xprop', '-id', id, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/);
  await until(async () => inkDifference(await icon(), expand) < 0.02, { what: 'the expand icon again' });
});

test('a copied order arms the pill within one poll, and a click posts the whole text into the delivery page', async (t) => {
  const TEXT = 'Order: Rahim, 01712345678, Road 7';
  await showThenFocusLauncher('admin');
  // The armed pill is wider: it grows left over the bare bar.
  const left = async () => {
    const g = await ws.geometry();
    const bar = await ws.bar();
    return ws.capture({ x: g.x + bar.pill - 260, y: g.y + bar.y - 8, width: 150, height: 16 });
  };
  await pointerAway();
  const idle = await left();

  const clipboard = spawn('xclip', ['-selection', 'clipboard', '-quiet'], { env: ws.env, stdio: ['pipe', 'ignore', 'ignore'] });
  t.after(() => clipboard.kill());
  clipboard.stdin.end(TEXT);
  await until(async () => (await ws.x('xclip', '-selection', 'clipboard', '-o')) === TEXT, { what: 'the clipboard' });

  await until(async () => differingShare(await left(), idle) > 0.2, { timeout: 5000, what: 'the armed pill' });

  const since = await lastSeqs(portals);
  const bar = await ws.bar();
  await ws.click(bar.pill, bar.y);
  const pasted = await waitForReport(portals.urls.delivery, (r) => r.kind === 'auto-paste', { since: since.delivery });
  assert.equal(pasted.details.text, TEXT);
  await assertShown('delivery', since);
  await pointerAway();
  await until(async () => differingShare(await left(), idle) < 0.02, { what: 'the idle pill again' });
});

test('a restart after switching to pay shows pay again, half a second after the start', async () => {
  // Two runs one after the other, with no other workstation reporting meanwhile.
  await ws.stop();
  const first = await startWorkstation();
  let second;
  try {
    await until(async () => (await first.markedTabs()).join() === 'delivery', { what: 'the first run painted' });
    const sincePay = await lastSeq(portals.urls.pay);
    const bar = await first.bar();
    await first.click(bar.tabs.pay, bar.y);
    await waitForReport(portals.urls.pay, (r) => r.kind === 'visibilitychange' && r.details.visibility === 'visible',
      { since: sincePay });
    await until(async () => (await first.markedTabs()).join() === 'pay', { what: 'the pay tab marked' });
    await first.stop();

    const since = await lastSeq(portals.urls.pay);
    second = await startWorkstation({ profile: first.dir });
    // Shown by the restore: its page turns visible, or, when the restore came
    // before the page had loaded (a slow start), loads visible.
    const shown = await waitForReport(portals.urls.pay,
      (r) => (r.kind === 'visibilitychange' || r.kind === 'load') && r.details.visibility === 'visible' &&
        r.receivedAt >= second.startedAt,
      { since });
    assert.ok(shown.receivedAt - second.startedAt >= 500, 'not before the restore delay');
    await until(async () => (await second.markedTabs()).join() === 'pay', { what: 'the pay tab marked after the restart' });
  } finally {
    await first.stop();
    await second?.stop();
    await first.remove();
  }
});
