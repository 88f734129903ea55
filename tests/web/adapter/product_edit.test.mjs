// navigateToProductEdit: the admin page's location hash from a product-edit
// address, then handleHash or an explicit "hashchange".
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage } from './harness.mjs';

// [argument list, location.hash afterwards]
const HASH_CASES = [
  [['http://127.0.0.2:8443/shop-admin.html#product-edit/42'], '#product-edit/42'],
  [['https://admin.example.org/shop-admin.html#product-edit/7#variants'], '#product-edit/7'],
  [['product-edit/9'], '#product-edit/9'],
  [['#product-edit/3'], '#product-edit/3'],
  [['shop-admin.html#'], ''],
  [[], ''],
  [[null], ''],
];

// Runs in the page: calls navigateToProductEdit and notes what happened
// during the call itself.
function callWith({ args, withHandleHash }) {
  const during = [];
  const onHashChange = (event) => during.push({ event: 'hashchange', trusted: event.isTrusted, hash: location.hash });
  window.addEventListener('hashchange', onHashChange);
  if (withHandleHash) {
    window.handleHash = (...handleArgs) => during.push({ event: 'handleHash', args: handleArgs, hash: location.hash });
  } else {
    delete window.handleHash;
  }
  try {
    window.navigateToProductEdit(...args);
  } finally {
    window.removeEventListener('hashchange', onHashChange);
  }
  return { during, hash: location.hash };
}

describe('navigateToProductEdit', () => {
  let browser;
  let admin;
  before(async () => {
    browser = await launchBrowser();
    admin = await openPage(browser, { pages: { '/shop-admin.html': '<!doctype html><p>admin</p>' } });
    await admin.goto('/shop-admin.html#dashboard');
  });
  after(() => browser?.close());

  for (const [args, hash] of HASH_CASES) {
    test(`${JSON.stringify(args)} sets the hash to ${JSON.stringify(hash)}`, async () => {
      // A hash that no case sets, so each case changes it.
      await admin.page.evaluate(() => { location.hash = 'start'; });

      const plain = await admin.page.evaluate(callWith, { args, withHandleHash: false });
      assert.deepEqual(plain, { during: [{ event: 'hashchange', trusted: false, hash }], hash });

      await admin.page.evaluate(() => { location.hash = 'start'; });
      const handled = await admin.page.evaluate(callWith, { args, withHandleHash: true });
      assert.deepEqual(handled, { during: [{ event: 'handleHash', args: [], hash }], hash });

      assert.deepEqual(await admin.warnings.flush(), []);
    });
  }

  test('a handleHash that throws is caught with a warning', async () => {
    const hash = await admin.page.evaluate(() => {
      window.handleHash = () => { throw new TypeError('editor missing'); };
      window.navigateToProductEdit('shop-admin.html#product-edit/5');
      delete window.handleHash;
      return location.hash;
    });
    assert.equal(hash, '#product-edit/5');
    assert.deepEqual(await admin.warnings.flush(),
      [{ label: 'navigateToProductEdit error:', error: 'TypeError: editor missing' }]);
  });
});
