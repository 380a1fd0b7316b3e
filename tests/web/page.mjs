// What the page's tests share: the settings ctest gives them, the desktop's lookup cases, a
// browser session, and the page's controls and states as a candidate sees them.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch, serve } from './browser.mjs';

export const setting = (name) => {
    const value = process.env[name];
    if (!value)
        throw new Error(`${name} is not set; ctest sets it`);
    return value;
};
const { chromium } = createRequire(path.join(setting('WEB_SOURCE'), 'package.json'))('playwright-core');
export const WEB_PAGE = setting('WEB_PAGE');
export const FIXTURE_PAGE = setting('FIXTURE_PAGE');
export const SCREENSHOTS = setting('SCREENSHOTS');

// The window's controls below the title, in the page's order, and those each state shows.
export const CONTROLS = ['Label1', 'Text1_0', 'Label6', 'Label2', 'Text1_1', 'Label7', 'Label3',
                         'Text1_2', 'Label4', 'Text1_3', 'Command3', 'Command1', 'Command2',
                         'Label8', 'Command4'];
export const INPUT_STATE = ['Label5', 'Label1', 'Text1_0', 'Label6', 'Label2', 'Text1_1', 'Label7',
                            'Command3', 'Label8', 'Command4'];
export const RESULT_STATE = ['Label5', 'Label1', 'Text1_0', 'Label6', 'Label2', 'Text1_1', 'Label7',
                             'Label3', 'Text1_2', 'Label4', 'Text1_3', 'Command1', 'Command2',
                             'Label8', 'Command4'];
export const FAILURE = '身份证号或准考证号错误，请重新输入！';
export const QUERY_TIMEOUT = 5_000;

// The cases that a desktop table's tests use, as the emitter prints them for one sheet.
export function cases(program) {
    const out = execFileSync(program, [], { encoding: 'utf8', maxBuffer: 1 << 30, timeout: 30_000 });
    const list = out.split('\n').filter((l) => l.startsWith('case ')).map((l) => JSON.parse(l.slice(5)));
    assert.ok(list.length > 10, `${program} gave ${list.length} cases`);
    return list;
}

// One browser for a test file, the hosts it starts and the copies it makes, all gone after it.
export function browserSession() {
    const session = {
        browser: null,
        servers: [],
        copies: [],

        async host(dir, headers) {
            return (await this.server(dir, headers)).url;
        },

        async server(dir, headers) {
            const server = await serve(dir, headers);
            this.servers.push(server);
            return server;
        },

        // A copy of a page whose sealed table `change` rewrites.
        copy(dir, change = (roster) => roster) {
            const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'score-query-page-'));
            this.copies.push(copy);
            fs.cpSync(dir, copy, { recursive: true });
            const roster = path.join(copy, 'roster.js');
            fs.writeFileSync(roster, change(fs.readFileSync(roster, 'utf8')));
            return copy;
        },

        // A page with its console watched: any error it logs (a refused script or style
        // included) fails the test that opened it, in close().
        // `before` runs in the page before its own scripts.
        async open(url, viewport = { width: 1280, height: 720 }, before = null) {
            const page = await this.browser.newPage({ viewport });
            if (before)
                await page.addInitScript(before);
            // A query takes well under a second; a wait longer than this is a fault.
            page.setDefaultTimeout(QUERY_TIMEOUT);
            const problems = [];
            const requests = [];
            page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
            page.on('pageerror', (e) => problems.push(String(e)));
            page.on('request', (r) => requests.push(r.url()));
            await page.goto(url, { waitUntil: 'networkidle' });
            page.problems = problems;
            page.requests = requests;
            return page;
        },
    };
    before(async () => {
        session.browser = await launch(chromium);
        fs.mkdirSync(SCREENSHOTS, { recursive: true });
    });
    after(async () => {
        await session.browser?.close();
        for (const s of session.servers)
            s.close();
        for (const c of session.copies)
            fs.rmSync(c, { recursive: true, force: true });
    });
    return session;
}

export async function close(page) {
    assert.deepEqual(page.problems, []);
    await page.close();
}

