// The page globals that the adapter defines, their order, and what it keeps
// to itself.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage } from './harness.mjs';

const PAGE = '<!doctype html><html><head><title>portal</title></head><body><p>portal</p></body></html>';

// Turns each assignable global into an accessor that logs its writes, so the
// order of the adapter's statements shows. sendVelmorantAction is left out:
// as a function declaration it is bound before any statement runs.
const WRITE_LOG = `(function () {
  window.__writes = [];
  ['__IS_MAC_APP__', '__IS_WINDOWS_APP__', '__VELMORANT_APP__', 'print', 'open', 'navigateToProductEdit']
    .forEach(function (name) {
      var value = window[name];
      Object.defineProperty(window, name, {
        configurable: true, enumerable: true,
        get: function () { return value; },
        set: function (v) { window.__writes.push(name); value = v; },
      });
    });
})();`;

describe('adapter globals', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(() => browser?.close());

  test('are set in order: flags, print, sendVelmorantAction, open, navigateToProductEdit', async () => {
    const { page, goto, context } = await openPage(browser, { before: [WRITE_LOG], pages: { '/': PAGE } });
    await goto('/');
    assert.deepEqual(await page.evaluate(() => window.__writes), [
      '__IS_MAC_APP__', '__IS_WINDOWS_APP__', '__VELMORANT_APP__', 'print', 'open', 'navigateToProductEdit',
    ]);
    await context.close();
  });

  test('hold the flags and functions, with sendVelmorantAction a global declaration', async () => {
    const { page, goto, context } = await openPage(browser, { pages: { '/': PAGE } });
    await goto('/');
    const seen = await page.evaluate(() => {
      const send = Object.getOwnPropertyDescriptor(window, 'sendVelmorantAction');
      return {
        flags: [window.__IS_MAC_APP__, window.__IS_WINDOWS_APP__, window.__VELMORANT_APP__],
        types: ['print', 'open', 'navigateToProductEdit'].map((name) => typeof window[name]),
        nativePrint: /\[native code\]/.test(Function.prototype.toString.call(window.print)),
        nativeOpen: /\[native code\]/.test(Function.prototype.toString.call(window.open)),
        send: { type: typeof send.value, configurable: send.configurable, name: send.value.name },
      };
    });
    assert.deepEqual(seen, {
      flags: [true, true, true],
      types: ['function', 'function', 'function'],
      nativePrint: false,
      nativeOpen: false,
      send: { type: 'function', configurable: false, name: 'sendVelmorantAction' },
    });
    await context.close();
  });

  test('add nothing else to the window', async () => {
    const ownNames = async (adapter) => {
      const { page, goto, context } = await openPage(browser, { adapter, pages: { '/': PAGE } });
      await goto('/');
      const names = await page.evaluate(() => Object.getOwnPropertyNames(window));
      await context.close();
      return new Set(names);
    };
    const plain = await ownNames(false);
    const adapted = await ownNames(true);
    assert.deepEqual([...adapted].filter((name) => !plain.has(name)).sort(), [
      '__IS_MAC_APP__', '__IS_WINDOWS_APP__', '__VELMORANT_APP__', 'navigateToProductEdit', 'sendVelmorantAction',
    ]);
    assert.deepEqual([...plain].filter((name) => !adapted.has(name)), []);
  });

  test('mark the document with is-mac-app alone', async () => {
    const { page, goto, context } = await openPage(browser, { pages: { '/': PAGE } });
    await goto('/');
    assert.deepEqual(await page.evaluate(() => [...document.documentElement.classList]), ['is-mac-app']);
    await context.close();
  });
});
