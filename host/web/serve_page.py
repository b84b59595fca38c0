#!/usr/bin/env python3
"""serve_page.py PAGE_DIR [PORT]: the built page on http://127.0.0.1:PORT/
(8000 by default; 0 takes a free one), serving only the page's own files:
nothing under a hidden name, such as the build's own folder .build/ inside
the page's folder (make serve-web runs it)."""
import functools
import http.server
import os
import sys
import urllib.parse


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.mjs': 'text/javascript'}

    def send_head(self):
        path = urllib.parse.unquote(self.path.split('?', 1)[0].split('#', 1)[0])
        if any(part.startswith('.') for part in path.replace('\\', '/').split('/')):
            self.send_error(404, 'Not found')
            return None
        return super().send_head()

    def list_directory(self, path):
        self.send_error(404, 'Not found')
        return None


def main():
    if len(sys.argv) not in (2, 3) or not os.path.isfile(os.path.join(sys.argv[1], 'index.html')):
        sys.exit('usage: serve_page.py PAGE_DIR [PORT] (PAGE_DIR: the built page, build-web/; make web builds it)')
    try:
        port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
        if not 0 <= port <= 65535:
            raise ValueError
    except ValueError:
        sys.exit(f"serve-web: PORT={sys.argv[2]}: give a port number from 1 to 65535 (or 0 for a free one)")
    handler = functools.partial(PageHandler, directory=sys.argv[1])
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    except OSError as e:
        sys.exit(f'serve-web: cannot serve on 127.0.0.1:{port}: {e.strerror} (give another with PORT=...)')
    print(f'serve-web: the show is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops the server)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


main()
