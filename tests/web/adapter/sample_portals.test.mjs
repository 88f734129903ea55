// The adapter in the sample portal sites, served by the portal server on
// their loopback hosts; what the pages saw is read back from their reports.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { fetchReports, spawnPortalServer, waitForReport } from '../../fixtures/portal_server.mjs';
import { ADAPTER, actionUrl, launchBrowser, openPage } from './harness.mjs';

// The shell's bridge as remote pages meet it: every request refused.
const REFUSING_BRIDGE = `window.__SHELL_INTERNALS__ = {
  invoke: function (name) { return Promise.reject(new Error(name + ' not allowed')); }
};`;

const VOCABULARY = {
  delivery: { brandMarks: 1, avatars: 0, headerLogos: 0, siblingButtons: ['tabAdminBtn', 'tabPaymentBtn'] },
  admin: { brandMarks: 0, avatars: 1, headerLogos: 0, siblingButtons: ['saDeliveryAppBtn', 'saPaymentAppBtn'] },
  pay: { brandMarks: 0, avatars: 0, headerLogos: 1, siblingButtons: ['', ''] },
};

const OPEN_BUTTONS = {
  delivery: actionUrl('open-url', 'https://example.org/track?order=42&lang=en'),
  admin: actionUrl('open-url', 'https://example.org/reports?range=7d'),
  pay: actionUrl('open-url', 'https://example.org/pay/receipt?id=7'),
};

