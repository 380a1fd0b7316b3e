// The web page in Debian's chromium, headless, driven by playwright-core: the two states, the
// focus, the failure box, the notes, the busy button, the cost and a damaged row of the sealed
// table, the page's policy and the hosts' headers, and the layout at the window's size and on a
// phone.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
    FIXTURE_PAGE, INPUT_STATE, RESULT_STATE, SCREENSHOTS, WEB_PAGE, CONTROLS, browserSession, cases,
    close, confirm, dialog, expectFailureBox, focused, setting, type, values, visibleControls, boxClosed,
} from './page.mjs';

const session = browserSession();

describe('the states', () => {
    let page;
    let first;
    before(async () => {
        page = await session.open(await session.host(FIXTURE_PAGE));
        first = cases(setting('EMIT_FIXTURE_CASES')).find((c) => c.name === 'first row');
    });
    after(() => close(page));

    test('the page opens in the input state, all four boxes empty', async () => {
        assert.deepEqual(await visibleControls(page), INPUT_STATE);
        assert.deepEqual(await values(page), ['', '', '', '']);
        assert.equal(await page.locator('#Form2').isVisible(), false);
    });

    test('both boxes empty: the failure box, then the same input state', async () => {
        assert.ok(await confirm(page));
        await expectFailureBox(page, '', '');
    });

    test('the failure box is modal and empties both boxes however it is closed', async () => {
        await type(page, first.id, first.ticket + '0');
        assert.ok(await confirm(page));
        const box = await page.locator('#Command4').boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        assert.equal(await page.locator('#Form2').isVisible(), false, 'the page took a click under the box');
        await page.keyboard.press('Escape');
        await boxClosed(page);
    });

    test('edits in the result state change nothing else; 继续查询 and 退    出 empty all four', async () => {
        for (const button of ['#Command1', '#Command2']) {
            await type(page, first.id, first.ticket);
            assert.ok(!(await confirm(page)));
            await page.fill('#Text1_2', 'edited');
            await page.fill('#Text1_0', 'edited');
            assert.deepEqual(await visibleControls(page), RESULT_STATE);
            await page.click(button);
            assert.deepEqual(await values(page), ['', '', '', '']);
            assert.deepEqual(await visibleControls(page), INPUT_STATE);
        }
        // A paste keeps its first line, whatever ends it.
        await page.fill('#Text1_0', '');
        for (const pasted of ['110\r\n', '110\nsecond line', '110\u2028second line'])
            await page.evaluate((text) => {
                const box = document.getElementById('Text1_0');
                const data = new DataTransfer();
                data.setData('text/plain', text);
                box.focus();
                box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
            }, pasted);
        assert.equal((await values(page))[0], '110110110');
        // Enter in a box presses no button.
        await type(page, first.id, first.ticket);
        await page.press('#Text1_1', 'Enter');
        assert.deepEqual(await visibleControls(page), INPUT_STATE);
        assert.equal((await dialog(page)).open, false);
    });

    test('软件使用说明 shows the notes beside the window and hides them again', async () => {
        await page.click('#Command4');
        const notes = await page.locator('#Form2').boundingBox();
        const window = await page.locator('#Form1').boundingBox();
        assert.deepEqual([notes.x, notes.y, notes.width, notes.height],
                         [window.x + window.width, window.y, window.width / 2, window.height]);
        const text = await page.locator('#Form2_Label1').innerText();
        assert.deepEqual(text.split('\n'), [
            '软件使用说明：',
            '1、本软件只能查询2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩。',
            '2、查询时，必须输入准考证号和身份证号，二者缺一不可。',
            '3、身份证号如有字母，请输入大写字母。',
            `在查询过程中，如有疑问请致电${setting('CONTACT_PHONE')}。`,
        ]);
        assert.equal(await page.getAttribute('#Command4', 'aria-expanded'), 'true');
        // The window stays usable beside them.
        await type(page, first.id, first.ticket);
        assert.ok(!(await confirm(page)));
        await page.click('#Command1');
        await page.click('#Command4');
        assert.equal(await page.locator('#Form2').isVisible(), false);
    });
});

