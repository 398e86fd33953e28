// The page: a file chosen or dropped, a spanscan command line made from the form and run in a worker, and what it
// found: the result, the matches as a table, a span map over the file and the bytes of the match clicked.
// window.spanscan.run(argv, files) runs any command line as the native spanscan does, for scripts and tests.

// spanscan's exit statuses (ExitStatus in spanscan/Spanscan.h).
const kStatus = {done: 0, notFound: 1, cancelled: 6};
// Matches kept for the table and the map; a brute force over random data can find millions. The rest are counted.
const kMaxMatches = 100000;
const kShownRows = 1000;
// A Cancel acts within 100 ms: the engine's own end, or else the worker's. The engine hears of it at its next
// clock tick (ticks come every 10 to 90 ms in WebAssembly) and ends after the pass under way, as after Ctrl-C;
// the worker it runs in is ended after kCancelGraceMs and stops at that tick.
const kCancelGraceMs = 50;

const kTexts = {
  en: {
    title: 'spanscan in the browser',
    lead: 'The sums and CRCs of foldscan, wordpoly and quadpoly, any CRC model and modular sums, and every span ' +
      'of a file whose checksum is a given value. The file never leaves this machine: the calculation runs in ' +
      'this page (WebAssembly), and the page sends nothing anywhere.',
    language: '日本語',
    file: 'File',
    choose: 'Choose…',
    drop: 'or drop a file here',
    remove: 'Remove',
    noFile: 'No file chosen',
    bytes: 'bytes',
    calculation: 'Calculation',
    cmdCrc32: 'CRC-32 (quadpoly)',
    cmdCrc16: 'CRC-16, polynomial 1021 (wordpoly)',
    cmdSum: 'Sums: add, subtract, XOR (foldscan)',
    cmdCrc: 'Any CRC model (catalogue or parameters)',
    cmdModsum: 'Modular sum (modsum)',
    operation: 'Operation',
    opAdd: 'add', opSub: 'subtract', opXor: 'XOR',
    initial: 'Initial value',
    model: 'Model',
    modelParameters: 'Parameters…',
    modelAll: 'All models',
    minWidth: 'Leave out models narrower than (bits)',
    width: 'width', poly: 'poly', init: 'init', refin: 'refin', refout: 'refout', xorout: 'xorout',
    accumulator: 'Accumulator (bits)',
    element: 'Element (bytes)',
    endian: 'Byte order',
    little: 'little-endian', big: 'big-endian', both: 'either',
    modulus: 'Modulus (empty: 2^bits)',
    onesComplement: 'One’s complement (end-around carry)',
    negate: 'Negate (the value that makes the block sum to zero)',
    range: 'Range (start offset – end offset, inclusive)',
    rangeHint: 'hexadecimal; -N counts from the end, +N after the start is a length; empty: the whole file',
    target: 'Target',
    targetHint: 'hexadecimal; several: A,B',
    targetEndian: 'Target as stored',
    search: 'Search',
    modePlain: 'The range’s value (with a target: every prefix that matches)',
    modeBrute: 'Brute force: every span in the range',
    modeAfter: 'Each span followed by its stored checksum',
    modeAt: 'Stored checksum at offset',
    storedOrder: 'Stored byte order',
    storedDefault: 'the checksum’s own',
    calculate: 'Calculate',
    cancel: 'Cancel',
    reading: 'Reading the file',
    searching: 'Searching',
    working: 'Calculating',
    result: 'Result',
    commandLine: 'The same command line',
    statusMatched: 'The target matched.',
    statusDone: 'Done.',
    statusNotFound: 'The target matched nowhere in the range.',
    statusCancelled: 'Cancelled: the matches found until then are shown.',
    statusError: 'Error',
    seconds: 's',
    value: 'Value',
    checksum: 'Checksum',
    matches: 'Matches',
    matchCount: (n) => `${n.toLocaleString('en')} match${n === 1 ? '' : 'es'}`,
    countSentence: (n) => ` ${n.toLocaleString('en')} match${n === 1 ? '' : 'es'}.`,
    matchesKept: (n, all) => `the first ${n.toLocaleString('en')} of ${all.toLocaleString('en')} are kept`,
    rowsShown: (n, all) => `showing ${n.toLocaleString('en')} of ${all.toLocaleString('en')} rows; Copy takes all`,
    copy: 'Copy',
    copied: 'Copied.',
    first: 'First', last: 'Last', length: 'Length',
    spanMap: 'Span map',
    spanMapHint: 'The file as a bar, the range in blue, each match’s span under it. Click a span or a row.',
    hexView: 'Bytes',
    hexHint: 'The span’s bytes are marked; a stored checksum after it is shown in orange.',
    sums: 'Sums',
    readWidth: (w) => `width ${w}`,
  },
  ja: {
    title: 'spanscan（ブラウザ版）',
    lead: 'foldscan・wordpoly・quadpoly の加算・CRC、任意の CRC モデルとモジュラー和の計算と、チェックサムが目標値に' +
      '一致するファイル内のすべての範囲の検索。ファイルはこのコンピューターの外に出ません。計算はこのページの中' +
      '（WebAssembly）で行い、ページはどこにも何も送りません。',
    language: 'English',
    file: '対象となるファイル',
    choose: '参照…',
    drop: 'またはここにファイルをドロップ',
    remove: '外す',
    noFile: 'ファイルが選ばれていません',
    bytes: 'バイト',
    calculation: '計算',
    cmdCrc32: 'CRC-32（quadpoly）',
    cmdCrc16: 'CRC-16、生成式 1021（wordpoly）',
    cmdSum: '加算・減算・XOR（foldscan）',
    cmdCrc: '任意の CRC モデル（カタログまたはパラメータ）',
    cmdModsum: 'モジュラー和（modsum）',
    operation: '演算',
    opAdd: '加算', opSub: '減算', opXor: 'XOR',
    initial: '初期値',
    model: 'モデル',
    modelParameters: 'パラメータ指定…',
    modelAll: 'すべてのモデル',
    minWidth: 'これより狭いモデルを除く（ビット）',
    width: 'width', poly: 'poly', init: 'init', refin: 'refin', refout: 'refout', xorout: 'xorout',
    accumulator: 'アキュムレータ（ビット）',
    element: '要素（バイト）',
    endian: 'バイト順',
    little: 'リトルエンディアン', big: 'ビッグエンディアン', both: 'どちらでも',
    modulus: '法（空欄: 2^ビット数）',
    onesComplement: '1 の補数（桁上げを戻す）',
    negate: '符号反転（ブロックとの和が 0 になる値）',
    range: '計算範囲(開始offset - 終了offset)',
    rangeHint: '16 進数。-N は終わりから、+N は開始からの長さ。空欄: ファイル全体',
    target: '目標値',
    targetHint: '16 進数。複数は A,B',
    targetEndian: '目標値の格納順',
    search: '検索',
    modePlain: '計算範囲の値（目標値があれば一致する先頭からの範囲をログに残す）',
    modeBrute: '計算範囲内を総当たり',
    modeAfter: '各範囲の直後に格納されたチェックサム',
    modeAt: '指定オフセットに格納されたチェックサム',
    storedOrder: '格納値のバイト順',
    storedDefault: 'チェックサムの既定',
    calculate: '計算実行',
    cancel: 'キャンセル',
    reading: 'ファイル読み込み中',
    searching: '検索中',
    working: '計算中',
    result: '結果',
    commandLine: '同じ計算のコマンドライン',
    statusMatched: '目標値が見つかりました。',
    statusDone: '計算しました。',
    statusNotFound: '計算範囲内に目標値が見つかりませんでした。',
    statusCancelled: 'キャンセルしました。それまでに見つかった一致を表示しています。',
    statusError: 'エラー',
    seconds: '秒',
    value: '値',
    checksum: 'チェックサム',
    matches: '一致した範囲',
    matchCount: (n) => `一致 ${n.toLocaleString('ja')} 件`,
    countSentence: (n) => `一致 ${n.toLocaleString('ja')} 件。`,
    matchesKept: (n, all) => `${all.toLocaleString('ja')} 件のうち最初の ${n.toLocaleString('ja')} 件を保持`,
    rowsShown: (n, all) => `${all.toLocaleString('ja')} 行のうち ${n.toLocaleString('ja')} 行を表示（コピーは全行）`,
    copy: 'コピー',
    copied: 'コピーしました。',
    first: '開始offset', last: '終了offset', length: '長さ',
    spanMap: 'スパンマップ',
    spanMapHint: '棒がファイル全体、青が計算範囲、その下に一致した範囲。範囲か行をクリックするとバイトを表示します。',
    hexView: 'バイト',
    hexHint: '一致した範囲のバイトに印を付け、直後に格納されたチェックサムは橙色で示します。',
    sums: '計算結果',
    readWidth: (w) => `読込幅[${w}byte]`,
  },
};

