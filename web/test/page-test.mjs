// The page in headless Chromium against the native spanscan: a table of command lines through
// window.spanscan.run compared byte for byte (status, standard output, standard error); then the page as a user
// drives it: a file through the file input, a brute force, the match table, its sort and copy, the span map and
// the hex view; a Cancel of a long brute force, timed; the texts in Japanese; the page opened from disk; and no
// request from the page after its load. Usage: node page-test.mjs PAGE_DIR NATIVE_SPANSCAN
import assert from 'node:assert/strict';
import {closeSync, mkdtempSync, openSync, rmSync, truncateSync, writeFileSync, writeSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';

import {BusyWorkers, Crc32, Launch, NetworkRequests, OpenPage, RunNative, RunPage, Serve, StoppedAfter}
  from './harness.mjs';

const [pageDir, spanscan] = process.argv.slice(2);
if (!pageDir || !spanscan) throw new Error('usage: node page-test.mjs PAGE_DIR NATIVE_SPANSCAN');

// Random bytes from a fixed seed (xorshift32), so that a failure can be run again as it was.
const kSeed = 0x5EED2027;
function RandomBytes(size, seed = kSeed) {
  const bytes = Buffer.alloc(size);
  let x = seed >>> 0;
  for (let i = 0; i < size; ++i) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    bytes[i] = x & 0xFF;
  }
  return bytes;
}

const Crc32Hex = (bytes) => Crc32(bytes).toString(16).toUpperCase().padStart(8, '0');

// A firmware-like image: random bytes, and after the span [first, last] its CRC-32, little-endian.
function Firmware(size, first, last, seed) {
  const bytes = RandomBytes(size, seed);
  bytes.writeUInt32LE(Crc32(bytes.subarray(first, last + 1)), last + 1);
  return bytes;
}

const image = Buffer.from('123456789');
const random = RandomBytes(64 << 10);
// 256 KiB: besides its real span, CRC-32 matches about n^2 / 2^33 = 8 spans by chance.
const firmware = Firmware(256 << 10, 0x100, 0x2FFFB, kSeed + 1);
// An IPv4 header whose checksum field (bytes 10 and 11) is zero.
const header = Buffer.from('450000730000400040110000c0a80001c0a800c7', 'hex');
const files = {
  'image.bin': image,
  'random.bin': random,
  'firmware.bin': firmware,
  'header.bin': header,
  'empty.bin': Buffer.alloc(0),
  'models.txt': Buffer.from('# two models\nCRC-32C\n\nwidth=16 poly=8005 init=0 refin=true\n'),
  'dir/日本語 ファイル.bin': image,
  'tab\tname.bin': image,
};

