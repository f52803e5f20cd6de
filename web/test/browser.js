// The built page served on 127.0.0.1 and opened in Debian's chromium,
// headless, with a throw-away profile; everything the page reports as an
// error is collected, and so is any request it makes to another address.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { serve } from '../serve.mjs';

export const repoRoot = fileURLToPath(new URL('../../', import.meta.url));
export const siteDir = process.env.PAVIK_SITE || join(repoRoot, 'build-web/site');
export const artifactsDir = process.env.PAVIK_ARTIFACTS || join(repoRoot, 'build-web/artifacts');

const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Chromium on the files of `dir` (the built page by default), served. */
export async function openBrowser(dir = siteDir) {
  const server = await serve(dir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'pavik-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: CHROMIUM_FLAGS,
  });
  const errors = [];
  const newPage = async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
    page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
    // The page asks nothing of anyone but the server it came from.
    page.on('request', (r) => {
      if (!r.url().startsWith(url) && !r.url().startsWith('data:'))
        errors.push(`request to elsewhere: ${r.url()}`);
    });
    page.on('response', (r) => {
      if (r.status() >= 400) errors.push(`HTTP ${r.status()}: ${r.url()}`);
    });
    return page;
  };
  const close = async () => {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { url, newPage, errors, close };
}

/** Waits until the page has computed (or failed on) what it was given. */
export async function settled(page) {
  await page.waitForSelector('body[data-state="ready"], body[data-state="error"]');
  return page.$eval('body', (b) => b.dataset.state);
}

/** The four data-level values in full (their data-value, '' for none). */
export function levelTexts(page) {
  return page.$$eval('[data-level]', (els) =>
    Object.fromEntries(els.map((e) => [e.dataset.level, e.dataset.value ?? ''])),
  );
}

/**
 * The screener's rows on show, each as { field: text }, a number's text
 * being its value in full (its data-value).
 */
export function screenerRows(page) {
  return page.$$eval('#screener tbody tr', (rows) =>
    rows.map((tr) =>
      Object.fromEntries([...tr.cells].map((td) => [td.dataset.field, td.dataset.value ?? td.textContent])),
    ),
  );
}

/**
 * Marks the page as busy, does `action`, and waits until it has settled;
 * resolves to the page's state then.
 */
export async function act(page, action) {
  await page.$eval('body', (b) => {
    b.dataset.state = 'test-waiting';
  });
  await action();
  return settled(page);
}

/** Sets the field `id` as a user does (input, or change for a list), and waits. */
export function setInput(page, id, value) {
  return act(page, () =>
    page.$eval(
      `#${id}`,
      (el, v) => {
        el.value = v;
        el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input'));
      },
      value,
    ),
  );
}
