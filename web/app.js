// The query window as a page. The same file runs as the page's worker, which derives the key
// and opens the one row it finds, so that the page stays responsive while a phone spends a
// second on the derivation. The worker is made from a blob: URL, so that the page's own
// policy binds it too; a worker loaded from the host would take its policy from response
// headers, which a static host may not send.
'use strict';

const LIBRARY_AND_ROSTER = ['libsodium-sumo.js', 'libsodium-wrappers.js', 'argon2id.js', 'roster.js'];

// The sealed table's format, as the desktop program reads it.
const TAG_BYTES = 32;
const KEY_BYTES = 32;
const NONCE_BYTES = 24;
const SALT_BYTES = 16;
const ID_LENGTH_BYTES = 8; // before the ID in what is derived
const LENGTH_BYTES = 4; // before each text of a record

class DamagedRecord extends Error {}

function bytesOfHex(hex) {
    if (typeof hex !== 'string' || !/^(?:[0-9A-F]{2})*$/.test(hex))
        throw new Error('the sealed table is malformed');
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; ++i)
        bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return bytes;
}

function openTable(roster) {
    const table = {
        opslimit: roster.opslimit,
        memlimit: roster.memlimit,
        salt: bytesOfHex(roster.salt),
        recordBytes: roster.recordBytes,
        tags: bytesOfHex(roster.tags),
        records: bytesOfHex(roster.records),
    };
    table.rows = table.tags.length / TAG_BYTES;
    if (!Number.isSafeInteger(table.opslimit) || !Number.isSafeInteger(table.memlimit) ||
        !Number.isInteger(table.rows) ||
        !(table.recordBytes >= NONCE_BYTES + 2 * LENGTH_BYTES) ||
        table.records.length !== table.rows * table.recordBytes)
        throw new Error('the sealed table is malformed');
    return table;
}

// Both numbers exactly as typed, in UTF-16 code units as the desktop's boxes hold them, with
// the ID's length in front so that no two pairs share an input.
function derivationInput(id, ticket) {
    const bytes = new Uint8Array(ID_LENGTH_BYTES + 2 * (id.length + ticket.length));
    const view = new DataView(bytes.buffer);
    view.setUint32(0, id.length % 2 ** 32, true);
    view.setUint32(4, Math.floor(id.length / 2 ** 32), true);
    let at = ID_LENGTH_BYTES;
    for (const text of [id, ticket]) {
        for (let i = 0; i < text.length; ++i) {
            const unit = text.charCodeAt(i);
            bytes[at++] = unit & 0xff;
            bytes[at++] = unit >> 8;
        }
    }
    return bytes;
}

function textOfUtf16(bytes) {
    let text = '';
    for (let i = 0; i + 1 < bytes.length; i += 2)
        text += String.fromCharCode(bytes[i] | (bytes[i + 1] << 8));
    return text;
}

// Argon2id as crypto_pwhash makes it: (input, salt, opslimit, memlimit, bytes) => key, with
// `engine` saying which. The WebAssembly module (argon2id.js) takes little more time than the
// desktop's native code; where the browser cannot run it, libsodium's own, about half as fast,
// does the same.
async function argon2id(sodium, moduleHex) {
    let exports;
    try {
        ({ instance: { exports } } = await WebAssembly.instantiate(bytesOfHex(moduleHex), {}));
    } catch {
        const libsodium = (input, salt, opslimit, memlimit, bytes) => sodium.crypto_pwhash(
            bytes, input, salt, opslimit, memlimit, sodium.crypto_pwhash_ALG_ARGON2ID13);
        libsodium.engine = 'libsodium';
        return libsodium;
    }
    const module = (input, salt, opslimit, memlimit, bytes) => {
        const at = exports.input(input.length);
        if (at === 0 || salt.length !== SALT_BYTES || !(opslimit <= 0xffffffff))
            throw new Error('the key derivation failed');
        new Uint8Array(exports.memory.buffer, at, input.length).set(input);
        new Uint8Array(exports.memory.buffer, exports.salt(), SALT_BYTES).set(salt);
        if (exports.derive(opslimit, Math.floor(memlimit / 1024), bytes) !== 0)
            throw new Error('the key derivation failed');
        const out = new Uint8Array(exports.memory.buffer, exports.output(), bytes);
        const key = out.slice();
        out.fill(0);
        return key;
    };
    module.engine = 'WebAssembly';
    return module;
}

