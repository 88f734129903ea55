// Shared fixture of the launcher page tests: serves ui/ on 127.0.0.1, opens the page in
// Chromium with a stand-in for the shell's page bridge, and reads back what the page sent.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../lib/browser.mjs';

export const UI_DIR = fileURLToPath(new URL('../../../ui/', import.meta.url));

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.png': 'image/png',
};

function startStaticServer(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root.endsWith(sep) ? root : root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'content-type': MIME_TYPES[extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Runs in the page before any of its scripts. `options` is plain data:
//   bridge:    'core' (__SHELL__.core.invoke beside __SHELL__.invoke, as the shell provides
//              it), 'flat' (__SHELL__.invoke only), 'core-without-invoke' (a core member
//              with no invoke, beside __SHELL__.invoke), 'throwing' (invoke throws at once),
//              'getter-throws' (reading __SHELL__ throws) or 'none';
//   platform:  a navigator.platform text to report;
//   stored:    a value to put under the launcher's storage key before load (null: none);
//   storage:   'ok', or 'throwing' (every local-storage read and write throws);
//   clipboard: the text read_clipboard answers, trimmed as the native reader answers it
//              unless clipboardRaw is set;
//   reject:    command names whose promise rejects;
//   pending:   command names whose promise never settles;
//   echoSwitch: whether switch_portal and insert_order call setActiveTabUi back, as the
//              native portal switch does;
//   remove:    selectors of elements to take out of the document as it is parsed, so the
//              controller finds them missing at load.
function installBridgeStub(options) {
  const stub = {
    calls: [],
    fullscreen: false,
    clipboard: options.clipboard,
    reject: new Set(options.reject),
    pending: new Set(options.pending),
  };
  window.__stub = stub;

  if (options.remove.length > 0) {
    // Mutation records are delivered before the parser runs the next script.
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType === Node.ELEMENT_NODE && options.remove.some((selector) => node.matches(selector))) {
            node.remove();
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
  }

  if (options.platform !== null) {
    Object.defineProperty(Navigator.prototype, 'platform', {
      configurable: true,
      get: () => options.platform,
    });
  }

  if (options.stored !== null) {
    localStorage.setItem('vl_ecosystem_active_tab', options.stored);
  }
  if (options.storage === 'throwing') {
    for (const name of ['getItem', 'setItem']) {
      Storage.prototype[name] = () => {
        throw new DOMException('storage is unavailable', 'SecurityError');
      };
    }
  }

  const echo = (portal) => {
    // The native switch runs its highlight script in the launcher after the command.
    if (options.echoSwitch) {
      queueMicrotask(() => {
        if (typeof window.setActiveTabUi === 'function') window.setActiveTabUi(portal);
      });
    }
  };

  const answer = (command, args) => {
    switch (command) {
      case 'toggle_fullscreen':
        stub.fullscreen = !stub.fullscreen;
        return null;
      case 'is_fullscreen':
        return stub.fullscreen;
      case 'read_clipboard':
        return options.clipboardRaw ? stub.clipboard : stub.clipboard.trim();
      case 'switch_portal':
        echo(args.portal);
        return null;
      case 'insert_order':
        echo('delivery');
        return null;
      default:
        return null;
    }
  };

  const invoke = (via) =>
    function (command, args) {
      stub.calls.push(args === undefined ? { via, command } : { via, command, args });
      if (options.bridge === 'throwing') throw new Error('bridge is broken');
      if (stub.pending.has(command)) return new Promise(() => {});
      if (stub.reject.has(command)) {
        return Promise.reject(new Error('Command ' + command + ' not allowed by ACL'));
      }
      return Promise.resolve(answer(command, args));
    };

  if (options.bridge === 'core' || options.bridge === 'throwing') {
    window.__SHELL__ = { core: { invoke: invoke('core') }, invoke: invoke('own') };
  } else if (options.bridge === 'flat') {
    window.__SHELL__ = { invoke: invoke('own') };
  } else if (options.bridge === 'core-without-invoke') {
    window.__SHELL__ = { core: {}, invoke: invoke('own') };
  } else if (options.bridge === 'getter-throws') {
    Object.defineProperty(window, '__SHELL__', {
      configurable: true,
      get() {
        throw new Error('bridge is not ready');
      },
    });
  }

  // Records each key press as the page's own listener left it.
  stub.keydowns = [];
  window.addEventListener('load', () => {
    window.addEventListener('keydown', (event) => {
      stub.keydowns.push({ key: event.key, defaultPrevented: event.defaultPrevented });
    });
  });

  // What window holds before the page's own scripts run, to see what they add.
  stub.globalsBefore = Object.getOwnPropertyNames(window);
}

const DEFAULT_OPTIONS = {
  bridge: 'core',
  platform: 'Win32',
  stored: null,
  storage: 'ok',
  clipboard: '',
  clipboardRaw: false,
  reject: [],
  pending: [],
  echoSwitch: true,
  remove: [],
  colorScheme: 'light',
  viewport: { width: 1440, height: 48 },
};

export class LauncherHarness {
  async start() {
    this.server = await startStaticServer(UI_DIR);
    this.baseUrl = `http://127.0.0.1:${this.server.address().port}/`;
    this.browser = await launchBrowser();
  }

  async stop() {
    await this.browser?.close();
    await new Promise((resolve) => (this.server ? this.server.close(resolve) : resolve()));
  }

  // Opens a launcher for one test body and closes it afterwards, whatever the body did.
  async with(options, body) {
    const launcher = await this.open(options);
    try {
      await body(launcher);
    } finally {
      await launcher.close();
    }
  }

  // Opens the launcher in a fresh context (its own local storage) with the fake clock
  // installed before the page's timers start. Returns a Launcher.
  async open(overrides = {}) {
    const options = { ...DEFAULT_OPTIONS, ...overrides };
    const context = await this.browser.newContext({
      viewport: options.viewport,
      colorScheme: options.colorScheme,
    });
    // Time stands still until a test moves it, so every timer of the page fires on demand.
    // The clock is set while the context has no page: it then only records the two steps
    // for the documents to come, each of which starts paused at 1000 however long the
    // steps took. (With a page open, the clock runs there from the install on, and a pause
    // at 1000 fails once a slow machine has spent more than a second in between.)
    await context.clock.install({ time: 0 });
    await context.clock.pauseAt(1000);
    const page = await context.newPage();
    const launcher = new Launcher(context, page);
    page.on('pageerror', (error) => launcher.pageErrors.push(error.message));
    const stubOptions = { ...options };
    delete stubOptions.colorScheme;
    delete stubOptions.viewport;
    await page.addInitScript(installBridgeStub, stubOptions);
    await page.goto(this.baseUrl + (options.path ?? 'index.html'));
    return launcher;
  }
}

export class Launcher {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.pageErrors = [];
  }

  close() {
    return this.context.close();
  }

  // The commands the page sent, as [command, args] with args absent when none were given.
  async commands() {
    const calls = await this.page.evaluate(() => window.__stub.calls);
    return calls.map((call) => ('args' in call ? [call.command, call.args] : [call.command]));
  }

  // Presses a key chord and answers whether the page prevented its default.
  async press(keys) {
    await this.page.keyboard.press(keys);
    await this.settle();
    const keydowns = await this.page.evaluate(() => window.__stub.keydowns);
    return keydowns.at(-1).defaultPrevented;
  }

  // Waits, in real time, until the page has sent `count` calls of `command`: events that the
  // browser delivers on its own schedule (resize) arrive after the call that caused them.
  // The limit only ends a wait for what never comes.
  async waitForCommand(command, count, limitMs = 30000) {
    const deadline = Date.now() + limitMs;
    for (;;) {
      const sent = (await this.commands()).filter(([name]) => name === command).length;
      if (sent >= count) {
        await this.settle();
        return;
      }
      if (Date.now() > deadline) throw new Error(`${command} was not sent ${count} times within ${limitMs} ms`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  async bridgeCalls() {
    return this.page.evaluate(() => window.__stub.calls);
  }

  async clearCommands() {
    await this.page.evaluate(() => {
      window.__stub.calls.length = 0;
    });
  }

  async setClipboard(text) {
    await this.page.evaluate((value) => {
      window.__stub.clipboard = value;
    }, text);
  }

  async setRejected(commands) {
    await this.page.evaluate((names) => {
      window.__stub.reject = new Set(names);
    }, commands);
  }

  async setFullscreen(value) {
    await this.page.evaluate((state) => {
      window.__stub.fullscreen = state;
    }, value);
  }

  // Runs the page's clipboard poll once by moving the fake clock to the next 3 s tick.
  async pollClipboard() {
    await this.page.clock.runFor(3000);
    await this.settle();
  }

  // Lets promise chains started by the last event finish: one round trip through the page's
  // task queue after the microtasks of the event.
  async settle() {
    await this.page.evaluate(() => new Promise((resolve) => queueMicrotask(resolve)));
    await this.page.evaluate(() => undefined);
  }

  async activeTabs() {
    return this.page.$$eval('.portal-tab.is-active', (nodes) => nodes.map((node) => node.id));
  }

  async stored() {
    return this.page.evaluate(() => localStorage.getItem('vl_ecosystem_active_tab'));
  }

  async pill() {
    return this.page.evaluate(() => ({
      armed: document.getElementById('snifferPill').classList.contains('has-order'),
      text: document.getElementById('snifferText').textContent,
    }));
  }

  async fullscreenUi() {
    return this.page.evaluate(() => ({
      expand: document.getElementById('svgFsExpand').style.display,
      compress: document.getElementById('svgFsCompress').style.display,
      title: document.getElementById('btnFullscreen').title,
    }));
  }
}

export const FULLSCREEN_UI = {
  // The markup's state, before the first update.
  initial: { expand: '', compress: 'none', title: 'Toggle Full Screen (Fn+F / ⌃⌘F)' },
  windowed: { expand: 'block', compress: 'none', title: 'Toggle Full Screen (Fn+F / ⌃⌘F)' },
  fullscreen: { expand: 'none', compress: 'block', title: 'Exit Full Screen (Fn+F / ⌃⌘F)' },
};

export const PILL_IDLE = { armed: false, text: 'Sniffer Active' };

export function armedPill(phone) {
  return { armed: true, text: '📦 ' + phone + ' (Click to Insert ⌘↵)' };
}
