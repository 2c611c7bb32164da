// Lays out HTML pages in Debian's Chromium (headless, through playwright-core) and reports a box per
// word and per table cell. Each page is served from its own server on 127.0.0.1; any other request is
// aborted. One browser serves all pages; it and the servers are stopped at the end.
// Usage: node chromium_layout.mjs <folder holding node_modules> <job.json>
// job.json: {"pages": [{"name", "file", "width"}]}. Prints per page one line
// "PAGE <name> <json>" with {"words": [[text, x, lineTop, width, cell index or -1]], "cells": [[x, y, width,
// height]]}, then "END".
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, jobFile] = process.argv.slice(2);
const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
const { chromium } = await import(pathToFileURL(path.join(prefix, "node_modules/playwright-core/index.mjs")).href);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorp-page-judge-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: { width: 800, height: 600 },
  deviceScaleFactor: 1,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-lcd-text", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic"],
});

// One tab serves every page; requests other than to the servers of this run are aborted.
const tab = context.pages()[0] ?? (await context.newPage());
let origin = "";
await tab.route("**/*", (route) => (origin && route.request().url().startsWith(origin) ? route.continue() : route.abort()));
try {
  for (const page of job.pages) {
    const html = fs.readFileSync(page.file);
    const server = http.createServer((request, response) => {
      if (new URL(request.url, "http://127.0.0.1").pathname !== "/") {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { "content-type": "text/html; charset=windows-1252" });
      response.end(html);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    try {
      await tab.setViewportSize({ width: page.width, height: 2000 });
      await tab.goto(`${origin}/`);
      await tab.evaluate(() => document.fonts.ready);
      const boxes = await tab.evaluate(() => {
        const words = [];
        const allCells = [...document.querySelectorAll("td")];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const text = node.data;
          const lineHeight = parseFloat(getComputedStyle(node.parentElement).lineHeight);
          const pattern = /\S+/g;
          for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
            const range = document.createRange();
            range.setStart(node, match.index);
            range.setEnd(node, match.index + match[0].length);
            const r = range.getBoundingClientRect();
            const top = Number.isFinite(lineHeight) ? r.top - (lineHeight - r.height) / 2 : r.top;
            words.push([match[0], r.left, top, r.width, allCells.indexOf(node.parentElement.closest("td"))]);
          }
        }
        const cells = allCells.map((td) => {
          const r = td.getBoundingClientRect();
          return [r.left, r.top, r.width, r.height];
        });
        return { words, cells };
      });
      console.log(`PAGE ${page.name} ${JSON.stringify(boxes)}`);
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  }
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log("END");