export async function visibleControls(page) {
    const shown = [];
    for (const id of ['Label5', ...CONTROLS])
        if (await page.locator('#' + id).isVisible())
            shown.push(id);
    return shown;
}

export const values = (page) => page.evaluate(() => [0, 1, 2, 3].map((i) => document.getElementById('Text1_' + i).value));

export async function type(page, id, ticket) {
    if (id.length + ticket.length < 1000) {
        await page.fill('#Text1_0', id);
        await page.fill('#Text1_1', ticket);
    } else {
        await page.evaluate(([a, b]) => {
            document.getElementById('Text1_0').value = a;
            document.getElementById('Text1_1').value = b;
        }, [id, ticket]);
    }
}

// Clicks 确    定 and waits for its outcome: the result state or the message box. With ten
// million characters in a box the page takes seconds before it takes a click; `clickTimeout`
// gives it that time.
export async function confirm(page, clickTimeout = QUERY_TIMEOUT) {
    await page.click('#Command3', { timeout: clickTimeout });
    await page.waitForFunction(() => document.getElementById('MsgBox').open ||
                                     document.getElementById('Command3').hidden,
                               null, { timeout: 2 * QUERY_TIMEOUT });
    return page.evaluate(() => document.getElementById('MsgBox').open);
}

export const dialog = (page) => page.evaluate(() => ({
    open: document.getElementById('MsgBox').open,
    title: document.getElementById('MsgBox_title').textContent,
    prompt: document.getElementById('MsgBox_prompt').textContent,
    buttons: [...document.querySelectorAll('#MsgBox button')].map((b) => b.textContent),
}));

export async function expectFailureBox(page, id, ticket) {
    assert.deepEqual(await dialog(page), { open: true, title: '工程1', prompt: FAILURE, buttons: ['确定'] });
    // The rejected numbers stay until the box is closed.
    const [shownId, shownTicket] = await values(page);
    assert.ok(shownId === id && shownTicket === ticket, 'the boxes changed while the box was open');
    await page.click('#MsgBox_ok');
    await boxClosed(page);
    assert.deepEqual(await visibleControls(page), INPUT_STATE);
}

// The box's close event comes a moment after the click or key that closed it.
export async function boxClosed(page) {
    await page.waitForFunction(() => !document.getElementById('MsgBox').open);
    await page.waitForFunction(() => [0, 1, 2, 3].every((i) => document.getElementById('Text1_' + i).value === ''))
        .catch(() => {});
    assert.deepEqual(await values(page), ['', '', '', '']);
}

export async function expectResult(page, c) {
    assert.deepEqual(await visibleControls(page), RESULT_STATE);
    const shownScore = c.chengji === '缺考' ? '0' : c.chengji;
    const shown = await values(page);
    assert.ok(shown[0] === c.id && shown[1] === c.ticket, 'the typed numbers did not stay');
    assert.deepEqual(shown.slice(2), [c.xingming, shownScore]);
}

// Where the focus is: the id of the focused control, or 'body'.
export const focused = (page) => page.evaluate(() => document.activeElement?.id || 'body');

export async function runCases(page, list) {
    for (const c of list) {
        const long = c.id.length + c.ticket.length > 1_000_000;
        await test(c.name, { timeout: long ? 40_000 : 20_000 }, async () => {
            // A case that failed may have left the box open or the result shown.
            await page.evaluate(() => document.getElementById('MsgBox').open && document.getElementById('MsgBox').close());
            if (await page.locator('#Command1').isVisible())
                await page.click('#Command1');
            await type(page, c.id, c.ticket);
            const failed = await confirm(page, long ? 20_000 : QUERY_TIMEOUT);
            if (c.row < 0) {
                assert.ok(failed, 'a pair that matches no row was found');
                await expectFailureBox(page, c.id, c.ticket);
            } else {
                assert.ok(!failed, `row ${c.row} was not found`);
                await expectResult(page, c);
                await page.click('#Command1');
                assert.deepEqual(await values(page), ['', '', '', '']);
                assert.deepEqual(await visibleControls(page), INPUT_STATE);
            }
        });
    }
}