// The row whose tag the two numbers give, opened with the key they give: {found: false}, or
// {found: true, xingming, chengji}. A found row that does not open throws DamagedRecord.
function lookup(sodium, derive, table, id, ticket) {
    const input = derivationInput(id, ticket);
    let derived;
    try {
        derived = derive(input, table.salt, table.opslimit, table.memlimit, TAG_BYTES + KEY_BYTES);
    } finally {
        input.fill(0);
    }
    const tag = derived.subarray(0, TAG_BYTES);
    const key = derived.subarray(TAG_BYTES);
    try {
        // Every tag is compared, so the time taken does not tell where the match was.
        let match = -1;
        for (let row = 0; row < table.rows; ++row) {
            let difference = 0;
            for (let i = 0; i < TAG_BYTES; ++i)
                difference |= table.tags[row * TAG_BYTES + i] ^ tag[i];
            if (difference === 0 && match < 0)
                match = row;
        }
        if (match < 0)
            return {found: false};

        const record = table.records.subarray(match * table.recordBytes,
                                              (match + 1) * table.recordBytes);
        let plain;
        try {
            // The tag is bound in as associated data, so a record opens only beside its own tag.
            plain = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
                null, record.subarray(NONCE_BYTES), tag, record.subarray(0, NONCE_BYTES), key);
        } catch {
            throw new DamagedRecord('the sealed record failed authentication');
        }
        const view = new DataView(plain.buffer, plain.byteOffset, plain.byteLength);
        const nameUnits = view.getUint32(0, true);
        const scoreUnits = view.getUint32(LENGTH_BYTES, true);
        const start = 2 * LENGTH_BYTES;
        if (2 * (nameUnits + scoreUnits) > plain.length - start)
            throw new DamagedRecord('the sealed record is malformed');
        const nameEnd = start + 2 * nameUnits;
        const result = {
            found: true,
            xingming: textOfUtf16(plain.subarray(start, nameEnd)),
            chengji: textOfUtf16(plain.subarray(nameEnd, nameEnd + 2 * scoreUnits)),
        };
        plain.fill(0);
        return result;
    } finally {
        derived.fill(0);
    }
}

// What a lookup needs once the library and the roster are loaded: (id, ticket) => answer.
async function lookups() {
    await self.sodium.ready;
    const table = openTable(self.sealedRoster);
    const derive = await argon2id(self.sodium, self.argon2idWasm);
    return (id, ticket) => {
        try {
            return lookup(self.sodium, derive, table, id, ticket);
        } catch (e) {
            return {error: e instanceof DamagedRecord ? 'damaged' : 'failed'};
        }
    };
}

if (typeof document !== 'undefined')
    runPage(document.currentScript.src);
else if (typeof importScripts === 'function')
    runWorker(self.pageScript);

function runWorker(scriptUrl) {
    importScripts(...LIBRARY_AND_ROSTER.map((name) => new URL(name, scriptUrl).href));
    const answer = lookups();
    self.onmessage = async ({data}) => {
        let reply;
        try {
            reply = (await answer)(data.id, data.ticket);
        } catch {
            reply = {error: 'failed'};
        }
        self.postMessage(reply);
    };
}

// Resolves each query to what `lookups` gives. Pages opened from a file may start no worker,
// and there the derivation runs on the page itself.
function startLookups(scriptUrl) {
    let inPage = null;
    const onPage = () => {
        inPage ??= loadScripts(LIBRARY_AND_ROSTER).then(lookups);
        return inPage;
    };
    const pageLookup = (id, ticket) =>
        onPage().then((answer) => answer(id, ticket), () => ({error: 'failed'}));

    let worker;
    try {
        // The page's own script, so the worker is nothing but this file under the page's policy.
        const start = `self.pageScript = ${JSON.stringify(scriptUrl)};\nimportScripts(self.pageScript);\n`;
        worker = new Worker(URL.createObjectURL(new Blob([start], {type: 'text/javascript'})));
    } catch {
        onPage().catch(() => {}); // a failure is the first query's to report
        return pageLookup;
    }
    let pending = null;
    let broken = false;
    worker.onmessage = ({data}) => {
        const query = pending;
        pending = null;
        query?.resolve(data);
    };
    worker.onerror = (event) => {
        event.preventDefault();
        broken = true;
        worker.terminate();
        if (pending) {
            const {resolve, id, ticket} = pending;
            pending = null;
            pageLookup(id, ticket).then(resolve);
        }
    };
    return (id, ticket) => {
        if (broken)
            return pageLookup(id, ticket);
        return new Promise((resolve) => {
            pending = {resolve, id, ticket};
            worker.postMessage({id, ticket});
        });
    };
}

function loadScripts(urls) {
    return urls.reduce((previous, url) => previous.then(() => new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = url;
        script.onload = resolve;
        script.onerror = () => reject(new Error('cannot load ' + url));
        document.head.append(script);
    })), Promise.resolve());
}

