// The desktop's lookup cases on the web page, in Debian's chromium, headless: the sample
// sheet's page served by a host, where a worker derives the key, and a small sheet's page
// opened from a file, where the page derives it itself.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';

import { FIXTURE_PAGE, WEB_PAGE, browserSession, cases, close, runCases, setting } from './page.mjs';

const session = browserSession();

describe('the desktop\'s lookup cases', () => {
    test('on the page of the sample sheet, served by a host', async () => {
        const page = await session.open(await session.host(WEB_PAGE));
        const loaded = page.requests.length;
        await runCases(page, cases(setting('EMIT_CASES')));
        // Everything the page needs came with it, from its own origin.
        assert.equal(page.requests.length, loaded, 'the page fetched something while answering queries');
        const origin = new URL(page.url()).origin;
        assert.deepEqual(page.requests.filter((u) => new URL(u).origin !== origin), []);
        assert.ok(page.requests.some((u) => u.endsWith('/roster.js')), 'the worker\'s scripts were not seen');
        await close(page);
    });

    test('on the page of a small sheet, opened from a file', async () => {
        const page = await session.open('file://' + path.join(FIXTURE_PAGE, 'index.html'));
        await runCases(page, cases(setting('EMIT_FIXTURE_CASES')));
        assert.deepEqual(page.requests.filter((u) => !u.startsWith('file:')), []);
        await close(page);
    });
});

