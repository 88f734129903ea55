// The launcher bar's look: computed styles of bar, tab group, tabs, pill and buttons in the
// light and the dark scheme, hover states, the pulse keyframes, the centring of the tab group
// at any width, and that no text can be selected. The controller is kept out (no bridge, and
// state classes are set by hand) so that only the style sheet is under test.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LauncherHarness } from './harness.mjs';

const harness = new LauncherHarness();
before(() => harness.start());
after(() => harness.stop());

const FONT_MAC = '-apple-system, BlinkMacSystemFont, "SF Pro Text", "SF Pro Display", "Helvetica Neue", sans-serif';
const TRANSPARENT = 'rgba(0, 0, 0, 0)';

// Computed forms of the palette, per scheme.
const PALETTE = {
  light: {
    bgTitlebar: 'rgba(255, 255, 255, 0.72)',
    borderTitlebar: 'rgba(0, 0, 0, 0.08)',
    textMain: 'rgb(29, 29, 31)',
    textSub: 'rgb(110, 110, 115)',
    segBg: 'rgba(0, 0, 0, 0.05)',
    segActive: 'rgb(255, 255, 255)',
    segActiveShadow: 'rgba(0, 0, 0, 0.12) 0px 1px 3px 0px, rgba(0, 0, 0, 0.08) 0px 0.5px 1px 0px',
    portalIcon: { tabDelivery: 'rgb(37, 99, 235)', tabAdmin: 'rgb(209, 34, 106)', tabPay: 'rgb(5, 150, 105)' },
  },
  dark: {
    bgTitlebar: 'rgba(28, 28, 30, 0.75)',
    borderTitlebar: 'rgba(255, 255, 255, 0.1)',
    textMain: 'rgb(245, 245, 247)',
    textSub: 'rgb(161, 161, 166)',
    segBg: 'rgba(255, 255, 255, 0.1)',
    segActive: 'rgba(255, 255, 255, 0.22)',
    segActiveShadow: 'rgba(0, 0, 0, 0.3) 0px 1px 4px 0px',
    portalIcon: { tabDelivery: 'rgb(96, 165, 250)', tabAdmin: 'rgb(244, 114, 182)', tabPay: 'rgb(52, 211, 153)' },
  },
};

const TAB_IDS = ['tabDelivery', 'tabAdmin', 'tabPay'];

// Reads the named computed properties of the first element matching each selector.
function computed(page, wanted) {
  return page.evaluate((list) => Object.fromEntries(Object.entries(list).map(([selector, props]) => {
    const style = getComputedStyle(document.querySelector(selector));
    return [selector, Object.fromEntries(props.map((prop) => [prop, style.getPropertyValue(prop)]))];
  })), wanted);
}

// Picks the expected properties out of a full expectation, so one table serves both reads.
function propsOf(expected) {
  return Object.fromEntries(Object.entries(expected).map(([selector, props]) => [selector, Object.keys(props)]));
}

async function expectComputed(page, expected) {
  assert.deepEqual(await computed(page, propsOf(expected)), expected);
}

function markActive(page, id) {
  return page.evaluate((activeId) => {
    for (const tab of document.querySelectorAll('.portal-tab')) {
      tab.classList.toggle('is-active', tab.id === activeId);
    }
  }, id);
}

// Ends running CSS transitions so that hover states read their final values.
function finishTransitions(page) {
  return page.evaluate(() => {
    for (const animation of document.getAnimations()) {
      if (animation instanceof CSSTransition) animation.finish();
    }
  });
}

