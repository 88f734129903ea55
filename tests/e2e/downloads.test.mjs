// Downloads from a portal view: saved in the user's download folder under
// their own names, numbered where a name is taken, there whole or not at all,
// and each shown in the window by a notice that keeps off the launcher bar
// and leaves the keyboard to the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import {
  startPortals, startShownWorkstation, until, sleep, waitForReport, lastSeq, differingShare,
} from './lib/workstation.mjs';
import { downloadBody } from '../fixtures/portal_server.mjs';

const run = promisify(execFile);

let portals;
before(async () => {
  // The delivery portal starts on a page of exports (tests/fixtures/portals/delivery/downloads.html).
  portals = await startPortals({ pages: { delivery: { '/': 'delivery/downloads.html' } } });
});
after(async () => {
  await portals?.stop();
});

// The workstation with its debug log on (each notice's state is written
// there) and fake handlers for files and folders.
async function start(options = {}) {
  return startShownWorkstation(portals, { environment: { G_MESSAGES_DEBUG: 'shell' }, fileOpeners: true, ...options });
}

// `mounted` is unmounted before the profile goes.
async function withWorkstation(body, options, mounted) {
  const ws = await start(options);
  try {
    await body(ws);
  } finally {
    await ws.stop();
    await mounted?.unmount();
    await ws.remove();
  }
}

// The page's controls lie 56 px apart from its top, 40 px high.
const CONTROLS = ['attachment', 'blob-export', 'data-export', 'long', 'cut', 'unshowable', 'foreign', 'own-download'];
async function press(ws, control) {
  const bar = await ws.bar();
  await ws.click(120, bar.pageTop + 16 + 56 * CONTROLS.indexOf(control) + 20);
}

const downloads = (ws) => path.join(ws.env.HOME, 'Downloads');
async function entries(folder) {
  return existsSync(folder) ? (await readdir(folder)).sort() : [];
}
function waitForEntries(folder, expected) {
  return until(async () => (await entries(folder)).join('\n') === expected.join('\n'),
    { timeout: 20000, what: `${folder} to hold ${expected.join(', ')}` });
}

// The notices' states, in the order the workstation logged them.
function noticeStates(ws) {
  return [...ws.output().matchAll(/download notice "(.*)": (.*)$/gm)].map(([, name, state]) => ({ name, state }));
}
function waitForNotice(ws, name, state) {
  return until(() => noticeStates(ws).find((n) => n.name === name && state.test(n.state)),
    { timeout: 20000, what: `the notice of ${name} saying ${state}` });
}

// The bottom right corner of the window, where the newest notice shows.
async function corner(ws) {
  const g = await ws.geometry();
  return { x: g.x + g.width - 380, y: g.y + g.height - 130, width: 380, height: 130 };
}

// A notice's card and its buttons, in screen colours.
const CARD = [43, 47, 51];
const BUTTON = [61, 67, 74];
const near = (pixels, i, [r, g, b]) =>
  Math.abs(pixels[i] - r) <= 8 && Math.abs(pixels[i + 1] - g) <= 8 && Math.abs(pixels[i + 2] - b) <= 8;

// The topmost row of the window (in its coordinates) in which a column near
// its right edge shows a notice's card; null when none does.
async function noticeTop(ws) {
  const g = await ws.geometry();
  const column = await ws.capture({ x: g.x + g.width - 60, y: g.y, width: 1, height: g.height });
  for (let row = 0; row < g.height; row += 1) if (near(column, row * 3, CARD)) return row;
  return null;
}

// The buttons of the newest notice, left to right, as points to click in
// the window's coordinates: runs of the buttons' colour along the top row of
// the lowest band of them.
async function noticeButtons(ws) {
  const g = await ws.geometry();
  const area = await corner(ws);
  const pixels = await ws.capture(area);
  const at = (x, y) => (y * area.width + x) * 3;
  const rowRuns = (y) => {
    const runs = [];
    let start = -1;
    for (let x = 0; x <= area.width; x += 1) {
      const inside = x < area.width && near(pixels, at(x, y), BUTTON);
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        if (x - start >= 24) runs.push({ from: start, to: x });
        start = -1;
      }
    }
    return runs;
  };
  let bottom = -1;
  for (let y = area.height - 1; y >= 0 && bottom < 0; y -= 1) if (rowRuns(y).length) bottom = y;
  assert.ok(bottom >= 0, 'the notice shows buttons');
  let top = bottom;
  while (top > 0 && rowRuns(top - 1).length) top -= 1;
  return rowRuns(top).map((run) => ({
    x: area.x - g.x + Math.round((run.from + run.to) / 2),
    y: area.y - g.y + Math.round((top + bottom) / 2),
  }));
}

