// A page's message to the bridge's transport without the view's key (any
// frame can post one) is refused before the workstation copies or parses
// it: a 256 MiB message leaves the UI process's peak memory far below what
// reading it took, gets a short refusal without an echo, and the
// workstation works on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';

import { startPortals, startShownWorkstation, until, waitForReport, lastSeq } from './lib/workstation.mjs';

// The UI process's peak resident memory (VmHWM), in MiB.
async function peakMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

let portals;
let ws;
before(async () => {
  portals = await startPortals({ pages: { delivery: { '/': 'delivery/big-message.html' } } });
  ws = await startShownWorkstation(portals);
});
after(async () => {
  await ws?.stop();
  await ws?.remove();
  await portals?.stop();
});

test('is refused unread, without an echo; the workstation\'s peak memory stays low and it works on', async () => {
  const peakBefore = await peakMiB(ws.child.pid);
  const since = await lastSeq(portals.urls.delivery);
  const bar = await ws.bar();
  await ws.click(300, bar.pageTop + 100);
  const answer = await waitForReport(portals.urls.delivery, (r) => r.kind === 'big-message',
    { since, timeout: 60000 });
  const peakAfter = await peakMiB(ws.child.pid);
  assert.equal(answer.details.outcome, 'rejected');
  assert.ok(answer.details.length < 200, `the refusal is ${answer.details.length} characters long`);
  assert.doesNotMatch(answer.details.start, /xxxx/, 'nothing of the message comes back');
  // The engine itself holds the message a while as it hands it over (its
  // transfer, and the string it makes of it): ~940 MiB at the peak, from
  // ~160 MiB. Copying and parsing it once more, and echoing its name, took
  // the peak to ~2.5 GiB.
  assert.ok(peakAfter < 1536, `peak ${Math.round(peakBefore)} MiB before, ${Math.round(peakAfter)} MiB after`);

  assert.equal(ws.child.exitCode, null, 'the workstation still runs');
  await ws.type('ctrl+2');
  await until(async () => (await ws.markedTabs()).join() === 'admin', { what: 'the admin tab marked' });
});
