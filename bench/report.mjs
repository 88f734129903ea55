// Turns the results of bench/measure.mjs (and program_bench's JSON, when
// given) into one Markdown report on standard output.
//
//   node bench/report.mjs SYSTEM.json [HOTPATHS.json]
//
// Ratios are the first program's figure (the workstation) divided by the
// other program's: below 1 the workstation needs less.
import { readFileSync } from 'node:fs';

const [systemFile, hotpathsFile] = process.argv.slice(2);
if (!systemFile) {
  console.error('usage: node bench/report.mjs SYSTEM.json [HOTPATHS.json]');
  process.exit(2);
}
const system = JSON.parse(readFileSync(systemFile, 'utf8'));
const hotpaths = hotpathsFile ? JSON.parse(readFileSync(hotpathsFile, 'utf8')) : null;

const median = (values) => {
  const sorted = values.filter((v) => v !== null && v !== undefined && Number.isFinite(v)).sort((a, b) => a - b);
  if (!sorted.length) return null;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const spread = (values) => {
  const finite = values.filter((v) => v !== null && v !== undefined && Number.isFinite(v));
  return finite.length ? [Math.min(...finite), Math.max(...finite)] : null;
};

const lines = [];
const out = (text = '') => lines.push(text);
const fmt = (value, digits = 0) => (value === null || value === undefined ? 'n/a' : value.toFixed(digits));
const ratio = (a, b) => (a === null || b === null || !b ? '—' : `${(a / b).toFixed(2)}×`);

const programs = system.programs;
const [first, ...others] = programs;
const s = system.settings;

// One row: the median (with the range of the runs) of each program, and the
// first program's ratio to each of the others.
function table(title, rows) {
  out(`### ${title}`);
  out();
  const header = ['', first.label];
  for (const p of others) header.push(p.label, `ratio to ${shortLabel(p)}`);
  out(`| ${header.join(' | ')} |`);
  out(`|${header.map((_, i) => (i === 0 ? ' --- ' : ' ---: ')).join('|')}|`);
  for (const row of rows) {
    const cells = [row.name];
    const base = row.value(first);
    cells.push(row.show(first));
    for (const p of others) {
      cells.push(row.show(p));
      cells.push(ratio(base, row.value(p)));
    }
    out(`| ${cells.join(' | ')} |`);
  }
  out();
}

function shortLabel(p) {
  if (p.key === 'chromium') return 'Chromium';
  if (p.key.startsWith('baseline4')) return 'baseline 4 views';
  if (p.key.startsWith('baseline')) return 'baseline 1 view';
  return p.key;
}

const startupRow = (name, field, digits = 0) => ({
  name,
  value: (p) => median(p.runs.map((r) => r[field])),
  show: (p) => {
    const m = median(p.runs.map((r) => r[field]));
    const range = spread(p.runs.map((r) => r[field]));
    return m === null ? 'n/a' : `${fmt(m, digits)} (${fmt(range[0], digits)}–${fmt(range[1], digits)})`;
  },
});

const idleOf = (p) => p.runs.find((r) => r.idle)?.idle ?? null;
const minimizedOf = (p) => p.runs.find((r) => r.idleMinimized)?.idleMinimized ?? null;

out('## Velmorant workstation: measured performance');
out();
out(`${s.date} · ${s.cpus} × ${s.cpuModel} · ${s.memTotalMb} MB · Linux ${s.kernel} · Xvfb 1440 × 900 + openbox`);
out();
out(`Each program started ${s.runs} times (after one unmeasured warm-up start), in rounds that interleave ` +
  'the programs, each start in a fresh profile. Figures are medians with the range of the runs in ' +
  `brackets; a ratio is the workstation's median divided by the other's.`);
out();

table('Start-up, ms after the process starts', [
  startupRow('first pixels of the window', 'firstPixelsMs'),
  startupRow('bar painted', 'barMs'),
  startupRow('delivery portal loaded', 'deliveryLoadedMs'),
  startupRow('all three portals loaded', 'allLoadedMs'),
]);

table(`Memory: PSS of the whole process tree, MB (all portals loaded + ${s.settleMs / 1000} s)`, [
  {
    name: 'total PSS',
    value: (p) => median(p.runs.map((r) => r.pssKb / 1024)),
    show: (p) => {
      const m = median(p.runs.map((r) => r.pssKb / 1024));
      const range = spread(p.runs.map((r) => r.pssKb / 1024));
      return m === null ? 'n/a' : `${fmt(m)} (${fmt(range[0])}–${fmt(range[1])})`;
    },
  },
  {
    name: `total PSS after ${s.idleSeconds} s idle`,
    value: (p) => (idleOf(p) ? idleOf(p).pssKbAfter / 1024 : null),
    show: (p) => fmt(idleOf(p) ? idleOf(p).pssKbAfter / 1024 : null),
  },
  {
    name: 'processes',
    value: (p) => median(p.runs.map((r) => r.processes.length)),
    show: (p) => fmt(median(p.runs.map((r) => r.processes.length))),
  },
]);

const idleSeconds = (p) => idleOf(p)?.seconds ?? null;
table(`Idle cost: CPU time over ${s.idleSeconds} s with every page idle (workstation: clipboard monitor running)`, [
  {
    name: 'CPU time of the process tree, ms',
    value: (p) => idleOf(p)?.cpuMs ?? null,
    show: (p) => (idleOf(p) ? `${fmt(idleOf(p).cpuMs)} (${fmt(idleOf(p).cpuMs / idleSeconds(p) / 10, 2)} % of a core)` : 'n/a'),
  },
  {
    name: 'CPU time of the X server meanwhile, ms',
    value: (p) => idleOf(p)?.xServerCpuMs ?? null,
    show: (p) => fmt(idleOf(p)?.xServerCpuMs ?? null),
  },
  {
    name: 'the same with the window minimized, ms',
    value: (p) => minimizedOf(p)?.cpuMs ?? null,
    show: (p) => (minimizedOf(p) ? fmt(minimizedOf(p).cpuMs) : 'n/a'),
  },
  {
    name: 'X server meanwhile (minimized), ms',
    value: (p) => minimizedOf(p)?.xServerCpuMs ?? null,
    show: (p) => fmt(minimizedOf(p)?.xServerCpuMs ?? null),
  },
]);

// The targets, as ratios of the first program (the workstation) to the
// baselines of the same run.
const byKey = (key) => programs.find((p) => p.key === key);
const targetRows = [];
const target = (name, value, limit) => {
  const met = value === null ? 'n/a' : value <= limit ? 'met' : 'missed';
  targetRows.push(`| ${name} | ${value === null ? 'n/a' : `${value.toFixed(2)}×`} | ≤ ${limit}× | ${met} |`);
};
const bare = byKey('baseline');
const chromium = byKey('chromium');
const medianOf = (p, field) => (p ? median(p.runs.map((r) => r[field])) : null);
const over = (a, b) => (a === null || b === null || !b ? null : a / b);
if (bare) target('bar painted, to the bare window', over(medianOf(first, 'barMs'), medianOf(bare, 'barMs')), 1.15);
if (chromium) target('PSS of the tree, to Chromium', over(medianOf(first, 'pssKb'), medianOf(chromium, 'pssKb')), 0.65);
if (bare) target('idle CPU, window shown, to the bare window', over(idleOf(first)?.cpuMs ?? null, idleOf(bare)?.cpuMs ?? null), 1.1);
if (chromium) {
  target('idle CPU, window minimized, to Chromium (shown)',
    over(minimizedOf(first)?.cpuMs ?? null, idleOf(chromium)?.cpuMs ?? null), 1);
}
if (targetRows.length) {
  out('### Targets');
  out();
  out('| | ratio | target | |');
  out('| --- | ---: | ---: | --- |');
  for (const row of targetRows) out(row);
  const last = first.runs[first.runs.length - 1];
  const webProcesses = last ? last.processes.filter((proc) => proc.kind === 'WebKitWebProcess').length : 0;
  out();
  out(`Web processes of the ${first.label}: ${webProcesses} (the launcher's own and one shared by the portals).`);
  out();
}

// Where the memory is: the last measured start of each program, by process.
out('### Memory by process (last measured start), MB PSS');
out();
for (const p of programs) {
  const last = p.runs[p.runs.length - 1];
  if (!last) continue;
  const byKind = new Map();
  for (const proc of last.processes) byKind.set(proc.kind, (byKind.get(proc.kind) || 0) + proc.pssKb);
  const parts = [...byKind.entries()].sort((a, b) => b[1] - a[1])
    .map(([kind, kb]) => `${kind} ${fmt(kb / 1024)}`);
  out(`- ${p.label}: ${parts.join(', ')}`);
}
out();

const errors = programs.flatMap((p) => p.errors.map((e) => `${p.label}: ${e}`));
if (errors.length) {
  out('### Failed starts');
  out();
  for (const e of errors) out(`- ${e}`);
  out();
}

if (hotpaths) {
  const benches = hotpaths.benchmarks;
  // CPU time for the hot paths (single-threaded and CPU-bound; the
  // throughput figures use it too).
  const unit = (b) => ({ ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[b.time_unit]);
  const cpu = (b) => b.cpu_time * unit(b);
  const time = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : ns >= 1e3 ? `${(ns / 1e3).toFixed(2)} µs` : `${ns.toFixed(1)} ns`);

  out('### Hot paths (Google Benchmark, headless shell)');
  out();
  out('| benchmark | CPU time per iteration | per item | allocations per call | throughput |');
  out('| --- | ---: | ---: | ---: | ---: |');
  for (const b of benches) {
    if (b.run_type !== 'iteration') continue;
    if (b.error_occurred) {
      out(`| ${b.name} | skipped: ${b.error_message} | | | |`);
      continue;
    }
    const name = `${b.name}${b.label ? ` (${b.label})` : ''}`;
    const allocs = b['allocs/call'] === undefined ? '' : fmt(b['allocs/call'], 2);
    const items = b.items_per_second ? `${(b.items_per_second / 1e6).toFixed(2)} M items/s` : '';
    const bytes = b.bytes_per_second ? `${(b.bytes_per_second / 2 ** 20).toFixed(0)} MiB/s` : '';
    const perItem = b.items_per_second ? time(1e9 / b.items_per_second) : '';
    out(`| ${name} | ${time(cpu(b))} | ${perItem} | ${allocs} | ${[items, bytes].filter(Boolean).join(', ')} |`);
  }
  out();
  out('An iteration of a url_parse row is one pass over its corpus (shell/url/bench), an item one URL; ' +
    'of BM_json_quote_string one pass over three texts. BM_switch_portal includes the headless ' +
    "driver's recording of every operation.");
  out();
}

process.stdout.write(`${lines.join('\n')}\n`);
