// The workstation's look in the portal pages: brand settings, brand marks,
// logo images, the style element and the hidden sibling-portal buttons.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { ADAPTER, launchBrowser, openPage } from './harness.mjs';

const LOGO = ADAPTER.logo;
const KEY = 'velmorant_brand_settings_v1';
const GIF = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';

// Before the adapter runs, stores the query's "stored" value, or removes the
// key when the query has none.
const SEED = `(function () {
  var params = new URLSearchParams(location.search);
  if (params.has('stored')) localStorage.setItem(${JSON.stringify(KEY)}, params.get('stored'));
  else localStorage.removeItem(${JSON.stringify(KEY)});
})();`;

// The page's first script notes what storage held when the page's own
// scripts began.
const SETTINGS_PAGE = `<!doctype html><html><head>
<script>window.__atStart = localStorage.getItem(${JSON.stringify(KEY)});</script>
</head><body></body></html>`;

// [stored text or null for none, settings afterwards: an object compared as
// JSON, or a text that must stay byte for byte]
const SETTINGS_CASES = [
  [null, { logoImage: LOGO }],
  ['', { logoImage: LOGO }],
  ['{"logoImage":""}', { logoImage: LOGO }],
  ['{"shopName":"Corner Shop","logoImage":"https://cdn.example.org/logo.png","theme":{"accent":"#0b7a75"},"n":3}',
    { shopName: 'Corner Shop', logoImage: LOGO, theme: { accent: '#0b7a75' }, n: 3 }],
  ['{"shopName":"Corner Shop"}', { shopName: 'Corner Shop', logoImage: LOGO }],
  ['{"logoImage":"data:image/png;base64,AAAA","shopName":"Corner Shop"}', 'unchanged'],
  ['not json {', 'unchanged'],
  ['null', 'unchanged'],
];

// [a brand mark, what it holds afterwards]
const IMG = `<img src="${LOGO}" alt="Velmorant" width="36" height="36">`;
const MARK_CASES = [
  ['<div class="brand-mark">V</div>', IMG],
  ['<div class="brand-mark has-logo">\n  V\n</div>', IMG],
  ['<div class="brand-mark has-logo"><img src="https://cdn.example.org/l.png" alt="Shop"> V </div>', IMG],
  [`<div class="brand-mark">Corner Shop<img src="${GIF}"></div>`, IMG],
  ['<div class="brand-mark has-logo"><span>Corner Shop</span></div>', IMG],
  ['<div class="brand-mark has-logo"><img src="https://cdn.example.org/l.png" alt="Shop"></div>',
    `<img src="${LOGO}" alt="Shop">`],
  ['<div class="brand-mark has-logo">v <img src="/l.png" alt="Shop"></div>',
    `v <img src="${LOGO}" alt="Shop">`],
  [`<div class="brand-mark has-logo">Shop <img src="${GIF}" alt="Shop"></div>`,
    `Shop <img src="${GIF}" alt="Shop">`],
];

// [a logo image, its src afterwards]
const IMAGE_CASES = [
  ['<img class="sa-dash-avatar" src="https://cdn.example.org/avatar.png">', LOGO],
  [`<img class="sa-dash-avatar" src="${GIF}">`, GIF],
  ['<img class="vl-header-logo-img" src="/brand/logo.png">', LOGO],
  ['<img class="vl-header-logo-img">', LOGO],
  [`<img class="vl-header-logo-img" src="${GIF}">`, GIF],
];

const STYLE_TEXT = '\n'
  + '.sa-delivery-app-btn, .sa-admin-app-btn, .sa-payment-app-btn, #tabAdminBtn, #tabPaymentBtn, #saDeliveryAppBtn, #saPaymentAppBtn { display: none !important; }\n'
  + '.brand-mark.has-logo { border: none !important; background: none !important; border-radius: 9px !important; width: 36px !important; height: 36px !important; display: flex !important; align-items: center !important; justify-content: center !important; }\n'
  + '.brand-mark.has-logo img { width: 36px !important; height: 36px !important; border-radius: 9px !important; object-fit: cover !important; display: block !important; }\n'
  + '.sa-dash-avatar-badge { background: transparent !important; box-shadow: 0 4px 14px rgba(0, 0, 0, 0.12) !important; }\n'
  + '.sa-dash-avatar { background: transparent !important; border-radius: 14px !important; object-fit: cover !important; }\n'
  + '.vl-header-logo-img { width: 34px !important; height: 34px !important; border-radius: 9px !important; object-fit: cover !important; }\n';

