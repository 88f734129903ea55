// The clipboard as a user meets it inside the real workstation: a copy made in
// a portal page, after which the workstation itself owns the clipboard and
// its own poll must still be answered, and the copied order arms the pill.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import {
  startPortals, startShownWorkstation, until, waitForReport, lastSeqs, sleep, differingShare,
} from './lib/workstation.mjs';

const ORDER = 'Order: Rahim Uddin, 01712345678, House 12, Road 5, Dhanmondi';

let portals;
let ws;
let holder;
before(async () => {
  // The order editor page is the delivery portal's start page.
  portals = await startPortals({ pages: { delivery: { '/': 'delivery/keys.html' } } });
  // Another program owns the clipboard at the start, with a text that is no
  // order, so that the pill starts idle whatever ran on this display before.
  holder = spawn('xclip', ['-selection', 'clipboard', '-quiet'], { stdio: ['pipe', 'ignore', 'ignore'] });
  holder.stdin.end('velmorant e2e: no order');
  ws = await startShownWorkstation(portals);
});
after(async () => {
  holder?.kill();
  await ws?.stop();
  await ws?.remove();
  await portals?.stop();
});

// The band left of the pill: the armed pill grows over it.
async function pillBand() {
  const g = await ws.geometry();
  const bar = await ws.bar();
  return ws.capture({ x: g.x + bar.pill - 260, y: g.y + bar.y - 8, width: 150, height: 16 });
}

// xclip -o with a time limit: a frozen owner never answers it.
function readClipboardFromOutside(timeout = 3000) {
  return new Promise((resolve) => {
    const reader = spawn('xclip', ['-selection', 'clipboard', '-o'], { env: ws.env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    reader.stdout.on('data', (d) => { out += d; });
    const timer = setTimeout(() => { reader.kill(); resolve(null); }, timeout);
    reader.once('exit', () => { clearTimeout(timer); resolve(out); });
  });
}

test('after a copy in a portal page and two clipboard polls, Ctrl+2 still switches to admin', async () => {
  const bar = await ws.bar();
  const { width } = await ws.geometry();
  await ws.x('xdotool', 'mousemove', '--window', await ws.window(), '700', String(bar.pageTop + 400));
  const idle = await pillBand();

  // Into the order editor, then select all and copy, as a user does.
  await ws.click(Math.round(width / 2), bar.pageTop + 120);
  await ws.type('ctrl+a');
  await ws.type('ctrl+c');
  // The copy is the workstation's own: an outside reader gets it from it.
  assert.equal(await until(() => readClipboardFromOutside(), { what: 'the copied text' }), ORDER);

  // Two polls of the launcher page (every 3 s) read the workstation's own clipboard.
  await sleep(6500);
  const since = await lastSeqs(portals);
  await ws.type('ctrl+2');
  await waitForReport(portals.urls.admin, (r) => r.kind === 'call' && r.details.name === 'checkEcosystemAuth',
    { since: since.admin });
  await waitForReport(portals.urls.admin, (r) => r.kind === 'visibilitychange' && r.details.visibility === 'visible',
    { since: since.admin });
  assert.equal(await readClipboardFromOutside(), ORDER, 'the workstation still serves its clipboard');

  // The order copied inside the workstation armed the pill.
  await ws.x('xdotool', 'mousemove', '--window', await ws.window(), '700', String(bar.pageTop + 400));
  await until(async () => differingShare(await pillBand(), idle) > 0.2, { what: 'the armed pill' });
});

test('a click on the pill armed by the inside copy posts the whole order into the delivery page', async () => {
  const since = await lastSeqs(portals);
  const bar = await ws.bar();
  await ws.click(bar.pill, bar.y);
  const pasted = await waitForReport(portals.urls.delivery, (r) => r.kind === 'auto-paste',
    { since: since.delivery });
  assert.equal(pasted.details.text, ORDER);
});
