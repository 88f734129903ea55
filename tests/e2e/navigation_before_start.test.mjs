// A portal page's navigations that the workstation does not let its view
// follow are decided before they start, whichever road they take: a link, a
// form (one inside a closed shadow root too), a script's click(), submit(),
// open(), location.href or location.replace(), a meta refresh, a Refresh
// header, a server redirect of an own page to a foreign or a sibling host,
// and an empty page asked for on the view's first page. No request reaches
// the target (the card numbers never leave, a link's ping is not sent), the
// browser or the sibling's tab shows where it led, and for the navigations
// the page itself starts, the page's save in flight (an XMLHttpRequest and a
// fetch) succeeds and the page sees no beforeunload.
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
const TAB_ORDER = ['foreign', 'pay', 'sibling', 'open', 'script-click', 'script-submit', 'location-href',
  'location-replace', 'ping', 'meta-refresh', 'redirect-foreign', 'redirect-sibling', 'about-blank',
  'refresh-header'];

const saves = async () => (await fetchRequests(portals.urls.delivery)).filter((r) => r.path.startsWith('/slow')).length;

const untilSaveStarted = (before, id) =>
  until(async () => (await saves()) >= before + 2, { what: `the save started by #${id}` });

// Focuses the element `id` with the keyboard, which starts the page's save,
// and activates it with Return once the save's requests reached the server.
async function typeWhileSaving(id) {
  const bar = await ws.bar();
  const { width } = await ws.geometry();
  await ws.click(width - 300, bar.pageTop + 20);
  const before = await saves();
  await ws.type(...Array(TAB_ORDER.indexOf(id) + 1).fill('Tab'));
  await untilSaveStarted(before, id);
  await ws.type('Return');
}

// Presses the card widget's button with the pointer, which starts the save,
// and lets it go once the save's requests reached the server: a click.
async function clickWhileSaving(id) {
  const bar = await ws.bar();
  const layout = await waitForReport(portals.urls.delivery, (r) => r.kind === 'layout');
  const box = layout.details.shadowPay;
  const window = await ws.window();
  await ws.x('xdotool', 'mousemove', '--window', window, String(Math.round(box.x + box.width / 2)),
    String(Math.round(bar.pageTop + box.y + box.height / 2)));
  const before = await saves();
  await ws.x('xdotool', 'mousedown', '1');
  try {
    await untilSaveStarted(before, id);
  } finally {
    await ws.x('xdotool', 'mouseup', '1');
  }
}

// The delivery portal shown, whatever the case before left on screen.
async function showDelivery() {
  if ((await ws.markedTabs()).join() === 'delivery') return;
  const bar = await ws.bar();
  await ws.click(bar.tabs.delivery, bar.y);
  await until(async () => (await ws.markedTabs()).join() === 'delivery', { what: 'the delivery tab marked' });
}

const targetRequests = async (site) => (await fetchRequests(portals.urls[site])).filter((r) => r.path.startsWith('/target'));

// The requests to /target of `site` that come after those it had had.
async function sentSince(site) {
  const before = (await targetRequests(site)).length;
  return async () => (await targetRequests(site)).slice(before);
}

const LEAVING = ['beforeunload', 'unload', 'load'];

// id: the element followed (by keys, or by the pointer); site: the host its
// target is on, which must be sent nothing; shows: the portal shown after;
// browser: what went to the browser (a path on the foreign host, a whole
// URL, or nothing); page: whether the page started the navigation itself,
// so that its save must succeed and it must not begin to leave (a server
// redirect follows a load of an own page, which the page may leave for).
const FOREIGN_LINK = 'target?via=link';
const FOREIGN_FORM = 'target?via=form';
const CASES = [
  { id: 'foreign', site: 'foreign', shows: 'delivery', browser: FOREIGN_LINK, page: true },
  { id: 'pay', site: 'foreign', shows: 'delivery', browser: FOREIGN_FORM, page: true },
  { id: 'sibling', site: 'pay', shows: 'pay', browser: null, page: true },
  { id: 'open', site: 'foreign', shows: 'delivery', browser: 'https://example.org/receipt?order=42', page: true },
  { id: 'script-click', site: 'foreign', shows: 'delivery', browser: FOREIGN_LINK, page: true },
  { id: 'script-submit', site: 'foreign', shows: 'delivery', browser: FOREIGN_FORM, page: true },
  { id: 'location-href', site: 'foreign', shows: 'delivery', browser: 'target?via=href', page: true },
  { id: 'location-replace', site: 'foreign', shows: 'delivery', browser: 'target?via=replace', page: true },
  { id: 'shadow-pay', pointer: true, site: 'foreign', shows: 'delivery', browser: 'target?via=shadow', page: true },
  // The link's ping goes to /target?via=ping on the foreign host.
  { id: 'ping', site: 'foreign', shows: 'delivery', browser: 'target?via=ping-link', page: true },
  { id: 'meta-refresh', site: 'foreign', shows: 'delivery', browser: 'target?via=meta', page: true },
  { id: 'redirect-foreign', site: 'foreign', shows: 'delivery', browser: 'target?via=redirect', page: false },
  { id: 'redirect-sibling', site: 'pay', shows: 'pay', browser: null, page: false },
];