const $ = (id) => document.getElementById(id);

let language = (navigator.languages?.[0] ?? navigator.language ?? 'en').toLowerCase().startsWith('ja') ? 'ja' : 'en';
const T = (key, ...args) => {
  const text = kTexts[language][key];
  return typeof text === 'function' ? text(...args) : text;
};

function Hex(value, digits = 8) {
  return value.toString(16).toUpperCase().padStart(digits, '0');
}

// Offsets as the match lines print them: at least 8 digits.
function OffsetHex(value) {
  return Hex(value, 8);
}

// The engine: one worker at a time, started from the module compiled once, and started again after a Cancel it did
// not act on in time.
class Engine {
  constructor(module, workerUrl) {
    this.module = module;
    this.workerUrl = workerUrl;
    this.nextId = 1;
    this.run = null;
    this.queue = Promise.resolve();
    this.Start();
  }

  Start() {
    this.worker = new Worker(this.workerUrl);
    this.ready = new Promise((resolve) => {
      this.onReady = resolve;
    });
    this.worker.onmessage = (event) => this.OnMessage(event.data);
    this.worker.postMessage({type: 'start', module: this.module});
  }

  OnMessage(message) {
    if (message.type === 'ready') {
      this.catalogue = message.catalogue;
      this.onReady();
      return;
    }
    const run = this.run;
    if (run === null || message.id !== run.id) return;
    if (message.type === 'out') {
      if (message.stream === 2 || run.keepOutput) (message.stream === 1 ? run.out : run.err).push(message.bytes);
      if (message.stream === 1) run.onOut?.(message.bytes);
    } else if (message.type === 'progress') {
      run.onProgress?.(message.phase, message.share);
    } else if (message.type === 'done') {
      this.End({status: message.status});
    } else if (message.type === 'failed') {
      // The module aborted: its state is lost with it.
      this.Restart();
      this.End(null, new Error('the engine failed: ' + message.message));
    }
  }