// Each command line runs in a directory holding files; stdin, where given, is standard input's bytes.
const cases = [
  {argv: ['crc32', 'image.bin']},
  {argv: ['crc32', 'image.bin', 'random.bin', 'firmware.bin']},
  {argv: ['crc16', '-t', '6F91', 'image.bin']},
  {argv: ['crc16', '-i', '0', '-r', '100:+100', 'random.bin']},
  {argv: ['sum', '--op', 'xor', '-r', '0:-2', 'image.bin']},
  {argv: ['sum', '-t', '24', '-r', '0:7', 'image.bin']},
  {argv: ['sum', '-o', 'sub', '-i', '5', '--json', 'random.bin']},
  {argv: ['crc32', '-t', 'CBF43926', '-s', '-n', 'image.bin']},
  {argv: ['crc32', '-r', ':', 'image.bin', '-'], stdin: image},
  {argv: ['crc32'], stdin: random},
  {argv: ['crc32', '-'], stdin: Buffer.alloc(0)},
  {argv: ['crc32', '-r', '0:FF', 'image.bin']},
  {argv: ['crc32', 'image.bin', '0', 'FF']},
  {argv: ['crc32', '-p', '-r', '0:FF', 'image.bin']},
  {argv: ['crc32', '-c', 'CBF43926', 'image.bin']},
  {argv: ['crc32', '-c', '12345678', 'image.bin', 'random.bin']},
  {argv: ['crc32', '--crlf', '-t', 'CBF43926', 'image.bin']},
  {argv: ['crc32', '-s', '-t', Crc32Hex(random.subarray(0x10, 0x8000)), 'random.bin']},
  {argv: ['crc32', '-s', '-t', `${Crc32Hex(random.subarray(3, 900))},${Crc32Hex(random.subarray(0, 1))}`,
    '--target-endian', 'both', '--json', 'random.bin']},
  {argv: ['crc16', '-s', '-t', '1234', '-n', 'random.bin']},
  {argv: ['sum', '-s', '-t', '1FF', '-n', '-r', '0:3FF', 'random.bin']},
  {argv: ['crc', '-m', 'CRC-64/XZ', 'image.bin']},
  {argv: ['crc', '-m', 'width=16 poly=1021 init=FFFF refin=false', 'image.bin']},
  {argv: ['crc', '-m', '@models.txt', '--json', 'image.bin']},
  {argv: ['crc', '-m', 'CRC-32', '--stored', 'after', 'firmware.bin']},
  {argv: ['crc', '-m', 'CRC-32', '--stored', 'after', '-'], stdin: firmware},
  {argv: ['crc', '-m', 'CRC-32', '--stored', `at:${(0x2FFFC).toString(16)}`, '-r', '100:2FFFB', 'firmware.bin']},
  {argv: ['crc', '-m', 'all', '--min-width', '24', '--stored', 'after:big', '--json', '-r', ':FFF', 'firmware.bin']},
  {argv: ['crc', '-m', 'all', '-n', '-t', '0', 'image.bin']},
  {argv: ['crc', '--list-models']},
  {argv: ['modsum', '--accumulator', '8', '--negate', 'image.bin']},
  {argv: ['modsum', '--element', '2', '--endian', 'big', '--ones-complement', '--negate', 'header.bin']},
  {argv: ['modsum', '--accumulator', '32', '--element', '4', '--stored', 'after', '-n', 'random.bin']},
  {argv: ['modsum', '--element', '4', 'image.bin']},
  {argv: ['modsum', '--modulus', 'FF', '-s', '-t', '7', '--json', '-r', '0:3FF', 'random.bin']},
  // --as-dialog: what the dialogs show for those field texts.
  {argv: ['crc32', '--as-dialog', 'image.bin', '0', 'FF']},
  {argv: ['crc32', '--as-dialog', '-t', 'CBF43926', '-l', '-s', 'image.bin', '0', '8']},
  {argv: ['crc32', '--as-dialog', '-t', 'ffffffff', '-l', 'image.bin', '3', '1']},
  {argv: ['crc16', '--as-dialog', '-i', '0', '-t', '31C3', '-l', '-s', 'random.bin', '0', 'FFF']},
  {argv: ['sum', '--as-dialog', '-o', 'add', '-t', '24', '-l', 'image.bin', '0', '7']},
  {argv: ['sum', '--as-dialog', '-o', 'xor', '-t', '31', '-l', '-s', 'random.bin', '0x10', '2FFzz']},
  {argv: ['crc32', '--as-dialog', '-n', '-t', '0', '-l', '-s', 'random.bin', '0', 'FFF']},
  {argv: ['crc32', '--as-dialog', 'missing.bin', '0', '8']},
  // Names, errors and exit statuses.
  {argv: ['crc32', '--json', '-t', 'CBF43926', '-s', 'image.bin', 'missing.bin']},
  {argv: ['crc32', '--json', '-r', '2:-3', 'image.bin', 'random.bin', 'empty.bin']},
  {argv: ['crc32', 'dir/日本語 ファイル.bin', 'tab\tname.bin', 'dir']},
  {argv: ['crc32', '-s', '-t', '0', 'empty.bin']},
  {argv: ['crc32', 'missing.bin']},
  {argv: ['crc32', '--bogus', 'image.bin']},
  {argv: ['crc', 'image.bin']},
  {argv: ['crc', '-m', 'NO-SUCH-CRC', 'image.bin']},
  {argv: ['crc', '-m', '@missing.txt', 'image.bin']},
  {argv: ['nosuchcommand']},
  {argv: ['crc32', '-r', '5:2', 'image.bin']},
  {argv: ['--help']},
  {argv: ['help', 'crc']},
  {argv: ['modsum', '--help']},
  {argv: ['--version']},
];

let failures = 0;
function Check(name, fn) {
  try {
    fn();
    console.log(`ok   ${name}`);
  } catch (error) {
    ++failures;
    console.log(`FAIL ${name}\n${error.message}`);
  }
}

const server = await Serve(pageDir);
const browser = await Launch();
const english = await OpenPage(browser, server.url);
const {page} = english;
console.log(`seed ${kSeed.toString(16)}; ${await browser.version()}`);

