// The anchor of the page layout benchmark: the same table page in headless Chromium. Prints the
// median over 30 runs of setting the markup as innerHTML and asking offsetHeight (parse, style and
// layout at 800 pixels), and of the layout after the width changes to 600 pixels.
// Usage: node page_chromium.mjs <folder holding node_modules> <page.html> <font css>
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, pageFile, fontCss] = process.argv.slice(2);
const markup = fs.readFileSync(pageFile, "utf8");
const { chromium } = await import(pathToFileURL(path.join(prefix, "node_modules/playwright-core/index.mjs")).href);

const html = `<!doctype html><html><head><style>html,body{margin:0;padding:0}
#box{width:800px;${fontCss}} table{border-collapse:separate;border-spacing:0} td{padding:2px}</style></head>
<body><div id="box"></div></body></html>`;
const server = http.createServer((request, response) => {
  response.writeHead(200, { "content-type": "text/html" });
  response.end(html);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorp-page-bench-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: { width: 1024, height: 768 },
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-lcd-text", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  const tab = await context.newPage();
  await tab.route("**/*", (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
  await tab.goto(`${origin}/`);
  const result = await tab.evaluate((text) => {
    const box = document.getElementById("box");
    const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
    const parse = [];
    const relayout = [];
    for (let i = 0; i < 33; i++) {
      box.style.width = "800px";
      box.innerHTML = "";
      void box.offsetHeight;
      const t0 = performance.now();
      box.innerHTML = text;
      void box.offsetHeight;
      const t1 = performance.now();
      box.style.width = "600px";
      void box.offsetHeight;
      const t2 = performance.now();
      if (i >= 3) {
        parse.push(t1 - t0);
        relayout.push(t2 - t1);
      }
    }
    return { parse: median(parse), relayout: median(relayout) };
  }, markup);
  console.log(`parse_ms ${result.parse} relayout_ms ${result.relayout}`);
} finally {
  await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