  End(outcome, error) {
    const run = this.run;
    this.run = null;
    if (error) {
      run.reject(error);
    } else {
      run.resolve({...outcome, cancelled: run.cancelRequested === true, stdout: Concat(run.out),
        stderr: Concat(run.err)});
    }
  }

  Restart() {
    this.worker.terminate();
    this.Start();
  }

  // Runs argv over files ([name, Blob or bytes] pairs; "-" is standard input), after the runs before it. Resolves
  // to {status, cancelled, stdout, stderr} with the streams as bytes; hooks.onOut takes standard output as it
  // comes instead, which is then not kept.
  Run(argv, files, hooks = {}) {
    const result = this.queue.then(() => this.ready).then(() => new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.run = {id, resolve, reject, out: [], err: [], keepOutput: !hooks.onOut, ...hooks};
      this.worker.postMessage({type: 'run', id, argv, files: files.filter(([name]) => name !== '-'),
        stdin: files.find(([name]) => name === '-')?.[1] ?? null});
    }));
    this.queue = result.catch(() => {});
    return result;
  }

  // Ends the run under way: the worker is asked to cancel it (a brute force ends at its next clock tick, as
  // after Ctrl-C, and writes what it found); a run still going after kCancelGraceMs (a plain pass, a browser that
  // cannot suspend WebAssembly) ends with the worker, which is then started again.
  Cancel() {
    const run = this.run;
    if (run === null || run.cancelRequested) return;
    run.cancelRequested = true;
    this.worker.postMessage({type: 'cancel', id: run.id});
    setTimeout(() => {
      if (this.run !== run) return;
      this.Restart();
      this.End({status: kStatus.cancelled});
    }, kCancelGraceMs);
  }
}

