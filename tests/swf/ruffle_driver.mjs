// Plays SWF movies in Ruffle inside Debian's Chromium (headless, through playwright-core) and reports
// what they trace, what they log as errors, and screenshots of the stage.
// Usage: node ruffle_driver.mjs <folder holding node_modules> <job.json>
// job.json: {"samePage"?, "renderer"?: "canvas" (default) or "webgl", "movies": [{"file", "width", "height",
// "waitMs", "until"?, "screenshot"?, "click"?: {"x", "y", "waitMs", "screenshot"?}}]}. With "until" the movie
// plays until it traces that line (at most 10 s) in place of waiting waitMs. Prints "MOVIE <file>",
// "TRACE <line>", "ERROR <text>" (console errors and the player's own ERROR log lines), "WARN <text>" (the
// player's WARN log lines), "TIMEOUT" when the until line never came, "SHOT <path>", then "END".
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

// With "samePage" in the job every movie plays in one page, one after the other (the player is made
// anew for each): far quicker for many small movies.
let current = null;
async function openTab(movie) {
  const tab = await context.newPage();
  await tab.route("**/*", (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
  tab.on("console", (message) => {
    const text = message.text();
    if (message.type() === "error") console.log(`ERROR ${text.split("\n")[0]}`);
    // The player logs its warnings and errors through console.log: "%cWARN%c core/src/... %c text".
    else if (text.startsWith("%cWARN")) console.log(`WARN ${text.replace(/%c/g, "").slice(4).trim().split("\n")[0]}`);
    else if (text.startsWith("%cERROR")) console.log(`ERROR ${text.replace(/%c/g, "").slice(5).trim().split("\n")[0]}`);
  });
  tab.on("pageerror", (error) => console.log(`ERROR ${error.message}`));
  await tab.exposeFunction("reportTrace", (line) => {
    console.log(`TRACE ${line}`);
    if (current && current.movie.until !== undefined && line === current.movie.until) current.untilSeen(true);
  });
  await tab.goto(`${origin}/page?w=${movie.width}&h=${movie.height}`);
  return tab;
}

try {
  let shared = null;
  for (const movie of job.movies) {
    const name = path.basename(movie.file);
    movies.set(name, movie.file);
    console.log(`MOVIE ${name}`);
    let untilSeen = null;
    const untilReached = new Promise((resolve) => { untilSeen = resolve; });
    current = { movie, untilSeen };
    const tab = job.samePage ? (shared ??= await openTab(movie)) : await openTab(movie);
    await tab.evaluate(async ({ url, width, height }) => {
      document.getElementById("player")?.remove();
      const player = window.RufflePlayer.newest().createPlayer();
      player.id = "player";
      player.style.width = `${width}px`;
      player.style.height = `${height}px`;
      document.getElementById("stage").appendChild(player);
      await player.ruffle().load({ url, autoplay: "off" });
      player.ruffle().traceObserver = (line) => window.reportTrace(line);
      player.ruffle().resume();
    }, { url: `${origin}/movie/${name}`, width: movie.width, height: movie.height });
    if (movie.until !== undefined) {
      const reached = await Promise.race([untilReached, sleep(10000).then(() => false)]);
      if (!reached) console.log("TIMEOUT");
    } else {
      await sleep(movie.waitMs ?? 500);
    }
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
    if (job.samePage) {
      // A short settle so that late log lines of this movie are reported under its name.
      await sleep(100);
      await tab.evaluate(() => {
        const player = document.getElementById("player");
        if (player) player.ruffle().traceObserver = null;
        player?.remove();
      });
    } else {
      await tab.close();
    }
  }
} finally {
  await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log("END");
