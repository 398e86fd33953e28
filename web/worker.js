// The page's worker: spanscan's engines in WebAssembly on this one thread, one command line at a time, over files
// mounted read-only, with its standard streams handed to the page as bytes as they are written.
// It follows spanscan.js, the module's glue, in one script (see assemble.mjs). A busy worker takes no message: where
// the browser can suspend WebAssembly (JSPI), the engine lets the page's messages in every kYieldMs, at a brute
// force's clock ticks and at its reads of a file. A Cancel among them ends a brute force as Ctrl-C ends the native
// one; where the page has ended the worker instead, the worker stops there (else Chromium ends it 2 s later).
'use strict';

let spanscan = null;     // the module, once instantiated
let wasmExports = null;  // its instance's exports
let run = null;          // the run under way: {id, stdin, stdinAt, reads, ticks, yielded, cancelled}
const kSuspends = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';

const kWorkDir = '/files';
const kProgressMs = 100;
// Each suspension costs a trip through the worker's task queue (some 50 us): 100 a second cost 0.5 %.
const kYieldMs = 10;

function PostOut(stream, buffer, offset, length) {
  if (run === null || length === 0) return;
  const bytes = buffer.slice(offset, offset + length);
  postMessage({type: 'out', id: run.id, stream, bytes}, [bytes.buffer]);
}

// The run's standard input: the bytes given as "-", or none.
function ReadStdin(buffer, offset, length) {
  if (run === null || run.stdin === null) return 0;
  const count = Math.min(length, run.stdin.length - run.stdinAt);
  buffer.set(run.stdin.subarray(run.stdinAt, run.stdinAt + count), offset);
  run.stdinAt += count;
  return count;
}

// Standard input, output and error as devices of their own: no terminal (so spanscan draws no progress line and
// stdout is fully buffered), and output in the chunks spanscan writes, not a call a byte.
function InstallStreams(FS) {
  const kMajor = 80;
  const streams = [
    {path: '/dev/page-stdin', mode: 0o444, read: (stream, buffer, offset, length) => ReadStdin(buffer, offset, length)},
    {path: '/dev/page-stdout', mode: 0o222, write: (stream, buffer, offset, length) => {
      PostOut(1, buffer, offset, length);
      return length;
    }},
    {path: '/dev/page-stderr', mode: 0o222, write: (stream, buffer, offset, length) => {
      PostOut(2, buffer, offset, length);
      return length;
    }},
  ];
  streams.forEach((device, fd) => {
    const dev = FS.makedev(kMajor + fd, 0);
    FS.registerDevice(dev, {
      open: (stream) => { stream.seekable = false; },
      close: () => {},
      read: device.read ?? (() => 0),
      write: device.write ?? (() => { throw new FS.ErrnoError(8 /* EBADF */); }),
    });
    FS.mkdev(device.path, 0o020000 | device.mode, dev);
    FS.close(FS.streams[fd]);
    const opened = FS.open(device.path, fd === 0 ? 0 /* O_RDONLY */ : 1 /* O_WRONLY */);
    if (opened.fd !== fd) throw new Error('standard stream ' + fd + ' landed on ' + opened.fd);
  });
}

// A file's bytes for the mount: given as bytes, or as a File or Blob. Each read of a Blob costs a round trip to the
// browser process that holds it: 256 MiB took 2.6 s in 256 KiB reads (spanscan's chunk), 0.7 s through
// FileReaderSync in 16 MiB blocks, 0.25 s in 32 MiB slices read at once (headless Chromium 156). So a Blob up to
// kHoldLimit is read whole before the run, the slices at once; a larger one in blocks as the run asks for them.
class PageFile {
  static kBlock = 16 << 20;
  static kSlice = 32 << 20;
  static kHoldLimit = 512 << 20;

  constructor(data) {
    this.data = data;
    this.size = data instanceof Blob ? data.size : data.length;
    this.blockAt = 0;
    this.block = null;
    this.slices = null;
  }

  // Reads a Blob up to kHoldLimit into memory, telling onShare the share read. One that cannot be read whole is
  // left to Read, which says so.
  async Hold(onShare) {
    if (!(this.data instanceof Blob) || this.size > PageFile.kHoldLimit) return;
    const count = Math.ceil(this.size / PageFile.kSlice);
    let done = 0;
    const slices = [];
    for (let at = 0; at < this.size; at += PageFile.kSlice) {
      const length = Math.min(PageFile.kSlice, this.size - at);
      slices.push(this.data.slice(at, at + length).arrayBuffer().then((bytes) => {
        if (bytes.byteLength !== length) throw new Error('the file changed');
        onShare(++done / count);
        return new Uint8Array(bytes);
      }));
    }
    try {
      this.slices = await Promise.all(slices);
    } catch {
      this.slices = null;
    }
  }