for (const scheme of ['light', 'dark']) {
  const p = PALETTE[scheme];

  describe(`launcher style, ${scheme} scheme`, () => {
    let launcher;
    before(async () => {
      launcher = await harness.open({ bridge: 'none', colorScheme: scheme });
      // Keep the pointer off the bar so that no hover state leaks into the idle reads.
      await launcher.page.mouse.move(700, 47);
    });
    after(() => launcher.close());

    test('page, bar, spacer, tab group and action group', async () => {
      await expectComputed(launcher.page, {
        html: { 'background-color': 'rgb(248, 249, 250)', overflow: 'hidden', 'font-family': FONT_MAC },
        body: {
          'background-color': 'rgb(248, 249, 250)', overflow: 'hidden', color: p.textMain,
          width: '1440px', height: '48px',
        },
        '.mac-titlebar': {
          position: 'absolute', top: '0px', left: '0px', 'z-index': '100',
          width: '1440px', height: '48px', 'box-sizing': 'border-box',
          display: 'flex', 'align-items': 'center', 'justify-content': 'space-between',
          padding: '0px 14px', 'border-bottom': `1px solid ${p.borderTitlebar}`,
          'background-color': p.bgTitlebar, 'backdrop-filter': 'blur(24px) saturate(1.8)',
        },
        '.mac-traffic-space': { width: '78px', height: '47px', 'flex-shrink': '0' },
        '.portal-segmented-control': {
          position: 'absolute', 'z-index': '10', display: 'flex', 'align-items': 'center',
          gap: '3px', padding: '3px', 'border-radius': '9px', 'background-color': p.segBg,
          'box-shadow': 'rgba(0, 0, 0, 0.05) 0px 0.5px 1px 0px inset',
        },
        '.mac-header-actions': { display: 'flex', 'align-items': 'center', gap: '10px' },
      });
    });

    for (const activeId of TAB_IDS) {
      test(`tabs with ${activeId} active`, async () => {
        await markActive(launcher.page, activeId);
        await finishTransitions(launcher.page);
        for (const id of TAB_IDS) {
          const active = id === activeId;
          await expectComputed(launcher.page, {
            [`#${id}`]: {
              display: 'flex', 'align-items': 'center', gap: '7px', padding: '5px 14px',
              'border-top-style': 'none', 'outline-style': 'none', 'border-radius': '7px',
              cursor: 'pointer', 'transition-property': 'all', 'transition-duration': '0.16s',
              'transition-timing-function': 'ease', 'font-family': FONT_MAC, 'font-size': '13px',
              'background-color': active ? p.segActive : TRANSPARENT,
              color: active ? p.textMain : p.textSub,
              'font-weight': active ? '600' : '500',
              'box-shadow': active ? p.segActiveShadow : 'none',
            },
            // inline-flex in the sheet; as a flex item of the tab it computes to flex.
            [`#${id} .portal-tab-icon`]: {
              display: 'flex', 'justify-content': 'center', 'align-items': 'center',
              width: '16px', height: '16px', 'flex-shrink': '0',
              'transition-property': 'color, transform', 'transition-duration': '0.16s, 0.16s',
              color: active ? p.portalIcon[id] : p.textSub,
            },
            [`#${id} .portal-svg`]: {
              display: 'block', width: '15px', height: '15px',
              stroke: active ? p.portalIcon[id] : p.textSub,
            },
            [`#${id} .portal-tab-shortcut`]: {
              padding: '1px 4px', 'border-radius': '4px', 'margin-left': '2px',
              'font-size': '10px', 'font-weight': '600', color: p.textSub,
              opacity: active ? '0.85' : '0.6', 'background-color': 'rgba(0, 0, 0, 0.06)',
            },
          });
        }
      });
    }

    test('pill, dot and action buttons; an armed pill looks like an idle one', async () => {
      const pillStyle = {
        display: 'flex', 'align-items': 'center', gap: '6px', padding: '4px 9px',
        border: '1px solid rgba(16, 185, 129, 0.25)', 'border-radius': '12px',
        'background-color': 'rgba(16, 185, 129, 0.1)', color: 'rgb(5, 150, 105)',
        'font-size': '11px', 'font-weight': '500',
      };
      const expected = {
        '.sniffer-pill': pillStyle,
        '.pulsing-dot': {
          width: '7px', height: '7px', 'border-radius': '50%', 'background-color': 'rgb(16, 185, 129)',
          'animation-name': 'pulse', 'animation-duration': '2s', 'animation-iteration-count': 'infinite',
        },
        '#btnReload': {
          width: '28px', height: '28px', display: 'flex', 'align-items': 'center',
          'justify-content': 'center', 'border-top-style': 'none', 'border-radius': '6px',
          cursor: 'pointer', 'transition-property': 'all', 'transition-duration': '0.15s',
          'transition-timing-function': 'ease', 'background-color': TRANSPARENT, color: p.textSub,
        },
      };
      await expectComputed(launcher.page, expected);
      await launcher.page.evaluate(() => document.getElementById('snifferPill').classList.add('has-order'));
      await expectComputed(launcher.page, { '.sniffer-pill': pillStyle });
      await launcher.page.evaluate(() => document.getElementById('snifferPill').classList.remove('has-order'));
    });

    const HOVER_CASES = [
      {
        target: '#tabAdmin',
        expected: {
          '#tabAdmin': { color: p.textMain, 'background-color': TRANSPARENT },
          '#tabAdmin .portal-tab-icon': { color: p.textMain },
        },
      },
      {
        // The portal colour of the active tab's icon stays under the pointer.
        target: '#tabDelivery',
        expected: { '#tabDelivery .portal-tab-icon': { color: p.portalIcon.tabDelivery } },
      },
      {
        target: '#btnExternal',
        expected: { '#btnExternal': { 'background-color': 'rgba(0, 0, 0, 0.06)', color: p.textMain } },
      },
    ];
    for (const { target, expected } of HOVER_CASES) {
      test(`hover on ${target}`, async () => {
        await markActive(launcher.page, 'tabDelivery');
        await launcher.page.hover(target);
        await finishTransitions(launcher.page);
        await expectComputed(launcher.page, expected);
        await launcher.page.mouse.move(700, 47);
        await finishTransitions(launcher.page);
      });
    }
  });
}

