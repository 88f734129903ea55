// Painting without accelerated compositing (the shell's choice where GL
// renders in software, as on this X server): the launcher bar is painted on
// every start, not only where something damages it later.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startPortals, startWorkstation, until, waitForReport, PORTALS } from './lib/workstation.mjs';

let portals;
before(async () => { portals = await startPortals(); });
after(async () => { await portals?.stop(); });

// A start paints the bar unless its first frame reached the window during a
// draw of the portals' area only; that happened in about one start of six.
const STARTS = 8;

test('the launcher bar is painted on every start, with its tabs', async () => {
  const unpainted = [];
  for (let start = 1; start <= STARTS; start += 1) {
    const ws = await startWorkstation({ environment: { SHELL_COMPOSITING: 'off' } });
    try {
      await ws.window();
      // Watched from the window's first appearance; painted within a few
      // seconds of the portals, or never: nothing that a start does later
      // damages the whole bar.
      const painted = until(async () => (await ws.markedTabs()).join() === 'delivery',
        { what: 'the painted bar' }).then(() => true, () => false);
      for (const portal of PORTALS) {
        await waitForReport(portals.urls[portal], (r) => r.kind === 'load' && r.receivedAt >= ws.startedAt);
      }
      if (!(await painted)) unpainted.push(start);
    } finally {
      await ws.stop();
      await ws.remove();
    }
  }
  assert.deepEqual(unpainted, [], `starts with an unpainted bar, of ${STARTS}`);
});
