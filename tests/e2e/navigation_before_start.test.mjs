// A portal page's navigations that the workstation does not let its view
// follow are decided before they start: a page that is saving (an
// XMLHttpRequest and a fetch in flight) when the user follows a foreign link,
// submits a form to a foreign host or follows a sibling portal's link, or
// when its scripts open a web address, click the link or submit the form,
// keeps its save, sees no beforeunload, stays on its page, and none of the
// targets is sent a request (the card number of the form never leaves).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import {
  startPortals, startShownWorkstation, until, sleep, waitForReport, fetchReports, fetchRequests, lastSeq,
} from './lib/workstation.mjs';

let portals;
let ws;
before(async () => {
  portals = await startPortals({ pages: { delivery: { '/': 'delivery/in-flight.html' } } });
  ws = await startShownWorkstation(portals);
});
after(async () => {
  await ws?.stop();
  await ws?.remove();
  await portals?.stop();
});

// The page's focusable elements in Tab order.
const TAB_ORDER = ['foreign', 'pay', 'sibling', 'open', 'script-click', 'script-submit'];

const saves = async () => (await fetchRequests(portals.urls.delivery)).filter((r) => r.path.startsWith('/slow')).length;

// Focuses the element `id` with the keyboard, which starts the page's save,
// and activates it with Return once the save's requests reached the server.
async function followWhileSaving(id) {
  const bar = await ws.bar();
  const { width } = await ws.geometry();
  await ws.click(width - 300, bar.pageTop + 20);
  const before = await saves();
  await ws.type(...Array(TAB_ORDER.indexOf(id) + 1).fill('Tab'));
  await until(async () => (await saves()) >= before + 2, { what: `the save started by #${id}` });
  await ws.type('Return');
}

// The delivery portal shown, whatever the case before left on screen.
async function showDelivery() {
  if ((await ws.markedTabs()).join() === 'delivery') return;
  const bar = await ws.bar();
  await ws.click(bar.tabs.delivery, bar.y);
  await until(async () => (await ws.markedTabs()).join() === 'delivery', { what: 'the delivery tab marked' });
}

const targetRequests = async (site) => (await fetchRequests(portals.urls[site])).filter((r) => r.path.startsWith('/target'));

// The element followed, the host of its target, the portal shown afterwards
// and what went to the browser.
const FOREIGN_LINK = 'target?via=link';
const FOREIGN_FORM = 'target?via=form';
for (const [id, site, shows, browser] of [
  ['foreign', 'foreign', 'delivery', FOREIGN_LINK],
  ['pay', 'foreign', 'delivery', FOREIGN_FORM],
  ['sibling', 'pay', 'pay', null],
  ['open', 'foreign', 'delivery', 'https://example.org/receipt?order=42'],
  ['script-click', 'foreign', 'delivery', FOREIGN_LINK],
  ['script-submit', 'foreign', 'delivery', FOREIGN_FORM],
]) {
  test(`#${id}: cancelled before it starts; the save in flight succeeds, no beforeunload, nothing sent`, async () => {
    await showDelivery();
    const since = await lastSeq(portals.urls.delivery);
    const opened = (await ws.opened()).length;
    await followWhileSaving(id);

    const saved = await waitForReport(portals.urls.delivery, (r) => r.kind === 'saved' && r.details.id === id,
      { since });
    assert.deepEqual([saved.details.xhr, saved.details.fetch], ['ok', 'ok'], 'the save in flight succeeded');
    if (shows === 'pay') {
      await until(async () => (await ws.markedTabs()).join() === 'pay', { what: 'the pay tab marked' });
      assert.equal((await ws.opened()).length, opened, 'nothing went to the browser');
    } else {
      const url = browser.startsWith('https:') ? browser : `${portals.urls.foreign}${browser}`;
      assert.deepEqual((await ws.opened()).slice(opened), [url], 'the target went to the browser');
      assert.deepEqual(await ws.markedTabs(), ['delivery']);
    }
    await sleep(500);
    const seen = (await fetchReports(portals.urls.delivery, since)).map((r) => r.kind);
    assert.deepEqual(seen.filter((kind) => ['beforeunload', 'unload', 'load'].includes(kind)), [],
      'the page neither began to leave nor was replaced');
    assert.deepEqual(await targetRequests(site), [], `no request reached ${site}`);

  });
}
