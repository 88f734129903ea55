// The launcher controller in Chromium against a stand-in bridge that answers as the native
// side does: the bridge lookup, tabs and buttons, the full-screen chain, the restore of the
// last portal, native highlight calls, drag presses and the key table.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { FULLSCREEN_UI, LauncherHarness, PILL_IDLE } from './harness.mjs';

const harness = new LauncherHarness();
before(() => harness.start());
after(() => harness.stop());

const withLauncher = (options, body) => harness.with(options, body);

const TOGGLE = [['toggle_fullscreen'], ['is_fullscreen']];

describe('page bridge', () => {
  test('the script adds exactly setActiveTabUi and switchPortal to window', () =>
    withLauncher({}, async ({ page }) => {
      const added = await page.evaluate(() => {
        const before = new Set(window.__stub.globalsBefore);
        return Object.getOwnPropertyNames(window).filter((name) => !before.has(name)).sort();
      });
      assert.deepEqual(added, ['setActiveTabUi', 'switchPortal']);
    }));

  // Each row: the bridge's shape, which invoke the page must use, and the full-screen button's
  // state after a click (null answers count as windowed, so the chain must resolve, not fail).
  const BRIDGE_CASES = [
    { bridge: 'core', via: ['core', 'core', 'core'] },
    { bridge: 'flat', via: ['own', 'own', 'own'] },
    { bridge: 'core-without-invoke', via: ['own', 'own', 'own'] },
    { bridge: 'throwing', via: ['core', 'core', 'core'] },
    { bridge: 'getter-throws', via: [] },
    { bridge: 'none', via: [] },
  ];
  for (const { bridge, via } of BRIDGE_CASES) {
    test(`bridge ${bridge}`, () =>
      withLauncher({ bridge }, async (launcher) => {
        const { page } = launcher;
        await page.click('#btnReload');
        await page.click('#btnFullscreen');
        await launcher.settle();
        const used = bridge === 'none' || bridge === 'getter-throws'
          ? [] : (await launcher.bridgeCalls()).map((call) => call.via);
        assert.deepEqual(used, via);
        const working = bridge === 'core' || bridge === 'flat' || bridge === 'core-without-invoke';
        assert.deepEqual(await launcher.fullscreenUi(),
          working ? FULLSCREEN_UI.fullscreen : FULLSCREEN_UI.windowed);
        assert.deepEqual(launcher.pageErrors, []);
      }));
  }

  test('without a bridge switching changes the highlight and the stored name only', () =>
    withLauncher({ bridge: 'none' }, async (launcher) => {
      const { page } = launcher;
      await page.click('#tabPay');
      await page.click('#btnExternal');
      await page.click('#snifferPill');
      await page.clock.runFor(3000);
      await page.mouse.dblclick(300, 24);
      await launcher.settle();
      assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI.windowed);
      assert.deepEqual(await launcher.activeTabs(), ['tabPay']);
      assert.equal(await launcher.stored(), 'pay');
      assert.deepEqual(await launcher.pill(), PILL_IDLE);
      assert.deepEqual(launcher.pageErrors, []);
    }));
});