describe('launcher style, scheme-independent', () => {
  let launcher;
  before(async () => {
    launcher = await harness.open({ bridge: 'none' });
  });
  after(() => launcher.close());

  test('the dot pulses with the keyframes pulse', async () => {
    const rules = await launcher.page.evaluate(() => {
      const found = {};
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSKeyframesRule) {
            found[rule.name] = [...rule.cssRules].map((frame) => ({
              at: frame.keyText,
              transform: frame.style.getPropertyValue('transform'),
              shadow: frame.style.getPropertyValue('box-shadow'),
            }));
          } else if (rule.selectorText === '.pulsing-dot') {
            found.dotShadow = rule.style.getPropertyValue('box-shadow');
          }
        }
      }
      return found;
    });
    assert.deepEqual(rules, {
      dotShadow: 'rgba(16, 185, 129, 0.7) 0px 0px 0px 0px',
      pulse: [
        { at: '0%', transform: 'scale(0.95)', shadow: 'rgba(16, 185, 129, 0.7) 0px 0px 0px 0px' },
        { at: '70%', transform: 'scale(1)', shadow: 'rgba(16, 185, 129, 0) 0px 0px 0px 6px' },
        { at: '100%', transform: 'scale(0.95)', shadow: 'rgba(16, 185, 129, 0) 0px 0px 0px 0px' },
      ],
    });
  });

  test('every element is border-box, starts without margin and cannot be selected', async () => {
    const offenders = await launcher.page.evaluate(() => [...document.querySelectorAll('*')].flatMap((node) => {
      const style = getComputedStyle(node);
      const wrong = [];
      if (style.boxSizing !== 'border-box') wrong.push('box-sizing');
      if (style.userSelect !== 'none' || style.webkitUserSelect !== 'none') wrong.push('user-select');
      if (!node.matches('.mac-header-actions') && style.margin !== '0px' && !node.matches('.portal-tab-shortcut')) {
        wrong.push('margin');
      }
      return wrong.length ? [`${node.localName}${node.id ? '#' + node.id : ''}: ${wrong}`] : [];
    }));
    assert.deepEqual(offenders, []);
  });

  test('select-all and a drag across the bar select no text', async () => {
    const { page } = launcher;
    await page.keyboard.press('Control+a');
    const afterSelectAll = await page.evaluate(() => getSelection().toString());
    const label = await page.locator('#tabDelivery .portal-tab-label').boundingBox();
    const pill = await page.locator('#snifferText').boundingBox();
    await page.mouse.move(label.x + 2, label.y + label.height / 2);
    await page.mouse.down();
    await page.mouse.move(pill.x + pill.width - 2, pill.y + pill.height / 2, { steps: 8 });
    await page.mouse.up();
    const afterDrag = await page.evaluate(() => getSelection().toString());
    assert.deepEqual({ afterSelectAll, afterDrag }, { afterSelectAll: '', afterDrag: '' });
  });

  for (const width of [900, 1200, 1440, 2560]) {
    test(`at ${width} px the tab group stays centred, the spacer 78 px, the actions at the right`, async () => {
      await launcher.page.setViewportSize({ width, height: 48 });
      const box = (selector) => launcher.page.locator(selector).boundingBox();
      const [nav, spacer, actions] = await Promise.all(
        ['.portal-segmented-control', '.mac-traffic-space', '.mac-header-actions'].map(box));
      assert.ok(Math.abs(nav.x + nav.width / 2 - width / 2) < 0.5, `tab group centre ${nav.x + nav.width / 2}`);
      assert.ok(Math.abs(nav.y + nav.height / 2 - 23.5) < 0.5, `tab group middle ${nav.y + nav.height / 2}`);
      assert.deepEqual({ spacerX: spacer.x, spacerWidth: spacer.width }, { spacerX: 14, spacerWidth: 78 });
      assert.ok(Math.abs(actions.x + actions.width - (width - 14)) < 0.5, `actions end ${actions.x + actions.width}`);
    });
  }
});
