// Pages with the portal adapter script installed the way the workstation
// installs it: as a document-start script of the top-level document, run as
// it stands. (Playwright's own addInitScript wraps its source in a function,
// which would turn the script's global declarations into locals; CDP's
// Page.addScriptToEvaluateOnNewDocument runs the text unchanged.)
import { launchBrowser } from '../lib/browser.mjs';
import { loadAdapter } from './load_adapter.mjs';

export const ADAPTER = loadAdapter();
export const ORIGIN = 'http://portal.test';
export const ACTION_PREFIX = 'velmorant-action://';

export { launchBrowser };

// Opens a page in a fresh context (own storage). Options:
//   before: script texts to run at document start ahead of the adapter
//           (bridge stubs, storage seeds, recorders)
//   adapter: false to leave the adapter out
//   pages: { '/path': html } served on ORIGIN
//   clock: true to install Playwright's fake timers first, paused: time then
//          moves only by page.clock.runFor()
//   context: options for browser.newContext()
// Returns { context, page, actions, warnings, goto(path) }. Hosts other than
// ORIGIN and the loopback addresses are refused, so pages never wait for the
// network.
export async function openPage(browser, {
  before = [], adapter = true, pages = {}, clock = false, context: contextOptions = {},
} = {}) {
  const context = await browser.newContext(contextOptions);
  if (clock) {
    // Set while the context has no page, so that each document starts paused at 1000
    // however long these two steps took (see the launcher's harness).
    await context.clock.install({ time: 0 });
    await context.clock.pauseAt(1000);
  }
  const page = await context.newPage();
  await page.route(`${ORIGIN}/**`, (route) => {
    const { pathname } = new URL(route.request().url());
    const body = pages[pathname];
    if (body === undefined) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({ contentType: 'text/html; charset=utf-8', body });
  });
  await page.route(/^https?:\/\/(?!portal\.test\/|127\.0\.0\.\d+[:/])/, (route) => route.abort());
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  for (const source of [...before, ...(adapter ? [ADAPTER.source] : [])]) {
    await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source });
  }

  const actions = new ActionRecorder(page);
  const warnings = new WarningRecorder(page);
  return {
    context,
    page,
    actions,
    warnings,
    goto: (path = '/') => page.goto(`${ORIGIN}${path}`),
  };
}

// Records console warnings as { label, error }: the adapter writes each as a
// label text followed by the error object.
export class WarningRecorder {
  constructor(page) {
    this.page = page;
    this.pending = [];
    this.flushes = 0;
    page.on('console', (message) => {
      if (message.type() !== 'warning') return;
      const [label, error] = message.args();
      this.pending.push(Promise.all([
        label ? label.jsonValue() : null,
        error ? error.evaluate((e) => (e instanceof Error ? `${e.name}: ${e.message}` : String(e))) : null,
      ]).then(([labelText, errorText]) => ({ label: labelText, error: errorText })));
    });
  }

  // Writes one more warning of its own and returns every warning written
  // before it, then forgets them.
  async flush() {
    this.flushes += 1;
    const marker = `flush ${this.flushes}`;
    const seen = new Promise((resolve) => {
      const listener = (message) => {
        if (message.type() === 'warning' && message.text() === marker) {
          this.page.off('console', listener);
          resolve();
        }
      };
      this.page.on('console', listener);
    });
    await this.page.evaluate((text) => console.warn(text), marker);
    await seen;
    const entries = await Promise.all(this.pending);
    this.pending = [];
    return entries.filter((entry) => entry.label !== marker);
  }
}

// Records the top-level navigations to action URLs that the page starts.
// Chromium knows no handler for the scheme and fails each one, so the page
// stays on its document, much as the workstation's filter leaves it there.
export class ActionRecorder {
  constructor(page) {
    this.page = page;
    this.seen = [];
    this.waiters = [];
    this.sentinels = 0;
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(ACTION_PREFIX) || !request.isNavigationRequest()) return;
      if (request.frame() !== page.mainFrame()) return;
      this.seen.push(url);
      this.waiters = this.waiters.filter((waiter) => !waiter(url));
    });
  }

  // Starts one more navigation of its own and waits until it is seen, so that
  // every navigation the page made before it has been seen too. Returns those
  // navigations and forgets them.
  async flush() {
    this.sentinels += 1;
    const sentinel = `${ACTION_PREFIX}flush?url=${this.sentinels}`;
    const seen = new Promise((resolve) => {
      this.waiters.push((url) => (url === sentinel ? (resolve(), true) : false));
    });
    await this.page.evaluate((url) => { window.location.href = url; }, sentinel);
    await seen;
    const index = this.seen.indexOf(sentinel);
    const before = this.seen.slice(0, index);
    this.seen = this.seen.slice(index + 1);
    return before;
  }
}

// The action URL that the sender writes for an action and its parameter.
export function actionUrl(action, param) {
  return `${ACTION_PREFIX}${action}?url=${encodeURIComponent(param)}`;
}
