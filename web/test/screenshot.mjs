// The span map of a firmware-like image for the README: 1 MiB of random bytes whose span 200-DFFFB is followed by
// its CRC-32, searched with crc -m CRC-32 --stored after (about 128 spans match by chance), the real span clicked.
// Usage: node screenshot.mjs PAGE_DIR OUTPUT_PNG
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {Crc32, Launch, OpenPage, Serve} from './harness.mjs';

const [pageDir, output] = process.argv.slice(2);
const image = Buffer.alloc(1 << 20);
let x = 0x2027;
for (let i = 0; i < image.length; ++i) {
  x = (Math.imul(x, 1103515245) + 12345) >>> 0;
  image[i] = x >>> 24;
}
image.writeUInt32LE(Crc32(image.subarray(0x200, 0xDFFFC)), 0xDFFFC);
const dir = mkdtempSync(join(tmpdir(), 'spanscan-screenshot-'));
const path = join(dir, 'firmware.bin');
writeFileSync(path, image);

const server = await Serve(pageDir);
const browser = await Launch();
const {page} = await OpenPage(browser, server.url, {width: 1000, height: 1400});
await (await page.$('#file')).uploadFile(path);
await page.select('#command', 'crc');
await page.select('#model', 'CRC-32/ISO-HDLC');
await page.click('input[name="mode"][value="after"]');
await page.click('#run');
await page.waitForSelector('body[data-state="done"]', {timeout: 60000});
await page.evaluate(() => {
  [...document.querySelectorAll('#matches-body tr')].find((row) => row.cells[0].textContent === '00000200').click();
});
await page.waitForFunction(() => document.querySelectorAll('#hex .stored').length === 4);
const box = await page.evaluate(() => {
  const top = document.getElementById('result').getBoundingClientRect();
  const bottom = document.getElementById('map-section').getBoundingClientRect();
  return {x: top.left - 8, y: top.top - 8 + window.scrollY, width: top.width + 16, height: bottom.bottom - top.top + 16};
});
await page.screenshot({path: output, clip: box});
await browser.close();
await server.close();
rmSync(dir, {recursive: true, force: true});
