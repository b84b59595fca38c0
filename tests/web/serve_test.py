#!/usr/bin/env python3
"""serve_test.py PAGE_DIR: make serve-web's server serves the page's files
and nothing else: not the build's folder inside the page's folder, no
folder listings, nothing outside it."""
import http.client
import os
import subprocess
import sys
import unittest

PAGE = sys.argv.pop(1)
SERVER = os.path.join(os.path.dirname(__file__), '..', '..', 'host', 'web', 'serve_page.py')


class ServePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = subprocess.Popen([sys.executable, SERVER, PAGE, '0'], stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        cls.port = int(line.split('http://127.0.0.1:')[1].split('/')[0])

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()

    def get(self, path):
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        connection.request('GET', path)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response.status, response.getheader('Content-Type'), body

    def test_the_page_files(self):
        for path, kind in [('/', 'text/html'), ('/index.html', 'text/html'), ('/vrede.wasm', 'application/wasm'),
                           ('/page.js', 'text/javascript'), ('/data/vrede.mxm', None)]:
            status, content_type, _ = self.get(path)
            self.assertEqual(status, 200, path)
            if kind:
                self.assertEqual(content_type.split(';')[0], kind, path)

    def test_nothing_else(self):
        self.assertTrue(os.path.isfile(os.path.join(PAGE, '.build', 'build.ninja')), 'the test needs the build folder inside the page')
        for path in ['/.build/build.ninja', '/.build/', '/%2ebuild/build.ninja', '/data/', '/../README.md',
                     '/%2e%2e/README.md', '/data/../.build/build.ninja']:
            status, _, _ = self.get(path)
            self.assertEqual(status, 404, path)


unittest.main()
