// The page's static file server on what a folder may hold: a file it
// cannot read is a 500, and the server goes on serving.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { serve } from '../serve.mjs';

test('a file that cannot be read is a 500, and the server goes on', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'pavik-serve-'));
  writeFileSync(join(dir, 'page.html'), '<p>hello</p>');
  // A folder named index.html: stat() finds it, reading it fails.
  mkdirSync(join(dir, 'broken', 'index.html'), { recursive: true });
  const server = await serve(dir);
  const base = `http://127.0.0.1:${server.address().port}`;
  try {
    for (let round = 0; round < 2; ++round) {
      const broken = await fetch(`${base}/broken/`);
      assert.equal(broken.status, 500);
      assert.equal(await broken.text(), 'cannot read the file');
      const good = await fetch(`${base}/page.html`);
      assert.equal(good.status, 200);
      assert.equal(good.headers.get('content-type'), 'text/html; charset=utf-8');
      assert.equal(await good.text(), '<p>hello</p>');
    }
    assert.equal((await fetch(`${base}/missing.html`)).status, 404);
  } finally {
    server.close();
  }
});
