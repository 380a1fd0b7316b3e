// The desktop's lookup cases on the web page. Every case through the page's own lookup in node,
// against the tables the desktop's sealing made and a roster planted with each tag twice; then,
// in Debian's chromium, headless, one representative of each way the page looks up: served by a
// host, where a worker derives the key, and opened from a file, where the page derives it itself.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';

import { pageScripts, plain } from './browser.mjs';
import { FIXTURE_PAGE, WEB_PAGE, browserSession, cases, close, runCases, setting } from './page.mjs';

const sheets = [
    { label: 'the sample sheet', dir: WEB_PAGE, emitter: 'EMIT_CASES' },
    { label: 'a small sheet', dir: FIXTURE_PAGE, emitter: 'EMIT_FIXTURE_CASES' },
];

describe('the page\'s lookup, as the worker runs it', () => {
    for (const { label, dir, emitter } of sheets) {
        test(`answers each of the desktop's cases for ${label}`, async () => {
            const answer = await pageScripts(dir).run('lookups()');
            for (const c of cases(setting(emitter))) {
                const expected = c.row < 0 ? { found: false }
                                           : { found: true, xingming: c.xingming, chengji: c.chengji };
                assert.deepEqual(plain(answer(c.id, c.ticket)), expected, c.name);
            }
        });
    }

    test('derives with the page\'s Argon2id exactly what libsodium derives, and without it too', async () => {
        const scripts = pageScripts(WEB_PAGE, ['libsodium-sumo.js', 'libsodium-wrappers.js', 'argon2id.js', 'app.js']);
        const sodium = scripts.self.sodium;
        await sodium.ready;
        const derivers = {
            module: await scripts.run('argon2id(self.sodium, self.argon2idWasm)'),
            'no module': await scripts.run('argon2id(self.sodium, "00")'),
        };
        // Arrays of the page's context, as libsodium there expects.
        const bytes = (length, byte) => scripts.run('Uint8Array').from({ length }, (_, i) => byte(i));
        const salt = bytes(16, (i) => 3 * i + 1);
        assert.deepEqual(Object.values(derivers).map((d) => d.engine), ['WebAssembly', 'libsodium']);
        // Inputs around BLAKE2b's 128-byte blocks, costs around Argon2's four slices and its
        // 128 addresses a block, and the roster's own.
        const costs = [[1, 8 << 10, 0], [2, 64 << 10, 127], [3, 256 << 10, 128], [4, 33 << 10, 129],
                       [1, (1 << 20) + 3072, 1000], [3, 32 << 20, 36]];
        for (const [opslimit, memlimit, inputBytes] of costs) {
            const input = bytes(inputBytes, (i) => (i * 7 + 5) & 0xff);
            const expected = [...sodium.crypto_pwhash(64, input, salt, opslimit, memlimit,
                                                      sodium.crypto_pwhash_ALG_ARGON2ID13)];
            for (const [name, derive] of Object.entries(derivers))
                assert.deepEqual([...derive(input, salt, opslimit, memlimit, 64)], expected,
                                 `${name}: ${opslimit} passes over ${memlimit} bytes, ${inputBytes} bytes in`);
        }
    });

    // Rosters planted with a second copy of each tag, beside a record that does not open with it:
    // the first copy wins, as on the desktop, wherever the planted one stands.
    test('of two rows with the same tag the first wins', async () => {
        const c = cases(setting('EMIT_FIXTURE_CASES')).find((c) => c.name === 'first row');
        const plant = (roster, where) => {
            const { tags, records } = roster;
            // Each record moved on by one, so none opens beside the copy of its tag.
            const moved = records.slice(2 * roster.recordBytes) + records.slice(0, 2 * roster.recordBytes);
            return where === 'after' ? { ...roster, tags: tags + tags, records: records + moved }
                                     : { ...roster, tags: tags + tags, records: moved + records };
        };
        for (const [where, expected] of [['after', { found: true, xingming: c.xingming, chengji: c.chengji }],
                                         ['before', { error: 'damaged' }]]) {
            const scripts = pageScripts(FIXTURE_PAGE);
            scripts.self.sealedRoster = plant(scripts.self.sealedRoster, where);
            const answer = await scripts.run('lookups()');
            assert.deepEqual(plain(answer(c.id, c.ticket)), expected, `copies ${where} the rows`);
        }
    });
});

const session = browserSession();

// The cases of these names, every one of them: a renamed case fails here rather than leaving a
// representative out unseen.
const named = (list, names) => names.map((name) => {
    const found = list.find((c) => c.name === name);
    assert.ok(found, `no case named ${name}`);
    return found;
});

describe('the desktop\'s lookup cases in the browser', () => {
    test('on the page of the sample sheet, served by a host', async () => {
        const page = await session.open(await session.host(WEB_PAGE));
        const loaded = page.requests.length;
        await runCases(page, named(cases(setting('EMIT_CASES')),
                                   ['first row', 'both empty', '10 million characters of ID']));
        // Everything the page needs came with it, from its own origin.
        assert.equal(page.requests.length, loaded, 'the page fetched something while answering queries');
        const origin = new URL(page.url()).origin;
        assert.deepEqual(page.requests.filter((u) => !u.startsWith('blob:') && new URL(u).origin !== origin), []);
        assert.ok(page.requests.some((u) => u.endsWith('/roster.js')), 'the worker\'s scripts were not seen');
        await close(page);
    });

    test('on the page of a small sheet, opened from a file', async () => {
        const page = await session.open('file://' + path.join(FIXTURE_PAGE, 'index.html'));
        await runCases(page, named(cases(setting('EMIT_FIXTURE_CASES')),
                                   ['first row', 'last row', 'ID with another row\'s ticket']));
        assert.deepEqual(page.requests.filter((u) => !u.startsWith('file:') && !u.startsWith('blob:null/')), []);
        await close(page);
    });
});
