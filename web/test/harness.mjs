// What the page's test and its benchmark share: the page served from 127.0.0.1, headless Chromium driving it, a
// record of every request, and the native spanscan run over the same files.
import {spawn} from 'node:child_process';
import {accessSync, constants, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import http from 'node:http';
import {tmpdir} from 'node:os';
import {delimiter, dirname, join, normalize, resolve as resolvePath} from 'node:path';

import puppeteer from 'puppeteer-core';

// CRC-32/ISO-HDLC of bytes, bit by bit as its definition goes (node's zlib.crc32 came only with node 20.15).
export function Crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >>> 1) ^ 0xEDB88320 : crc >>> 1;
  }
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// The first program called name on PATH.
export function OnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    const path = join(dir, name);
    try {
      accessSync(path, constants.X_OK);
      return path;
    } catch {
      // not here
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// Serves the files of dir on 127.0.0.1, recording every request with the time it came.
export async function Serve(dir) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push({url: request.url, method: request.method, at: Date.now()});
    const path = normalize(join(dir, decodeURIComponent(request.url.split('?')[0])));
    if (!path.startsWith(normalize(dir)) || request.method !== 'GET') {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(path.endsWith('/') ? join(path, 'index.html') : path);
      const type = path.endsWith('.html') || path.endsWith('/') ? 'text/html; charset=utf-8' :
        'application/octet-stream';
      response.writeHead(200, {'content-type': type}).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  // Chromium drops its connections as it closes; a reset is no error of the page's.
  server.on('connection', (socket) => socket.on('error', () => {}));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, port: server.address().port, requests,
    close: () => new Promise((resolve) => server.close(resolve))};
}

// Debian's chromium, headless. The sandbox needs user namespaces that root does not get: only root runs without.
// Chromium's own traffic (updates, time, sync) is switched off as far as flags go; what the page sends is recorded
// by OpenPage, whatever Chromium does besides.
export async function Launch() {
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps', '--disable-extensions'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: OnPath('chromium'), headless: true, args});
}

// Opens the page and waits until its engine is ready. From then on every request, WebSocket and console error of
// the page and of its workers is recorded in the lists returned (a Content-Security-Policy violation is such an
// error); the page itself and its workers load from local blobs, which are no network.
export async function OpenPage(browser, url, {language = 'en-US,en', width = 1100, height = 900} = {}) {
  const page = await browser.newPage();
  await page.setViewport({width, height});
  const session = await page.createCDPSession();
  await session.send('Emulation.setUserAgentOverride', {userAgent: await browser.userAgent(),
    acceptLanguage: language});
  const errors = [];
  const requests = [];
  let loaded = false;
  const watch = async (client) => {
    await client.send('Network.enable');
    client.on('Network.requestWillBeSent', (event) => {
      if (loaded) requests.push(event.request.url);
    });
    client.on('Network.webSocketCreated', (event) => requests.push(event.url));
  };
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await watch(session);
  page.on('workercreated', async (worker) => {
    worker.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    try {
      await watch(worker.client);
    } catch {
      // a worker that ended at once (a Cancel) has nothing to record
    }
  });
  await page.goto(url);
  await page.waitForSelector('body[data-state="ready"]', {timeout: 60000});
  loaded = true;
  return {page, requests, errors};
}

// What the page's requests after its load reached beyond the machine: none but blob: and data: URLs, which are
// local.
export function NetworkRequests(urls) {
  return urls.filter((url) => !url.startsWith('blob:') && !url.startsWith('data:'));
}

// The native spanscan over files (name to bytes) in a fresh directory, stdin the bytes given or empty.
export function RunNative(spanscan, argv, files = {}, stdin = null) {
  const dir = mkdtempSync(join(tmpdir(), 'spanscan-page-'));
  for (const [name, bytes] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), {recursive: true});
    writeFileSync(join(dir, name), bytes);
  }
  return new Promise((resolve, reject) => {
    const child = spawn(resolvePath(spanscan), argv, {cwd: dir});
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    child.on('error', reject);
    child.on('close', (status) => {
      rmSync(dir, {recursive: true, force: true});
      resolve({status, stdout: Buffer.concat(out).toString('utf8'), stderr: Buffer.concat(err).toString('utf8')});
    });
    child.stdin.on('error', () => {});
    child.stdin.end(stdin ?? Buffer.alloc(0));
  });
}

// The same through the page: files and stdin go over as base64.
export async function RunPage(page, argv, files = {}, stdin = null) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]);
  if (stdin !== null) encoded.push(['-', Buffer.from(stdin).toString('base64')]);
  return page.evaluate(async (argv, encoded) => {
    const decode = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    return window.spanscan.run(argv, Object.fromEntries(encoded.map(([name, text]) => [name, decode(text)])));
  }, argv, encoded);
}

// The Web Workers' threads of the processes under pid (each thread named DedicatedWorker, from /proc), as
// "pid/tid" to the CPU ticks it has used (utime + stime, 10 ms each): the page's engine runs in one, and nothing
// else of the page does.
export function WorkerThreads(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // the process ended while the list was read
    }
  }
  const threads = new Map();
  for (const stack = [pid]; stack.length > 0;) {
    const process = stack.pop();
    stack.push(...(children.get(process) ?? []));
    try {
      for (const thread of readdirSync(`/proc/${process}/task`)) {
        const stat = readFileSync(`/proc/${process}/task/${thread}/stat`, 'utf8');
        if (!stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).startsWith('DedicatedWorker')) continue;
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads.set(`${process}/${thread}`, Number(fields[11]) + Number(fields[12]));
      }
    } catch {
      // the process or thread ended while it was read
    }
  }
  return threads;
}

// The worker threads that used CPU in the next ms milliseconds.
export async function BusyWorkers(pid, ms) {
  const before = WorkerThreads(pid);
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = [...WorkerThreads(pid)];
  return after.filter(([thread, ticks]) => ticks > (before.get(thread) ?? 0)).map(([thread]) => thread);
}

// Waits until threads use no more CPU (none for 200 ms, or gone), for at most ms; resolves to the milliseconds from
// since (a Date.now() time) to the last sample at which one had used more. Ticks are 10 ms, so a thread is seen
// running up to 10 ms late.
export async function StoppedAfter(pid, threads, since, ms) {
  let ticks = WorkerThreads(pid);
  let last = Date.now();
  for (const end = Date.now() + ms; Date.now() < end && Date.now() - last < 200;) {
    await new Promise((resolve) => setTimeout(resolve, 2));
    const now = WorkerThreads(pid);
    if (threads.some((thread) => now.has(thread) && now.get(thread) > ticks.get(thread))) last = Date.now();
    ticks = now;
  }
  return last - since;
}