// The window's focus, step by step, as tst_querywindow sees it: in the first box at start, on
// the message box's button while it is open and back on 确    定 after it, and moved on in tab
// order to 软件使用说明 when a hit or 继续查询 hides the button that was pressed.
for (const how of ['served by a host', 'opened from a file']) {
    test(`the focus moves as in the window, ${how}`, async () => {
        const hit = cases(setting('EMIT_FIXTURE_CASES')).find((c) => c.name === 'first row');
        const url = how === 'served by a host' ? await session.host(FIXTURE_PAGE)
                                               : 'file://' + path.join(FIXTURE_PAGE, 'index.html');
        const page = await session.open(url);
        const steps = [];
        const step = async (name) => steps.push([name, await focused(page)]);
        await step('loaded');
        await page.keyboard.press('Tab');
        await page.keyboard.press('Tab');
        await step('Tab, Tab');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.getElementById('MsgBox').open);
        await step('Enter on 确    定, both boxes empty: the box');
        await page.keyboard.press('Enter');
        await boxClosed(page);
        await step('Enter on the box\'s 确定');
        await type(page, hit.id, hit.ticket);
        assert.ok(!(await confirm(page)));
        await step('click on 确    定, a hit');
        await page.keyboard.press('Shift+Tab');
        await page.keyboard.press('Shift+Tab');
        await step('Shift+Tab, Shift+Tab');
        await page.keyboard.press('Space');
        await step('Space on 继续查询');
        await type(page, hit.id, hit.ticket);
        assert.ok(!(await confirm(page)));
        await page.click('#Command2');
        await step('click on 退    出');
        assert.deepEqual(steps, [
            ['loaded', 'Text1_0'],
            ['Tab, Tab', 'Command3'],
            ['Enter on 确    定, both boxes empty: the box', 'MsgBox_ok'],
            ['Enter on the box\'s 确定', 'Command3'],
            ['click on 确    定, a hit', 'Command4'],
            ['Shift+Tab, Shift+Tab', 'Command1'],
            ['Space on 继续查询', 'Command4'],
            ['click on 退    出', 'Command4'],
        ]);
        await close(page);
    });
}

