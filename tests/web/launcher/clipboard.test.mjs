// The clipboard monitor in the launcher page: which texts qualify as orders and what the pill
// shows, the triggers (poll, focus, pill), the insert, the idle/armed state machine, and
// failed reads. The stand-in bridge answers read_clipboard with a scripted, trimmed text.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { LauncherHarness, PILL_IDLE, armedPill } from './harness.mjs';

const harness = new LauncherHarness();
before(() => harness.start());
after(() => harness.stop());

const withLauncher = (options, body) => harness.with(options, body);

const inserts = async (launcher) =>
  (await launcher.commands()).filter(([command]) => command === 'insert_order').map(([, args]) => args.text);

describe('which clipboard texts are orders', () => {
  // Each row: the clipboard text and the phone the pill shows, or null when it stays idle.
  // A qualifying row is inserted whole, trimmed.
  const TEXT_CASES = [
    { why: 'a bare ten-digit number is too short', text: '1712345678', phone: null },
    { why: 'the 0-prefixed number is 11 characters', text: '01712345678', phone: '01712345678' },
    { why: 'surrounding blanks do not count towards the length', text: '  1712345678 \n', phone: null },
    { why: 'a number inside a longer text', text: 'Deliver to 1812345678 today', phone: '1812345678' },
    { why: 'the +880 prefix is part of the match', text: 'Call +8801912345678 now', phone: '+8801912345678' },
    { why: 'the 880 prefix without a plus', text: 'ph 8801312345678', phone: '8801312345678' },
    { why: 'the first of two numbers', text: 'A 01711111111, B 01822222222', phone: '01711111111' },
    { why: 'a longer run of digits shows the first match', text: '017123456789999', phone: '01712345678' },
    { why: 'a blank after the country prefix: the ten digits after it', text: '+880 1712345678 Dhaka', phone: '1712345678' },
    { why: 'the second digit must be 3 to 9', text: 'number 01212345678', phone: null },
    { why: 'nine digits after the 1 are needed', text: 'Mirpur 10, road 171234567', phone: null },
    { why: 'only ASCII digits count', text: 'ফোন ০১৭১২৩৪৫৬৭৮', phone: null },
    { why: 'a text without any number', text: 'Hello from the shop floor', phone: null },
  ];
  for (const { why, text, phone } of TEXT_CASES) {
    test(`${JSON.stringify(text)}: ${why}`, () =>
      withLauncher({ clipboard: text }, async (launcher) => {
        await launcher.pollClipboard();
        assert.deepEqual(await launcher.pill(), phone ? armedPill(phone) : PILL_IDLE);
        await launcher.page.click('#snifferPill');
        assert.deepEqual(await inserts(launcher), phone ? [text.trim()] : []);
      }));
  }

  // The page trims on its own too; the second row hands it the text untouched.
  for (const clipboardRaw of [false, true]) {
    test(`a multi-line order keeps its inner line breaks, trimmed at both ends${clipboardRaw ? ' by the page' : ''}`, () => {
      const order = '\n  Rahim Uddin\r\nHouse 12, Road 5\n01712345678\t\n';
      return withLauncher({ clipboard: order, clipboardRaw }, async (launcher) => {
        await launcher.pollClipboard();
        await launcher.press('Control+Enter');
        assert.deepEqual(await inserts(launcher), ['Rahim Uddin\r\nHouse 12, Road 5\n01712345678']);
      });
    });
  }
});

describe('triggers', () => {
  const ORDER = 'Order: 01712345678';

  test('the poll runs every 3 s from load, the first one 3 s after load', () =>
    withLauncher({ clipboard: ORDER }, async (launcher) => {
      const reads = async () => (await launcher.commands()).filter(([c]) => c === 'read_clipboard').length;
      await launcher.page.clock.runFor(2999);
      assert.equal(await reads(), 0);
      await launcher.page.clock.runFor(1);
      assert.equal(await reads(), 1);
      await launcher.page.clock.runFor(6000);
      assert.equal(await reads(), 3);
      assert.deepEqual(await launcher.pill(), armedPill('01712345678'));
    }));

  test('a focus of the window and a click on the idle pill each run a check', () =>
    withLauncher({ clipboard: 'nothing here' }, async (launcher) => {
      await launcher.page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
      await launcher.page.click('#snifferPill');
      await launcher.setClipboard(ORDER);
      await launcher.page.click('#snifferPill');
      await launcher.settle();
      assert.deepEqual(await launcher.commands(), [['read_clipboard'], ['read_clipboard'], ['read_clipboard']]);
      assert.deepEqual(await launcher.pill(), armedPill('01712345678'));
    }));

  test('a click on the armed pill inserts without reading, and resets the pill at once', () =>
    withLauncher({ clipboard: ORDER, pending: ['insert_order'], echoSwitch: false }, async (launcher) => {
      await launcher.page.click('#tabPay');
      await launcher.pollClipboard();
      await launcher.clearCommands();
      await launcher.page.click('#snifferPill');
      // insert_order never answers here: the reset must not wait for it.
      assert.deepEqual(await launcher.pill(), PILL_IDLE);
      assert.deepEqual(await launcher.commands(), [['insert_order', { text: ORDER }]]);
      // The page leaves the delivery tab to the native switch's call back.
      assert.deepEqual(await launcher.activeTabs(), ['tabPay']);
      await launcher.press('Control+Enter');
      assert.deepEqual(await inserts(launcher), [ORDER]);
    }));

  test('the native switch after an insert marks the delivery tab', () =>
    withLauncher({ clipboard: ORDER }, async (launcher) => {
      await launcher.page.click('#tabAdmin');
      await launcher.pollClipboard();
      await launcher.page.click('#snifferPill');
      await launcher.settle();
      assert.deepEqual(await launcher.activeTabs(), ['tabDelivery']);
      assert.equal(await launcher.stored(), 'delivery');
    }));
});

