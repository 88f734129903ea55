// Start-up, memory and idle cost of the workstation and its baselines, side
// by side in one run. bench/run-bench.sh starts the display, the window
// manager and the sample portals, then runs this with the settings below in
// the environment; the result is one JSON file for bench/report.mjs.
//
// Each program is started by bench_launch (the root of its process tree)
// in a fresh profile: HOME and the XDG folders in a new temporary folder, for
// Chromium a new --user-data-dir as well. The events of a start, in
// milliseconds after bench_launch forks the program:
//   first pixels     the first frame in which the top band of the screen
//                    differs from the empty screen (the window shows something)
//   bar painted      the first frame in which that band matches the band as it
//                    looks when everything has loaded (captured once per
//                    program in an unmeasured warm-up start): for the
//                    workstation and the baselines, the launcher bar drawn
//                    with its tabs; for Chromium its tab strip and toolbar
//   delivery loaded  the delivery sample page's "load" report reaching the
//                    sample server (the page's window load event, iframe
//                    included)
//   all loaded       the last of the three portals' "load" reports
// Memory is the PSS of every process in the tree (smaps_rollup), taken when
// all portals have loaded and BENCH_SETTLE_MS more have passed. The idle cost
// is the CPU time (utime + stime, plus that of reaped children such as the
// clipboard reader) of the whole tree over BENCH_IDLE_SECONDS after that,
// and the X server's CPU time over the same window, in the last round only.
// The programs with a window of their own (not Chromium) then have their
// windows minimized, and the same is measured again over another window.
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, writeFile, mkdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { promisify } from 'node:util';

const env = process.env;
const need = (name) => {
  if (!env[name]) throw new Error(`${name} is not set`);
  return env[name];
};

const WORKSTATION = need('BENCH_WORKSTATION');
const BASELINE = need('BENCH_BASELINE');
const LAUNCH = need('BENCH_LAUNCH');
const UI_DIR = need('BENCH_UI_DIR');
const PORT = Number(need('BENCH_PORT'));
const OUT = need('BENCH_OUT');
const XVFB_PID = Number(env.BENCH_XVFB_PID || 0);
const RUNS = Number(env.BENCH_RUNS || 5);
const IDLE_SECONDS = Number(env.BENCH_IDLE_SECONDS || 60);
const SETTLE_MS = Number(env.BENCH_SETTLE_MS || 5000);
const WARMUP_MS = Number(env.BENCH_WARMUP_MS || 10000);
const LOAD_TIMEOUT_MS = 40000;
// The band watched for the first paint, X,Y,W,H on the 1440 x 900 screen that
// each program's window fills: the window's top, down to the end of the
// launcher bar (below the menu bar in the workstation) or of the browser's
// toolbar.
const WATCH = {
  workstation: env.BENCH_WATCH_WORKSTATION || '0,0,1440,72',
  baseline: '0,0,1440,48',
  chromium: env.BENCH_WATCH_CHROMIUM || '0,0,1440,84',
};
const CHROMIUM = env.BENCH_CHROMIUM || '/usr/bin/chromium';

const HOSTS = { delivery: '127.0.0.1', admin: '127.0.0.2', pay: '127.0.0.3' };
const portalUrl = (name) => `http://${HOSTS[name]}:${PORT}/`;
const PORTAL_URLS = ['delivery', 'admin', 'pay'].map(portalUrl);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const CLOCK_TICK_MS = 1000 / 100;   // USER_HZ on Linux

// ---- the programs -------------------------------------------------------------

const KNOWN = {
  workstation: {
    label: 'workstation', command: () => [WORKSTATION], portals: 3, watch: WATCH.workstation, minimize: true,
  },
  baseline: {
    label: 'baseline: launcher only',
    command: () => [BASELINE, '--ui', UI_DIR],
    portals: 0,
    watch: WATCH.baseline,
    minimize: true,
  },
  baseline4: {
    label: 'baseline: launcher + 3 portal views',
    command: () => [BASELINE, '--ui', UI_DIR, '--portals', ...PORTAL_URLS],
    portals: 3,
    watch: WATCH.baseline,
    minimize: true,
  },
  chromium: {
    label: 'Chromium, 3 tabs',
    watch: WATCH.chromium,
    command: (profile) => [CHROMIUM, '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-default-browser-check', `--user-data-dir=${path.join(profile, 'chromium')}`,
      '--window-position=0,0', '--window-size=1440,900', ...PORTAL_URLS],
    portals: 3,
  },
};