// Keys typed now reach the portal page: it still has the keyboard focus.
async function pageTakesKeys(ws) {
  const since = await lastSeq(portals.urls.delivery);
  await ws.type('k', 'e', 'y');
  for (const key of ['k', 'e', 'y']) {
    await waitForReport(portals.urls.delivery, (r) => r.kind === 'keydown' && r.details.key === key,
      { since, timeout: 5000 });
  }
}

test('an attachment saved twice is two files, the second "orders (1).csv", each shown in the window while the page keeps the keyboard', async () => {
  await withWorkstation(async (ws) => {
    const bare = await ws.capture(await corner(ws));
    await press(ws, 'attachment');
    await waitForEntries(downloads(ws), ['orders.csv']);
    await waitForNotice(ws, 'orders.csv', /^Saved in Downloads$/);
    // Shown in the window, in its corner, under the launcher bar.
    assert.ok(differingShare(bare, await ws.capture(await corner(ws))) > 0.3, 'the notice shows in the corner');
    const top = await noticeTop(ws);
    assert.ok(top !== null && top > (await ws.bar()).pageTop, `the notice begins at ${top}, under the bar`);
    await pageTakesKeys(ws);

    await press(ws, 'attachment');
    await waitForEntries(downloads(ws), ['orders (1).csv', 'orders.csv']);
    await waitForNotice(ws, 'orders (1).csv', /^Saved in Downloads$/);
    for (const name of ['orders.csv', 'orders (1).csv']) {
      assert.deepEqual(await readFile(path.join(downloads(ws), name)), downloadBody(2000), name);
    }
    // Nothing lands beside the folder.
    assert.deepEqual(await entries(ws.env.HOME).then((all) => all.filter((e) => !e.startsWith('.'))), ['Downloads']);
    await pageTakesKeys(ws);
  });
});

test("a page's own exports (blob:, data:, a link of its host with a download name) are saved under their download names", async () => {
  await withWorkstation(async (ws) => {
    await press(ws, 'blob-export');
    await waitForEntries(downloads(ws), ['export.csv']);
    await press(ws, 'data-export');
    await waitForEntries(downloads(ws), ['export.csv', 'summary.csv']);
    await press(ws, 'own-download');
    await waitForEntries(downloads(ws), ['export.csv', 'notes.txt', 'summary.csv']);
    for (const name of ['export.csv', 'summary.csv', 'notes.txt']) await waitForNotice(ws, name, /^Saved in Downloads$/);
    assert.equal(await readFile(path.join(downloads(ws), 'export.csv'), 'utf8'), 'sku,name,stock\n1,Tea,12\n2,Rice,40\n');
    assert.equal(await readFile(path.join(downloads(ws), 'summary.csv'), 'utf8'), 'day,total\nmon,12\ntue,30\n');
    assert.deepEqual(await readFile(path.join(downloads(ws), 'notes.txt')), downloadBody(500));
  });
});

test('a page the engine cannot show is saved too, under the name its address gives', async () => {
  await withWorkstation(async (ws) => {
    await press(ws, 'unshowable');
    await waitForEntries(downloads(ws), ['report.xlsx']);
    await waitForNotice(ws, 'report.xlsx', /^Saved in Downloads$/);
    assert.deepEqual(await readFile(path.join(downloads(ws), 'report.xlsx')), downloadBody(3000));
  });
});

test("an <a download> of another host saves nothing: it goes to the browser, as the portals' foreign links do", async () => {
  await withWorkstation(async (ws) => {
    await press(ws, 'foreign');
    await until(async () => (await ws.opened()).length > 0, { what: 'the browser to be asked' });
    assert.deepEqual(await ws.opened(), [`${portals.urls.foreign}download/courier.csv`]);
    await sleep(1500);
    assert.deepEqual(await entries(downloads(ws)), []);
    assert.deepEqual(noticeStates(ws), []);
  });
});

test('a download cut off midway leaves nothing in the folder, and its notice says the connection was lost', async () => {
  await withWorkstation(async (ws) => {
    const bare = await ws.capture(await corner(ws));
    await press(ws, 'cut');
    await waitForNotice(ws, 'half.csv', /^Downloading/);
    await waitForNotice(ws, 'half.csv', /^Not saved: connection lost$/);
    assert.ok(differingShare(bare, await ws.capture(await corner(ws))) > 0.3, 'the notice shows in the corner');
    // Neither under its name nor as a partial file.
    assert.deepEqual(await entries(downloads(ws)), []);
    await pageTakesKeys(ws);
  });
});

