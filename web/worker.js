// The page's worker: spanscan's engines in WebAssembly on this one thread, one command line at a time, over files
// mounted read-only, with its standard streams handed to the page as bytes as they are written.
// It follows spanscan.js, the module's glue, in one script (see assemble.mjs); a busy worker takes no message,
// so the page's Cancel ends the worker itself.
'use strict';

let spanscan = null;  // the module, once instantiated
let run = null;       // the run under way: {id, stdin, stdinAt, reads}

const kWorkDir = '/files';
const kProgressMs = 100;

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

// A file's bytes for the mount: given as bytes, or as a File or Blob read through FileReaderSync a block ahead.
// Each read of a Blob costs a round trip to the browser process that holds it: 256 MiB took 2.6 s in 256 KiB reads
// (spanscan's chunk), 0.7 s in 16 MiB blocks, 0.6 s read whole (headless Chromium 156).
class PageFile {
  static kBlock = 16 << 20;

  constructor(data) {
    this.data = data;
    this.size = data instanceof Blob ? data.size : data.length;
    this.blockAt = 0;
    this.block = null;
  }

  // The bytes from position, at most length of them; none at the end. A Blob that can no longer be read (its file
  // changed or went away) is a read error, never its end.
  Read(FS, position, length) {
    if (position >= this.size) return new Uint8Array(0);
    const end = Math.min(this.size, position + length);
    if (!(this.data instanceof Blob)) return this.data.subarray(position, end);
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
  const blobs = files.map(([name, data]) => ({name, data: new PageFile(data)}));
  FS.mount(FS.filesystems.WORKERFS, {blobs}, kWorkDir);
  FS.chdir(kWorkDir);
}

function Run(message) {
  run = {id: message.id, stdin: message.stdin ?? null, stdinAt: 0, reads: performance.now()};
  let status;
  try {
    Mount(message.files);
    const encoder = new TextEncoder();
    const parts = message.argv.map((arg) => encoder.encode(arg + '\0'));
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    const args = spanscan._malloc(Math.max(size, 1));
    let at = args;
    for (const part of parts) {
      spanscan.HEAPU8.set(part, at);
      at += part.length;
    }
    status = spanscan._SpanscanRun(args, size);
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
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance));
      return {};
    },
    onProgress: (share) => {
      if (run !== null) postMessage({type: 'progress', id: run.id, phase: 'scan', share});
    },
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
};