function runPage(scriptUrl) {
    const control = (id) => document.getElementById(id);
    const Text1 = [0, 1, 2, 3].map((i) => control('Text1_' + i));
    const [Label3, Label4, Command1, Command2, Command3, Command4, Form2] =
        ['Label3', 'Label4', 'Command1', 'Command2', 'Command3', 'Command4', 'Form2'].map(control);
    const resultControls = [Text1[2], Text1[3], Label3, Label4, Command1, Command2];
    const [MsgBox, MsgBoxPrompt, MsgBoxOk] = ['MsgBox', 'MsgBox_prompt', 'MsgBox_ok'].map(control);

    const confirmCaption = Command3.textContent;
    const failurePrompt = MsgBoxPrompt.textContent;
    const BUSY_CAPTION = '正在查询…';
    const BUSY_AFTER_MS = 200;
    const ERRORS = {
        damaged: '成绩数据已损坏，无法显示查询结果。',
        failed: '查询未能完成，请刷新页面后重试。',
    };

    const lookupOf = startLookups(scriptUrl);
    let busy = false;

    // The window's tab order. A control that hides with the focus passes it on in this order,
    // as the window's controls do.
    const tabOrder = [...Text1, Command1, Command2, Command3, Command4];
    const hide = (control) => {
        const hadFocus = control.contains(document.activeElement);
        control.hidden = true;
        if (!hadFocus)
            return;
        const at = tabOrder.indexOf(control);
        const rest = [...tabOrder.slice(at + 1), ...tabOrder.slice(0, at)];
        rest.find((c) => !c.hidden)?.focus();
    };

    // The input state, as the window opens in it; the browser may have kept typed text.
    const toInputState = () => {
        for (const box of Text1)
            box.value = '';
        for (const c of resultControls)
            hide(c);
        Command3.hidden = false;
    };
    toInputState();
    // The window opens with the focus in the first box.
    Text1[0].focus();

    // Closed, the box gives the focus back to where it was, as the window's box does.
    const showMessage = (prompt, closed) => {
        const focused = document.activeElement;
        MsgBoxPrompt.textContent = prompt;
        MsgBox.addEventListener('close', () => {
            closed();
            focused?.focus();
        }, {once: true});
        MsgBox.showModal();
    };
    MsgBoxOk.addEventListener('click', () => MsgBox.close());

    Command3.addEventListener('click', async () => {
        if (busy)
            return;
        busy = true;
        // A pressed button takes the focus, as the window's do, and keeps it while busy: a
        // disabled one would drop it, so the busy button only says it is unavailable.
        Command3.focus();
        Command3.setAttribute('aria-disabled', 'true');
        // The numbers being looked up stay what the boxes show.
        Text1[0].readOnly = Text1[1].readOnly = true;
        const slow = setTimeout(() => { Command3.textContent = BUSY_CAPTION; }, BUSY_AFTER_MS);
        const result = await lookupOf(Text1[0].value, Text1[1].value);
        clearTimeout(slow);
        Command3.textContent = confirmCaption;
        Command3.removeAttribute('aria-disabled');
        Text1[0].readOnly = Text1[1].readOnly = false;
        busy = false;

        if (result.error) {
            showMessage(ERRORS[result.error] ?? ERRORS.failed, () => {});
        } else if (!result.found) {
            showMessage(failurePrompt, () => {
                Text1[0].value = '';
                Text1[1].value = '';
            });
        } else {
            hide(Command3);
            Command2.hidden = false;
            Command1.hidden = false;
            Text1[2].value = result.xingming;
            Text1[2].hidden = false;
            Text1[3].value = result.chengji;
            if (Text1[3].value === '缺考')
                Text1[3].value = '0';
            Text1[3].hidden = false;
            Label3.hidden = false;
            Label4.hidden = false;
        }
    });

    // A paste keeps what comes before its first line break, as the window's boxes do: a number
    // copied from a spreadsheet cell arrives with a line end.
    for (const box of Text1) {
        box.addEventListener('paste', (event) => {
            const text = event.clipboardData?.getData('text/plain');
            if (text === undefined || box.readOnly)
                return;
            event.preventDefault();
            const firstLine = text.split(/[\n\r\v\f\u0085\u2028\u2029]/)[0];
            box.setRangeText(firstLine, box.selectionStart, box.selectionEnd, 'end');
            box.dispatchEvent(new Event('input', {bubbles: true}));
        });
    }

    // A page cannot end the program, so leaving the result is all that 退出 can do.
    for (const button of [Command1, Command2]) {
        button.addEventListener('click', () => {
            button.focus();
            toInputState();
        });
    }

    Command4.addEventListener('click', () => {
        Command4.focus();
        Form2.hidden = !Form2.hidden;
        Command4.setAttribute('aria-expanded', String(!Form2.hidden));
    });
}