for (const c of CASES) {
  test(`#${c.id}: cancelled before it starts; nothing sent to ${c.site}${c.page ? ', the save in flight succeeds, no beforeunload' : ''}`, async () => {
    await showDelivery();
    const since = await lastSeq(portals.urls.delivery);
    const opened = (await ws.opened()).length;
    const sent = await sentSince(c.site);
    await (c.pointer ? clickWhileSaving(c.id) : typeWhileSaving(c.id));

    if (c.page) {
      const saved = await waitForReport(portals.urls.delivery, (r) => r.kind === 'saved' && r.details.id === c.id,
        { since, timeout: 15000 });
      assert.deepEqual([saved.details.xhr, saved.details.fetch], ['ok', 'ok'], 'the save in flight succeeded');
    }
    if (c.shows === 'pay') {
      await until(async () => (await ws.markedTabs()).join() === 'pay', { what: 'the pay tab marked' });
      assert.equal((await ws.opened()).length, opened, 'nothing went to the browser');
    } else {
      const url = c.browser.startsWith('https:') ? c.browser : `${portals.urls.foreign}${c.browser}`;
      await until(async () => (await ws.opened()).length > opened, { what: 'the browser' });
      assert.deepEqual((await ws.opened()).slice(opened), [url], 'the target went to the browser');
      assert.deepEqual(await ws.markedTabs(), ['delivery']);
    }
    await sleep(500);
    const seen = (await fetchReports(portals.urls.delivery, since)).map((r) => r.kind);
    const leaving = seen.filter((kind) => LEAVING.includes(kind));
    // Either way the page stays: after a redirect it may only have begun to leave.
    assert.deepEqual(c.page ? leaving : leaving.filter((kind) => kind !== 'beforeunload'), [],
      'the page neither began to leave nor was replaced');
    assert.deepEqual(await sent(), [], `no request reached ${c.site}`);
  });
}

test('#about-blank on the view\'s first page: the portal page stays, nothing opened', async () => {
  await showDelivery();
  const since = await lastSeq(portals.urls.delivery);
  const opened = (await ws.opened()).length;
  await typeWhileSaving('about-blank');
  const stayed = await waitForReport(portals.urls.delivery, (r) => r.kind === 'still-here', { since, timeout: 15000 });
  assert.equal(stayed.details.history, 1, 'the page is the first of its view');
  const saved = await waitForReport(portals.urls.delivery, (r) => r.kind === 'saved' && r.details.id === 'about-blank',
    { since, timeout: 15000 });
  assert.deepEqual([saved.details.xhr, saved.details.fetch], ['ok', 'ok'], 'the save in flight succeeded');
  const seen = (await fetchReports(portals.urls.delivery, since)).map((r) => r.kind);
  assert.deepEqual(seen.filter((kind) => LEAVING.includes(kind)), [], 'the page neither began to leave nor was replaced');
  assert.equal((await ws.opened()).length, opened, 'nothing went to the browser');
});

// Last: the view moves on to the page with the header and stays there.
test('#refresh-header: the Refresh header of an own page is decided before anything is sent', async () => {
  await showDelivery();
  const since = await lastSeq(portals.urls.delivery);
  const opened = (await ws.opened()).length;
  const sent = await sentSince('foreign');
  await typeWhileSaving('refresh-header');
  const moved = await waitForReport(portals.urls.delivery, (r) => r.kind === 'load', { since, timeout: 15000 });
  assert.match(moved.details.url, /\/refresh\?to=/);
  await until(async () => (await ws.opened()).length > opened, { what: 'the browser' });
  assert.deepEqual((await ws.opened()).slice(opened), [`${portals.urls.foreign}target?via=refresh-header`]);
  await sleep(500);
  const after = (await fetchReports(portals.urls.delivery, moved.seq)).map((r) => r.kind);
  assert.deepEqual(after.filter((kind) => LEAVING.includes(kind)), [], 'the page with the header stayed');
  assert.deepEqual(await sent(), [], 'no request reached foreign');
  assert.deepEqual(await ws.markedTabs(), ['delivery']);
});