describe('the sealed table on the page', () => {
    test('the cost comes from the data file, and a slow query marks 确    定 busy and says so', async () => {
        // Ten times the recorded cost: the row's own pair no longer opens it, and the query is
        // slow enough to watch.
        let recorded;
        const copy = session.copy(FIXTURE_PAGE, (roster) => roster.replace(/"opslimit": (\d+)/, (_, n) => {
            recorded = Number(n);
            return `"opslimit": ${10 * recorded}`;
        }));
        assert.ok(recorded > 0);
        const first = cases(setting('EMIT_FIXTURE_CASES')).find((c) => c.name === 'first row');
        // Every query the page hands its worker, counted before the page's script runs.
        const page = await session.open(await session.host(copy), undefined, () => {
            window.queries = 0;
            const post = Worker.prototype.postMessage;
            Worker.prototype.postMessage = function (...message) {
                ++window.queries;
                return post.apply(this, message);
            };
        });
        await type(page, first.id, first.ticket);
        await page.evaluate(() => {
            const button = document.getElementById('Command3');
            window.seen = [];
            const note = (what) => window.seen.push({
                at: performance.now(), what, caption: button.textContent,
                busy: button.getAttribute('aria-disabled') === 'true', focus: document.activeElement?.id });
            // Captured at the window, before the page's own handler starts the busy timer.
            window.addEventListener('click', (event) => {
                if (button.contains(event.target))
                    note('click');
            }, { capture: true });
            new MutationObserver(() => note('change')).observe(button, {
                attributes: true, childList: true, characterData: true, subtree: true });
        });
        const box = await page.locator('#Command3').boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await page.waitForFunction(() => document.getElementById('Command3').textContent !== '确    定');
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await page.waitForFunction(() => document.getElementById('MsgBox').open, null, { timeout: 10_000 });
        const seen = await page.evaluate(() => window.seen);

        assert.equal(await page.evaluate(() => window.queries), 1, 'a click on the busy button got through');
        const click = seen[0].at;
        const busy = seen.find((s) => s.caption !== '确    定');
        assert.ok(seen[1].busy, 'the button did not say at once that it was busy');
        // performance.now() is coarsened by up to a tenth of a millisecond.
        assert.ok(busy.at - click >= 199.8, `the button said it was busy after ${busy.at - click} ms`);
        assert.equal(busy.caption, '正在查询…');
        assert.ok(busy.busy);
        // The busy button keeps the focus, as the window's does while it works.
        assert.deepEqual([...new Set(seen.filter((s) => s.busy).map((s) => s.focus))], ['Command3']);
        const last = seen.at(-1);
        assert.ok(last.caption === '确    定' && !last.busy, 'the button did not come back');
        await expectFailureBox(page, first.id, first.ticket);
        assert.equal(await focused(page), 'Command3');
        await close(page);
    });

    test('a row that does not open is reported, not shown', async () => {
        // The last byte of every record, which is its MAC's.
        const copy = session.copy(FIXTURE_PAGE, (roster) => {
            const size = 2 * Number(/"recordBytes": (\d+)/.exec(roster)[1]);
            return roster.replace(/("records": ")([0-9A-F]*)/, (_, head, hex) =>
                head + hex.replace(new RegExp(`[0-9A-F]{${size}}`, 'g'), (record) =>
                    record.slice(0, -1) + (record.at(-1) === '0' ? '1' : '0')));
        });
        const first = cases(setting('EMIT_FIXTURE_CASES')).find((c) => c.name === 'first row');
        const page = await session.open(await session.host(copy));
        await type(page, first.id, first.ticket);
        assert.ok(await confirm(page));
        const shown = await dialog(page);
        assert.equal(shown.title, '工程1');
        assert.match(shown.prompt, /损坏/);
        await page.click('#MsgBox_ok');
        assert.deepEqual(await visibleControls(page), INPUT_STATE);
        assert.ok(!(await values(page)).includes(first.xingming));
        await close(page);
    });
});

// Planted into a copy of the page: an inline script, an image and, from the page's own script
// and from the worker, eval() and a fetch, the last two to a host of another origin that counts
// what reaches it. The policy refuses them all, on the page and in the worker alike.
test('the page\'s policy refuses, on the page and in its worker, inline script, eval and anything from another origin', async () => {
    // It answers any origin, so that a fetch that reaches it resolves.
    const elsewhere = await session.server(FIXTURE_PAGE, { 'Access-Control-Allow-Origin': '*' });
    const probe = (where) => `self.planted = self.planted ?? {};
self.planted[${JSON.stringify(where)}] = {
    eval: (() => { try { return eval('"ran"'); } catch (e) { return e.name; } })(),
    fetch: fetch(${JSON.stringify(elsewhere.url + where)}).then(() => 'reached', (e) => e.name),
};
`;
    const copy = session.copy(FIXTURE_PAGE, (roster) =>
        roster + `if (typeof document === 'undefined') {\n${probe('worker')}}\n`);
    fs.writeFileSync(path.join(copy, 'probe.js'), probe('page'));
    const index = path.join(copy, 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</body>',
        '<script>document.title = "inline";</script><img src="http://127.0.0.2:9/x.png">' +
        '<script src="probe.js"></script></body>'));
    const hit = cases(setting('EMIT_FIXTURE_CASES')).find((c) => c.name === 'first row');
    for (const [how, url] of [['served', await session.host(copy)], ['from a file', 'file://' + index]]) {
        const page = await session.open(url);
        assert.notEqual(await page.title(), 'inline', how);
        // A query, so that the worker has run the roster.
        await type(page, hit.id, hit.ticket);
        assert.ok(!(await confirm(page)), how);
        const results = async (scope) => scope.evaluate(async () => {
            const out = {};
            for (const [where, r] of Object.entries(self.planted ?? {}))
                out[where] = { eval: r.eval, fetch: await r.fetch };
            return out;
        });
        const planted = await results(page);
        for (const worker of page.workers())
            Object.assign(planted, await results(worker));
        assert.deepEqual(elsewhere.requests, [], `${how}: a request reached another origin`);
        const refused = { eval: 'EvalError', fetch: 'TypeError' };
        assert.deepEqual(planted.page, refused, `${how}: on the page`);
        if (how === 'served')
            assert.deepEqual(planted.worker, refused, `${how}: in the worker`);
        assert.ok(page.problems.some((p) => /image 'http:\/\/127\.0\.0\.2:9\/x\.png'.*Content Security Policy/.test(p)),
                  `${how}: the image from another origin was not refused\n${page.problems.join('\n')}`);
        page.problems.length = 0;
        await close(page);
    }
});

