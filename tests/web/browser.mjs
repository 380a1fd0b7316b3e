// What the page's tests and its benchmark share: Debian's chromium, headless, and a static host
// on loopback.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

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

// A static host on loopback for a folder, as any web host would serve it.
export function serve(dir) {
    const server = http.createServer((request, response) => {
        const name = new URL(request.url, 'http://host').pathname.replace(/\/$/, '/index.html');
        const file = path.join(dir, path.normalize(name));
        fs.readFile(file, (error, body) => {
            if (error || !file.startsWith(dir)) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        });
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
        resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    }));
}

