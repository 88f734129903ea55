// Where the portal views' links and window-opening lead, and what the portal
// adapter makes of the sample pages, in the real workstation. The links are
// followed as a person would with the keyboard: a click on the page's header
// (which lies before every link), then Tab to the link and Return.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import {
  PORTALS, startPortals, startShownWorkstation, until, waitForReport, fetchReports, lastSeqs, reportsAfter,
} from './lib/workstation.mjs';

// The focusable elements of each sample page, in their Tab order (the
// header's sibling buttons are not displayed, so they take no focus).
const TAB_ORDER = {
  delivery: ['link-admin', 'link-pay', 'link-product-edit', 'link-foreign', 'link-own', 'open-btn'],
  admin: ['link-delivery', 'link-pay', 'link-product-edit', 'link-foreign', 'link-own', 'open-btn'],
  pay: ['link-delivery', 'link-admin', 'link-product-edit', 'link-foreign', 'link-own', 'open-btn'],
};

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

const activated = (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth';
const leftPage = (r) => r.kind === 'load' || r.kind === 'unload';

// Shows `portal` by its tab, then follows the element `id` of its page.
async function follow(portal, id) {
  const since = await lastSeqs(portals);
  const bar = await ws.bar();
  await ws.click(bar.tabs[portal], bar.y);
  await waitForReport(portals.urls[portal], activated, { since: since[portal] });
  const { width } = await ws.geometry();
  await ws.click(width - 300, bar.pageTop + 20);
  const presses = TAB_ORDER[portal].indexOf(id) + 1;
  assert.ok(presses > 0, `${id} is in the ${portal} page`);
  await ws.type(...Array(presses).fill('Tab'), 'Return');
  return since;
}

test('the adapter gives every sample page the flags, the logo and hidden sibling buttons', async () => {
  const logo = `data:image/png;base64,${(await readFile(new URL('../../icons/logo-small.png', import.meta.url))).toString('base64')}`;
  const builtIn = { dataUri: true, length: logo.length, src: `${logo.slice(0, 64)}...` };
  for (const portal of PORTALS) {
    const load = await waitForReport(portals.urls[portal], (r) => r.kind === 'load');
    const d = load.details;
    assert.deepEqual(d.flags, { __IS_MAC_APP__: true, __IS_WINDOWS_APP__: true, __VELMORANT_APP__: true }, portal);
    assert.deepEqual(d.globals, { print: 'function', open: 'function', sendVelmorantAction: 'function',
      navigateToProductEdit: 'function' }, portal);
    assert.ok(d.classes.includes('is-mac-app'), `${portal}: ${d.classes}`);
    assert.equal(d.styleElements, 1, portal);
    assert.equal(d.siblingButtons.length, 2, portal);
    for (const button of d.siblingButtons) assert.equal(button.display, 'none', `${portal}: ${JSON.stringify(button)}`);
    // The https logo of the brand settings gave way to the built-in one; the rest stays.
    assert.deepEqual(d.brandSettings.logoImage, builtIn, portal);
    assert.equal(d.brandSettings.shopName, 'Velmorant Demo Shop', portal);
    for (const image of [...d.avatars, ...d.headerLogos]) assert.deepEqual(image, builtIn, portal);
  }
  const delivery = (await waitForReport(portals.urls.delivery, (r) => r.kind === 'load')).details;
  assert.deepEqual(delivery.brandMarks, [{
    hasLogo: true, text: '', images: 1, logo: builtIn, alt: 'Velmorant', width: '36', height: '36',
  }]);
  const admin = (await waitForReport(portals.urls.admin, (r) => r.kind === 'load')).details;
  const pay = (await waitForReport(portals.urls.pay, (r) => r.kind === 'load')).details;
  assert.equal(admin.avatars.length, 1);
  assert.equal(pay.headerLogos.length, 1);
});

for (const [from, id, to] of [
  ['delivery', 'link-pay', 'pay'],
  ['pay', 'link-admin', 'admin'],
  ['admin', 'link-delivery', 'delivery'],
]) {
  test(`a sibling link in ${from} (#${id}) shows ${to}, which keeps its own page`, async () => {
    const opened = (await ws.opened()).length;
    const since = await follow(from, id);
    await waitForReport(portals.urls[to], activated, { since: since[to] });
    await until(async () => (await ws.markedTabs()).join() === to, { what: `the ${to} tab marked` });
    for (const portal of [from, to]) {
      assert.deepEqual(await reportsAfter(portals.urls[portal], since[portal], leftPage), [], `${portal} stayed on its page`);
    }
    assert.equal((await ws.opened()).length, opened, 'nothing went to the browser');
  });
}

for (const from of ['delivery', 'pay']) {
  test(`the product-edit link in ${from} opens the editor in the admin view`, async () => {
    const since = await follow(from, 'link-product-edit');
    const call = await waitForReport(portals.urls.admin, (r) => r.kind === 'call' && r.details.name === 'handleHash',
      { since: since.admin });
    assert.equal(call.details.productId, '42');
    assert.equal(call.details.url, `${portals.urls.admin}#product-edit/42`);
    await waitForReport(portals.urls.admin, activated, { since: since.admin });
    await until(async () => (await ws.markedTabs()).join() === 'admin', { what: 'the admin tab marked' });
    for (const portal of [from, 'admin']) {
      assert.deepEqual(await reportsAfter(portals.urls[portal], since[portal], leftPage), [], `${portal} stayed on its page`);
    }
  });
}

test('the product-edit link in admin itself loads the editor page in the admin view', async () => {
  const since = await follow('admin', 'link-product-edit');
  const load = await waitForReport(portals.urls.admin, (r) => r.kind === 'load', { since: since.admin });
  assert.equal(load.details.url, `${portals.urls.admin}shop-admin.html#product-edit/42`);
});

test('a foreign link and open() of a web address go to the default browser; the page stays', async () => {
  const cases = [
    ['delivery', 'link-foreign', `${portals.urls.foreign}?from=delivery`],
    // "  https://…  " trimmed.
    ['delivery', 'open-btn', 'https://example.org/track?order=42&lang=en'],
    // "//…" taken as https.
    ['pay', 'open-btn', 'https://example.org/pay/receipt?id=7'],
    ['admin', 'link-foreign', `${portals.urls.foreign}?from=admin`],
  ];
  for (const [portal, id, expected] of cases) {
    const before = (await ws.opened()).length;
    const since = await follow(portal, id);
    const opened = await until(async () => {
      const all = await ws.opened();
      return all.length > before && all.slice(before);
    }, { what: `the browser for #${id} in ${portal}` });
    assert.deepEqual(opened, [expected], `#${id} in ${portal}`);
    if (id === 'open-btn') {
      const result = await waitForReport(portals.urls[portal], (r) => r.kind === 'open-result', { since: since[portal] });
      assert.deepEqual(result.details.keys, ['close', 'focus'], 'open() answered with a stand-in tab');
    }
    assert.deepEqual(await reportsAfter(portals.urls[portal], since[portal], leftPage, 1000), [],
      `${portal} stayed on its page after #${id}`);
    assert.deepEqual(await ws.markedTabs(), [portal]);
  }
});

test('a link to its own host loads in the view itself', async () => {
  const since = await follow('delivery', 'link-own');
  const load = await waitForReport(portals.urls.delivery, (r) => r.kind === 'load', { since: since.delivery });
  assert.equal(load.details.url, `${portals.urls.delivery}?view=2`);
  assert.equal(load.details.visibility, 'visible');
});

test('the child frames on the foreign host are left alone in every view', async () => {
  for (const portal of PORTALS) {
    const frame = await waitForReport(portals.urls.foreign, (r) => r.kind === 'load' && r.details.inFrame
      && r.details.url === `${portals.urls.foreign}frame.html?from=${portal}&step=2`);
    assert.ok(frame, portal);
  }
  assert.ok(!(await ws.opened()).some((url) => url.includes('frame.html')), 'no frame went to the browser');
  // Unload reports carry no snapshot; every other one tells where it ran.
  const reports = await fetchReports(portals.urls.foreign);
  assert.deepEqual(reports.filter((r) => r.details.inFrame === false), [], 'the foreign site never loaded as a page');
});