// The hosts' header files carry the page's own policy and forbid framing; a host that sends the
// _headers file's headers keeps the page out of another site's frame, and one that sends none
// does not.
test('the hosts\' header files hold the page\'s policy, and with them no other site frames the page', { timeout: 20_000 }, async () => {
    const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/
        .exec(fs.readFileSync(path.join(FIXTURE_PAGE, 'index.html'), 'utf8'))[1];
    const expected = `${meta}; frame-ancestors 'none'`;
    const read = (name) => fs.readFileSync(path.join(FIXTURE_PAGE, name), 'utf8');
    const headers = {};
    for (const line of read('_headers').split('\n').filter((l) => /^\s+\S+: /.test(l))) {
        const [, name, value] = /^\s+([^:]+): (.*)$/.exec(line);
        headers[name] = value;
    }
    assert.equal(headers['Content-Security-Policy'], expected, '_headers');
    assert.match(read('.htaccess'), new RegExp(`\\n  Header always set Content-Security-Policy "${escape(expected)}"\\n`));
    assert.match(read('nginx-headers.conf'), new RegExp(`\\nadd_header Content-Security-Policy "${escape(expected)}" always;\\n`));

    // Another site: a page of its own, on another origin, with no policy.
    const site = session.copy(FIXTURE_PAGE);
    fs.writeFileSync(path.join(site, 'index.html'), '<!DOCTYPE html><title>another site</title><link rel="icon" href="icon.png">');
    const other = await session.host(site);
    for (const [sent, framed] of [[headers, false], [{}, true]]) {
        const target = await session.host(FIXTURE_PAGE, sent);
        const page = await session.open(other);
        await page.evaluate((url) => new Promise((resolve) => {
            const frame = document.createElement('iframe');
            frame.onload = resolve;
            frame.src = url;
            document.body.append(frame);
        }), target);
        const child = page.frames().find((f) => f !== page.mainFrame());
        const title = await child.evaluate(() => document.getElementById('Label5')?.textContent ?? null).catch(() => null);
        assert.equal(title !== null, framed, framed ? 'the page was not framed without the headers'
                                                    : 'another site framed the page');
        page.problems.length = 0;
        await close(page);
    }
});

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Where each character of a label's caption stands on the screen.
const characterBoxes = (page, id) => page.evaluate((id) => {
    const text = document.getElementById(id).firstChild;
    const range = document.createRange();
    return [...text.data].map((c, i) => {
        range.setStart(text, i);
        range.setEnd(text, i + 1);
        const r = range.getBoundingClientRect();
        return { c, left: r.left, right: r.right, top: r.top };
    });
}, id);

async function screenshot(page, name) {
    await page.screenshot({ path: path.join(SCREENSHOTS, name), fullPage: true });
}

