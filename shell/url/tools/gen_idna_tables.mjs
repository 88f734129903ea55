#!/usr/bin/env node
// Generates idna_tables.inc for idna.cpp from the data of the npm package
// tr46 (a devDependency): its IDNA mapping table (lib/mappingTable.json, the
// UTS #46 IdnaMappingTable.txt in JSON) and its character classes
// (lib/regexes.js: General_Category=Mark, Canonical_Combining_Class=Virama,
// the Joining_Type and Bidi_Class sets of RFC 5892 Appendix A and
// RFC 5893 section 2).
//
// Output:
// 1. idna_mappings / idna_mapping_text: one entry per run of code points
//    with the same status (and, for "mapped", the same mapping), start code
//    point only (a run ends where the next one starts). Mappings are UTF-32
//    slices of one shared text.
// 2. idna_properties: runs of code points with the same property bits
//    (Bidi class, joining type, combining mark, virama).
//
// Each character class is read by testing every code point against it, so
// nothing depends on how the regular expressions are written; the script
// checks that the Bidi sets fit together as RFC 5893 defines them and stops
// otherwise.
//
// usage: node shell/url/tools/gen_idna_tables.mjs > shell/url/idna_tables.inc
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(import.meta.url);
const tr46Dir = require.resolve("tr46/package.json").replace(/package\.json$/, "");
const tr46Package = JSON.parse(readFileSync(tr46Dir + "package.json", "utf8"));
const table = JSON.parse(readFileSync(tr46Dir + "lib/mappingTable.json", "utf8"));
const regexes = require(tr46Dir + "lib/regexes.js");
const { STATUS_MAPPING } = require(tr46Dir + "lib/statusMapping.js");

const MAX = 0x10ffff;

function fail(message) {
    process.stderr.write(`gen_idna_tables: ${message}\n`);
    process.exit(1);
}

// The bracketed character classes of a regular expression, each as a
// predicate over code points.
function classesOf(regex) {
    const classes = regex.source.match(/\[(?:\\.|[^\]\\])*\]/g) || [];
    return classes.map((source) => {
        const single = new RegExp(`^${source}$`, "u");
        return (cp) => single.test(String.fromCodePoint(cp));
    });
}
function onlyClass(regex) {
    const classes = classesOf(regex);
    if (classes.length !== 1) fail(`expected one character class in ${regex.source.slice(0, 40)}`);
    return classes[0];
}

// --- 1. Status and mappings ---------------------------------------------
const statusNames = Object.fromEntries(Object.entries(STATUS_MAPPING).map(([name, value]) => [value, name]));
const statusCodes = { valid: 0, mapped: 1, deviation: 2, disallowed: 3, ignored: 4 };

const status = new Uint8Array(MAX + 1).fill(statusCodes.disallowed);
const mapping = new Array(MAX + 1);
let covered = 0;
for (const [range, code, mapped] of table) {
    const [first, last] = Array.isArray(range) ? range : [range, range];
    const name = statusNames[code];
    if (!(name in statusCodes)) fail(`unknown status ${code}`);
    for (let cp = first; cp <= last; ++cp) {
        status[cp] = statusCodes[name];
        if (name === "mapped") mapping[cp] = mapped;
        ++covered;
    }
}
if (covered !== MAX + 1) fail(`the mapping table covers ${covered} code points, not all`);

const mappingText = [];
const mappingOffsets = new Map();
function mappingSlice(text) {
    if (!mappingOffsets.has(text)) {
        const points = [...text].map((c) => c.codePointAt(0));
        // Each distinct mapping is stored once.
        mappingOffsets.set(text, mappingText.length);
        mappingText.push(...points);
    }
    return [mappingOffsets.get(text), [...text].length];
}

const mappingRuns = [];
for (let cp = 0; cp <= MAX; ++cp) {
    const key = status[cp] === statusCodes.mapped ? `m:${mapping[cp]}` : `s:${status[cp]}`;
    const last = mappingRuns[mappingRuns.length - 1];
    if (last && last.key === key) continue;
    const [offset, length] = status[cp] === statusCodes.mapped ? mappingSlice(mapping[cp]) : [0, 0];
    if (length > 255) fail(`mapping of U+${cp.toString(16)} is too long`);
    mappingRuns.push({ key, start: cp, status: status[cp], offset, length });
}
if (mappingText.length > 0xffff) fail("the mapping text does not fit 16-bit offsets");

