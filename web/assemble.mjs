// Builds the page as one file: index.html with style.css, app.js, the worker (the module's glue and worker.js)
// and the WebAssembly module (base64) in it. One file needs no server: file:// pages may fetch nothing.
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
let page = source('index.html');
for (const [key, text] of Object.entries(parts)) {
  const marker = `<!-- inline:${key} -->`;
  if (!page.includes(marker)) throw new Error('index.html has no ' + marker);
  // A function, so that "$&" and the like in the text stay as they are.
  page = page.replace(marker, () => text);
}
writeFileSync(output, page);