// BENCH_PROGRAMS: a comma-separated list of NAME[:warm][@BINARY][+VAR=VALUE...].
// ":warm" keeps one profile for all starts of that entry (the warm-up start
// fills it), as on a machine where the program has run before; "@BINARY"
// runs another build of the same program (a prototype, say); "+VAR=VALUE"
// adds to its environment. The first entry is the one the others are
// compared with.
function parsePrograms(text) {
  return text.split(',').map((entry) => entry.trim()).filter(Boolean).map((entry) => {
    const [head, ...vars] = entry.split('+');
    const [nameAndMode, binary] = head.split('@');
    const [name, mode] = nameAndMode.split(':');
    if (mode !== undefined && mode !== 'warm') throw new Error(`unknown mode "${mode}" in BENCH_PROGRAMS`);
    const known = KNOWN[name];
    if (!known) throw new Error(`unknown program "${name}" in BENCH_PROGRAMS`);
    const extra = Object.fromEntries(vars.map((v) => {
      const at = v.indexOf('=');
      return [v.slice(0, at), v.slice(at + 1)];
    }));
    const label = [known.label, mode ? `(${mode} profile)` : '', binary ? `(${binary})` : '', ...vars]
      .filter(Boolean).join(' ');
    return {
      key: entry,
      label,
      warm: mode === 'warm',
      portals: known.portals,
      watch: known.watch,
      minimize: Boolean(known.minimize),
      env: extra,
      command: (profile) => {
        const command = known.command(profile);
        if (binary) command[0] = binary;
        return command;
      },
    };
  });
}

// The bare window runs twice: as it is, and with the engine's GL frame
// renderer off as well (WEBKIT_DISABLE_DMABUF_RENDERER), which the workstation
// adds where it turns accelerated compositing off; its four-view form runs
// with the workstation's settings.
const PROGRAMS = parsePrograms(env.BENCH_PROGRAMS
  || 'workstation,baseline,baseline+WEBKIT_DISABLE_DMABUF_RENDERER=1,baseline4+WEBKIT_DISABLE_DMABUF_RENDERER=1,chromium');

// ---- /proc ----------------------------------------------------------------------------

async function readStat(pid) {
  const text = await readFile(`/proc/${pid}/stat`, 'utf8');
  const close = text.lastIndexOf(')');
  const comm = text.slice(text.indexOf('(') + 1, close);
  const fields = text.slice(close + 2).split(' ');
  // fields[0] is state (field 3); utime is field 14, stime 15, cutime 16, cstime 17.
  return {
    pid, comm, state: fields[0], ppid: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]),
  };
}

async function allStats() {
  const stats = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      stats.push(await readStat(Number(name)));
    } catch {
      // gone meanwhile
    }
  }
  return stats;
}

// Every process below `root`, the root itself excluded.
async function descendants(root) {
  const stats = await allStats();
  const children = new Map();
  for (const s of stats) {
    if (!children.has(s.ppid)) children.set(s.ppid, []);
    children.get(s.ppid).push(s);
  }
  const out = [];
  const queue = [...(children.get(root) || [])];
  while (queue.length) {
    const s = queue.shift();
    out.push(s);
    queue.push(...(children.get(s.pid) || []));
  }
  return out;
}