describe('tabs and buttons', () => {
  // Each row starts on another tab, so that the click has something to change.
  const TAB_CASES = [
    { from: '#tabPay', tab: '#tabAdmin', portal: 'admin', marked: 'tabAdmin' },
    { from: '#tabAdmin', tab: '#tabPay', portal: 'pay', marked: 'tabPay' },
    { from: '#tabAdmin', tab: '#tabDelivery', portal: 'delivery', marked: 'tabDelivery' },
  ];
  for (const { from, tab, portal, marked } of TAB_CASES) {
    test(`clicking ${tab} marks it, stores ${portal}, switches, and reload and open follow it`, () =>
      withLauncher({ echoSwitch: false }, async (launcher) => {
        const { page } = launcher;
        await page.click(from);
        await launcher.clearCommands();
        await page.click(tab);
        assert.deepEqual(await launcher.activeTabs(), [marked]);
        assert.equal(await launcher.stored(), portal);
        await page.click('#btnReload');
        await page.click('#btnExternal');
        assert.deepEqual(await launcher.commands(), [
          ['switch_portal', { portal }],
          ['reload_portal', { portal }],
          ['open_external', { portal }],
        ]);
      }));
  }

  test('a native switch to a name that is no portal key marks no tab and becomes the key sent', () =>
    withLauncher({}, async (launcher) => {
      const { page } = launcher;
      await page.evaluate(() => window.setActiveTabUi('Admin'));
      assert.deepEqual(await launcher.activeTabs(), []);
      assert.equal(await launcher.stored(), 'Admin');
      await page.click('#btnReload');
      await page.click('#btnExternal');
      await launcher.press('Control+r');
      assert.deepEqual(await launcher.commands(), [
        ['reload_portal', { portal: 'Admin' }],
        ['open_external', { portal: 'Admin' }],
        ['reload_portal', { portal: 'Admin' }],
      ]);
    }));

  test('setActiveTabUi sends nothing; switchPortal marks first, then sends', () =>
    withLauncher({ echoSwitch: false }, async (launcher) => {
      const { page } = launcher;
      await page.evaluate(() => window.setActiveTabUi('pay'));
      assert.deepEqual(await launcher.commands(), []);
      // The bridge sees the highlight already changed when switch_portal reaches it.
      await page.evaluate(() => {
        const invoke = window.__SHELL__.core.invoke;
        window.__SHELL__.core.invoke = (command, args) => {
          window.__stub.markedWhenSent = [...document.querySelectorAll('.is-active')].map((n) => n.id);
          return invoke(command, args);
        };
        window.switchPortal('admin');
      });
      assert.deepEqual(await page.evaluate(() => window.__stub.markedWhenSent), ['tabAdmin']);
      assert.deepEqual(await launcher.commands(), [['switch_portal', { portal: 'admin' }]]);
    }));

  test('a storage that throws leaves switching working', () =>
    withLauncher({ storage: 'throwing' }, async (launcher) => {
      await launcher.page.click('#tabAdmin');
      await launcher.page.clock.runFor(1000);
      assert.deepEqual(await launcher.activeTabs(), ['tabAdmin']);
      assert.deepEqual(await launcher.commands(), [['switch_portal', { portal: 'admin' }]]);
      assert.deepEqual(launcher.pageErrors, []);
    }));
});

describe('full screen', () => {
  test('the button toggles, asks the state and shows it, both ways', () =>
    withLauncher({}, async (launcher) => {
      const { page } = launcher;
      assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI.initial);
      await page.click('#btnFullscreen');
      await launcher.settle();
      assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI.fullscreen);
      await page.click('#btnFullscreen');
      await launcher.settle();
      assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI.windowed);
      assert.deepEqual(await launcher.commands(), [...TOGGLE, ...TOGGLE]);
    }));

  const REJECT_CASES = [
    { reject: ['toggle_fullscreen'], sent: [['toggle_fullscreen']] },
    { reject: ['is_fullscreen'], sent: TOGGLE },
  ];
  for (const { reject, sent } of REJECT_CASES) {
    test(`a rejected ${reject} ends the chain without an update`, () =>
      withLauncher({ reject }, async (launcher) => {
        await launcher.page.click('#btnFullscreen');
        await launcher.settle();
        assert.deepEqual(await launcher.commands(), sent);
        assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI.initial);
      }));
  }

  test('every resize asks the state once and shows it; a rejected answer is ignored quietly', () =>
    withLauncher({}, async (launcher) => {
      const { page } = launcher;
      const RESIZES = [
        { width: 1200, fullscreen: true, rejected: false, ui: FULLSCREEN_UI.fullscreen },
        { width: 1000, fullscreen: false, rejected: false, ui: FULLSCREEN_UI.windowed },
        { width: 1300, fullscreen: true, rejected: true, ui: FULLSCREEN_UI.windowed },
      ];
      for (const [index, { width, fullscreen, rejected, ui }] of RESIZES.entries()) {
        await launcher.setFullscreen(fullscreen);
        await launcher.setRejected(rejected ? ['is_fullscreen'] : []);
        await page.setViewportSize({ width, height: 48 });
        await launcher.waitForCommand('is_fullscreen', index + 1);
        assert.deepEqual(await launcher.fullscreenUi(), ui, `after the resize to ${width}`);
      }
      assert.deepEqual(await launcher.commands(), [['is_fullscreen'], ['is_fullscreen'], ['is_fullscreen']]);
      assert.deepEqual(launcher.pageErrors, []);
    }));
});

