// The shell's drag-region support in a real page: which presses it takes,
// what it asks the shell for, and what the page's own listeners still see.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, beforeEach, describe, test } from 'node:test';

import { launchBrowser } from '../lib/browser.mjs';

const DRAG_REGIONS = readFileSync(new URL('../../../shell/page/drag_regions.js', import.meta.url), 'utf8');
const ORIGIN = 'http://drag.test';
const START_DRAGGING = 'shell:window/start_dragging';
const TOGGLE_MAXIMIZE = 'shell:window/internal_toggle_maximize';

// A recording stand-in for the shell's internal bridge; like a refused
// request, every call is rejected.
const RECORDING_INTERNALS = `
  window.__calls = [];
  window.__unhandled = 0;
  window.addEventListener('unhandledrejection', () => { window.__unhandled += 1; });
  window.__SHELL_INTERNALS__ = {
    invoke(name) {
      window.__calls.push(name);
      return Promise.reject(new Error('Command ' + name + ' not allowed by ACL'));
    },
  };`;

// A title bar like the launcher's: marked bar, spacer and action group; an
// unmarked tab group; a region whose attribute has a value. The page's own
// listeners are registered by its own script, after the shell's.
const PAGE = `<!doctype html><html><head><style>
  body { margin: 0; }
  header { display: flex; width: 700px; height: 48px; }
  div, button { flex: none; height: 40px; }
  #spacer { width: 80px; }
  #group { width: 200px; display: flex; }
  #tab { width: 100px; margin-left: 50px; }
  #valued { width: 60px; }
  #actions { width: 200px; display: flex; justify-content: flex-end; }
  #btn { width: 50px; }
</style></head><body>
<header id="bar" data-drag-region>
  <div id="spacer" data-drag-region></div>
  <div id="group"><button id="tab"><span id="label">Tab</span></button></div>
  <div id="valued" data-drag-region="true"></div>
  <div id="actions" data-drag-region><button id="btn">B</button></div>
</header>
<script>
  window.__seen = [];
  window.addEventListener('mousedown', (e) => { window.__last = e; }, true);
  const log = (where) => (e) => window.__seen.push({ where, prevented: e.defaultPrevented });
  for (const id of ['bar', 'spacer', 'group', 'tab', 'valued', 'actions']) {
    document.getElementById(id).addEventListener('mousedown', log(id));
  }
  document.addEventListener('mousedown', log('document'));
  window.addEventListener('mousedown', log('window'));
</script>
</body></html>`;

// Opens PAGE with the given document-start scripts, run as they stand.
async function openPage(browser, scripts) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.route(`${ORIGIN}/**`, (route) => route.fulfill({ contentType: 'text/html', body: PAGE }));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  for (const source of scripts) await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
  await page.goto(`${ORIGIN}/`);
  return { context, page, errors };
}

// Presses the mouse at a point of an element: the element's left edge plus
// `dx`, vertically centred.
async function press(page, id, { dx, button = 'left', clickCount = 1 }) {
  const box = await page.locator(`#${id}`).boundingBox();
  await page.mouse.move(box.x + dx, box.y + box.height / 2);
  await page.mouse.down({ button, clickCount });
  await page.mouse.up({ button, clickCount });
}

async function record(page) {
  // Two turns of the event loop: any unhandled rejection has been reported.
  await page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));
  return page.evaluate(() => {
    const mousedown = window.__seen;
    const seen = {
      target: window.__last.target.id,
      calls: window.__calls,
      prevented: window.__last.defaultPrevented,
      listeners: [...new Set(mousedown.map((s) => s.where))],
      preventedBeforeShell: mousedown.some((s) => s.prevented),
      unhandled: window.__unhandled,
    };
    return seen;
  });
}

function reset(page) {
  return page.evaluate(() => {
    window.__seen = [];
    window.__calls = [];
    window.__last = undefined;
  });
}

