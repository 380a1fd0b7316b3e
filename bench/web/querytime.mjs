// How long a query takes on the web page in headless Chromium, from the click on 确    定 to the
// result or the failure box, for a hit (the sheet's first row) and a miss.
// Usage: node querytime.mjs WEB_DIR SHEET.csv [RUNS]

import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, serve } from '../../tests/web/browser.mjs';

const [dir, sheet, runsText = '20'] = process.argv.slice(2);
if (!dir || !sheet) {
    console.error('usage: node querytime.mjs WEB_DIR SHEET.csv [RUNS]');
    process.exit(2);
}
const runs = Number(runsText);
const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');
const { chromium } = createRequire(path.join(source, 'package.json'))('playwright-core');

// The sheet's first row; the sample's cells hold no quotes or commas.
const [id, ticket] = fs.readFileSync(sheet, 'utf8').replace(/^\uFEFF/, '').split(/\r?\n/)[1].split(',');

const server = await serve(path.resolve(dir));
const browser = await launch(chromium);
const page = await browser.newPage();
await page.goto(server.url, { waitUntil: 'networkidle' });

async function time(ticketTyped) {
    await page.fill('#Text1_0', id);
    await page.fill('#Text1_1', ticketTyped);
    const ms = await page.evaluate(() => new Promise((resolve) => {
        const start = performance.now();
        const done = () => {
            if (document.getElementById('MsgBox').open || document.getElementById('Command3').hidden) {
                observer.disconnect();
                resolve(performance.now() - start);
            }
        };
        const observer = new MutationObserver(done);
        observer.observe(document.body, { attributes: true, subtree: true });
        document.getElementById('Command3').click();
    }));
    if (await page.evaluate(() => document.getElementById('MsgBox').open))
        await page.click('#MsgBox_ok');
    else
        await page.click('#Command1');
    return ms;
}

const summary = (label, times) => {
    const sorted = [...times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    console.log(`${label}: median ${median.toFixed(1)} ms, min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)} (${runs} runs)`);
};
await time(ticket); // the worker's start-up is not a query's
const hits = [];
const misses = [];
for (let i = 0; i < runs; ++i) {
    hits.push(await time(ticket));
    misses.push(await time(ticket + '0'));
}
summary('hit ', hits);
summary('miss', misses);
await browser.close();
server.close();