function Concat(chunks) {
  const all = new Uint8Array(chunks.reduce((size, chunk) => size + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    all.set(chunk, at);
    at += chunk.length;
  }
  return all;
}

function Base64Bytes(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// JSON Lines as they arrive, a chunk at a time. Once keep matches are kept, the later match objects (a brute
// force may write millions) are counted by their opening alone, not parsed.
class JsonLines {
  constructor(keep, onObject, onUnparsedMatch) {
    this.decoder = new TextDecoder();
    this.rest = '';
    this.left = keep;
    this.onObject = onObject;
    this.onUnparsedMatch = onUnparsedMatch;
  }

  Push(bytes) {
    const text = this.rest + this.decoder.decode(bytes, {stream: true});
    const lines = text.split('\n');
    this.rest = lines.pop();
    for (const line of lines) {
      if (line === '') continue;
      const match = line.startsWith('{"type":"match"');
      if (match && this.left === 0) {
        this.onUnparsedMatch();
        continue;
      }
      if (match) --this.left;
      this.onObject(JSON.parse(line));
    }
  }
}

// A command line as a POSIX shell takes it back.
function ShellWord(word) {
  return /^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replaceAll("'", `'\\''`)}'`;
}

// The page's state and its form.
class Page {
  constructor(engine) {
    this.engine = engine;
    this.file = null;
    this.matches = [];
    this.matchTotal = 0;
    this.fileObjects = [];
    this.selected = null;
    this.sortKey = 'first';
    this.sortDown = false;
    this.running = false;
    this.FillModels();
    this.Bind();
    this.ApplyLanguage();
    this.UpdateForm();
  }

  FillModels() {
    const select = $('model');
    for (const params of this.engine.catalogue) {
      const option = document.createElement('option');
      option.value = params.name;
      option.textContent = `${params.name} (${params.width})`;
      option.title = `width=${params.width} poly=${params.poly} init=${params.init} refin=${params.refin} ` +
        `refout=${params.refout} xorout=${params.xorout} check=${params.check}`;
      select.append(option);
    }
    select.value = 'CRC-32/ISO-HDLC';
  }

  Bind() {
    $('file').addEventListener('change', () => this.SetFile($('file').files[0] ?? null));
    $('remove-file').addEventListener('click', () => this.SetFile(null));
    const drop = $('file-section');
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('dragging');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('dragging'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('dragging');
      if (event.dataTransfer.files.length > 0) this.SetFile(event.dataTransfer.files[0]);
    });
    for (const id of ['command', 'model']) $(id).addEventListener('change', () => this.UpdateForm());
    document.querySelectorAll('input[name="mode"]').forEach((input) => {
      input.addEventListener('change', () => this.UpdateForm());
    });
    $('form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.Calculate();
    });
    $('cancel').addEventListener('click', () => this.engine.Cancel());
    $('language').addEventListener('click', () => {
      language = language === 'ja' ? 'en' : 'ja';
      this.ApplyLanguage();
    });
    $('copy').addEventListener('click', () => this.Copy());
    document.querySelectorAll('#matches th[data-key]').forEach((th) => {
      th.addEventListener('click', () => this.SortBy(th.dataset.key));
    });
    $('matches-body').addEventListener('click', (event) => {
      const row = event.target.closest('tr');
      if (row) this.Select(this.matches[Number(row.dataset.index)]);
    });
    $('span-map').addEventListener('click', (event) => this.OnMapClick(event));
    window.addEventListener('resize', () => this.DrawMap());
  }

  ApplyLanguage() {
    document.documentElement.lang = language;
    document.title = T('title');
    document.querySelectorAll('[data-text]').forEach((element) => {
      element.textContent = T(element.dataset.text);
    });
    document.querySelectorAll('[data-placeholder]').forEach((element) => {
      element.placeholder = T(element.dataset.placeholder);
    });
    this.ShowFile();
    if (this.outcome) this.ShowOutcome();
    this.ShowMatches();
  }

  SetFile(file) {
    this.file = file;
    if (file === null) $('file').value = '';
    this.ClearResults();
    this.ShowFile();
    this.UpdateForm();
  }

  ShowFile() {
    $('file-name').textContent = this.file ? this.file.name : T('noFile');
    $('file-size').textContent = this.file ? `${this.file.size.toLocaleString(language)} ${T('bytes')} ` +
      `(${Hex(this.file.size, 1)}h)` : '';
    $('remove-file').hidden = this.file === null;
  }

  Command() {
    return $('command').value;
  }

  Mode() {
    return document.querySelector('input[name="mode"]:checked').value;
  }

  UpdateForm() {
    const command = this.Command();
    document.querySelectorAll('[data-for]').forEach((element) => {
      element.hidden = !element.dataset.for.split(' ').includes(command);
    });
    const stores = command === 'crc' || command === 'modsum';
    for (const mode of ['after', 'at']) {
      const input = document.querySelector(`input[name="mode"][value="${mode}"]`);
      input.disabled = !stores;
      if (!stores && input.checked) document.querySelector('input[name="mode"][value="plain"]').checked = true;
    }
    const mode = this.Mode();
    $('stored-options').hidden = mode !== 'after' && mode !== 'at';
    $('stored-offset').disabled = mode !== 'at';
    $('target').disabled = mode === 'after' || mode === 'at';
    $('model-parameters').hidden = command !== 'crc' || $('model').value !== 'parameters';
    $('model-min-width').hidden = command !== 'crc' || $('model').value !== 'all';
    $('run').disabled = this.file === null || this.running;
    $('cancel').disabled = !this.running;
  }

  // The command line of the form, over the file called name.
  Argv(name) {
    const command = this.Command();
    const argv = [command];
    const value = (id) => $(id).value.trim();
    const option = (flag, id) => {
      if (value(id) !== '') argv.push(flag, value(id));
    };
    if (command === 'sum') {
      argv.push('-o', $('sum-op').value);
      option('-i', 'sum-initial');
    } else if (command === 'crc16') {
      option('-i', 'crc16-initial');
    } else if (command === 'crc') {
      const model = $('model').value;
      if (model === 'parameters') {
        const p = (id) => value(id) || '0';
        argv.push('-m', `width=${p('param-width')} poly=${p('param-poly')} init=${p('param-init')} ` +
          `refin=${$('param-refin').checked} refout=${$('param-refout').checked} xorout=${p('param-xorout')}`);
      } else {
        argv.push('-m', model);
        if (model === 'all') option('--min-width', 'min-width');
      }
    } else if (command === 'modsum') {
      argv.push('--accumulator', $('mod-accumulator').value, '--element', $('mod-element').value);
      if ($('mod-endian').value !== 'little') argv.push('--endian', $('mod-endian').value);
      option('--modulus', 'mod-modulus');
      if ($('mod-ones').checked) argv.push('--ones-complement');
      if ($('mod-negate').checked) argv.push('--negate');
    }
    if (value('range-start') !== '' || value('range-end') !== '') {
      argv.push('-r', `${value('range-start')}:${value('range-end')}`);
    }
    const mode = this.Mode();
    if (mode === 'plain' || mode === 'brute') option('-t', 'target');
    const endian = $('target-endian').value;
    if (command !== 'sum' && endian !== 'little') argv.push('--target-endian', endian);
    if (mode === 'brute') argv.push('-s');
    if (mode === 'after' || mode === 'at') {
      const order = $('stored-order').value === '' ? '' : ':' + $('stored-order').value;
      argv.push('--stored', mode === 'after' ? 'after' + order : `at:${value('stored-offset') || '0'}${order}`);
    }
    if (name.startsWith('-')) argv.push('--');
    argv.push(name);
    return argv;
  }

  ClearResults() {
    this.matches = [];
    this.matchTotal = 0;
    this.fileObjects = [];
    this.errors = [];
    this.selected = null;
    this.outcome = null;
    $('result').hidden = true;
    $('hex').replaceChildren();
    this.ShowMatches();
  }

  async Calculate() {
    if (this.file === null || this.running) return;
    const file = this.file;
    const argv = this.Argv(file.name);
    const jsonArgv = [argv[0], '--json', ...argv.slice(1)];
    this.ClearResults();
    this.running = true;
    document.body.dataset.state = 'running';
    this.UpdateForm();
    this.ShowProgress(null, null);
    const lines = new JsonLines(kMaxMatches, (object) => this.OnObject(object), () => ++this.matchTotal);
    let lastDraw = 0;
    const started = performance.now();
    const outcome = await this.engine.Run(jsonArgv, [[file.name, file]], {
      onOut: (bytes) => {
        lines.Push(bytes);
        const now = performance.now();
        if (now - lastDraw > 500) {
          lastDraw = now;
          this.ShowMatches();
        }
      },
      onProgress: (phase, share) => this.ShowProgress(phase, share),
    });
    this.outcome = {...outcome, argv, seconds: (performance.now() - started) / 1000, file,
      stderrText: new TextDecoder().decode(outcome.stderr)};
    this.running = false;
    $('progress-box').hidden = true;
    this.UpdateForm();
    this.ShowOutcome();
    this.ShowMatches();
    document.body.dataset.state = outcome.cancelled ? 'cancelled' : 'done';
  }

  OnObject(object) {
    if (object.type === 'match') {
      ++this.matchTotal;
      this.matches.push(object);
    } else if (object.type === 'file') {
      this.fileObjects.push(object);
    }
  }

  ShowProgress(phase, share) {
    $('progress-box').hidden = false;
    const bar = $('progress');
    if (share === null) {
      bar.removeAttribute('value');
    } else {
      bar.value = share;
    }
    $('progress-label').textContent = T(phase === 'read' ? 'reading' : phase === 'scan' ? 'searching' : 'working');
    $('progress-share').textContent = share === null ? '' : `${(100 * share).toFixed(1)} %`;
  }

  ShowOutcome() {
    const outcome = this.outcome;
    $('result').hidden = false;
    $('command-line').textContent = ['spanscan', ...outcome.argv].map(ShellWord).join(' ');
    let status;
    let kind;
    if (outcome.cancelled) {
      [status, kind] = [T('statusCancelled'), 'cancelled'];
    } else if (outcome.status === kStatus.done) {
      [status, kind] = [this.TargetGiven(outcome.argv) ? T('statusMatched') : T('statusDone'), 'done'];
    } else if (outcome.status === kStatus.notFound) {
      [status, kind] = [T('statusNotFound'), 'not-found'];
    } else {
      [status, kind] = [`${T('statusError')} (${outcome.status})`, 'error'];
    }
    const count = this.matchTotal > 0 || this.TargetGiven(outcome.argv) ? T('countSentence', this.matchTotal) : '';
    $('status').textContent = `${status}${count} ${outcome.seconds.toFixed(2)} ${T('seconds')}`;
    $('status').dataset.kind = kind;
    $('stderr').textContent = outcome.stderrText;
    // After a Cancel the engine says it was Ctrl-C, as the native one does; the status says it here.
    $('stderr').hidden = outcome.stderrText === '' || outcome.cancelled;
    const values = $('values');
    values.replaceChildren();
    for (const object of this.fileObjects) {
      if (object.result !== undefined) {
        values.append(Row('tr', [object.checksum ?? outcome.argv[0], object.result]));
      }
      if (object.sums) this.ShowSums(values, object.sums);
    }
    $('values-table').hidden = values.children.length === 0;
  }

  ShowSums(values, sums) {
    values.append(Row('tr', [T('sums'), 'BYTE', 'WORD', 'DWORD'], 'th'));
    for (const sum of sums) values.append(Row('tr', [T('readWidth', sum.width), sum.BYTE, sum.WORD, sum.DWORD]));
  }

  TargetGiven(argv) {
    return argv.includes('-t') || argv.includes('--stored');
  }

  SortBy(key) {
    this.sortDown = this.sortKey === key ? !this.sortDown : false;
    this.sortKey = key;
    this.ShowMatches();
  }

  SortedMatches() {
    const key = this.sortKey;
    const field = (match) => key === 'length' ? match.last - match.first + 1 : match[key] ?? '';
    const sign = this.sortDown ? -1 : 1;
    return this.matches.map((match, index) => ({match, index})).sort((a, b) => {
      const x = field(a.match);
      const y = field(b.match);
      return (x < y ? -1 : x > y ? 1 : a.match.first - b.match.first || a.index - b.index) * sign;
    });
  }

  // The count, the map and the table. The map first: the table's new rows would make the map's reading of its
  // width lay the whole page out again (1 s in 3 while 60 000 matches came in).
  ShowMatches() {
    this.DrawMap();
    const section = $('matches-section');
    section.hidden = this.matchTotal === 0;
    $('match-count').textContent = T('matchCount', this.matchTotal);
    $('match-note').textContent = this.matchTotal > this.matches.length ?
      T('matchesKept', this.matches.length, this.matchTotal) :
      this.matches.length > kShownRows ? T('rowsShown', kShownRows, this.matches.length) : '';
    document.querySelectorAll('#matches th[data-key]').forEach((th) => {
      th.dataset.sort = th.dataset.key === this.sortKey ? (this.sortDown ? 'down' : 'up') : '';
    });
    const body = $('matches-body');
    const rows = this.SortedMatches().slice(0, kShownRows).map(({match, index}) => {
      const row = Row('tr', [OffsetHex(match.first), OffsetHex(match.last), Hex(match.last - match.first + 1, 1),
        match.value, this.ChecksumOf(match)]);
      row.dataset.index = index;
      if (match === this.selected) row.classList.add('selected');
      return row;
    });
    body.replaceChildren(...rows);
  }

  // What matched: a CRC model's or a modular sum's name, or for the sums the reading width and accumulator.
  ChecksumOf(match) {
    return match.sum ? `${T('readWidth', match.width)} ${match.sum}` : match.checksum ?? '';
  }

  MatchesText() {
    const header = [T('first'), T('last'), T('length'), T('value'), T('checksum')].join('\t');
    const lines = this.SortedMatches().map(({match}) => [OffsetHex(match.first), OffsetHex(match.last),
      Hex(match.last - match.first + 1, 1), match.value, this.ChecksumOf(match)].join('\t'));
    return [header, ...lines].join('\n') + '\n';
  }

  async Copy() {
    const text = this.MatchesText();
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // Pages opened from disk may not reach the clipboard's interface; a selection still copies.
      const area = document.createElement('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    $('copy-note').textContent = T('copied');
    setTimeout(() => {
      $('copy-note').textContent = '';
    }, 2000);
  }

  // The span map's geometry: the file as a bar, the matches in lanes under it, a lane per span that overlaps the
  // spans before it, as far as the lanes go; the rest share the last lane.
  MapLayout(width) {
    const size = Math.max(this.outcome?.file.size ?? this.file?.size ?? 1, 1);
    const x = (offset) => 8 + (width - 16) * offset / size;
    const kMaxLanes = 24;
    const laneEnds = [];
    const placed = [...this.matches].sort((a, b) => a.first - b.first || a.last - b.last).map((match) => {
      const x0 = x(match.first);
      const x1 = Math.max(x(match.last + 1), x0 + 2);
      let lane = laneEnds.findIndex((end) => end + 3 <= x0);
      if (lane < 0) lane = laneEnds.length < kMaxLanes ? laneEnds.length : kMaxLanes - 1;
      laneEnds[lane] = Math.max(laneEnds[lane] ?? 0, x1);
      return {match, x0, x1, lane};
    });
    return {size, x, placed, lanes: Math.max(laneEnds.length, 1), top: 40, bar: 18, laneHeight: 9};
  }

  DrawMap() {
    const canvas = $('span-map');
    $('map-section').hidden = this.matchTotal === 0 && this.fileObjects.length === 0;
    if ($('map-section').hidden) return;
    const width = canvas.parentElement.clientWidth;
    const layout = this.MapLayout(width);
    const height = layout.top + layout.bar + 10 + layout.lanes * layout.laneHeight + 8;
    const scale = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    canvas.style.height = `${height}px`;
    const g = canvas.getContext('2d');
    g.scale(scale, scale);
    g.clearRect(0, 0, width, height);
    const color = (name) => this.Colour(name);
    g.font = '11px ui-monospace, monospace';
    g.fillStyle = color('--muted');
    g.textBaseline = 'top';
    for (let k = 0; k <= 4; ++k) {
      const offset = Math.min(layout.size - 1, Math.round(layout.size * k / 4));
      const x = layout.x(offset);
      const label = Hex(offset, 1);
      g.fillRect(x, layout.top - 6, 1, 5);
      g.textAlign = k === 0 ? 'left' : k === 4 ? 'right' : 'center';
      g.fillText(label, x, layout.top - 20);
    }
    g.fillStyle = color('--file-bar');
    g.fillRect(layout.x(0), layout.top, layout.x(layout.size) - layout.x(0), layout.bar);
    for (const object of this.fileObjects) {
      if (object.length === 0) continue;
      g.fillStyle = color('--range-bar');
      const x0 = layout.x(object.first);
      g.fillRect(x0, layout.top, Math.max(layout.x(object.first + object.length) - x0, 1), layout.bar);
    }
    const lanesTop = layout.top + layout.bar + 10;
    // Each lane as runs of pixel columns, shaded by how many spans cover them: drawn one by one, 70 000 random
    // spans blended 130 M pixels, 0.4 s a frame without a GPU.
    const columns = Math.ceil(width) + 2;
    const cover = new Int32Array(layout.lanes * columns);
    for (const span of layout.placed) {
      cover[span.lane * columns + Math.floor(span.x0)] += 1;
      cover[span.lane * columns + Math.ceil(span.x1)] -= 1;
    }
    g.fillStyle = color('--span');
    for (let lane = 0; lane < layout.lanes; ++lane) {
      const y = lanesTop + lane * layout.laneHeight;
      for (let x = 0, count = 0, from = 0, shown = 0; x < columns; ++x) {
        count += cover[lane * columns + x];
        if (count === shown) continue;
        if (shown > 0) {
          g.globalAlpha = 1 - 0.2 ** shown;
          g.fillRect(from, y, x - from, layout.laneHeight - 3);
        }
        [from, shown] = [x, count];
      }
    }
    g.globalAlpha = 1;
    const chosen = layout.placed.find((span) => span.match === this.selected);
    if (chosen) {
      const y = lanesTop + chosen.lane * layout.laneHeight;
      // The span in its lane, under the file's bar (the range stays in sight above it), and its two ends joined.
      const under = layout.top + layout.bar - 5;
      g.fillStyle = color('--selected');
      g.fillRect(chosen.x0, y, chosen.x1 - chosen.x0, layout.laneHeight - 3);
      g.fillRect(chosen.x0, under, chosen.x1 - chosen.x0, 5);
      g.fillRect(chosen.x0, under, 1, y - under);
      g.fillRect(chosen.x1 - 1, under, 1, y - under);
    }
    this.layout = {...layout, lanesTop};
    canvas.dataset.spans = String(layout.placed.length);
  }

  // The map's colours from the style sheet, read once for each colour scheme.
  Colour(name) {
    const scheme = matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
    if (this.colours?.scheme !== scheme) this.colours = {scheme, style: getComputedStyle(document.body), names: {}};
    this.colours.names[name] ??= this.colours.style.getPropertyValue(name).trim();
    return this.colours.names[name];
  }

  OnMapClick(event) {
    if (!this.layout) return;
    const box = event.currentTarget.getBoundingClientRect();
    const x = event.clientX - box.left;
    const lane = Math.floor((event.clientY - box.top - this.layout.lanesTop) / this.layout.laneHeight);
    const hits = this.layout.placed.filter((span) => span.lane === lane && span.x0 - 2 <= x && x <= span.x1 + 2);
    if (hits.length === 0) return;
    hits.sort((a, b) => (a.x1 - a.x0) - (b.x1 - b.x0));
    this.Select(hits[0].match);
  }

  Select(match) {
    this.selected = match;
    this.ShowMatches();
    this.ShowBytes(match);
  }

  // The span's first and last rows of 16 bytes, and the bytes after it that hold a stored checksum.
  async ShowBytes(match) {
    const file = this.outcome?.file;
    if (!file) return;
    const stored = this.outcome.argv.includes('--stored') && this.outcome.argv.some((arg) => arg.startsWith('after')) ?
      this.StoredBytes(match) : 0;
    const headEnd = Math.min(match.last + 1, (Math.floor(match.first / 16) + 4) * 16);
    const tailStart = Math.max(headEnd, (Math.floor(match.last / 16) - 2) * 16);
    const pieces = [[Math.floor(match.first / 16) * 16, headEnd]];
    const end = Math.min(file.size, (Math.floor((match.last + stored) / 16) + 1) * 16);
    if (tailStart < end) pieces.push([tailStart, end]);
    const hex = $('hex');
    const rows = [];
    for (const [index, [from, to]] of pieces.entries()) {
      if (index > 0 && from > pieces[index - 1][1]) {
        const gap = document.createElement('div');
        gap.className = 'gap';
        gap.textContent = `… ${(from - pieces[index - 1][1]).toLocaleString(language)} ${T('bytes')} …`;
        rows.push(gap);
      }
      const bytes = new Uint8Array(await file.slice(from, to).arrayBuffer());
      for (let row = from; row < to; row += 16) rows.push(this.HexRow(row, bytes.subarray(row - from, row - from + 16),
        match, stored));
    }
    if (this.selected === match) hex.replaceChildren(...rows);
  }

  StoredBytes(match) {
    const name = match.checksum;
    const params = this.engine.catalogue.find((entry) => entry.name === name);
    if (params) return Math.ceil(params.width / 8);
    return Math.ceil(match.value.length / 2);
  }

  HexRow(at, bytes, match, stored) {
    const row = document.createElement('div');
    const offset = document.createElement('span');
    offset.className = 'offset';
    offset.textContent = OffsetHex(at);
    row.append(offset);
    let ascii = '';
    for (let i = 0; i < 16; ++i) {
      const cell = document.createElement('span');
      const position = at + i;
      if (i < bytes.length) {
        cell.textContent = Hex(bytes[i], 2);
        if (position >= match.first && position <= match.last) cell.className = 'in-span';
        if (position > match.last && position <= match.last + stored) cell.className = 'stored';
        ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? String.fromCharCode(bytes[i]) : '.';
      } else {
        cell.textContent = '  ';
      }
      row.append(cell);
    }
    const text = document.createElement('span');
    text.className = 'ascii';
    text.textContent = ascii;
    row.append(text);
    return row;
  }
}

