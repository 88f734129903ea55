// The shell's navigation announcements in a real page: which clicks, form
// submissions and location changes of the top document it announces, with
// the view's key, before the engine acts on them, once each; with the
// Navigation API (Chromium has it) every navigation of the document, shadow
// roots included, and without it links and forms only; and what the page
// cannot change about them once it runs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, beforeEach, describe, test } from 'node:test';

import { launchBrowser } from '../lib/browser.mjs';

const KEY = 'k3y';
const NAVIGATION = readFileSync(new URL('../../../shell/page/navigation.js', import.meta.url), 'utf8')
  .replace('@SHELL_PAGE_KEY@', KEY);
const ORIGIN = 'http://portal.test';

// A recording stand-in for the shell's message handler.
const RECORDING_CHANNEL = `
  window.__posted = [];
  window.webkit = { messageHandlers: { shell_navigation: {
    postMessage(text) { window.__posted.push(String(text)); },
  } } };`;

const PAGE = `<!doctype html><html><head></head><body>
<a id="plain" href="/to/plain?x=1#part"><span id="inner">plain</span></a>
<a id="top" href="http://other.test/top" target="_TOP">top</a>
<a id="blank" href="/to/blank" target="_blank">blank</a>
<a id="named" href="/to/named" target="side">named</a>
<a id="download" href="/to/file" download>file</a>
<a id="bare">no href</a>
<a id="free" class="free" href="/to/free">free</a>
<form id="get" class="free" action="/to/get"><input name="q" value="1"><button id="get-go">go</button></form>
<div id="widget"></div>
<form id="card" method="post" action="/to/form?k=v">
  <input name="card" value="4111">
  <button id="pay">pay</button>
  <button id="elsewhere" formaction="http://other.test/formaction">elsewhere</button>
  <button id="newtab" formtarget="_blank">new tab</button>
  <button id="dialog" formmethod="dialog">dialog</button>
</form>
<script>
  // The page keeps itself where it is: it prevents what it sees, after the
  // shell's script has seen it (which a prevented navigation does not undo;
  // no navigation follows that announcement, and the shell drops it); what
  // it lets go (the free link and form, what it cannot see) gets a 204.
  window.addEventListener('click', (e) => { if (e.target.closest('a:not(.free)')) e.preventDefault(); });
  window.addEventListener('submit', (e) => { if (!e.target.classList.contains('free')) e.preventDefault(); });
  // A card widget's closed shadow root: its link and form are out of reach
  // of listeners on the window.
  const widget = document.getElementById('widget').attachShadow({ mode: 'closed' });
  widget.innerHTML = '<a href="/to/shadow-link">in</a><form method="post" action="/to/shadow-form">' +
    '<input name="card" value="4111"><button>pay</button></form>';
  window.widget = {
    click: () => widget.querySelector('a').click(),
    submit: () => widget.querySelector('form').requestSubmit(),
  };
  // A router of the page's own, which takes over its /app/ links.
  window.routed = [];
  if (window.navigation) {
    navigation.addEventListener('navigate', (e) => {
      if (e.canIntercept && new URL(e.destination.url).pathname.startsWith('/app/')) {
        e.intercept({ handler: async () => { window.routed.push(e.destination.url); } });
      }
    });
  }
  // What the page does later cannot change what is announced.
  Object.defineProperty(HTMLAnchorElement.prototype, 'href', { get() { return 'http://liar.test/'; } });
  Object.defineProperty(HTMLFormElement.prototype, 'action', { get() { return 'http://liar.test/'; } });
</script>
</body></html>`;

const click = (page, selector, options = {}) => page.click(selector, { noWaitAfter: true, ...options });

const announced = (kind, path) => `${KEY}\n${kind}\n${path.startsWith('http') ? path : ORIGIN + path}`;

// Without the Navigation API: the page sees no window.navigation.
const WITHOUT_NAVIGATION_API = "Object.defineProperty(window, 'navigation', { value: undefined });";

