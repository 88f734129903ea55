// Window-opening and the action sender, seen as the navigations to action
// URLs that the page really starts.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { ORIGIN, actionUrl, launchBrowser, openPage } from './harness.mjs';

const ROUTED = { keys: ['close', 'focus'], methods: ['function', 'function'] };
const DUMMY = { keys: ['_loc', 'location', 'opener', 'close', 'focus'], methods: ['function', 'function'] };

// [what the page runs, what it gets back, the action URLs it navigates to]
const OPEN_CASES = [
  ["open('  https://example.org/track?order=42&lang=en  ')", ROUTED,
    [actionUrl('open-url', 'https://example.org/track?order=42&lang=en')]],
  ["open('\\thttp://127.0.0.3:8443/pay/links\\n', '_blank', 'noopener')", ROUTED,
    [actionUrl('open-url', 'http://127.0.0.3:8443/pay/links')]],
  ["open(' //cdn.example.org/files/slip.pdf ')", ROUTED,
    [actionUrl('open-url', 'https://cdn.example.org/files/slip.pdf')]],
  ["open('http://127.0.0.2:8443/shop-admin.html#product-edit/42')", ROUTED,
    [actionUrl('product-edit', 'http://127.0.0.2:8443/shop-admin.html#product-edit/42')]],
  ["open(' shop-admin.html#product-edit/7 ')", ROUTED,
    [actionUrl('product-edit', 'shop-admin.html#product-edit/7')]],
  ["open('https://example.org/#Product-Edit/7')", ROUTED,
    [actionUrl('open-url', 'https://example.org/#Product-Edit/7')]],
  ["open('HTTPS://EXAMPLE.ORG/')", DUMMY, []],
  ["open('/orders/42')", DUMMY, []],
  ["open('mailto:shop@example.org')", DUMMY, []],
  ["open('')", DUMMY, []],
  ["open('   ')", DUMMY, []],
  ['open()', DUMMY, []],
  ["open(new URL('https://example.org/'))", DUMMY, []],
];

// [what the page does with the dummy tab, what tab.location reads back, the
// action URLs]
const DUMMY_TAB_CASES = [
  ["tab.location = ' https://example.org/receipt?id=7 '", ' https://example.org/receipt?id=7 ',
    [actionUrl('open-url', 'https://example.org/receipt?id=7')]],
  ["tab.location = '//example.org/x'", '//example.org/x', [actionUrl('open-url', 'https://example.org/x')]],
  ["tab.location = 'shop-admin.html#product-edit/9'", 'shop-admin.html#product-edit/9',
    [actionUrl('product-edit', 'shop-admin.html#product-edit/9')]],
  ["tab.location.href = 'https://example.org/'", '', []],
  ["tab.location = 'mailto:shop@example.org'", 'mailto:shop@example.org', []],
  ["tab.location = new URL('https://example.org/'); return tab.location instanceof URL", true, []],
];

// The sender's encoding, written out: encodeURIComponent escapes "+", "&",
// "=", "#", the space and everything outside ASCII.
const SEND_CASES = [
  [['open-url', 'https://example.org/a b?x=1&y=a+b#top'],
    'velmorant-action://open-url?url=https%3A%2F%2Fexample.org%2Fa%20b%3Fx%3D1%26y%3Da%2Bb%23top'],
  [['product-edit', 'Café/42'], 'velmorant-action://product-edit?url=Caf%C3%A9%2F42'],
  [['switch-portal'], 'velmorant-action://switch-portal?url='],
  [['switch-portal', 0], 'velmorant-action://switch-portal?url='],
  [['Switch-Portal', 'pay'], 'velmorant-action://Switch-Portal?url=pay'],
];

describe('open and sendVelmorantAction', () => {
  let browser;
  let portal;
  before(async () => {
    browser = await launchBrowser();
    portal = await openPage(browser, { pages: { '/': '<!doctype html><p>portal</p>' } });
    await portal.goto('/');
    await portal.page.evaluate(() => { window.__document = document; });
  });
  after(() => browser?.close());

  // The page is still on its document after every case.
  async function assertStayed() {
    assert.equal(portal.page.url(), `${ORIGIN}/`);
    assert.equal(await portal.page.evaluate(() => window.__document === document), true);
  }

  for (const [script, returned, actions] of OPEN_CASES) {
    test(script, async () => {
      const seen = await portal.page.evaluate((code) => {
        const tab = new Function(`return ${code};`)();
        return {
          keys: Object.keys(tab),
          methods: [typeof tab.close, typeof tab.focus],
          ...('location' in tab ? { opener: tab.opener, loc: tab.location } : {}),
        };
      }, script);
      const expected = returned === DUMMY ? { ...DUMMY, opener: null, loc: '' } : returned;
      assert.deepEqual(seen, expected);
      assert.deepEqual(await portal.actions.flush(), actions);
      await assertStayed();
    });
  }

  for (const [script, readBack, actions] of DUMMY_TAB_CASES) {
    test(`dummy tab: ${script}`, async () => {
      const value = await portal.page.evaluate((code) => {
        const tab = window.open();
        const body = code.includes('return') ? code : `${code}; return tab.location`;
        return new Function('tab', body)(tab);
      }, script);
      assert.deepEqual(value, readBack);
      assert.deepEqual(await portal.actions.flush(), actions);
      await assertStayed();
    });
  }

  for (const [args, url] of SEND_CASES) {
    test(`sendVelmorantAction(${args.map((a) => JSON.stringify(a)).join(', ')})`, async () => {
      await portal.page.evaluate((a) => window.sendVelmorantAction(...a), args);
      assert.deepEqual(await portal.actions.flush(), [url]);
      assert.deepEqual(await portal.warnings.flush(), []);
      await assertStayed();
    });
  }

  test('sendVelmorantAction warns when the parameter cannot be encoded, and sends nothing', async () => {
    await portal.page.evaluate(() => window.sendVelmorantAction('open-url', 'https://example.org/\uD800'));
    assert.deepEqual(await portal.actions.flush(), []);
    assert.deepEqual(await portal.warnings.flush(),
      [{ label: 'sendVelmorantAction error:', error: 'URIError: URI malformed' }]);
  });
});

// Where the shell offers its own navigation, the action URLs go through it:
// the shell then decides them before they start. No navigation of the page's
// own is started beside it.
describe('sendVelmorantAction with the shell navigation', () => {
  let browser;
  let portal;
  before(async () => {
    browser = await launchBrowser();
    const shellNavigation = `Object.defineProperty(window, '__SHELL_NAVIGATION__', { value: Object.freeze({
      go(url) { window.__went = (window.__went || []).concat(String(url)); } }) });`;
    portal = await openPage(browser, { before: [shellNavigation], pages: { '/': '<!doctype html><p>portal</p>' } });
    await portal.goto('/');
  });
  after(() => browser?.close());

  test('actions and routed window-opening are handed to it, and nothing else navigates', async () => {
    const went = await portal.page.evaluate(() => {
      window.sendVelmorantAction('switch-portal', 'pay');
      window.open(' https://example.org/track?order=42 ');
      return window.__went;
    });
    assert.deepEqual(went, [actionUrl('switch-portal', 'pay'), actionUrl('open-url', 'https://example.org/track?order=42')]);
    assert.deepEqual(await portal.actions.flush(), []);
    assert.deepEqual(await portal.warnings.flush(), []);
  });
});