describe('the layout', () => {
    let hit;
    before(() => { hit = cases(setting('EMIT_CASES')).find((c) => c.name === 'first row'); });

    test('at the window\'s size: two-line title, colons in line, controls in their places', async () => {
        const page = await session.open(await session.host(WEB_PAGE), { width: 960, height: 400 });
        await screenshot(page, 'input-state.png');

        const title = await characterBoxes(page, 'Label5');
        const teacher = title.find((b, i) => b.c === '师' && title[i - 1].c === '教');
        const second = title.find((b) => b.c === '笔');
        assert.ok(second.top > teacher.top, 'the title is on one line');
        assert.equal(new Set(title.filter((b) => b.c !== ' ').map((b) => b.top)).size, 2);
        assert.ok(second.left > title[0].left + 100, 'the second line of the title is not indented');

        const form1 = await page.locator('#Form1').boundingBox();
        assert.deepEqual([form1.width, form1.height], [606, 335]);
        const place = async (id) => {
            const b = await page.locator('#' + id).boundingBox();
            return [b.x - form1.x, b.y - form1.y, b.width, b.height];
        };
        assert.deepEqual(await place('Text1_0'), [232, 88, 241, 33]);
        assert.deepEqual(await place('Command3'), [184, 192, 217, 41]);

        await type(page, hit.id, hit.ticket);
        assert.ok(!(await confirm(page)));
        await screenshot(page, 'result-state.png');
        // Four spaces are as wide as two ideographs, so the colons stand one above the other.
        const colons = [];
        for (const id of ['Label1', 'Label2', 'Label3', 'Label4'])
            colons.push((await characterBoxes(page, id)).at(-1).right);
        assert.equal(new Set(colons).size, 1, `the colons end at ${colons}`);

        await page.click('#Command4');
        await screenshot(page, 'result-state-with-notes.png');
        await page.click('#Command1');
        await type(page, hit.id, '0');
        assert.ok(await confirm(page));
        await screenshot(page, 'failure-box.png');
        await page.click('#MsgBox_ok');
        await close(page);
    });

    test('on a phone, 360 × 640: the same controls in the same order, one column, nothing cut', async () => {
        const page = await session.open(await session.host(WEB_PAGE), { width: 360, height: 640 });
        const check = async (state) => {
            const shown = [];
            for (const id of ['Label5', ...CONTROLS, 'Form2_Label1'])
                if (await page.locator('#' + id).isVisible())
                    shown.push(id);
            const boxes = await page.evaluate((ids) => ids.map((id) => {
                const e = document.getElementById(id);
                const r = e.getBoundingClientRect();
                return { id, left: r.left, right: r.right, top: r.top + scrollY, bottom: r.bottom + scrollY,
                         cut: e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight };
            }), shown);
            assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 360, `${state}: wider than the screen`);
            for (const b of boxes) {
                assert.ok(b.left >= 0 && b.right <= 360, `${state}: ${b.id} stands outside the screen`);
                assert.ok(!b.cut, `${state}: ${b.id} is cut`);
            }
            // Each control below the one before it, or to its right on the same line.
            for (let i = 1; i < boxes.length; ++i) {
                const [before, b] = [boxes[i - 1], boxes[i]];
                assert.ok(b.top >= before.bottom - 1 || (b.left >= before.right - 1 && b.top < before.bottom),
                          `${state}: ${b.id} does not follow ${before.id}`);
            }
        };
        await check('input state');
        await screenshot(page, 'phone-input-state.png');
        await type(page, hit.id, hit.ticket);
        assert.ok(!(await confirm(page)));
        await page.click('#Command4');
        await check('result state with the notes');
        await screenshot(page, 'phone-result-state-with-notes.png');
        await page.click('#Command1');
        assert.ok(await confirm(page));
        await screenshot(page, 'phone-failure-box.png');
        await page.click('#MsgBox_ok');
        await close(page);
    });
});