// 1. The table: every case through the page and natively, compared whole.
for (const c of cases) {
  const native = await RunNative(spanscan, c.argv, files, c.stdin ?? null);
  const browsed = await RunPage(page, c.argv, files, c.stdin ?? null);
  Check(`run ${JSON.stringify(c.argv)}${c.stdin ? ' < stdin' : ''}: status ${native.status}`, () => {
    assert.deepEqual(browsed, native);
  });
}

// 2. A user's brute force: the file through the file input, the matches in the table and on the map.
const dir = mkdtempSync(join(tmpdir(), 'spanscan-page-test-'));
const firmwarePath = join(dir, 'firmware.bin');
writeFileSync(firmwarePath, firmware);
const target = Crc32Hex(firmware.subarray(0x100, 0x2FFFC));
await (await page.$('#file')).uploadFile(firmwarePath);
await page.select('#command', 'crc32');
await page.$eval('#target', (input, value) => {
  input.value = value;
}, target);
await page.click('input[name="mode"][value="brute"]');
await page.click('#run');
await page.waitForSelector('body[data-state="done"]', {timeout: 60000});
const expected = await RunNative(spanscan, ['crc32', '--json', '-t', target, '-s', 'firmware.bin'], files);
const expectedMatches = expected.stdout.split('\n').filter((line) => line.startsWith('{"type":"match"'))
  .map((line) => JSON.parse(line));
const shown = await page.evaluate(() => ({
  commandLine: document.getElementById('command-line').textContent,
  count: document.getElementById('match-count').textContent,
  rows: [...document.querySelectorAll('#matches-body tr')].map((row) => [...row.cells].map((cell) => cell.textContent)),
  spans: Number(document.getElementById('span-map').dataset.spans),
}));
const hex = (value) => value.toString(16).toUpperCase().padStart(8, '0');
Check('brute force from the file input: the same matches as native, in the table', () => {
  assert.equal(shown.commandLine, `spanscan crc32 -t ${target} -s firmware.bin`);
  assert.ok(expectedMatches.length >= 1);
  assert.deepEqual(shown.rows.map((row) => row.slice(0, 4)), expectedMatches.map((match) =>
    [hex(match.first), hex(match.last), (match.last - match.first + 1).toString(16).toUpperCase(), match.value]));
  assert.equal(shown.count, `${expectedMatches.length} match${expectedMatches.length === 1 ? '' : 'es'}`);
});
// The map: every match has a span drawn, in the span colour, under the file's bar.
const drawn = await page.evaluate(() => {
  const canvas = document.getElementById('span-map');
  const g = canvas.getContext('2d');
  const pixels = g.getImageData(0, 0, canvas.width, canvas.height).data;
  let painted = 0;
  for (let i = 3; i < pixels.length; i += 4) painted += pixels[i] > 0 ? 1 : 0;
  return {painted, width: canvas.width, height: canvas.height, spans: Number(canvas.dataset.spans)};
});
Check('the span map is drawn with a span per match', () => {
  assert.equal(drawn.spans, expectedMatches.length);
  assert.ok(drawn.painted > drawn.width * 10, `only ${drawn.painted} pixels painted`);
});

