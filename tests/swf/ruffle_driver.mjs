// Plays SWF movies in Ruffle inside Debian's Chromium (headless, through playwright-core) and reports
// what they trace, what they log as errors, and screenshots of the stage.
// Usage: node ruffle_driver.mjs <folder holding node_modules> <job.json>
// job.json: {"renderer"?: "canvas" (default) or "webgl", "movies": [{"file", "width", "height", "waitMs",
// "screenshot"?, "click"?: {"x", "y", "waitMs", "screenshot"?}}]}. Prints "MOVIE <file>", "TRACE <line>", "ERROR <text>", "SHOT <path>", then "END".
// Everything is served from our own server on 127.0.0.1; any other request is aborted.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, jobFile] = process.argv.slice(2);
const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
const renderer = job.renderer === "webgl" ? "webgl" : "canvas";
const { chromium } = await import(pathToFileURL(path.join(prefix, "node_modules/playwright-core/index.mjs")).href);
const ruffleDir = path.join(prefix, "node_modules/@ruffle-rs/ruffle");

const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash",
  ".html": "text/html", ".map": "application/json" };
const page = (width, height) => `<!doctype html><html><head><style>html,body{margin:0;padding:0;background:#fff}
#stage{width:${width}px;height:${height}px}</style></head><body><div id="stage"></div>
<script>window.RufflePlayer = {config: {autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
contextMenu: "off", letterbox: "off", warnOnUnsupportedContent: false, showSwfDownload: false, polyfills: false,
openUrlMode: "deny", allowNetworking: "none", logLevel: "warn", preferredRenderer: "${renderer}", quality: "high"}};</script>
<script src="/ruffle/ruffle.js"></script></body></html>`;

const movies = new Map();
const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  let file = null;
  if (url.pathname.startsWith("/ruffle/")) file = path.join(ruffleDir, path.basename(url.pathname));
  else if (url.pathname.startsWith("/movie/")) file = movies.get(path.basename(url.pathname));
  else if (url.pathname === "/page") {
    response.writeHead(200, { "content-type": "text/html" });
    response.end(page(url.searchParams.get("w"), url.searchParams.get("h")));
    return;
  }
  if (!file || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorp-ruffle-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: { width: 1024, height: 768 },
  deviceScaleFactor: 1,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

try {
  for (const movie of job.movies) {
    const name = path.basename(movie.file);
    movies.set(name, movie.file);
    console.log(`MOVIE ${name}`);
    const tab = await context.newPage();
    await tab.route("**/*", (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
    tab.on("console", (message) => {
      if (message.type() === "error") console.log(`ERROR ${message.text().split("\n")[0]}`);
    });
    tab.on("pageerror", (error) => console.log(`ERROR ${error.message}`));
    await tab.exposeFunction("reportTrace", (line) => console.log(`TRACE ${line}`));
    await tab.goto(`${origin}/page?w=${movie.width}&h=${movie.height}`);
    await tab.evaluate(async ({ url, width, height }) => {
      const player = window.RufflePlayer.newest().createPlayer();
      player.id = "player";
      player.style.width = `${width}px`;
      player.style.height = `${height}px`;
      document.getElementById("stage").appendChild(player);
      await player.ruffle().load({ url, autoplay: "off" });
      player.ruffle().traceObserver = (line) => window.reportTrace(line);
      player.ruffle().resume();
    }, { url: `${origin}/movie/${name}`, width: movie.width, height: movie.height });
    await sleep(movie.waitMs ?? 500);
    if (movie.screenshot) {
      await tab.locator("#player").screenshot({ path: movie.screenshot });
      console.log(`SHOT ${movie.screenshot}`);
    }
    if (movie.click) {
      await tab.evaluate(() => document.getElementById("player").shadowRoot
        .getElementById("hardware-acceleration-modal")?.remove());
      const box = await tab.locator("#player").boundingBox();
      await tab.mouse.click(box.x + movie.click.x, box.y + movie.click.y);
      await sleep(movie.click.waitMs ?? 500);
      if (movie.click.screenshot) {
        await tab.locator("#player").screenshot({ path: movie.click.screenshot });
        console.log(`SHOT ${movie.click.screenshot}`);
      }
    }
    await tab.close();
  }
} finally {
  await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log("END");
