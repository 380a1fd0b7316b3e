// How long a query takes on the web page in headless Chromium, from the click on 确    定 to the
// result or the failure box, for a hit (the sheet's first row) and a miss; then the derivation
// alone in the page's worker, with the page's Argon2id and with libsodium's, each run right
// after one of the desktop's native derivation (NATIVE_PROGRAM), so that both meet the same load.
// Usage: node querytime.mjs WEB_DIR SHEET.csv NATIVE_PROGRAM [RUNS]

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, serve } from '../../tests/web/browser.mjs';

const [dir, sheet, native, runsText = '20'] = process.argv.slice(2);
if (!dir || !sheet || !native) {
    console.error('usage: node querytime.mjs WEB_DIR SHEET.csv NATIVE_PROGRAM [RUNS]');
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

const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
const summary = (label, times) => {
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`${label}: median ${median(times).toFixed(1)} ms, min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)} (${times.length} runs)`);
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

// One derivation in the worker at the roster's cost, with the page's Argon2id or libsodium's.
const [worker] = page.workers();
const derivation = (how) => worker.evaluate(async (how) => {
    const roster = self.sealedRoster;
    self.pageArgon2id ??= await argon2id(self.sodium, self.argon2idWasm);
    const input = derivationInput('110101199001010015', '20240000001');
    const salt = bytesOfHex(roster.salt);
    if (how === 'engine')
        return self.pageArgon2id.engine;
    const start = performance.now();
    if (how === 'page')
        self.pageArgon2id(input, salt, roster.opslimit, roster.memlimit, 64);
    else
        self.sodium.crypto_pwhash(64, input, salt, roster.opslimit, roster.memlimit,
                                  self.sodium.crypto_pwhash_ALG_ARGON2ID13);
    return performance.now() - start;
}, how);
const nativeDerivation = () =>
    Number(/^native (\S+)$/m.exec(execFileSync(native, ['1'], { encoding: 'utf8' }))[1]);
await derivation('page');
const times = { native: [], page: [], libsodium: [] };
for (let i = 0; i < runs; ++i) {
    for (const how of ['page', 'libsodium']) {
        times.native.push(nativeDerivation());
        times[how].push(await derivation(how));
    }
}
console.log(`== One derivation at the roster's cost in the page's worker, load average ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
summary('native (the desktop)', times.native);
summary(`page, its Argon2id (${await derivation('engine')})`, times.page);
summary('page, libsodium\'s', times.libsodium);
for (const how of ['page', 'libsodium'])
    console.log(`${how} / native: ${(median(times[how]) / median(times.native)).toFixed(2)}`);
await browser.close();
server.close();