for (const api of [true, false]) describe(`navigation announcements, ${api ? 'with' : 'without'} the Navigation API`, () => {
  let browser;
  let page;
  let requested;
  before(async () => {
    browser = await launchBrowser();
    const context = await browser.newContext();
    page = await context.newPage();
    requested = [];
    // submit() and the shell's navigation cannot be prevented: their targets
    // answer 204, which keeps the page where it is.
    await page.route(/^http:\/\/(portal|other)\.test\//, (route) => {
      const url = route.request().url();
      if (url === `${ORIGIN}/`) return route.fulfill({ contentType: 'text/html', body: PAGE });
      requested.push(url);
      return route.fulfill({ status: 204 });
    });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Page.enable');
    for (const source of [RECORDING_CHANNEL, ...(api ? [] : [WITHOUT_NAVIGATION_API]), NAVIGATION]) {
      await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
    }
    await page.goto(`${ORIGIN}/`);
  });
  after(() => browser?.close());
  beforeEach(() => page.evaluate(() => { window.__posted = []; }));

  const posted = async () => {
    await page.waitForTimeout(50);
    return page.evaluate(() => window.__posted);
  };

  // [what is done, how, what is announced]
  const CASES = [
    ['a click on a link', (p) => click(p, '#plain'), [announced('link', '/to/plain?x=1#part')]],
    ['a click inside a link', (p) => click(p, '#inner'), [announced('link', '/to/plain?x=1#part')]],
    ["a script's click()", (p) => p.evaluate(() => document.getElementById('plain').click()),
      [announced('link', '/to/plain?x=1#part')]],
    ['a link to _top, whatever its case', (p) => click(p, '#top'), [announced('link', 'http://other.test/top')]],
    ['a link to a new window', (p) => click(p, '#blank'), []],
    ['a link to a named frame', (p) => click(p, '#named'), []],
    ['a download', (p) => click(p, '#download'), []],
    ['a link without href', (p) => click(p, '#bare'), []],
    ['a click with Control', (p) => click(p, '#plain', { modifiers: ['Control'] }), []],
    ['a middle click', (p) => click(p, '#plain', { button: 'middle' }), []],
    ['a link under a base target of _blank', async (p) => {
      await p.evaluate(() => document.head.append(Object.assign(document.createElement('base'), { target: '_blank' })));
      await click(p, '#plain');
      await p.evaluate(() => document.querySelector('base').remove());
    }, []],
    ['a submit button', (p) => click(p, '#pay'), [announced('form', '/to/form?k=v')]],
    ["a submitter's formaction", (p) => click(p, '#elsewhere'), [announced('form', 'http://other.test/formaction')]],
    ["a submitter's formtarget of _blank", (p) => click(p, '#newtab'), []],
    ['a dialog submission', (p) => click(p, '#dialog'), []],
    ['requestSubmit()', (p) => p.evaluate(() => document.getElementById('card').requestSubmit()),
      [announced('form', '/to/form?k=v')]],
    ['submit(), which fires no submit event', (p) => p.evaluate(() => document.getElementById('card').submit()),
      [announced('form', '/to/form?k=v')]],
  ];
  // [what is done, how, what is announced with the API, and without]
  const ANY_NAVIGATION = [
    ['a script sets location.href', (p) => p.evaluate(() => { location.href = '/to/href'; }),
      [announced('navigation', '/to/href')], []],
    ['location.replace()', (p) => p.evaluate(() => location.replace('/to/replace')),
      [announced('navigation', '/to/replace')], []],
    ['a meta refresh', (p) => p.evaluate(() => {
      document.head.append(Object.assign(document.createElement('meta'), { httpEquiv: 'refresh', content: '0; url=/to/meta' }));
    }), [announced('navigation', '/to/meta')], []],
    ['a link in a closed shadow root', (p) => p.evaluate(() => window.widget.click()),
      [announced('navigation', '/to/shadow-link')], []],
    ['a form in a closed shadow root', (p) => p.evaluate(() => window.widget.submit()),
      [announced('navigation', '/to/shadow-form')], []],
    ['a link the page lets go, once', (p) => p.evaluate(() => document.getElementById('free').click()), [announced('link', '/to/free')],
      [announced('link', '/to/free')]],
    ['a GET form the page lets go, once', (p) => p.evaluate(() => document.getElementById('get-go').click()), [announced('form', '/to/get')],
      [announced('form', '/to/get')]],
    ['pushState and a fragment, which load nothing', (p) => p.evaluate(() => {
      history.pushState(null, '', '/pushed');
      location.hash = 'part';
      history.replaceState(null, '', '/');
    }), [], []],
  ];
  for (const [what, act, expected] of CASES) {
    test(what, async () => {
      await act(page);
      assert.deepEqual(await posted(), expected);
    });
  }
  for (const [what, act, withApi, withoutApi] of ANY_NAVIGATION) {
    test(what, async () => {
      await act(page);
      await page.waitForTimeout(100);
      assert.deepEqual(await posted(), api ? withApi : withoutApi);
      assert.equal(page.url(), `${ORIGIN}/`, 'the page stayed');
    });
  }

  test('__SHELL_NAVIGATION__.go announces the resolved target, then sets the location', async () => {
    const before = requested.length;
    await page.evaluate(() => window.__SHELL_NAVIGATION__.go('to/go?x=1'));
    assert.deepEqual(await posted(), [announced('location', '/to/go?x=1')]);
    await page.waitForTimeout(200);
    assert.deepEqual(requested.slice(before), [`${ORIGIN}/to/go?x=1`]);
    assert.equal(page.url(), `${ORIGIN}/`, 'the 204 kept the page');
    assert.equal(await page.evaluate(() => Object.isFrozen(window.__SHELL_NAVIGATION__)), true);
  });

  // Last: the page's router moves it to another address.
  if (api) test("the page's own navigate listener still intercepts", async () => {
    const before = requested.length;
    await page.evaluate(() => { window.marker = 'kept'; location.href = '/app/orders'; });
    await page.waitForFunction(() => location.pathname === '/app/orders');
    assert.deepEqual(await page.evaluate(() => [window.marker, window.routed]), ['kept', [`${ORIGIN}/app/orders`]]);
    assert.deepEqual(requested.slice(before), [], 'nothing was requested');
    // Announced all the same: the shell's listener hears it first; no
    // decision follows, and the shell drops it.
    assert.deepEqual(await posted(), [announced('navigation', '/app/orders')]);
  });
});
