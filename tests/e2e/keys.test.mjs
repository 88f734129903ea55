// Keys typed in a portal page belong to the page: its keydown listeners see
// the editing chords, the engine's own editing follows unless the page
// prevents it, and the Edit menu's entries send their chord to the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startPortals, startShownWorkstation, until, waitForReport, lastSeq } from './lib/workstation.mjs';

let portals;
let ws;
before(async () => {
  // The order editor page (it reports every keydown) is the delivery portal's start page.
  portals = await startPortals({ pages: { delivery: { '/': 'delivery/keys.html' } } });
  ws = await startShownWorkstation(portals);
});
after(async () => {
  await ws?.stop();
  await ws?.remove();
  await portals?.stop();
});

const keydown = (key) => (r) => r.kind === 'keydown' && r.details.key.toLowerCase() === key && r.details.ctrlKey;

async function focusEditor() {
  const bar = await ws.bar();
  const { width } = await ws.geometry();
  await ws.click(Math.round(width / 2), bar.pageTop + 120);
}

test("Ctrl+A and Ctrl+C typed in the page reach its keydown listener, then the engine's editing", async () => {
  await focusEditor();
  const since = await lastSeq(portals.urls.delivery);
  await ws.type('ctrl+a');
  const a = await waitForReport(portals.urls.delivery, keydown('a'), { since });
  assert.equal(a.details.target, 'order');
  // The engine's select-all followed: the whole order is selected.
  await waitForReport(portals.urls.delivery,
    (r) => r.kind === 'edit' && r.details.kind === 'selectionchange' && r.details.selected === r.details.length,
    { since });
  await ws.type('ctrl+c');
  await waitForReport(portals.urls.delivery, keydown('c'), { since });
  await waitForReport(portals.urls.delivery, (r) => r.kind === 'edit' && r.details.kind === 'copy',
    { since });
});

test('Ctrl+Z typed in the page is the page\'s own when it prevents the default', async () => {
  await focusEditor();
  const since = await lastSeq(portals.urls.delivery);
  await ws.type('ctrl+z');
  const z = await waitForReport(portals.urls.delivery, keydown('z'), { since });
  assert.equal(z.details.prevented, true);
});

test('Edit > Select All from the menu sends Ctrl+A to the page that has the keyboard focus', async () => {
  await focusEditor();
  const since = await lastSeq(portals.urls.delivery);
  const bar = await ws.bar();
  // The File menu's title is the first of the menu bar; Right opens the Edit
  // menu next to it, whose last entry is Select All.
  await ws.click(15, Math.round(bar.menuBar / 2));
  await ws.openMenu();
  await ws.x('xdotool', 'key', 'Right');
  await until(async () => {
    const menu = await ws.openMenu();
    // The Edit menu holds seven rows: taller than File's three.
    return menu.height > 120 && menu;
  }, { what: 'the Edit menu' });
  await ws.x('xdotool', 'key', 'Up', 'Return');
  const a = await waitForReport(portals.urls.delivery, keydown('a'), { since });
  assert.equal(a.details.target, 'order');
  await waitForReport(portals.urls.delivery,
    (r) => r.kind === 'edit' && r.details.kind === 'selectionchange' && r.details.selected === r.details.length,
    { since });
});

// Ctrl typed in the page goes to it, and 2 right behind it fires Ctrl+2,
// which shows admin with the keyboard focus: the page leaves Ctrl alone only
// after that. The page once let its next key, when it had the focus again,
// through without seeing it. Keys typed without a pause make that order
// likely; each round is one more chance at it.
test('after Ctrl+2 typed at once in the page, its next key there is its own', async () => {
  const activated = (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth';
  for (let round = 1; round <= 4; round += 1) {
    await focusEditor();
    const shown = { admin: await lastSeq(portals.urls.admin), delivery: await lastSeq(portals.urls.delivery) };
    await ws.x('xdotool', 'windowactivate', '--sync', await ws.window());
    await ws.x('xdotool', 'key', '--delay', '0', '--clearmodifiers', 'ctrl+2');
    await waitForReport(portals.urls.admin, activated, { since: shown.admin });
    const bar = await ws.bar();
    await ws.click(bar.tabs.delivery, bar.y);
    await waitForReport(portals.urls.delivery, activated, { since: shown.delivery });
    await focusEditor();
    const since = await lastSeq(portals.urls.delivery);
    await ws.type('End');
    await waitForReport(portals.urls.delivery, (r) => r.kind === 'keydown' && r.details.key === 'End',
      { since, timeout: 5000 }).catch((error) => { throw new Error(`round ${round}: ${error.message}`); });
  }
});