const SIBLING_BUTTONS = `
<style>a, button { display: inline-block; }</style>
<a id="tabAdminBtn">Store Admin</a><a id="tabPaymentBtn">Quick Pay</a>
<button id="saDeliveryAppBtn">Delivery</button><button id="saPaymentAppBtn">Pay</button>
<a class="app sa-delivery-app-btn">Delivery</a><a class="sa-admin-app-btn">Admin</a><a class="sa-payment-app-btn">Pay</a>
<a class="app" id="keep">Orders</a>`;

describe('brand settings', () => {
  let browser;
  let portal;
  before(async () => {
    browser = await launchBrowser();
    portal = await openPage(browser, { before: [SEED], pages: { '/': SETTINGS_PAGE } });
  });
  after(() => browser?.close());

  for (const [stored, expected] of SETTINGS_CASES) {
    test(`stored ${JSON.stringify(stored)}`, async () => {
      await portal.goto(stored === null ? '/' : `/?${new URLSearchParams({ stored })}`);
      const { atStart, now } = await portal.page.evaluate((key) => ({
        atStart: window.__atStart, now: localStorage.getItem(key),
      }), KEY);
      if (expected === 'unchanged') {
        assert.equal(now, stored);
      } else {
        assert.deepEqual(JSON.parse(now), expected);
      }
      assert.equal(atStart, now, 'settings were in storage before the page\'s scripts ran');
    });
  }

  test('storage that throws stops neither the logos nor the page', async () => {
    const { page, goto, context } = await openPage(browser, {
      before: ['Storage.prototype.getItem = function () { throw new DOMException("denied", "SecurityError"); };'],
      pages: { '/': '<!doctype html><div class="brand-mark" id="m">V</div>' },
    });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await goto('/');
    assert.equal(await page.locator('#m').innerHTML(), IMG);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('logo elements', () => {
  let browser;
  let page;
  before(async () => {
    browser = await launchBrowser();
    const sections = [...MARK_CASES, ...IMAGE_CASES]
      .map(([markup], index) => `<section id="case-${index}">${markup}</section>`);
    const portal = await openPage(browser, { pages: { '/': `<!doctype html>${sections.join('\n')}` } });
    await portal.goto('/');
    page = portal.page;
  });
  after(() => browser?.close());

  MARK_CASES.forEach(([markup, inner], index) => {
    test(`brand mark ${JSON.stringify(markup)}`, async () => {
      const mark = page.locator(`#case-${index} > .brand-mark`);
      assert.equal(await mark.innerHTML(), inner);
      assert.equal(await mark.evaluate((el) => el.classList.contains('has-logo')), true);
    });
  });

  IMAGE_CASES.forEach(([markup, src], index) => {
    test(`image ${markup}`, async () => {
      assert.equal(await page.locator(`#case-${MARK_CASES.length + index} > img`).getAttribute('src'), src);
    });
  });
});

describe('style element', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(() => browser?.close());

  test('exactly one, with the six rules, after many runs', async () => {
    const { page, goto, context } = await openPage(browser, {
      clock: true,
      pages: { '/': `<!doctype html><html><head><title>p</title></head><body>${SIBLING_BUTTONS}</body></html>` },
    });
    await goto('/');
    // The ten timer runs, and the whole script once more in the same document.
    await page.clock.runFor(5000);
    await page.addScriptTag({ content: ADAPTER.source });
    await page.clock.runFor(5000);
    const styles = await page.evaluate(() => [...document.querySelectorAll('#velmorant-mac-app-style')]
      .map((el) => ({ tag: el.tagName, parent: el.parentElement.tagName, text: el.textContent })));
    assert.deepEqual(styles, [{ tag: 'STYLE', parent: 'HEAD', text: STYLE_TEXT }]);
    await context.close();
  });

  test('hides the seven sibling-portal buttons and nothing else', async () => {
    const { page, goto, context } = await openPage(browser, { pages: { '/': `<!doctype html>${SIBLING_BUTTONS}` } });
    await goto('/');
    const display = await page.evaluate(() => [...document.querySelectorAll('a, button')]
      .map((el) => `${el.id || el.className} ${getComputedStyle(el).display}`));
    assert.deepEqual(display, [
      'tabAdminBtn none', 'tabPaymentBtn none', 'saDeliveryAppBtn none', 'saPaymentAppBtn none',
      'app sa-delivery-app-btn none', 'sa-admin-app-btn none', 'sa-payment-app-btn none', 'keep inline-block',
    ]);
    await context.close();
  });
});
