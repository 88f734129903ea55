// When the adapter does its logo work: at once, at DOMContentLoaded and load,
// ten timer runs 400 ms apart, and an observer that lives 15 s.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { ADAPTER, launchBrowser, openPage } from './harness.mjs';

const KEY = 'velmorant_brand_settings_v1';

// Every logo run reads the brand settings once: counting the reads counts
// the runs. Also notes whether the document had a root element when the
// document-start scripts ran.
const RUN_COUNTER = `(function () {
  var getItem = Storage.prototype.getItem;
  var setItem = Storage.prototype.setItem;
  window.__runs = 0;
  window.__writes = 0;
  window.__rootAtStart = !!document.documentElement;
  Storage.prototype.getItem = function (key) {
    if (key === ${JSON.stringify(KEY)}) window.__runs += 1;
    return getItem.apply(this, arguments);
  };
  Storage.prototype.setItem = function (key) {
    if (key === ${JSON.stringify(KEY)}) window.__writes += 1;
    return setItem.apply(this, arguments);
  };
})();`;

const ALL_LOGOS = `<!doctype html><html><head><title>p</title></head><body>
<div class="brand-mark">V</div>
<span class="sa-dash-avatar-badge"><img class="sa-dash-avatar" src="https://cdn.example.org/a.png"></span>
<img class="vl-header-logo-img" src="https://cdn.example.org/l.png">
</body></html>`;

const addMark = (page, id) => page.evaluate((markId) => {
  const mark = document.createElement('div');
  mark.className = 'brand-mark';
  mark.id = markId;
  mark.textContent = 'V';
  document.body.appendChild(mark);
}, id);

const markHasLogo = (page, id) => page.locator(`#${id}`)
  .evaluate((mark) => mark.querySelector('img')?.getAttribute('src')?.startsWith('data:image/png') ?? false);

describe('logo schedule', () => {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(() => browser?.close());

  // On the second page every run ends in an error (an avatar that is no
  // image), which the fake clock passes on; the timer must stop all the same.
  const PAGES = [
    ['a plain page', ALL_LOGOS, false],
    ['a page on which every run fails', '<!doctype html><span class="sa-dash-avatar"></span>', true],
  ];
  for (const [name, html, runsFail] of PAGES) {
    test(`the timer runs ten times and stops, on ${name}`, async () => {
      const { page, goto, context } = await openPage(browser, { clock: true, before: [RUN_COUNTER], pages: { '/': html } });
      await goto('/');
      const runs = () => page.evaluate(() => window.__runs);
      const timerRuns = async (ms) => {
        if (runsFail) await assert.rejects(page.clock.runFor(ms), /Cannot read properties of undefined/);
        else await page.clock.runFor(ms);
      };
      // At once, at DOMContentLoaded and at load.
      assert.equal(await runs(), 3);
      await timerRuns(400 * 9);
      assert.equal(await runs(), 12);
      await timerRuns(400);
      assert.equal(await runs(), 13);
      await page.clock.runFor(60000);
      assert.equal(await runs(), 13);
      await context.close();
    });
  }

  test('without an observer, marks added after the tenth run keep their placeholder', async () => {
    const { page, goto, context } = await openPage(browser, { clock: true, before: [RUN_COUNTER], pages: { '/': ALL_LOGOS } });
    await goto('/');
    // The document had no root when the adapter ran, so no observer exists.
    assert.equal(await page.evaluate(() => window.__rootAtStart), false);
    await page.clock.runFor(3900);
    await addMark(page, 'late');
    await page.clock.runFor(100);
    assert.equal(await markHasLogo(page, 'late'), true);
    await addMark(page, 'later');
    await page.clock.runFor(60000);
    assert.equal(await markHasLogo(page, 'later'), false);
    await context.close();
  });

  test('the observer puts the logo into added marks until 15 s after it was set up', async () => {
    const { page, goto, context } = await openPage(browser, { clock: true, adapter: false, pages: { '/': ALL_LOGOS } });
    await goto('/');
    // Run in a document that has its root, the adapter sets up its observer.
    await page.addScriptTag({ content: ADAPTER.source });
    await page.clock.runFor(5000);
    await addMark(page, 'after-timer');
    assert.equal(await markHasLogo(page, 'after-timer'), true);
    await page.clock.runFor(15000 - 5000 - 1);
    await addMark(page, 'last');
    assert.equal(await markHasLogo(page, 'last'), true);
    await page.clock.runFor(1);
    await addMark(page, 'too-late');
    await page.clock.runFor(1000);
    assert.equal(await markHasLogo(page, 'too-late'), false);
    await context.close();
  });

  test('runs after the first touch nothing', async () => {
    const { page, goto, context } = await openPage(browser, { clock: true, before: [RUN_COUNTER], pages: { '/': ALL_LOGOS } });
    await goto('/');
    await page.evaluate(() => {
      window.__changes = [];
      new MutationObserver((records) => window.__changes.push(...records.map((r) => `${r.type} ${r.target.nodeName}`)))
        .observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
      window.__writes = 0;
    });
    await page.clock.runFor(5000);
    assert.equal(await page.evaluate(() => window.__runs), 13);
    assert.deepEqual(await page.evaluate(() => [window.__changes, window.__writes]), [[], 0]);
    await context.close();
  });
});