async function pssKb(pid) {
  try {
    const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
    const match = /^Pss:\s+(\d+) kB/m.exec(text);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// A short name for a process of the tree: its executable's name, and for
// Chromium's helpers their role. Chromium rewrites its helpers' command
// lines (one text, the --type switch dropped), so the role is read from the
// switches that remain.
async function processKind(s) {
  try {
    const cmdline = (await readFile(`/proc/${s.pid}/cmdline`, 'utf8')).replace(/\0+$/, '');
    const argv = cmdline.includes('\0') ? cmdline.split('\0') : cmdline.split(' ');
    const base = path.basename(argv[0] || s.comm);
    if (base !== 'chromium') return base;
    const type = /--type=(\S+)/.exec(cmdline)?.[1];
    if (type) return `chromium ${type}`;
    if (cmdline.includes('--renderer-client-id=')) return 'chromium renderer';
    if (cmdline.includes('--gpu-preferences=')) return 'chromium gpu-process';
    if (argv.length <= 2 && argv[1] === '--change-stack-guard-on-fork=enable') return 'chromium zygote';
    if (cmdline.includes('--shared-files=')) return 'chromium utility';
    return argv[0].startsWith('/') ? 'chromium browser' : 'chromium helper';
  } catch {
    return s.comm;
  }
}

async function treeMemory(root) {
  const processes = [];
  for (const s of await descendants(root)) {
    if (s.state === 'Z') continue;
    processes.push({ pid: s.pid, kind: await processKind(s), pssKb: await pssKb(s.pid) });
  }
  return { pssKb: processes.reduce((sum, p) => sum + p.pssKb, 0), processes };
}

async function treeTicks(root) {
  return (await descendants(root)).reduce((sum, s) => sum + s.ticks, 0);
}

async function ticksOf(pid) {
  if (!pid) return null;
  try {
    return (await readStat(pid)).ticks;
  } catch {
    return null;
  }
}

// ---- the sample portals' reports ------------------------------------------------------

async function reports(name, since = 0) {
  const response = await fetch(`${portalUrl(name)}reports?since=${since}`);
  if (!response.ok) throw new Error(`GET reports of ${name}: ${response.status}`);
  return response.json();
}

async function lastSeq(name) {
  const all = await reports(name);
  return all.length ? all[all.length - 1].seq : 0;
}

// ---- one start --------------------------------------------------------------------------

class Launch {
  constructor(program, { reference, profile }) {
    const args = ['--watch', program.watch];
    if (reference) args.push('--reference', reference);
    const childEnv = {
      ...env,
      HOME: path.join(profile, 'home'),
      XDG_DATA_HOME: path.join(profile, 'data'),
      XDG_CACHE_HOME: path.join(profile, 'cache'),
      XDG_CONFIG_HOME: path.join(profile, 'config'),
      NO_AT_BRIDGE: '1',
      ...program.env,
    };
    delete childEnv.WAYLAND_DISPLAY;
    for (const name of Object.keys(childEnv)) if (name.startsWith('BENCH_')) delete childEnv[name];
    this.child = spawn(LAUNCH, [...args, '--', ...program.command(profile)], {
      env: childEnv, stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.events = {};
    this.waiters = [];
    this.stderr = '';
    this.child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const [word, ...rest] = line.split(' ');
      this.events[word] = rest;
      for (const w of this.waiters.splice(0)) w();
    });
  }

  async wait(word, timeout = LOAD_TIMEOUT_MS) {
    const deadline = Date.now() + timeout;
    while (!(word in this.events)) {
      if (Date.now() > deadline) return null;
      await Promise.race([new Promise((resolve) => this.waiters.push(resolve)), sleep(100)]);
    }
    return this.events[word];
  }

  send(line) {
    this.child.stdin.write(`${line}\n`);
  }

  async stop() {
    if (this.child.exitCode === null) this.send('stop');
    await Promise.race([new Promise((resolve) => this.child.once('exit', resolve)), sleep(10000)]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

// The CPU time of the tree (and of the X server) over IDLE_SECONDS.
async function idleCost(pid) {
  const before = { tree: await treeTicks(pid), x: await ticksOf(XVFB_PID), at: performance.now() };
  await sleep(IDLE_SECONDS * 1000);
  const after = { tree: await treeTicks(pid), x: await ticksOf(XVFB_PID), at: performance.now() };
  return {
    seconds: (after.at - before.at) / 1000,
    cpuMs: (after.tree - before.tree) * CLOCK_TICK_MS,
    xServerCpuMs: before.x === null || after.x === null ? null : (after.x - before.x) * CLOCK_TICK_MS,
    pssKbAfter: (await treeMemory(pid)).pssKb,
  };
}

// Minimizes every shown window of the tree, as a user's click on the task
// bar would (the window manager iconifies it), and lets the programs settle.
async function minimizeWindows(root) {
  const run = promisify(execFile);
  const windows = [];
  for (const s of await descendants(root)) {
    const found = await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(s.pid), '--name', '.'])
      .then(({ stdout }) => stdout.split('\n').filter(Boolean), () => []);
    windows.push(...found);
  }
  if (!windows.length) throw new Error('no window to minimize');
  for (const id of windows) await run('xdotool', ['windowminimize', '--sync', id]);
  await sleep(2000);
}

// A browser's last writes may still land while the folder goes; try again.
async function removeProfile(profile) {
  for (let attempt = 0; attempt < 10; attempt += 1) {
    try {
      await rm(profile, { recursive: true, force: true });
      return;
    } catch {
      await sleep(200);
    }
  }
  process.stderr.write(`could not remove ${profile}\n`);
}

// One start of `program`: its events, its memory, and (when asked) its idle
// cost. A warm-up start (`capture`) waits WARMUP_MS longer before it takes
// the reference band, so that the band shows the finished page even where
// no portal load tells when that is.
const warmProfiles = new Map();

async function runOnce(program, { reference, capture, idle }) {
  let profile = program.warm ? warmProfiles.get(program.key) : null;
  if (!profile) {
    profile = await mkdtemp(path.join(os.tmpdir(), 'velmorant-bench-'));
    for (const sub of ['home', 'data', 'cache', 'config']) await mkdir(path.join(profile, sub), { recursive: true });
    if (program.warm) warmProfiles.set(program.key, profile);
  }
  const since = {};
  for (const name of Object.keys(HOSTS)) since[name] = await lastSeq(name);

  const launch = new Launch(program, { reference, profile });
  const result = {};
  try {
    const started = await launch.wait('started', 10000);
    if (!started) throw new Error(`bench_launch did not start ${program.label}: ${launch.stderr}`);
    const pid = Number(launch.child.pid);
    const t0 = Number(started[1]);

    // The portals' load reports, as the sample server received them.
    const loaded = {};
    const wanted = program.portals ? Object.keys(HOSTS) : [];
    const deadline = Date.now() + LOAD_TIMEOUT_MS;
    while (wanted.some((name) => !(name in loaded)) && Date.now() < deadline) {
      if ('exited' in launch.events) break;
      for (const name of wanted) {
        if (name in loaded) continue;
        const load = (await reports(name, since[name])).find((r) => r.portal === name && r.kind === 'load');
        if (load) loaded[name] = load.receivedAt - t0;
      }
      await sleep(25);
    }
    if ('exited' in launch.events) throw new Error(`${program.label} exited: ${launch.stderr}`);
    const watched = await launch.wait('watch-ended', LOAD_TIMEOUT_MS);
    if (!watched) throw new Error(`the screen watch of ${program.label} did not end`);
    result.firstPixelsMs = launch.events['first-pixels'] ? Number(launch.events['first-pixels'][0]) : null;
    result.barMs = launch.events.bar ? Number(launch.events.bar[0]) : null;
    result.deliveryLoadedMs = loaded.delivery ?? null;
    result.allLoadedMs = wanted.length && wanted.every((n) => n in loaded)
      ? Math.max(...wanted.map((n) => loaded[n])) : null;

    await sleep(SETTLE_MS + (capture ? WARMUP_MS : 0));
    if (capture) {
      launch.send(`capture ${capture}`);
      if (!(await launch.wait('captured', 5000))) throw new Error(`capture failed: ${launch.stderr}`);
    }
    const memory = await treeMemory(pid);
    result.pssKb = memory.pssKb;
    result.processes = memory.processes;

    if (idle) {
      result.idle = await idleCost(pid);
      if (program.minimize) {
        await minimizeWindows(pid);
        result.idleMinimized = await idleCost(pid);
      }
    }
  } finally {
    await launch.stop();
    if (!program.warm) await removeProfile(profile);
  }
  return result;
}

// ---- the whole run --------------------------------------------------------------------

async function main() {
  // The reference bands stay beside the results, for a look at what was matched.
  const work = path.join(path.dirname(OUT), 'bench-references');
  await mkdir(work, { recursive: true });
  const results = {
    settings: { runs: RUNS, idleSeconds: IDLE_SECONDS, settleMs: SETTLE_MS, port: PORT,
      cpus: os.cpus().length, cpuModel: os.cpus()[0]?.model, memTotalMb: Math.round(os.totalmem() / 2 ** 20),
      kernel: os.release(), date: new Date().toISOString() },
    programs: PROGRAMS.map((p) => ({
      key: p.key, label: p.label, portals: p.portals, watch: p.watch, runs: [], errors: [],
    })),
  };
  const log = (text) => process.stderr.write(`${text}\n`);

  // Warm-up: one unmeasured start each, which also captures its reference band.
  const references = {};
  for (const [i, program] of PROGRAMS.entries()) {
    references[program.key] = path.join(work, `${i}-${program.key.replace(/[^\w.-]+/g, '_')}.ppm`);
    log(`warm-up: ${program.label}`);
    try {
      await runOnce(program, { capture: references[program.key] });
    } catch (error) {
      results.programs[i].errors.push(`warm-up: ${error.message}`);
      references[program.key] = null;
    }
  }

  // Measured rounds, the programs interleaved so that a noisy minute of the
  // machine hits all of them alike. The last round also measures idle cost.
  for (let round = 1; round <= RUNS; round += 1) {
    for (const [i, program] of PROGRAMS.entries()) {
      const idle = round === RUNS && IDLE_SECONDS > 0;
      log(`round ${round}/${RUNS}${idle ? ` (+${IDLE_SECONDS} s idle)` : ''}: ${program.label}`);
      try {
        const run = await runOnce(program, { reference: references[program.key], idle });
        results.programs[i].runs.push(run);
        log(`  bar ${run.barMs} ms, delivery ${run.deliveryLoadedMs} ms, all ${run.allLoadedMs} ms, ` +
          `PSS ${(run.pssKb / 1024).toFixed(0)} MB` +
          (run.idle ? `, idle CPU ${run.idle.cpuMs} ms (X ${run.idle.xServerCpuMs} ms)` : '') +
          (run.idleMinimized ? `, minimized ${run.idleMinimized.cpuMs} ms` : ''));
      } catch (error) {
        results.programs[i].errors.push(`round ${round}: ${error.message}`);
        log(`  failed: ${error.message}`);
      }
    }
  }
  for (const profile of warmProfiles.values()) await removeProfile(profile);
  await writeFile(OUT, JSON.stringify(results, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
