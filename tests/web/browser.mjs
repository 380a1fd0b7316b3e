// What the page's tests and its benchmark share: Debian's chromium, headless, a static host
// on loopback, and the page's own scripts run in node.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import vm from 'node:vm';

// The page's scripts in a context of their own, as a worker runs them, with what they define
// at hand: lookups(), argon2id(), self.sodium.
export function pageScripts(dir, names = ['libsodium-sumo.js', 'libsodium-wrappers.js', 'argon2id.js', 'roster.js', 'app.js']) {
    const context = { console, crypto: globalThis.crypto, WebAssembly, URL, TextEncoder, TextDecoder,
                      setTimeout, clearTimeout, performance };
    context.self = context;
    vm.createContext(context);
    for (const name of names)
        vm.runInContext(fs.readFileSync(path.join(dir, name), 'utf8'), context, { filename: name });
    return { run: (code) => vm.runInContext(code, context), self: context };
}

// The browser found on PATH, or the one a setting names.
function chromiumPath() {
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {}
        }
    }
    throw new Error('no chromium on PATH; install Debian\'s chromium or set CHROMIUM');
}

// Without these Chromium keeps calling on services of its own, which a closed network refuses.
export function launch(chromium) {
    return chromium.launch({
        executablePath: chromiumPath(),
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
                '.png': 'image/png', '.txt': 'text/plain; charset=utf-8' };

// An object of the page's context as one of node's own, for comparing.
export const plain = (value) => JSON.parse(JSON.stringify(value));

// A static host on loopback for a folder, as any web host would serve it; `headers` are sent
// with every file, and each request is counted in `requests`.
export function serve(dir, headers = {}) {
    const requests = [];
    const server = http.createServer((request, response) => {
        requests.push(request.url);
        const name = new URL(request.url, 'http://host').pathname.replace(/\/$/, '/index.html');
        const file = path.join(dir, path.normalize(name));
        fs.readFile(file, (error, body) => {
            if (error || !file.startsWith(dir)) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, { ...headers, 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        });
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
        resolve({ url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() });
    }));
}