describe('restore of the last portal', () => {
  const RESTORE_CASES = [
    { stored: 'admin', switched: 'admin', marked: 'tabAdmin' },
    { stored: 'pay', switched: 'pay', marked: 'tabPay' },
    { stored: 'delivery', switched: null, marked: 'tabDelivery' },
    { stored: null, switched: null, marked: 'tabDelivery' },
    { stored: '', switched: null, marked: 'tabDelivery' },
    { stored: 'Admin', switched: null, marked: 'tabDelivery' },
    { stored: 'settings', switched: null, marked: 'tabDelivery' },
  ];
  for (const { stored, switched, marked } of RESTORE_CASES) {
    test(`stored ${JSON.stringify(stored)}: ${switched ? `switches to ${switched} after 500 ms` : 'no command'}`, () =>
      withLauncher({ stored, echoSwitch: false }, async (launcher) => {
        const { page } = launcher;
        await page.clock.runFor(499);
        assert.deepEqual(await launcher.commands(), []);
        assert.deepEqual(await launcher.activeTabs(), ['tabDelivery']);
        await page.clock.runFor(1);
        assert.deepEqual(await launcher.commands(), switched ? [['switch_portal', { portal: switched }]] : []);
        assert.deepEqual(await launcher.activeTabs(), [marked]);
        assert.equal(await launcher.stored(), stored);
        await page.clock.runFor(10000);
        const switches = (await launcher.commands()).filter(([command]) => command === 'switch_portal');
        assert.equal(switches.length, switched ? 1 : 0);
      }));
  }

  test('the restore wins over a native switch that came in between', () =>
    withLauncher({ stored: 'admin' }, async (launcher) => {
      const { page } = launcher;
      await page.clock.runFor(200);
      await page.evaluate(() => window.setActiveTabUi('pay'));
      assert.deepEqual(await launcher.activeTabs(), ['tabPay']);
      await page.clock.runFor(300);
      assert.deepEqual(await launcher.activeTabs(), ['tabAdmin']);
      assert.equal(await launcher.stored(), 'admin');
    }));

  test('a storage read that throws means no restore', () =>
    withLauncher({ stored: 'admin', storage: 'throwing' }, async (launcher) => {
      await launcher.page.clock.runFor(1000);
      assert.deepEqual(await launcher.commands(), []);
      assert.deepEqual(launcher.pageErrors, []);
    }));
});

