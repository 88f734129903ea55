// print(): a request to the shell through whichever page bridge is there.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage } from './harness.mjs';

// Each row builds a bridge in the page; its invoke functions log their calls
// into window.__calls as [which, ...arguments]. The shell refuses remote
// pages, so its real answer is the rejected promise of the first row.
const CASES = [
  {
    name: 'the shell refuses: rejected promise, no fallback, no warning',
    bridge: {
      internals: 'reject',
      shell: { core: 'resolve', own: 'resolve' },
    },
    calls: [['internals', 'shell:webview/print']],
    result: { rejected: 'access denied' },
    warnings: [],
  },
  {
    name: 'a bridge that throws at once falls back to the command',
    bridge: { internals: 'throw', shell: { core: 'resolve', own: 'resolve' } },
    calls: [['internals', 'shell:webview/print'], ['core', 'print_portal', { portal: '' }]],
    result: { fulfilled: 'core done' },
    warnings: [{ label: 'shell:webview/print error:', error: 'Error: internals broken' }],
  },
  {
    name: 'without internals the command goes through core',
    bridge: { shell: { core: 'resolve', own: 'resolve' } },
    calls: [['core', 'print_portal', { portal: '' }]],
    result: { fulfilled: 'core done' },
    warnings: [],
  },
  {
    name: 'a core without invoke leaves the bridge object\'s own invoke',
    bridge: { internals: 'not a function', shell: { core: 'no invoke', own: 'resolve' } },
    calls: [['own', 'print_portal', { portal: '' }]],
    result: { fulfilled: 'own done' },
    warnings: [],
  },
  {
    name: 'both requests throwing: two warnings and nothing returned',
    bridge: { internals: 'throw', shell: { own: 'throw' } },
    calls: [['internals', 'shell:webview/print'], ['own', 'print_portal', { portal: '' }]],
    result: { returned: 'undefined' },
    warnings: [
      { label: 'shell:webview/print error:', error: 'Error: internals broken' },
      { label: 'shell print invoke error:', error: 'Error: own broken' },
    ],
  },
  {
    name: 'no bridge at all: nothing returned',
    bridge: {},
    calls: [],
    result: { returned: 'undefined' },
    warnings: [],
  },
];

// Runs in the page: installs the row's bridge, calls print() and settles.
async function printWith(bridge) {
  window.__calls = [];
  delete window.__SHELL_INTERNALS__;
  delete window.__SHELL__;
  const invoke = (which, mode) => {
    if (mode === 'not a function') return 'invoke';
    return function (...args) {
      if (this !== owners[which]) throw new Error(`${which} invoked on the wrong object`);
      window.__calls.push([which, ...args]);
      if (mode === 'throw') throw new Error(`${which} broken`);
      if (mode === 'reject') return Promise.reject(new Error('access denied'));
      return Promise.resolve(`${which} done`);
    };
  };
  const owners = {};
  if (bridge.internals) {
    owners.internals = { invoke: invoke('internals', bridge.internals) };
    window.__SHELL_INTERNALS__ = owners.internals;
  }
  if (bridge.shell) {
    owners.own = {};
    if (bridge.shell.own) owners.own.invoke = invoke('own', bridge.shell.own);
    if (bridge.shell.core) {
      owners.core = bridge.shell.core === 'no invoke' ? {} : { invoke: invoke('core', bridge.shell.core) };
      owners.own.core = owners.core;
    }
    window.__SHELL__ = owners.own;
  }
  const returned = window.print();
  let result;
  if (returned && typeof returned.then === 'function') {
    result = await returned.then((value) => ({ fulfilled: value }), (error) => ({ rejected: error.message }));
  } else {
    result = { returned: typeof returned };
  }
  return { calls: window.__calls, result };
}

describe('print', () => {
  let browser;
  let portal;
  before(async () => {
    browser = await launchBrowser();
    portal = await openPage(browser, { pages: { '/': '<!doctype html><p>portal</p>' } });
    await portal.goto('/');
  });
  after(() => browser?.close());

  for (const row of CASES) {
    test(row.name, async () => {
      const { calls, result } = await portal.page.evaluate(printWith, row.bridge);
      assert.deepEqual(calls, row.calls);
      assert.deepEqual(result, row.result);
      assert.deepEqual(await portal.warnings.flush(), row.warnings);
    });
  }
});