describe('drag regions', () => {
  let browser;
  let opened;
  before(async () => {
    browser = await launchBrowser();
    opened = await openPage(browser, [RECORDING_INTERNALS, DRAG_REGIONS]);
  });
  after(async () => {
    await opened?.context.close();
    await browser?.close();
  });
  beforeEach(() => reset(opened.page));

  // Presses that the shell takes: the element's own listeners and the bar's
  // have run, nothing later has.
  const taken = [
    { what: 'single press on the empty spacer', id: 'spacer', dx: 40, clickCount: 1,
      calls: [START_DRAGGING], listeners: ['spacer', 'bar'] },
    { what: 'double press on the bare bar', id: 'bar', dx: 695, clickCount: 2,
      calls: [TOGGLE_MAXIMIZE], listeners: ['bar'] },
    { what: 'single press on the action group beside its button', id: 'actions', dx: 20, clickCount: 1,
      calls: [START_DRAGGING], listeners: ['actions', 'bar'] },
    { what: 'triple press on the spacer', id: 'spacer', dx: 40, clickCount: 3,
      calls: [], listeners: ['spacer', 'bar'] },
  ];
  for (const c of taken) {
    test(`takes a ${c.what}`, async () => {
      await press(opened.page, c.id, c);
      assert.deepEqual(await record(opened.page), {
        target: c.id,
        calls: c.calls,
        prevented: true,
        listeners: c.listeners,
        preventedBeforeShell: false,
        unhandled: 0,
      });
    });
  }

  // Presses that stay the page's: no call, default left alone, every
  // listener up to the window sees them.
  const left = [
    { what: 'secondary-button press on the spacer', id: 'spacer', dx: 40, button: 'right',
      target: 'spacer', listeners: ['spacer', 'bar', 'document', 'window'] },
    { what: 'middle-button double press on the bar', id: 'bar', dx: 695, button: 'middle', clickCount: 2,
      target: 'bar', listeners: ['bar', 'document', 'window'] },
    { what: 'press on a region whose attribute has a value', id: 'valued', dx: 30,
      target: 'valued', listeners: ['valued', 'bar', 'document', 'window'] },
    { what: 'press on the unmarked tab group inside the bar', id: 'group', dx: 10,
      target: 'group', listeners: ['group', 'bar', 'document', 'window'] },
    { what: 'press on a tab', id: 'tab', dx: 10,
      target: 'tab', listeners: ['tab', 'group', 'bar', 'document', 'window'] },
    { what: 'press on the text inside a tab', id: 'label', dx: 5,
      target: 'label', listeners: ['tab', 'group', 'bar', 'document', 'window'] },
    { what: 'double press on a button inside a marked group', id: 'btn', dx: 25, clickCount: 2,
      target: 'btn', listeners: ['actions', 'bar', 'document', 'window'] },
  ];
  for (const c of left) {
    test(`leaves a ${c.what} to the page`, async () => {
      await press(opened.page, c.id, c);
      assert.deepEqual(await record(opened.page), {
        target: c.target,
        calls: [],
        prevented: false,
        listeners: c.listeners,
        preventedBeforeShell: false,
        unhandled: 0,
      });
    });
  }

  test('raised no page error and left no refusal unhandled', () => {
    assert.deepEqual(opened.errors, []);
  });
});

describe('drag regions without a working bridge', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(() => browser?.close());

  const bridges = [
    { what: 'no bridge at all', script: '' },
    { what: 'a bridge whose invoke throws',
      script: "window.__SHELL_INTERNALS__ = { invoke() { throw new Error('gone'); } };" },
    { what: 'a bridge whose invoke answers no promise',
      script: 'window.__SHELL_INTERNALS__ = { invoke() { return 7; } };' },
  ];
  for (const { what, script } of bridges) {
    test(`still takes the press, with ${what}`, async () => {
      const { context, page, errors } = await openPage(browser, [script, DRAG_REGIONS]);
      await press(page, 'spacer', { dx: 40 });
      const seen = await page.evaluate(() => ({
        prevented: window.__last.defaultPrevented,
        listeners: window.__seen.map((s) => s.where),
      }));
      assert.deepEqual(seen, { prevented: true, listeners: ['spacer', 'bar'] });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('drag regions script', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(() => browser?.close());

  test('is checked by a recorder that does see an uncaught refusal', async () => {
    const { context, page, errors } = await openPage(browser, [RECORDING_INTERNALS]);
    await page.evaluate(() => { window.__SHELL_INTERNALS__.invoke('probe'); });
    await page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));
    assert.equal(await page.evaluate(() => window.__unhandled), 1);
    assert.equal(errors.length, 1);
    await context.close();
  });

  test('defines no global', async () => {
    const globals = async (scripts) => {
      const { context, page } = await openPage(browser, scripts);
      const names = await page.evaluate(() => Object.getOwnPropertyNames(window));
      await context.close();
      return names;
    };
    const without = await globals([RECORDING_INTERNALS]);
    const withScript = await globals([RECORDING_INTERNALS, DRAG_REGIONS]);
    assert.deepEqual(withScript.filter((name) => !without.includes(name)), []);
  });
});