function Row(tag, cells, cellTag = 'td') {
  const row = document.createElement(tag);
  for (const text of cells) {
    const cell = document.createElement(cellTag);
    cell.textContent = text;
    row.append(cell);
  }
  return row;
}

const module = await WebAssembly.compile(Base64Bytes($('spanscan-wasm').textContent));
const workerSource = new Blob([$('spanscan-worker').textContent], {type: 'text/javascript'});
const engine = new Engine(module, URL.createObjectURL(workerSource));
await engine.ready;

// For scripts and tests: the command line argv (after the program name) over files, an object from names to bytes
// (Uint8Array, ArrayBuffer) or Blobs ("-": standard input, as bytes). Resolves to {status, stdout, stderr} as
// the native spanscan gives them, the streams as text; a Cancel on the page resolves it with status 6.
window.spanscan = {
  async run(argv, files = {}) {
    const list = Object.entries(files).map(([name, data]) => [name, data instanceof ArrayBuffer ?
      new Uint8Array(data) : data]);
    const outcome = await engine.Run(argv.map(String), list);
    const decoder = new TextDecoder();
    return {status: outcome.status, stdout: decoder.decode(outcome.stdout), stderr: decoder.decode(outcome.stderr)};
  },
};
new Page(engine);
document.body.dataset.state = 'ready';