  // The bytes from position, at most length of them; none at the end. A Blob that can no longer be read (its file
  // changed or went away) is a read error, never its end.
  Read(FS, position, length) {
    if (position >= this.size) return new Uint8Array(0);
    const end = Math.min(this.size, position + length);
    if (!(this.data instanceof Blob)) return this.data.subarray(position, end);
    if (this.slices !== null) {
      // Up to the end of the slice: a short read, which the engine reads on from.
      const slice = this.slices[Math.floor(position / PageFile.kSlice)];
      const from = position % PageFile.kSlice;
      return slice.subarray(from, Math.min(slice.length, from + end - position));
    }
    if (this.block === null || position < this.blockAt || end > this.blockAt + this.block.length) {
      try {
        const bytes = reader.readAsArrayBuffer(this.data.slice(position, Math.max(end, position + PageFile.kBlock)));
        this.block = new Uint8Array(bytes);
      } catch {
        this.block = null;
        throw new FS.ErrnoError(29 /* EIO */);
      }
      this.blockAt = position;
      if (this.block.length < end - position) throw new FS.ErrnoError(29 /* EIO */);
    }
    return this.block.subarray(position - this.blockAt, end - this.blockAt);
  }
}
const reader = new FileReaderSync();

// The mount's files are read as PageFile says; the reads also tell the page how far a plain pass has got.
function ReadThroughPageFiles(FS) {
  FS.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const file = stream.node.contents;
    const bytes = file.Read(FS, position, length);
    buffer.set(bytes, offset);
    const now = performance.now();
    if (run !== null && now - run.reads >= kProgressMs) {
      run.reads = now;
      postMessage({type: 'progress', id: run.id, phase: 'read', share: (position + bytes.length) / file.size});
    }
    return bytes.length;
  };
}

function Mount(files) {
  const FS = spanscan.FS;
  FS.chdir('/');
  if (FS.analyzePath(kWorkDir).exists) {
    FS.unmount(kWorkDir);
  } else {
    FS.mkdir(kWorkDir);
  }
  const blobs = files.map(([name, file]) => ({name, data: file}));
  FS.mount(FS.filesystems.WORKERFS, {blobs}, kWorkDir);
  FS.chdir(kWorkDir);
}

// Then's result, after a suspension that lets the worker's messages in, at most every kYieldMs (then at once
// between them, and always where WebAssembly cannot be suspended).
const yieldChannel = new MessageChannel();
function Suspend(then) {
  const now = performance.now();
  if (!kSuspends || run === null || now - run.yielded < kYieldMs) return then();
  run.yielded = now;
  return new Promise((resolve) => {
    yieldChannel.port1.onmessage = () => resolve(then());
    yieldChannel.port2.postMessage(0);
  });
}

// The engine's clock ticks (spanscan/Console.h, OnScanClock), after Suspendable's suspension: the progress to the
// page, and 1 once the run is cancelled.
function OnScanClock(share) {
  if (run === null) return 0;
  const now = performance.now();
  if (now - run.ticks >= kProgressMs) {
    run.ticks = now;
    postMessage({type: 'progress', id: run.id, phase: 'scan', share});
  }
  return run.cancelled ? 1 : 0;
}

// The module's imports where the engine may be suspended: the clock, and the reads (a plain pass has no clock).
// The glue keeps their names whole (web/CMakeLists.txt links library_exports.js for that).
function Suspendable(imports) {
  const names = ['PageScanClock', 'fd_read', 'fd_pread'];
  for (const functions of new Set(Object.values(imports))) {
    for (const name of names.filter((name) => name in functions)) {
      const original = functions[name];
      functions[name] = new WebAssembly.Suspending((...args) => Suspend(() => original(...args)));
    }
  }
}

async function Run(message) {
  const now = performance.now();
  const stdin = message.stdin instanceof Blob ? new Uint8Array(reader.readAsArrayBuffer(message.stdin)) :
    message.stdin ?? null;
  run = {id: message.id, stdin, stdinAt: 0, reads: now, ticks: now, yielded: now, cancelled: false};
  let status;
  try {
    const files = message.files.map(([name, data]) => [name, new PageFile(data)]);
    await Promise.all(files.map(([, file]) => file.Hold((share) => {
      postMessage({type: 'progress', id: message.id, phase: 'read', share});
    })));
    Mount(files);
    const encoder = new TextEncoder();
    const parts = message.argv.map((arg) => encoder.encode(arg + '\0'));
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    const args = spanscan._malloc(Math.max(size, 1));
    let at = args;
    for (const part of parts) {
      spanscan.HEAPU8.set(part, at);
      at += part.length;
    }
    const call = kSuspends ? WebAssembly.promising(wasmExports.SpanscanRun) : wasmExports.SpanscanRun;
    status = await call(args, size);
    spanscan._free(args);
  } catch (error) {
    postMessage({type: 'failed', id: run.id, message: String(error)});
    run = null;
    return;
  }
  postMessage({type: 'done', id: run.id, status});
  run = null;
}

async function Start(module) {
  spanscan = await SpanscanModule({
    instantiateWasm: (imports, receive) => {
      if (kSuspends) Suspendable(imports);
      WebAssembly.instantiate(module, imports).then((instance) => {
        wasmExports = instance.exports;
        receive(instance);
      });
      return {};
    },
    onScanClock: OnScanClock,
    onAbort: (what) => postMessage({type: 'failed', id: run?.id, message: String(what)}),
  });
  InstallStreams(spanscan.FS);
  ReadThroughPageFiles(spanscan.FS);
  postMessage({type: 'ready', catalogue: JSON.parse(spanscan.UTF8ToString(spanscan._SpanscanCatalogue()))});
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') Start(message.module);
  if (message.type === 'run') Run(message);
  if (message.type === 'cancel' && run !== null && run.id === message.id) run.cancelled = true;
};