describe('drag presses and double-clicks on the bar', () => {
  // Points to press, as a function of the page's element boxes.
  const center = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
  const DRAG_CASES = [
    { where: 'the bare bar', at: (b) => ({ x: b.spacer.x + b.spacer.width + 40, y: 24 }), drag: true },
    { where: 'the spacer', at: (b) => center(b.spacer), drag: true },
    { where: 'the tab group background', at: (b) => ({ x: b.nav.x + 1.5, y: b.nav.y + b.nav.height / 2 }), drag: true },
    { where: 'the action group gap', at: (b) => ({ x: b.pill.x + b.pill.width + 5, y: 24 }), drag: true },
    { where: 'a tab', at: (b) => center(b.tabAdmin), drag: false },
    { where: 'a tab icon', at: (b) => center(b.tabIcon), drag: false },
    { where: 'a tab label', at: (b) => center(b.tabLabel), drag: false },
    { where: 'the pill text', at: (b) => center(b.pillText), drag: false },
    { where: 'the reload button', at: (b) => center(b.reload), drag: false },
    { where: 'the external-link icon', at: (b) => center(b.externalIcon), drag: false },
  ];

  async function boxes(page) {
    const selectors = {
      spacer: '.mac-traffic-space', nav: '.portal-segmented-control', pill: '#snifferPill',
      tabAdmin: '#tabAdmin', tabIcon: '#tabPay .portal-svg', tabLabel: '#tabDelivery .portal-tab-label',
      pillText: '#snifferText', reload: '#btnReload', externalIcon: '#btnExternal svg',
    };
    const entries = await Promise.all(Object.entries(selectors)
      .map(async ([name, selector]) => [name, await page.locator(selector).boundingBox()]));
    return Object.fromEntries(entries);
  }

  for (const { where, at, drag } of DRAG_CASES) {
    test(`primary press on ${where}: ${drag ? 'start_drag' : 'no drag'}`, () =>
      withLauncher({}, async (launcher) => {
        const { page } = launcher;
        const point = at(await boxes(page));
        await page.mouse.move(point.x, point.y);
        await page.mouse.down();
        await page.mouse.up();
        const sent = (await launcher.commands()).filter(([command]) => command === 'start_drag');
        assert.deepEqual(sent, drag ? [['start_drag']] : []);
      }));
  }

  for (const button of ['right', 'middle']) {
    test(`a ${button}-button press on the bare bar sends no start_drag`, () =>
      withLauncher({}, async (launcher) => {
        const { page } = launcher;
        await page.mouse.click(300, 24, { button });
        assert.deepEqual(await launcher.commands(), []);
      }));
  }

  const DBLCLICK_CASES = [
    { where: 'the bare bar', target: null, sent: [['start_drag'], ['start_drag'], ...TOGGLE], ui: 'fullscreen' },
    {
      where: 'a tab', target: '#tabAdmin',
      sent: [['switch_portal', { portal: 'admin' }], ['switch_portal', { portal: 'admin' }]], ui: 'initial',
    },
    { where: 'the pill', target: '#snifferPill', sent: [['read_clipboard'], ['read_clipboard']], ui: 'initial' },
    { where: 'the reload button', target: '#btnReload', sent: [['reload_portal', { portal: 'delivery' }], ['reload_portal', { portal: 'delivery' }]], ui: 'initial' },
  ];
  for (const { where, target, sent, ui } of DBLCLICK_CASES) {
    test(`double-click on ${where}`, () =>
      withLauncher({}, async (launcher) => {
        const { page } = launcher;
        if (target) await page.dblclick(target);
        else await page.mouse.dblclick(300, 24);
        await launcher.settle();
        assert.deepEqual(await launcher.commands(), sent);
        assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI[ui]);
      }));
  }
});

describe('keys', () => {
  const ORDER = 'Order 17: 01712345678 Mirpur';
  // Each row: the chord, the platform text, whether an order waits, what must be sent and
  // whether the page prevents the default.
  const KEY_CASES = [
    { keys: 'Control+1', sent: [['switch_portal', { portal: 'delivery' }]], prevented: true },
    { keys: 'Control+2', sent: [['switch_portal', { portal: 'admin' }]], prevented: true },
    { keys: 'Control+3', sent: [['switch_portal', { portal: 'pay' }]], prevented: true },
    // A modifier that a row does not name is not looked at.
    { keys: 'Control+Alt+3', sent: [['switch_portal', { portal: 'pay' }]], prevented: true },
    { keys: 'Control+r', sent: [['reload_portal', { portal: 'delivery' }]], prevented: true },
    { keys: 'Control+R', sent: [['reload_portal', { portal: 'delivery' }]], prevented: true },
    { keys: 'Control+Shift+R', sent: [], prevented: false },
    { keys: 'Control+f', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'Control+Shift+F', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'F11', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'Control+F11', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'Shift+F11', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'Control+Enter', sent: [], prevented: false },
    { keys: 'Control+Enter', order: true, sent: [['insert_order', { text: ORDER }]], prevented: true },
    { keys: 'Control+Shift+Enter', order: true, sent: [['insert_order', { text: ORDER }]], prevented: true },
    { keys: 'Enter', order: true, sent: [], prevented: false },
    { keys: '2', sent: [], prevented: false },
    { keys: 'Alt+2', sent: [], prevented: false },
    { keys: 'Meta+2', sent: [], prevented: false },
    { keys: 'f', sent: [], prevented: false },
    { keys: 'Meta+2', platform: 'MacIntel', sent: [['switch_portal', { portal: 'admin' }]], prevented: true },
    { keys: 'Control+2', platform: 'MacIntel', sent: [], prevented: false },
    { keys: 'Meta+r', platform: 'MacIntel', sent: [['reload_portal', { portal: 'delivery' }]], prevented: true },
    { keys: 'Meta+f', platform: 'MacIntel', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'F11', platform: 'MacIntel', sent: TOGGLE, prevented: true, ui: 'fullscreen' },
    { keys: 'Meta+Enter', platform: 'MacIntel', order: true, sent: [['insert_order', { text: ORDER }]], prevented: true },
    { keys: 'Meta+3', platform: 'macintosh', sent: [['switch_portal', { portal: 'pay' }]], prevented: true },
    { keys: 'Control+3', platform: 'Linux x86_64', sent: [['switch_portal', { portal: 'pay' }]], prevented: true },
  ];
  for (const { keys, platform = 'Win32', order = false, sent, prevented, ui } of KEY_CASES) {
    const name = `${keys} on ${platform}${order ? ' with an order waiting' : ''}`;
    test(name, () =>
      withLauncher({ platform, clipboard: ORDER }, async (launcher) => {
        if (order) await launcher.pollClipboard();
        await launcher.clearCommands();
        assert.equal(await launcher.press(keys), prevented);
        assert.deepEqual(await launcher.commands(), sent);
        if (ui) assert.deepEqual(await launcher.fullscreenUi(), FULLSCREEN_UI[ui]);
        if (order && sent.length > 0) assert.deepEqual(await launcher.pill(), PILL_IDLE);
      }));
  }

  test('the legacy key code 13 counts as Enter', () =>
    withLauncher({ clipboard: ORDER }, async (launcher) => {
      await launcher.pollClipboard();
      await launcher.clearCommands();
      const prevented = await launcher.page.evaluate(() => {
        const event = new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 13, ctrlKey: true, cancelable: true });
        window.dispatchEvent(event);
        return event.defaultPrevented;
      });
      assert.equal(prevented, true);
      assert.deepEqual(await launcher.commands(), [['insert_order', { text: ORDER }]]);
    }));
});

