// A static file server on 127.0.0.1 for the page's tests: the page loads its
// .wasm with fetch, which file URLs refuse.
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

// Serves the files under `root` on a free port; {url, bytesSent, close()}.
export async function serve(root) {
  const base = path.resolve(root);
  const served = { bytesSent: 0 };
  const server = http.createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    const file = path.resolve(base, `.${name.endsWith('/') ? `${name}index.html` : name}`);
    try {
      if (!file.startsWith(base + path.sep)) throw new Error('outside the folder');
      const body = await fs.readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
      served.bytesSent += body.length;
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  served.url = `http://127.0.0.1:${server.address().port}/`;
  served.close = () => new Promise((resolve) => server.close(resolve));
  return served;
}