describe('sample portals with the adapter', () => {
  let browser;
  let server;
  // One page for all tests, as a portal view holds one: each origin's
  // storage is fresh when the first test opens its portal.
  let portal;
  before(async () => {
    [browser, server] = await Promise.all([launchBrowser(), spawnPortalServer({ port: 0 })]);
    portal = await openPage(browser, { before: [REFUSING_BRIDGE] });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  // Clicks go to the element itself: headless Chromium may drop real input
  // after a navigation to a scheme it has no handler for.
  const click = (page, selector) => page.locator(selector).evaluate((el) => el.click());

  const lastSeq = async (site) => (await fetchReports(server.urls[site])).at(-1)?.seq ?? 0;

  // Loads a portal's page and waits for its load report.
  async function visit(name, { page = portal.page, path = '' } = {}) {
    const since = await lastSeq(name);
    await page.goto(server.urls[name] + path);
    const load = await waitForReport(server.urls[name], (r) => r.kind === 'load', { since });
    return { page, load, since };
  }

  for (const name of ['delivery', 'admin', 'pay']) {
    test(`${name} reports the flags, the logos and hidden sibling buttons`, async () => {
      const { page, load } = await visit(name);
      const { details } = load;
      assert.equal(load.portal, name);
      assert.deepEqual(details.flags, { __IS_MAC_APP__: true, __IS_WINDOWS_APP__: true, __VELMORANT_APP__: true });
      assert.deepEqual(details.globals, {
        print: 'function', open: 'function', sendVelmorantAction: 'function', navigateToProductEdit: 'function',
      });
      assert.deepEqual(details.classes, ['is-mac-app']);
      assert.equal(details.styleElements, 1);
      assert.deepEqual(details.viewport, page.viewportSize());

      const logo = { dataUri: true, length: ADAPTER.logo.length, src: `${ADAPTER.logo.slice(0, 64)}...` };
      const expected = VOCABULARY[name];
      assert.deepEqual(details.brandMarks, Array(expected.brandMarks).fill({
        hasLogo: true, text: '', images: 1, logo, alt: 'Velmorant', width: '36', height: '36',
      }));
      assert.deepEqual(details.avatars, Array(expected.avatars).fill(logo));
      assert.deepEqual(details.headerLogos, Array(expected.headerLogos).fill(logo));
      assert.deepEqual(details.siblingButtons.map((b) => [b.id, b.display]),
        expected.siblingButtons.map((id) => [id, 'none']));

      // The page's own settings keep their members; the adapter had written
      // its logo before the page's scripts ran.
      assert.deepEqual(details.brandSettings, {
        logoImage: logo, shopName: 'Velmorant Demo Shop', accentColor: '#0b7a75',
      });
      assert.deepEqual(details.settingsAtStart, { logoImage: logo });
    });
  }

  test('without the adapter the pages show their own vocabulary', async () => {
    const plain = await openPage(browser, { adapter: false });
    for (const name of ['delivery', 'admin', 'pay']) {
      const { load } = await visit(name, { page: plain.page });
      const { details } = load;
      assert.deepEqual(details.flags, { __IS_MAC_APP__: null, __IS_WINDOWS_APP__: null, __VELMORANT_APP__: null });
      assert.deepEqual(details.globals, {
        print: 'native', open: 'native', sendVelmorantAction: 'undefined', navigateToProductEdit: 'undefined',
      });
      assert.equal(details.siblingButtons.length, 2, name);
      assert.ok(details.siblingButtons.every((b) => b.display !== 'none'), name);
      const sources = [...details.brandMarks.map((m) => m.text), ...details.avatars, ...details.headerLogos];
      assert.ok(sources.every((s) => s === 'V' || s.dataUri === false), name);
      assert.equal(details.brandSettings.logoImage.dataUri, false);
    }
    await plain.context.close();
  });

  test('links and the child frame point at the other hosts on the same port', async () => {
    const foreignSince = await lastSeq('foreign');
    const { page } = await visit('delivery');
    const hrefs = await page.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('a[id^="link-"], #foreign-frame')]
        .map((el) => [el.id, el.href || el.src]),
    ));
    const { port } = server;
    assert.deepEqual(hrefs, {
      'link-admin': `http://127.0.0.2:${port}/`,
      'link-pay': `http://127.0.0.3:${port}/`,
      'link-product-edit': `http://127.0.0.2:${port}/shop-admin.html#product-edit/42`,
      'link-foreign': `http://127.0.0.4:${port}/?from=delivery`,
      'link-own': `http://127.0.0.1:${port}/?view=2`,
      'foreign-frame': `http://127.0.0.4:${port}/frame.html?from=delivery&step=1`,
    });
    // The frame loads on the foreign host and moves on by itself once.
    for (const step of ['1', '2']) {
      const frame = await waitForReport(server.urls.foreign, (r) => r.kind === 'load'
        && r.details.url.endsWith(`/frame.html?from=delivery&step=${step}`), { since: foreignSince });
      assert.equal(frame.details.inFrame, true);
    }
  });

  for (const name of ['delivery', 'admin', 'pay']) {
    test(`${name}: open() asks for the action and print() is refused`, async () => {
      const { page, since } = await visit(name);
      await click(page, '#open-btn');
      const opened = await waitForReport(server.urls[name], (r) => r.kind === 'open-result', { since });
      assert.deepEqual(opened.details.keys, ['close', 'focus']);
      assert.deepEqual(await portal.actions.flush(), [OPEN_BUTTONS[name]]);

      await click(page, '#print-btn');
      const printed = await waitForReport(server.urls[name], (r) => r.kind === 'print-result', { since });
      assert.deepEqual(
        [printed.details.returned, printed.details.outcome, printed.details.error],
        ['promise', 'rejected', 'shell:webview/print not allowed'],
      );
    });
  }

  test('delivery: page functions, activation and clipboard orders are reported', async () => {
    const { page, since } = await visit('delivery');
    const order = 'Anna Smith\n+44 7700 900123\n"Flat 2", 10 High St';
    await page.evaluate((text) => {
      document.documentElement.classList.add('is-windows-app', 'is-mac-app');
      window.dispatchEvent(new Event('resize'));
      if (typeof window.checkEcosystemAuth === 'function') window.checkEcosystemAuth(true);
      window.receiveEcosystemSync('token-1', { name: 'Anna', roles: ['staff'] }, 'csrf-1');
      window.receiveEcosystemLogout();
      window.postMessage({ type: 'VELMORANT_AUTO_PASTE_ORDER', text }, '*');
    }, order);
    const pasted = await waitForReport(server.urls.delivery, (r) => r.kind === 'auto-paste', { since });
    assert.equal(pasted.details.text, order);
    assert.equal(await page.inputValue('#orderInput'), order);

    // Each report is a request of its own: they are put in the order the page sent them,
    // once all five have come.
    const reported = async () => (await fetchReports(server.urls.delivery, since))
      .filter((r) => ['resize', 'call', 'message'].includes(r.kind))
      .sort((a, b) => a.sent - b.sent);
    const deadline = Date.now() + 30000;
    while ((await reported()).length < 5 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    const seen = (await reported())
      .map((r) => [r.kind, r.details.name ?? r.details.data ?? r.details.isTrusted, r.details.args ?? null]);
    assert.deepEqual(seen, [
      ['resize', false, null],
      ['call', 'checkEcosystemAuth', [true]],
      ['call', 'receiveEcosystemSync', ['token-1', { name: 'Anna', roles: ['staff'] }, 'csrf-1']],
      ['call', 'receiveEcosystemLogout', []],
      ['message', { type: 'VELMORANT_AUTO_PASTE_ORDER', text: order }, null],
    ]);
    const activated = (await fetchReports(server.urls.delivery, since)).find((r) => r.kind === 'call');
    assert.deepEqual(activated.details.classes, ['is-mac-app', 'is-windows-app']);
  });

  test('admin: navigateToProductEdit opens the editor through handleHash', async () => {
    const { page, since } = await visit('admin');
    await page.evaluate((url) => window.navigateToProductEdit(url),
      `${server.urls.admin}shop-admin.html#product-edit/42`);
    const call = await waitForReport(server.urls.admin, (r) => r.kind === 'call', { since });
    assert.deepEqual([call.details.name, call.details.args, call.details.productId, call.details.hash],
      ['handleHash', [], '42', '#product-edit/42']);
    const change = await waitForReport(server.urls.admin, (r) => r.kind === 'hashchange', { since });
    assert.equal(change.details.isTrusted, true);
    assert.equal(await page.locator('#productEditor').isVisible(), true);
    assert.equal(await page.textContent('#productId'), '42');
  });

  test('a page that is left reports unload, and the next document loads with the adapter', async () => {
    const { page, since } = await visit('pay');
    await click(page, '#link-own');
    const unload = await waitForReport(server.urls.pay, (r) => r.kind === 'unload', { since });
    assert.equal(unload.details.url, server.urls.pay);
    const next = await waitForReport(server.urls.pay, (r) => r.kind === 'load' && r.details.url.endsWith('/?view=2'),
      { since });
    assert.equal(next.details.flags.__IS_MAC_APP__, true);
  });
});