// --- 2. Properties ------------------------------------------------------
const isMark = onlyClass(regexes.combiningMarks);
const isVirama = onlyClass(regexes.combiningClassVirama);
// (L|D) T* ZWNJ T* (R|D): the T class appears twice.
const [joinLeftOrDual, joinTransparent, , joinRightOrDual] = classesOf(regexes.validZWNJ);
const isL = onlyClass(regexes.bidiS1LTR);
const isRtl = onlyClass(regexes.bidiS1RTL);  // R, AL
const [rtlAllowed] = classesOf(regexes.bidiS2);  // R AL AN EN ES CS ET ON BN NSM
const [rtlEnd, isNsm] = classesOf(regexes.bidiS3);  // R AL EN AN, then NSM
const isEn = onlyClass(regexes.bidiS4EN);
const isAn = onlyClass(regexes.bidiS4AN);
const [ltrAllowed] = classesOf(regexes.bidiS5);  // L EN ES CS ET ON BN NSM
const [ltrEnd] = classesOf(regexes.bidiS6);  // L EN
const isBidiDomain = onlyClass(regexes.bidiDomain);  // R AL AN

// Bidi classes as idna.cpp uses them.
const bidi = { other: 0, l: 1, r_al: 2, an: 3, en: 4, nsm: 5, neutral: 6 };  // neutral: ES CS ET ON BN

const properties = new Uint8Array(MAX + 1);
for (let cp = 0; cp <= MAX; ++cp) {
    let b;
    if (isL(cp)) b = bidi.l;
    else if (isRtl(cp)) b = bidi.r_al;
    else if (isAn(cp)) b = bidi.an;
    else if (isEn(cp)) b = bidi.en;
    else if (isNsm(cp)) b = bidi.nsm;
    else if (rtlAllowed(cp) && ltrAllowed(cp)) b = bidi.neutral;
    else b = bidi.other;
    // The sets must agree with RFC 5893's definitions of them.
    const inRtl = [bidi.r_al, bidi.an, bidi.en, bidi.nsm, bidi.neutral].includes(b);
    const inLtr = [bidi.l, bidi.en, bidi.nsm, bidi.neutral].includes(b);
    const endsRtl = [bidi.r_al, bidi.en, bidi.an].includes(b);
    const endsLtr = [bidi.l, bidi.en].includes(b);
    const domain = [bidi.r_al, bidi.an].includes(b);
    if (inRtl !== rtlAllowed(cp) || inLtr !== ltrAllowed(cp) || endsRtl !== rtlEnd(cp) ||
        endsLtr !== ltrEnd(cp) || domain !== isBidiDomain(cp)) {
        fail(`the Bidi sets disagree at U+${cp.toString(16)}`);
    }
    properties[cp] = b | (joinLeftOrDual(cp) ? 8 : 0) | (joinRightOrDual(cp) ? 16 : 0) |
        (joinTransparent(cp) ? 32 : 0) | (isMark(cp) ? 64 : 0) | (isVirama(cp) ? 128 : 0);
}
const propertyRuns = [];
for (let cp = 0; cp <= MAX; ++cp) {
    if (cp > 0 && properties[cp] === properties[cp - 1]) continue;
    propertyRuns.push({ start: cp, value: properties[cp] });
}

// --- Output -------------------------------------------------------------
const hex = (n) => "0x" + n.toString(16).toUpperCase();
function rows(items, perLine) {
    const lines = [];
    for (let i = 0; i < items.length; i += perLine) lines.push("    " + items.slice(i, i + perLine).join(", ") + ",");
    return lines.join("\n");
}

const out = [];
out.push(`// Generated by shell/url/tools/gen_idna_tables.mjs from tr46 ${tr46Package.version}`);
out.push(`// (Unicode ${tr46Package.unicodeVersion || "?"}); do not edit. Included by idna.cpp only.`);
out.push("");
out.push("// IdnaMappingTable status per run of code points: {start, status, mapping length, mapping offset}.");
out.push(`constexpr IdnaMappingRun idna_mappings[${mappingRuns.length}] = {`);
out.push(rows(mappingRuns.map((r) => `{${hex(r.start)}, ${r.status}, ${r.length}, ${r.offset}}`), 6));
out.push("};");
out.push("");
out.push("// The mappings' code points, sliced by idna_mappings.");
out.push(`constexpr char32_t idna_mapping_text[${mappingText.length}] = {`);
out.push(rows(mappingText.map(hex), 12));
out.push("};");
out.push("");
out.push("// Property bits per run of code points: {start, bits} (see IdnaProperty).");
out.push(`constexpr IdnaPropertyRun idna_properties[${propertyRuns.length}] = {`);
out.push(rows(propertyRuns.map((r) => `{${hex(r.start)}, ${r.value}}`), 8));
out.push("};");
process.stdout.write(out.join("\n") + "\n");