test("the notice's Open and Show in Folder hand the file and its folder to the desktop's handlers", async () => {
  await withWorkstation(async (ws) => {
    await press(ws, 'attachment');
    await waitForNotice(ws, 'orders.csv', /^Saved in Downloads$/);
    const buttons = await noticeButtons(ws);
    assert.equal(buttons.length, 2, 'Open and Show in Folder');
    const [open, showFolder] = buttons;
    const file = path.join(downloads(ws), 'orders.csv');
    await ws.click(open.x, open.y);
    await until(async () => (await ws.openedFiles()).length === 1, { what: 'the file opened' });
    await ws.click(showFolder.x, showFolder.y);
    await until(async () => (await ws.openedFiles()).length === 2, { what: 'the folder opened' });
    assert.deepEqual(await ws.openedFiles(), [
      { handler: 'viewer', target: file },
      { handler: 'file-manager', target: downloads(ws) },
    ]);
    // Pressing them left the keyboard with the page.
    await pageTakesKeys(ws);
  });
});

test('a download folder named in user-dirs.dirs is where downloads go, made when missing', async () => {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'velmorant-e2e-'));
  await mkdir(path.join(profile, 'config'), { recursive: true });
  await writeFile(path.join(profile, 'config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Incoming/Exports"\n');
  await withWorkstation(async (ws) => {
    await press(ws, 'attachment');
    const folder = path.join(ws.env.HOME, 'Incoming', 'Exports');
    await waitForEntries(folder, ['orders.csv']);
    await waitForNotice(ws, 'orders.csv', /^Saved in Exports$/);
    assert.deepEqual(await readFile(path.join(folder, 'orders.csv')), downloadBody(2000));
    assert.equal(existsSync(downloads(ws)), false);
  }, { profile });
});

// A profile whose download folder (named in user-dirs.dirs) is a file
// system of its own, mounted with `options`; null where this machine lets
// no test mount one (mounting takes the superuser, in a namespace that
// allows it).
async function profileWithMountedDownloads(options) {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'velmorant-e2e-'));
  const folder = path.join(profile, 'home', 'Mounted');
  await mkdir(folder, { recursive: true });
  await mkdir(path.join(profile, 'config'), { recursive: true });
  await writeFile(path.join(profile, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${folder}"\n`);
  try {
    await run('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', folder]);
  } catch {
    return null;
  }
  return { profile, folder, unmount: () => run('umount', [folder]) };
}

test('a download the disk cannot hold, or the folder refuses, leaves nothing and its notice says why', async (t) => {
  const cases = [
    { options: 'size=256k', control: 'long', name: 'stock.csv', reason: 'disk full' },
    { options: 'ro,size=64k', control: 'attachment', name: 'orders.csv', reason: 'no permission' },
  ];
  for (const { options, control, name, reason } of cases) {
    const mounted = await profileWithMountedDownloads(options);
    if (!mounted) {
      t.skip('no file system can be mounted here');
      return;
    }
    await withWorkstation(async (ws) => {
      const bare = await ws.capture(await corner(ws));
      await press(ws, control);
      await waitForNotice(ws, name, new RegExp(`^Not saved: ${reason}$`));
      assert.ok(differingShare(bare, await ws.capture(await corner(ws))) > 0.3, 'the notice shows in the corner');
      assert.deepEqual(await entries(mounted.folder), [], reason);
    }, { profile: mounted.profile }, mounted);
  }
});

test('a long download shows its progress and takes its name only once complete; its notice then goes by itself', async () => {
  await withWorkstation(async (ws) => {
    const area = await corner(ws);
    const bare = await ws.capture(area);
    await press(ws, 'long');
    await waitForNotice(ws, 'stock.csv', /\(progress shown\)$/);
    // While it runs, nothing is under its name: the engine writes beside
    // the partial file, into one named after it.
    const running = await entries(downloads(ws));
    assert.ok(running.length > 0 && running.every((e) => e.startsWith('stock.csv.part')), running.join());
    await waitForEntries(downloads(ws), ['stock.csv']);
    await waitForNotice(ws, 'stock.csv', /^Saved in Downloads$/);
    assert.deepEqual(await readFile(path.join(downloads(ws), 'stock.csv')), downloadBody(3000000));
    assert.ok(differingShare(bare, await ws.capture(area)) > 0.3, 'the notice shows in the corner');
    // Gone after a while, by itself (the pointer stays on the page's control).
    await waitForNotice(ws, 'stock.csv', /^gone$/);
    await sleep(300);
    assert.ok(differingShare(bare, await ws.capture(area)) < 0.02, 'the corner shows the page again');
  });
});

test('a download cancelled from its notice leaves nothing, and its notice says so', async () => {
  await withWorkstation(async (ws) => {
    await press(ws, 'long');
    await waitForNotice(ws, 'stock.csv', /\(progress shown\)$/);
    const buttons = await noticeButtons(ws);
    assert.equal(buttons.length, 1, 'Cancel');
    await ws.click(buttons[0].x, buttons[0].y);
    await waitForNotice(ws, 'stock.csv', /^Not saved: cancelled$/);
    assert.deepEqual(await entries(downloads(ws)), []);
    // The transfer stopped: nothing comes under the name afterwards.
    await sleep(4000);
    assert.deepEqual(await entries(downloads(ws)), []);
    await pageTakesKeys(ws);
  });
});
