// The workstation as a Wayland client (weston nested in the test's X display,
// GDK_BACKEND=wayland, no DISPLAY): the desktop behaviours that differ by
// backend. Start-up with and without a tray host, the portals' sizes, keys
// and clicks, the clipboard as other programs leave it, full screen, the
// print dialog and File > Exit.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import {
  startPortals, until, waitForReport, lastSeqs, sleep, differingShare, inkDifference, PORTALS,
} from './lib/workstation.mjs';
import {
  startWeston, startShownWaylandWorkstation, startStatusNotifierWatcher, startOtherProgram, copyInWayland,
  waylandMissing,
} from './lib/wayland.mjs';

// GLib's form of a warning or critical on standard error ("Gtk-CRITICAL **: …").
const WARNED = /-(WARNING|CRITICAL) \*\*/;
const warnings = (ws) => ws.output().split('\n').filter((line) => WARNED.test(line));

const activated = (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth';
const shown = (r) => r.kind === 'visibilitychange' && r.details.visibility === 'visible';

describe('the workstation as a Wayland client', { skip: waylandMissing }, () => {
  let portals;
  let weston;
  before(async () => {
    portals = await startPortals();
    weston = await startWeston();
  });
  after(async () => {
    await weston?.stop();
    await portals?.stop();
  });

  test('with a tray host on its session bus, its indicator registers there, and nothing is warned', async () => {
    let watcher;
    const ws = await startShownWaylandWorkstation(weston, portals, {
      beforeStart: async (env) => { watcher = await startStatusNotifierWatcher(env.DBUS_SESSION_BUS_ADDRESS); },
    });
    try {
      const item = await until(() => watcher.items[0], { what: 'the indicator registered' });
      assert.equal(item.Status, 'Active');
      assert.match(item.Id, /^shell-tray-/);
      assert.match(item.Menu, /^\//);
      assert.deepEqual(warnings(ws), []);
    } finally {
      await watcher?.stop();
      await ws.stop();
      await ws.remove();
    }
  });

  describe('with no tray host', () => {
    let ws;
    before(async () => {
      ws = await startShownWaylandWorkstation(weston, portals);
      await pointerAway();
      idlePill = await pillBand();
    });
    after(async () => {
      await ws?.stop();
      await ws?.remove();
    });

    // Moves the pointer over the page, off the bar, so that no hover colours
    // what is captured.
    async function pointerAway() {
      const g = await ws.geometry();
      const o = await weston.origin();
      await weston.pointTo(g.x - o.x + 700, g.y - o.y + 600);
    }
    // The band left of the pill: the armed pill grows over it.
    async function pillBand() {
      const g = await ws.geometry();
      const bar = await ws.bar();
      return ws.capture({ x: g.x + bar.pill - 260, y: g.y + bar.y - 8, width: 150, height: 16 });
    }
    let idlePill;
    async function armed() {
      await pointerAway();
      return differingShare(await pillBand(), idlePill) > 0.2;
    }
    // A click on the armed pill posts its order into the delivery page, and
    // the pill is idle again.
    async function postOrder(text) {
      const since = await lastSeqs(portals);
      const bar = await ws.bar();
      await ws.click(bar.pill, bar.y);
      const pasted = await waitForReport(portals.urls.delivery, (r) => r.kind === 'auto-paste',
        { since: since.delivery, timeout: 5000 });
      assert.equal(pasted.details.text, text);
      await until(async () => !(await armed()), { what: 'the idle pill again' });
    }

    test('it started with no GTK critical or warning, and no status icon', async () => {
      await sleep(1000);
      assert.deepEqual(warnings(ws), []);
      // A status icon would be a window of the program's own.
      assert.deepEqual((await ws.otherWindows()).filter((w) => w.role === 'xdg_toplevel'), []);
    });

    // Puts the keyboard focus into the launcher with a click on the idle pill
    // (which only looks at the clipboard); a press on the bare bar would not,
    // as its page keeps the presses of its drag region.
    async function focusLauncher() {
      const bar = await ws.bar();
      await ws.click(bar.pill, bar.y);
    }

    // A portal shown after `since`: visible, activated, at the client area
    // below the bar, and its tab marked alone.
    async function assertShown(portal, since) {
      await waitForReport(portals.urls[portal], shown, { since: since[portal] });
      await waitForReport(portals.urls[portal], activated, { since: since[portal] });
      await waitForReport(portals.urls[portal], (r) => r.kind === 'resize' && r.details.viewport.width === 1440 &&
        r.details.viewport.height === 852, { since: since[portal] });
      await until(async () => (await ws.markedTabs()).join() === portal, { what: `the ${portal} tab marked` });
    }

    test('the window is 1440 × 900 below its menu bar, and delivery loads shown below the bar', async () => {
      const { width, height } = await ws.geometry();
      const menuBar = await ws.menuBarHeight();
      assert.ok(menuBar > 10 && menuBar < 60, `a menu bar above the client area: ${menuBar}`);
      assert.deepEqual([width, height - menuBar], [1440, 900]);
      for (const portal of PORTALS) {
        const load = await waitForReport(portals.urls[portal], (r) => r.kind === 'load' && r.receivedAt >= ws.startedAt);
        assert.equal(load.details.visibility, portal === 'delivery' ? 'visible' : 'hidden', portal);
        if (portal === 'delivery') assert.deepEqual(load.details.viewport, { width: 1440, height: 852 });
      }
    });

    test('F11 typed in the launcher fills the screen, and again brings the window back', async () => {
      const normal = await ws.geometry();
      const bar = await ws.bar();
      const icon = async () => {
        await pointerAway();
        const g = await ws.geometry();
        const b = await ws.bar();
        return ws.capture({ x: g.x + b.fullscreen - 10, y: g.y + b.y - 10, width: 20, height: 20 });
      };
      const expand = await icon();
      await focusLauncher();
      await ws.type('F11');
      const o = await weston.origin();
      await until(async () => {
        const g = await ws.geometry();
        return g.x === o.x && g.y === o.y && g.width === weston.width && g.height === weston.height;
      }, { what: 'a full-screen window' });
      await until(async () => inkDifference(await icon(), expand) > 0.06, { what: 'the compress icon' });

      await focusLauncher();
      await ws.type('F11');
      await until(async () => {
        const g = await ws.geometry();
        return g.x === normal.x && g.y === normal.y && g.width === normal.width && g.height === normal.height;
      }, { what: 'the window back at its place and size' });
      await until(async () => inkDifference(await icon(), expand) < 0.02, { what: 'the expand icon again' });
    });

    test('Ctrl+2 typed in the launcher shows admin, and a tab click shows pay, each at its size', async () => {
      const bar = await ws.bar();
      await focusLauncher();
      let since = await lastSeqs(portals);
      await ws.type('ctrl+2');
      await assertShown('admin', since);

      since = await lastSeqs(portals);
      await ws.click(bar.tabs.pay, bar.y);
      await assertShown('pay', since);
      await waitForReport(portals.urls.admin, (r) => r.kind === 'visibilitychange' && r.details.visibility === 'hidden',
        { since: since.admin });
    });

    // Ctrl pressed in the launcher goes to its page, and 2 fires Ctrl+2,
    // which moves the focus to the admin view; weston hands the keys over in
    // one batch, so the page often leaves Ctrl alone only after that, and the
    // launcher once let its next key (F11 here) through without giving it to
    // its page. Each round is one more chance at that order.
    test('after Ctrl+2 typed in the launcher, F11 typed there again fills the screen, every time', async () => {
      const normal = await ws.geometry();
      const fullScreen = async () => (await ws.geometry()).width === weston.width;
      for (let round = 1; round <= 4; round += 1) {
        await focusLauncher();
        const since = await lastSeqs(portals);
        await ws.type('ctrl+2');
        await waitForReport(portals.urls.admin, activated, { since: since.admin });
        await focusLauncher();
        await ws.type('F11');
        try {
          await until(fullScreen, { timeout: 5000, what: `a full-screen window after round ${round}'s F11` });
        } finally {
          if (await fullScreen()) {
            await focusLauncher();
            await ws.type('F11');
            await until(async () => (await ws.geometry()).width === normal.width, { what: 'the window back' });
          }
        }
      }
    });

    test('a copy made in another program is offered on the pill, and a click on it posts the order', async () => {
      const ORDER = 'Order: Rahim Uddin, 01712345678, House 12, Road 5, Dhanmondi';
      const copy = await copyInWayland(weston, ORDER);
      try {
        await until(armed, { timeout: 5000, what: 'the armed pill' });
        await postOrder(ORDER);
      } finally {
        await copy.stop();
      }
    });

    // weston keeps the text of a program that quit as text/plain only.
    for (const [what, bytes, offered] of [
      ['a text', Buffer.from('Order: Karim, 01812345678, Gulshan 2 — ঢাকা'), true],
      ['bytes that are not UTF-8', Buffer.concat([Buffer.from('Order: 01912345678 '), Buffer.from([0xff, 0xfe])]), false],
    ]) {
      test(`${what} left as text/plain by a program that quit ${offered ? 'is offered' : 'is not offered'}`, async () => {
        const copy = await copyInWayland(weston, bytes, ['text/plain']);
        await copy.stop();
        await until(async () => (await weston.paste('--list-types')).toString() === 'text/plain\n',
          { what: 'the clipboard as text/plain only' });
        assert.deepEqual(await weston.paste('--no-newline'), bytes);
        if (offered) {
          await until(armed, { timeout: 5000, what: 'the armed pill' });
          await postOrder(bytes.toString());
        } else {
          // Two polls, and a focus read after weston's clipboard took over.
          await sleep(6500);
          assert.equal(await armed(), false, 'the pill stays idle');
        }
      });
    }

    // The compositor offers the selection only to the window with the
    // keyboard focus: a copy made in another program reaches the workstation
    // when the focus comes back to it, whichever way it comes back, and the
    // launcher (which had the focus before) reads the clipboard then.
    const focusBack = {
      // A click on the launcher's bare bar, where the other window is not.
      async 'a click on the window'(other) {
        const bar = await ws.bar();
        const g = await ws.geometry();
        const o = await weston.origin();
        const others = (await weston.windows()).filter((w) => w.pid !== ws.child.pid);
        const spot = [bar.bare, Math.round(g.width / 2) - 400, g.width - 300]
          .find((x) => !others.some((w) => g.x - o.x + x >= w.x && g.x - o.x + x < w.x + w.width &&
            g.y - o.y + bar.y >= w.y && g.y - o.y + bar.y < w.y + w.height));
        const seen = other.lines.length;
        await until(async () => {
          await ws.click(spot, bar.y);
          return until(() => other.lines.slice(seen).includes('unfocused'), { timeout: 2000 }).catch(() => false);
        }, { timeout: 10000, interval: 0, what: 'the focus back in the workstation' });
      },
      // The other program quits (weston keeps its text, as text/plain).
      async 'the other program quitting'(other) {
        await other.close();
      },
    };
    for (const [how, ORDER] of [
      ['a click on the window', 'Order: Salma, 01612345678, Mirpur 10'],
      ['the other program quitting', 'Order: Nasima, 01512345678, Uttara 4'],
    ]) {
      test(`a copy made while another program has the focus is offered after ${how}`, async (t) => {
        await focusLauncher();
        const other = await startOtherProgram(weston);
        try {
          await other.copy(ORDER);
          await sleep(3500);
          assert.equal(await armed(), false, 'not offered while another program has the focus');
          await focusBack[how](other);
          const back = Date.now();
          // Within the monitor's own time: the read on the launcher's focus,
          // or the poll 3 s after.
          await until(armed, { timeout: 4500, interval: 0, what: 'the armed pill' });
          t.diagnostic(`offered ${Date.now() - back} ms after the focus came back`);
          await postOrder(ORDER);
        } finally {
          await other.close();
        }
      });
    }

    test("Ctrl+P opens the engine's print dialog, and Escape closes it", async () => {
      const bar = await ws.bar();
      await ws.click(700, bar.pageTop + 300);
      await ws.type('ctrl+p');
      const dialog = await until(async () => (await ws.otherWindows()).find((w) => w.title === 'Print'),
        { timeout: 20000, what: 'the print dialog' });
      assert.equal(dialog.role, 'xdg_toplevel');
      await ws.type('Escape');
      await until(async () => !(await ws.otherWindows()).some((w) => w.title === 'Print'), { what: 'the dialog closed' });
    });

    test('File > "Exit Velmorant" ends the workstation with exit status 0', async () => {
      const bar = await ws.bar();
      // The File menu's title is the first of the menu bar; its last entry
      // is the exit, which Up selects from the menu's top.
      await ws.click(15, Math.round(bar.menuBar / 2));
      await ws.openMenu();
      await ws.type('Up', 'Return');
      const result = await Promise.race([ws.exited, sleep(10000).then(() => 'still running')]);
      assert.deepEqual(result, { code: 0, signal: null });
      assert.deepEqual(warnings(ws), []);
    });
  });
});