describe('idle and armed', () => {
  const A = 'Order A 01711111111';
  const B = 'Order B 01822222222';

  // Each row is a sequence of steps: `copy` sets the clipboard and polls, `insert` clicks the
  // armed pill, `reject` makes the next reads fail. After each step the pill must show `pill`
  // (a phone, or null for idle); `inserted` lists every text inserted by the end.
  const SEQUENCES = [
    {
      name: 'the same text is not offered again after its insert',
      steps: [['copy', A, '01711111111'], ['insert', null, null], ['copy', A, null], ['copy', A, null]],
      inserted: [A],
    },
    {
      name: 'after another order has been seen, the first is offered again',
      steps: [['copy', A, '01711111111'], ['insert', null, null], ['copy', B, '01822222222'],
        ['insert', null, null], ['copy', A, '01711111111'], ['insert', null, null]],
      inserted: [A, B, A],
    },
    {
      name: 'a text that is no order does not reset the monitor memory',
      steps: [['copy', A, '01711111111'], ['insert', null, null], ['copy', 'just a note', null], ['copy', A, null]],
      inserted: [A],
    },
    {
      name: 'a copy that is no order keeps the waiting order',
      steps: [['copy', A, '01711111111'], ['copy', 'just a note', '01711111111'], ['copy', '', '01711111111'],
        ['insert', null, null]],
      inserted: [A],
    },
    {
      name: 'a new order replaces the waiting one',
      steps: [['copy', A, '01711111111'], ['copy', B, '01822222222'], ['insert', null, null]],
      inserted: [B],
    },
    {
      name: 'a rejected read changes nothing, and the poll goes on',
      steps: [['copy', A, '01711111111'], ['reject', B, '01711111111'], ['reject', B, '01711111111'],
        ['copy', B, '01822222222'], ['insert', null, null]],
      inserted: [B],
    },
    {
      name: 'a rejected read while idle leaves it idle',
      steps: [['reject', A, null], ['copy', A, '01711111111']],
      inserted: [],
    },
  ];

  for (const { name, steps, inserted } of SEQUENCES) {
    test(name, () =>
      withLauncher({}, async (launcher) => {
        for (const [index, [action, text, phone]] of steps.entries()) {
          await launcher.setRejected(action === 'reject' ? ['read_clipboard'] : []);
          if (action === 'insert') {
            await launcher.page.click('#snifferPill');
          } else {
            await launcher.setClipboard(text);
            await launcher.pollClipboard();
          }
          assert.deepEqual(await launcher.pill(), phone ? armedPill(phone) : PILL_IDLE,
            `after step ${index + 1} (${action})`);
        }
        assert.deepEqual(await inserts(launcher), inserted);
        assert.deepEqual(launcher.pageErrors, []);
      }));
  }

  test('with the pill text missing, a check still arms the pill and the order for Ctrl+Enter', () =>
    withLauncher({ clipboard: A, remove: ['#snifferText'] }, async (launcher) => {
      await launcher.pollClipboard();
      assert.equal(await launcher.page.evaluate(() => document.getElementById('snifferPill').className),
        'sniffer-pill has-order');
      await launcher.press('Control+Enter');
      assert.deepEqual(await inserts(launcher), [A]);
      assert.deepEqual(launcher.pageErrors, []);
    }));

  test('without a bridge the monitor stays idle and raises nothing', () =>
    withLauncher({ bridge: 'none' }, async (launcher) => {
      await launcher.pollClipboard();
      await launcher.pollClipboard();
      await launcher.page.click('#snifferPill');
      await launcher.page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
      await launcher.settle();
      assert.deepEqual(await launcher.pill(), PILL_IDLE);
      assert.equal(await launcher.press('Control+Enter'), false);
      assert.deepEqual(launcher.pageErrors, []);
    }));
});
