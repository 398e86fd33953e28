// Builds the page as one file: index.html with style.css, app.js, the worker (the module's glue and worker.js)
// and the WebAssembly module (base64) in it. One file needs no server: file:// pages may fetch nothing.
import {createHash} from 'node:crypto';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

const [sourceDir, moduleDir, output] = process.argv.slice(2);
const source = (name) => readFileSync(join(sourceDir, name), 'utf8');

// Text inside a script or style element ends at the first "</script" or "</style"; "<!--" there opens a
// state that can swallow the rest of the page.
function Inline(text, name) {
  if (/<\/(script|style)|<!--/i.test(text)) throw new Error(name + ' holds text that would end its element early');
  return text;
}

const parts = {
  style: Inline(source('style.css'), 'style.css'),
  worker: Inline(readFileSync(join(moduleDir, 'spanscan.js'), 'utf8') + '\n' + source('worker.js'), 'the worker'),
  wasm: readFileSync(join(moduleDir, 'spanscan.wasm')).toString('base64'),
  app: Inline(source('app.js'), 'app.js'),
};
// The page may run its own script and style alone, compile WebAssembly, start its worker from a blob, and fetch
// nothing: the browser refuses any request the page or its worker would make.
const hash = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
parts.csp = [`default-src 'none'`, `script-src ${hash(parts.app)} 'wasm-unsafe-eval'`, `worker-src blob:`,
  `style-src ${hash(parts.style)}`, `img-src data:`, `connect-src 'none'`, `form-action 'none'`, `base-uri 'none'`]
  .join('; ');
let page = source('index.html');
for (const [key, text] of Object.entries(parts)) {
  const marker = `<!-- inline:${key} -->`;
  if (!page.includes(marker)) throw new Error('index.html has no ' + marker);
  // A function, so that "$&" and the like in the text stay as they are.
  page = page.replace(marker, () => text);
}
writeFileSync(output, page);