// A stored-checksum search, the real span clicked in the table: its bytes and the stored CRC in the hex view.
await page.select('#command', 'crc');
await page.select('#model', 'CRC-32/ISO-HDLC');
await page.click('input[name="mode"][value="after"]');
await page.click('#run');
await page.waitForSelector('body[data-state="done"]', {timeout: 60000});
await page.evaluate(() => {
  const row = [...document.querySelectorAll('#matches-body tr')].find((r) => r.cells[0].textContent === '00000100' &&
    r.cells[1].textContent === '0002FFFB');
  row.click();
});
await page.waitForFunction(() => document.querySelectorAll('#hex .stored').length === 4);
const hexView = await page.evaluate(() => ({
  stored: [...document.querySelectorAll('#hex .stored')].map((cell) => cell.textContent).join(''),
  firstRow: document.querySelector('#hex div').textContent,
  selected: [...document.querySelectorAll('#matches-body tr.selected')].map((row) => row.cells[0].textContent),
}));
Check('--stored after: the real span clicked in the table, its bytes and the stored CRC-32 in the hex view', () => {
  assert.equal(hexView.stored, firmware.subarray(0x2FFFC, 0x30000).toString('hex').toUpperCase());
  assert.ok(hexView.firstRow.startsWith('00000100'), hexView.firstRow);
  assert.deepEqual(hexView.selected, ['00000100']);
});
// A click where the map shows another span selects it: a pixel in the span colour (not the selected span's) with
// the same colour either side, from the bottom lane up, away from the selected span in the first lanes.
const spot = await page.evaluate(() => {
  const canvas = document.getElementById('span-map');
  canvas.scrollIntoView({block: 'center'});
  const box = canvas.getBoundingClientRect();
  const scale = canvas.width / box.width;
  const {data} = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  const span = (x, y) => {
    const at = (y * canvas.width + x) * 4;
    return data[at + 3] > 0 && data[at + 1] > data[at];
  };
  for (let y = canvas.height - 1; y > 0; --y) {
    for (let x = 2; x < canvas.width - 2; ++x) {
      if (span(x - 2, y) && span(x, y) && span(x + 2, y)) return {x: box.left + x / scale, y: box.top + y / scale};
    }
  }
  return null;
});
await page.mouse.click(spot.x, spot.y);
const mapSelected = await page.waitForFunction(() => {
  const row = document.querySelector('#matches-body tr.selected');
  const first = document.querySelector('#hex div .offset');
  return row && first && row.cells[0].textContent !== '00000100' &&
    parseInt(first.textContent, 16) === (parseInt(row.cells[0].textContent, 16) & ~15);
}, {timeout: 5000}).then(() => true, () => false);
Check('a click on the span map selects the span there, and its bytes show', () => assert.ok(mapSelected));

// Sorting and copying.
await page.click('#matches th[data-key="length"]');
await page.click('#matches th[data-key="length"]');
const lengths = await page.$$eval('#matches-body tr', (rows) => rows.map((row) =>
  parseInt(row.cells[2].textContent, 16)));
await browser.defaultBrowserContext().overridePermissions(server.url, ['clipboard-read', 'clipboard-write',
  'clipboard-sanitized-write']);
await page.click('#copy');
const copied = await page.evaluate(() => navigator.clipboard.readText());
Check('the table sorts by a column and copies as tab-separated lines', () => {
  assert.deepEqual(lengths, [...lengths].sort((a, b) => b - a));
  const lines = copied.trimEnd().split('\n');
  assert.equal(lines.length, lengths.length + 1);
  assert.equal(lines[0], 'First\tLast\tLength\tValue\tChecksum');
  assert.equal(parseInt(lines[1].split('\t')[2], 16), lengths[0]);
});

// A file larger than the page reads whole before a run (512 MiB), read in blocks as the engine asks: a sparse
// 640 MiB with bytes set around the blocks' edges, whole and from an odd offset, against native on the same file.
const sparsePath = join(dir, 'sparse.bin');
writeFileSync(sparsePath, '');
truncateSync(sparsePath, 640 << 20);
const marks = [0, (16 << 20) - 1, 16 << 20, (32 << 20) + 7, 555555555, (640 << 20) - 1];
const fd = openSync(sparsePath, 'r+');
marks.forEach((at, k) => writeSync(fd, Buffer.from([0x11 * (k + 1)]), 0, 1, at));
closeSync(fd);
await (await page.$('#file')).uploadFile(sparsePath);
for (const argv of [['crc32', 'sparse.bin'], ['crc32', '-r', 'FFFFFF:+1000002', 'sparse.bin']]) {
  const native = await RunNative(spanscan, argv.map((arg) => arg === 'sparse.bin' ? sparsePath : arg));
  const browsed = await page.evaluate((argv) => window.spanscan.run(argv,
    {'sparse.bin': document.getElementById('file').files[0]}), argv);
  Check(`a file past the page's hold, ${JSON.stringify(argv)}: as native`, () => assert.deepEqual(browsed, native));
}