describe('a document with elements missing at load', () => {
  const ORDER = 'Order 9: 01912345678';
  // The same keys drive every row; what differs is what the page can still show.
  const MISSING_CASES = [
    { remove: ['header'], shown: { tabs: [], fullscreenTitle: null, expand: null } },
    { remove: ['.portal-segmented-control'], shown: { tabs: [], fullscreenTitle: 'Exit Full Screen (Fn+F / ⌃⌘F)', expand: 'none' } },
    { remove: ['#tabAdmin'], shown: { tabs: [], fullscreenTitle: 'Exit Full Screen (Fn+F / ⌃⌘F)', expand: 'none' } },
    { remove: ['#btnFullscreen'], shown: { tabs: ['tabAdmin'], fullscreenTitle: null, expand: null } },
    // The icons change only as a pair; the title still follows.
    { remove: ['#svgFsCompress'], shown: { tabs: ['tabAdmin'], fullscreenTitle: 'Exit Full Screen (Fn+F / ⌃⌘F)', expand: '' } },
    { remove: ['#snifferPill'], shown: { tabs: ['tabAdmin'], fullscreenTitle: 'Exit Full Screen (Fn+F / ⌃⌘F)', expand: 'none' } },
  ];
  for (const { remove, shown } of MISSING_CASES) {
    test(`without ${remove}`, () =>
      withLauncher({ remove, clipboard: ORDER, echoSwitch: false }, async (launcher) => {
        const { page } = launcher;
        assert.equal(await page.locator(remove.join(', ')).count(), 0);
        await launcher.pollClipboard();
        for (const keys of ['Control+2', 'F11', 'Control+r', 'Control+Enter']) await launcher.press(keys);
        assert.deepEqual(await launcher.commands(), [
          ['read_clipboard'],
          ['switch_portal', { portal: 'admin' }],
          ...TOGGLE,
          ['reload_portal', { portal: 'admin' }],
          ['insert_order', { text: ORDER }],
        ]);
        const ui = await page.evaluate(() => ({
          tabs: [...document.querySelectorAll('.portal-tab.is-active')].map((node) => node.id),
          fullscreenTitle: document.getElementById('btnFullscreen')?.title ?? null,
          expand: document.getElementById('svgFsExpand')?.style.display ?? null,
        }));
        assert.deepEqual(ui, shown);
        assert.deepEqual(launcher.pageErrors, []);
      }));
  }
});
