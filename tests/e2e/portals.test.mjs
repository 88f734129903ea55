// The three portal views beneath the bar: sizes, visibility, resizes and
// child frames.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startPortals, startWorkstation, x, until, waitForReport, fetchReports, sleep } from './lib/workstation.mjs';

let portals;
let ws;
before(async () => {
  portals = await startPortals();
  ws = await startWorkstation();
  await ws.window();
});
after(async () => {
  await ws.stop();
  await ws.remove();
  await portals.stop();
});

test('each view loads its portal; only delivery is shown, at 1440 × 852', async () => {
  const delivery = await waitForReport(portals.urls.delivery, (r) => r.kind === 'load');
  assert.deepEqual(delivery.details.viewport, { width: 1440, height: 852 });
  assert.equal(delivery.details.visibility, 'visible');
  for (const portal of ['admin', 'pay']) {
    const load = await waitForReport(portals.urls[portal], (r) => r.kind === 'load');
    assert.equal(load.details.visibility, 'hidden', `${portal} loads hidden`);
  }
});

test('after a resize the shown page reports the new width and height − 48', async () => {
  const id = await ws.window();
  const since = (await fetchReports(portals.urls.delivery)).at(-1)?.seq ?? 0;
  const before = await ws.geometry();
  await x('xdotool', 'windowsize', id, '1200', String(before.height - 100));
  const resized = await waitForReport(portals.urls.delivery,
    (r) => r.kind === 'resize' && r.details.viewport.width === 1200 && r.details.viewport.height === 752,
    { since });
  assert.ok(resized);
});

test('child frames on a foreign host load undisturbed', async () => {
  // The frame moves itself from step 1 to step 2: a child-frame navigation.
  const frame = await waitForReport(portals.urls.foreign,
    (r) => r.kind === 'load' && r.details.inFrame && /step=2/.test(r.details.url) && /from=delivery/.test(r.details.url));
  assert.ok(frame);
  await sleep(500);
  assert.deepEqual(await ws.opened(), [], 'nothing was handed to the browser');
  const reports = await fetchReports(portals.urls.delivery);
  assert.ok(!reports.some((r) => r.kind === 'unload'), 'the delivery page stayed');
});
