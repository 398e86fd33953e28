// The page against the native spanscan on one thread, in the same rounds: CRC-32 of a 256 MiB file, and CRC-32
// brute force over 1 MiB with a target. Whole runs as a user starts them; medians. Run by bench/web-bench.sh.
import {randomFillSync} from 'node:crypto';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {performance} from 'node:perf_hooks';

import {Crc32, Launch, OpenPage, RunNative, Serve} from '../web/test/harness.mjs';

const [pageDir, spanscan, roundsText = '5'] = process.argv.slice(2);
const rounds = Number(roundsText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = mkdtempSync(join(tmpdir(), 'spanscan-web-bench-'));
const large = join(dir, 'large.bin');
const small = join(dir, 'small.bin');
const largeBytes = randomFillSync(Buffer.alloc(256 << 20));
writeFileSync(large, largeBytes);
const smallBytes = largeBytes.subarray(0, 1 << 20);
writeFileSync(small, smallBytes);
// The target: the CRC-32 of a span inside the range, so that the brute force finds it.
const target = Crc32(smallBytes.subarray(0x1234, 0xC0000)).toString(16).toUpperCase().padStart(8, '0');

async function TimeNative(argv) {
  const started = performance.now();
  const result = await RunNative(spanscan, argv);
  return {seconds: (performance.now() - started) / 1000, result};
}

const server = await Serve(pageDir);
const browser = await Launch();
const {page} = await OpenPage(browser, server.url);
// The files as the page gets them from its file input: File objects that the browser reads from disk.
const input = await page.$('#file');
await input.uploadFile(large);
const largeFile = await page.evaluateHandle(() => document.getElementById('file').files[0]);
await input.uploadFile(small);
const smallFile = await page.evaluateHandle(() => document.getElementById('file').files[0]);
const largeInMemory = await page.evaluateHandle(async (file) => new Uint8Array(await file.arrayBuffer()), largeFile);

async function TimePage(argv, file) {
  return page.evaluate(async (argv, file) => {
    const started = performance.now();
    const result = await window.spanscan.run(argv, {[argv.at(-1)]: file});
    return {seconds: (performance.now() - started) / 1000, result};
  }, argv, file);
}

const figures = {nativeCrc: [], pageCrcFile: [], pageCrcBytes: [], pageCrcTwice: [], nativeBrute: [], pageBrute: []};
const outputs = new Map();
const note = (key, {seconds, result}) => {
  figures[key].push(seconds);
  outputs.set(key, result.stdout);
  if (result.status !== 0) throw new Error(`${key} ended with ${result.status}: ${result.stderr}`);
};
for (let round = 0; round < rounds; ++round) {
  note('nativeCrc', await TimeNative(['crc32', large]));
  note('pageCrcFile', await TimePage(['crc32', basename(large)], largeFile));
  note('pageCrcBytes', await TimePage(['crc32', basename(large)], largeInMemory));
  note('pageCrcTwice', await TimePage(['crc32', basename(large), basename(large)], largeInMemory));
  note('nativeBrute', await TimeNative(['crc32', '-s', '-t', target, '--threads', '1', small]));
  note('pageBrute', await TimePage(['crc32', '-s', '-t', target, basename(small)], smallFile));
}
const version = await browser.version();
await browser.close();
await server.close();
rmSync(dir, {recursive: true, force: true});

const same = (a, b) => outputs.get(a) === outputs.get(b);
if (!same('nativeCrc', 'pageCrcFile') || !same('nativeCrc', 'pageCrcBytes') || !same('nativeBrute', 'pageBrute')) {
  throw new Error('the page and the native spanscan disagree: ' + JSON.stringify([...outputs]));
}

const m = Object.fromEntries(Object.entries(figures).map(([key, values]) => [key, median(values)]));
const gbps = (seconds) => ((256 << 20) / seconds / 1e9).toFixed(2);
// The engine's own part: the same bytes, copied into the worker once, read a second time.
const engine = m.pageCrcTwice - m.pageCrcBytes;
console.log(`medians of ${rounds} rounds, ${version} headless against the native spanscan`);
console.log(`CRC-32 of 256 MiB: native ${m.nativeCrc.toFixed(3)} s (${gbps(m.nativeCrc)} GB/s)`);
console.log(`  page, from the file input: ${m.pageCrcFile.toFixed(3)} s (${gbps(m.pageCrcFile)} GB/s, ` +
  `${(m.pageCrcFile / m.nativeCrc).toFixed(2)} x native)`);
console.log(`  page, bytes in the page's memory: ${m.pageCrcBytes.toFixed(3)} s (${gbps(m.pageCrcBytes)} GB/s, ` +
  `${(m.pageCrcBytes / m.nativeCrc).toFixed(2)} x native)`);
console.log(`  the engine's part of it (crc32 FILE FILE, ${m.pageCrcTwice.toFixed(3)} s, less crc32 FILE): ` +
  `${engine.toFixed(3)} s (${gbps(engine)} GB/s, ${(engine / m.nativeCrc).toFixed(2)} x native)`);
console.log(`CRC-32 brute force over 1 MiB with a target, one thread: native ${m.nativeBrute.toFixed(3)} s, ` +
  `page ${m.pageBrute.toFixed(3)} s (${(m.pageBrute / m.nativeBrute).toFixed(2)} x native)`);