// 3. Cancel, of a brute force and of a plain pass that run for seconds: the time from the click to the page's
// cancelled state, and to the last moment the engine's thread used the CPU (a brute force ends at its next clock
// tick; a plain pass's worker is ended, and stops at its next read).
async function TimedCancel(path, command, mode, target) {
  await (await page.$('#file')).uploadFile(path);
  await page.select('#command', command);
  await page.$eval('#target', (input, value) => {
    input.value = value;
  }, target);
  await page.click(`input[name="mode"][value="${mode}"]`);
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('progress').value > 0.05, {timeout: 60000});
  const browserPid = browser.process().pid;
  const threads = await BusyWorkers(browserPid, 300);
  await page.evaluate(() => {
    window.cancelTiming = new Promise((resolve) => {
      document.getElementById('cancel').addEventListener('click', (event) => {
        const clicked = event.timeStamp;
        new MutationObserver((records, observer) => {
          if (document.body.dataset.state !== 'cancelled') return;
          observer.disconnect();
          resolve(performance.now() - clicked);
        }).observe(document.body, {attributes: true});
      }, {capture: true, once: true});
    });
  });
  const clickedAt = Date.now();
  await page.click('#cancel');
  const stopped = await StoppedAfter(browserPid, threads, clickedAt, 3000);
  const latency = await page.evaluate(() => window.cancelTiming);
  const status = await page.$eval('#status', (element) => element.dataset.kind);
  const after = await RunPage(page, ['crc32', 'image.bin'], files);
  console.log(`cancel of ${command} ${mode}: ${latency.toFixed(1)} ms from the click to the cancelled page; the ` +
    `engine's thread (${threads.join(', ')}) last ran ${stopped} ms after the click`);
  Check(`Cancel of ${command} ${mode}: the page within 100 ms, the engine stopped (not by Chromium's 2 s backstop), ` +
    'the page runs on', () => {
    assert.equal(threads.length, 1, `busy worker threads: ${threads}`);
    assert.ok(latency < 100, `${latency} ms`);
    assert.ok(stopped < 1000, `the engine ran ${stopped} ms after the click`);
    assert.equal(status, 'cancelled');
    assert.deepEqual(after, {status: 0, stdout: 'CBF43926\n', stderr: ''});
  });
}
const longPath = join(dir, 'long.bin');
writeFileSync(longPath, RandomBytes(24 << 20, kSeed + 2));
await TimedCancel(longPath, 'crc32', 'brute', '12345678');
// 1 GiB of zeros, which the browser reads at some 0.3 GB/s: seconds of plain pass.
const hugePath = join(dir, 'huge.bin');
writeFileSync(hugePath, '');
truncateSync(hugePath, 1 << 30);
await TimedCancel(hugePath, 'crc32', 'plain', '');

// 4. The texts follow the browser's language.
const japanese = await OpenPage(browser, server.url, {language: 'ja-JP,ja'});
const texts = await japanese.page.evaluate(() => ({
  lang: document.documentElement.lang,
  run: document.getElementById('run').textContent,
  range: document.querySelector('[data-text="range"]').textContent,
  target: document.querySelector('[data-text="target"]').textContent,
  brute: document.querySelector('[data-text="modeBrute"]').textContent,
}));
Check('Japanese texts for a Japanese browser, in the tools\' terms', () => {
  assert.deepEqual(texts, {lang: 'ja', run: '計算実行', range: '計算範囲(開始offset - 終了offset)', target: '目標値',
    brute: '計算範囲内を総当たり'});
});
await japanese.page.close();

// 5. Opened from disk, with no server at all.
const fromDisk = await OpenPage(browser, pathToFileURL(join(pageDir, 'index.html')).href);
const diskRun = await RunPage(fromDisk.page, ['crc32', 'image.bin'], files);
Check('the page opened from disk runs', () => assert.deepEqual(diskRun, {status: 0, stdout: 'CBF43926\n', stderr: ''}));
await fromDisk.page.close();

// 6. Nothing left the page once it had loaded: no request from the page or its workers, none at the server but the
// page loads, no error (the page's Content-Security-Policy would report what it blocked), and that policy in force.
const sent = [...NetworkRequests(english.requests), ...NetworkRequests(japanese.requests),
  ...NetworkRequests(fromDisk.requests)];
const atServer = server.requests.filter((request) => request.url !== '/');
const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
console.log(`requests after the load: ${sent.length} from the pages and their workers, ${atServer.length} more ` +
  `at the server than the ${server.requests.length - atServer.length} page loads`);
Check('no request after the page has loaded, and a policy that allows none', () => {
  assert.deepEqual(sent, []);
  assert.deepEqual(atServer, []);
  assert.deepEqual([...english.errors, ...japanese.errors, ...fromDisk.errors], []);
  assert.match(policy, /default-src 'none'/);
  assert.match(policy, /connect-src 'none'/);
});

await browser.close();
await server.close();
rmSync(dir, {recursive: true, force: true});
console.log(failures === 0 ? `all ${cases.length} command lines and the page's checks passed` :
  `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
