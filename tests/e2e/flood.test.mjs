// A hostile portal page cannot flood the desktop with the system's browser:
// of its scripted foreign targets, at most 3 are launched within any 2 s,
// the rest are dropped with one log line per burst, and the user's own link
// opens again afterwards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startPortals, startShownWorkstation, until, sleep, waitForReport } from './lib/workstation.mjs';

const FLOOD_LOG_LINE = 'velmorant: a page asked for more than 3 browser launches within 2 s; the rest of this burst is dropped';
const WINDOW_MS = 2000;

// The most launches that any 2 s (both ends included) holds.
function mostWithinWindow(times) {
  const sorted = [...times].sort((a, b) => a - b);
  let most = 0;
  for (let first = 0, last = 0; last < sorted.length; last += 1) {
    while (sorted[last] - sorted[first] > WINDOW_MS) first += 1;
    most = Math.max(most, last - first + 1);
  }
  return most;
}

let portals;
let ws;
before(async () => {
  portals = await startPortals({ pages: { delivery: { '/': 'delivery/flood.html' } } });
  ws = await startShownWorkstation(portals);
});
after(async () => {
  await ws?.stop();
  await ws?.remove();
  await portals?.stop();
});

test('300 scripted foreign targets: at most 3 launches within 2 s, one log line per burst', async () => {
  await waitForReport(portals.urls.delivery, (r) => r.kind === 'flood', { timeout: 20000 });
  // Whatever the engine still had to decide has been decided by then.
  await sleep(3000);
  const flood = (await ws.launches()).filter((l) => l.url.includes('/flood?n='));
  assert.ok(flood.length >= 1, 'the flood reached the browser at all');
  assert.ok(mostWithinWindow(flood.map((l) => l.at)) <= 3,
    `launches: ${flood.map((l) => l.at - flood[0].at).join(', ')} ms`);
  const lines = ws.output().split('\n').filter((line) => line.includes(FLOOD_LOG_LINE)).length;
  assert.ok(lines >= 1 && lines <= Math.ceil(flood.length / 3), `${lines} log lines for ${flood.length} launches`);

  // The limit holds back bursts, not the page for good: the user's own
  // click, 2 s on, opens its link.
  const bar = await ws.bar();
  await ws.click(300, bar.pageTop + 100);
  await until(async () => (await ws.opened()).some((url) => url.endsWith('/by-the-user')),
    { what: 'the user\'s link in the browser' });
});
