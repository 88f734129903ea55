// The launcher document: its head, the bar's element tree with every attribute and text, and
// what the document must not contain. Checked on the parsed DOM in Chromium, before and
// independent of anything the controller changes (the bridge is absent here).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LauncherHarness } from './harness.mjs';

const harness = new LauncherHarness();
before(() => harness.start());
after(() => harness.stop());

// Builders for the expected tree: an element is its tag, its exact attribute set and its
// children; a string child is a text node that is not only white space.
const el = (tag, attrs = {}, ...children) => ({ tag, attrs, children });
const path = (d) => el('path', { d });
const circle = (cx, cy, r) => el('circle', { cx, cy, r });

const TAB_SVG = {
  class: 'portal-svg',
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  'stroke-width': '2',
  'stroke-linecap': 'round',
  'stroke-linejoin': 'round',
};
const ACTION_SVG = {
  width: '14',
  height: '14',
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  'stroke-width': '2.2',
};
const ROUND = { 'stroke-linecap': 'round', 'stroke-linejoin': 'round' };

const tab = (id, classes, portal, title, shapes, label, badge) =>
  el('button', { type: 'button', id, class: classes, 'data-portal': portal, title },
    el('span', { class: 'portal-tab-icon' }, el('svg', TAB_SVG, ...shapes)),
    el('span', { class: 'portal-tab-label' }, label),
    el('span', { class: 'portal-tab-shortcut' }, badge));

const EXPECTED_BAR = el('header', { class: 'mac-titlebar', 'data-drag-region': '' },
  el('div', { class: 'mac-traffic-space', 'data-drag-region': '' }),
  el('nav', { class: 'portal-segmented-control', role: 'tablist' },
    tab('tabDelivery', 'portal-tab is-active', 'delivery',
      'Order Desk & Courier Delivery Slips (Cmd+1)', [
        path('M14 18V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v11a1 1 0 0 0 1 1h2'),
        path('M15 18H9'),
        path('M19 18h2a1 1 0 0 0 1-1v-3.65a1 1 0 0 0-.22-.624l-3.48-4.35A1 1 0 0 0 17.52 8H14'),
        circle('17', '18', '2'),
        circle('6', '18', '2'),
      ], 'Delivery Hub', '⌘1'),
    tab('tabAdmin', 'portal-tab', 'admin', 'Shop Admin, Products & Analytics (Cmd+2)', [
      path('M3 9l2-5h14l2 5H3z'),
      path('M7 4v5'),
      path('M12 4v5'),
      path('M17 4v5'),
      path('M4 9v11a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1V9'),
      path('M10 21v-6a1 1 0 0 1 1-1h2a1 1 0 0 1 1 1v6'),
    ], 'Store Admin', '⌘2'),
    tab('tabPay', 'portal-tab', 'pay', 'Quick Payment Links & POS (Cmd+3)', [
      el('rect', { x: '2', y: '6', width: '20', height: '12', rx: '2' }),
      circle('12', '12', '2.5'),
      path('M6 12h.01M18 12h.01'),
    ], 'Quick Pay', '⌘3')),
  el('div', { class: 'mac-header-actions', 'data-drag-region': '' },
    el('button', {
      type: 'button', id: 'snifferPill', class: 'sniffer-pill', title: 'Background Clipboard Monitor',
    },
      el('span', { class: 'pulsing-dot' }),
      el('span', { id: 'snifferText', class: 'sniffer-text' }, 'Sniffer Active')),
    el('button', { type: 'button', id: 'btnReload', class: 'action-btn', title: 'Reload Active Portal (⌘R)' },
      el('svg', ACTION_SVG,
        path('M23 4v6h-6M1 20v-6h6M3.51 9a9 9 0 0 1 14.85-3.36L23 10M1 14l4.64 4.36A9 9 0 0 0 20.49 15'))),
    el('button', {
      type: 'button', id: 'btnFullscreen', class: 'action-btn', title: 'Toggle Full Screen (Fn+F / ⌃⌘F)',
    },
      el('svg', { id: 'svgFsExpand', ...ACTION_SVG, ...ROUND },
        path('M8 3H5a2 2 0 0 0-2 2v3m18 0V5a2 2 0 0 0-2-2h-3m0 18h3a2 2 0 0 0 2-2v-3M3 16v3a2 2 0 0 0 2 2h3')),
      el('svg', { id: 'svgFsCompress', ...ACTION_SVG, ...ROUND, style: 'display: none;' },
        path('M8 3v3a2 2 0 0 1-2 2H3m18 0h-3a2 2 0 0 1-2-2V3m0 18v-3a2 2 0 0 1 2-2h3M3 16h3a2 2 0 0 1 2 2v3'))),
    el('button', {
      type: 'button', id: 'btnExternal', class: 'action-btn', title: 'Open Active Portal in Default Browser',
    },
      el('svg', ACTION_SVG, path('M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6M15 3h6v6M10 14L21 3')))));

// Serialises an element as the builders above describe it.
function serialise(root) {
  const walk = (node) => {
    const attrs = {};
    for (const attr of node.attributes) attrs[attr.name] = attr.value;
    const children = [];
    for (const child of node.childNodes) {
      if (child.nodeType === Node.ELEMENT_NODE) children.push(walk(child));
      else if (child.nodeType === Node.TEXT_NODE && child.data.trim() !== '') children.push(child.data);
    }
    return { tag: node.localName, attrs, children };
  };
  return walk(root);
}

// Attribute order does not matter; compare attribute maps with sorted keys.
function normalise(tree) {
  if (typeof tree === 'string') return tree;
  const attrs = Object.fromEntries(Object.entries(tree.attrs).sort(([a], [b]) => a.localeCompare(b)));
  return { tag: tree.tag, attrs, children: tree.children.map(normalise) };
}

describe('launcher document', () => {
  let launcher;
  before(async () => {
    launcher = await harness.open({ bridge: 'none' });
  });
  after(() => launcher.close());

  test('head, standards mode and body order', async () => {
    const facts = await launcher.page.evaluate(() => ({
      doctype: document.doctype && [document.doctype.name, document.doctype.publicId, document.doctype.systemId],
      compatMode: document.compatMode,
      lang: document.documentElement.getAttribute('lang'),
      characterSet: document.characterSet,
      head: [...document.head.children].map((node) => [node.localName,
        Object.fromEntries([...node.attributes].map((attr) => [attr.name, attr.value])), node.textContent]),
      body: [...document.body.children].map((node) => node.localName),
    }));
    assert.deepEqual(facts, {
      doctype: ['html', '', ''],
      compatMode: 'CSS1Compat',
      lang: 'en',
      characterSet: 'UTF-8',
      head: [
        ['meta', { charset: 'UTF-8' }, ''],
        ['meta', { name: 'viewport', content: 'width=device-width, initial-scale=1.0, user-scalable=no' }, ''],
        ['title', {}, 'Velmorant Ecosystem Workstation'],
        ['link', { rel: 'stylesheet', href: 'style.css' }, ''],
      ],
      body: ['header', 'script'],
    });
  });

  test('the only script is a classic external main.js, last in the body', async () => {
    const scripts = await launcher.page.evaluate(() => [...document.scripts].map((script) => ({
      attrs: Object.fromEntries([...script.attributes].map((attr) => [attr.name, attr.value])),
      inline: script.text,
      last: script === document.body.lastElementChild,
    })));
    assert.deepEqual(scripts, [{ attrs: { src: 'main.js' }, inline: '', last: true }]);
  });

  test('no image, icon link, form, inline handler or inline style beyond the hidden icon', async () => {
    const found = await launcher.page.evaluate(() => ({
      images: document.querySelectorAll('img, picture, image, object, embed, iframe').length,
      iconLinks: document.querySelectorAll('link[rel~="icon"], link:not([rel="stylesheet"])').length,
      forms: document.querySelectorAll('form').length,
      handlers: [...document.querySelectorAll('*')].flatMap((node) =>
        [...node.attributes].filter((attr) => attr.name.startsWith('on')).map((attr) => attr.name)),
      styled: [...document.querySelectorAll('[style]')].map((node) => node.id),
    }));
    assert.deepEqual(found, { images: 0, iconLinks: 0, forms: 0, handlers: [], styled: ['svgFsCompress'] });
  });

  test('the bar: every element, attribute, icon shape and text', async () => {
    const bar = await launcher.page.$eval('header', serialise);
    assert.deepEqual(normalise(bar), normalise(EXPECTED_BAR));
  });

  // The expected texts above carry look-alike-prone glyphs; pin their code points once.
  test('the texts use the command and control glyphs U+2318 and U+2303', async () => {
    const codePoints = await launcher.page.evaluate(() =>
      [document.querySelector('#tabDelivery .portal-tab-shortcut').textContent,
        document.getElementById('btnFullscreen').title.slice(-5)]
        .map((text) => [...text].map((c) => c.codePointAt(0).toString(16))));
    assert.deepEqual(codePoints, [['2318', '31'], ['20', '2303', '2318', '46', '29']]);
  });
});
