// Opens exported pages in Debian's Chromium (headless, through playwright-core) with Ruffle added the
// way a user adds it: before </head> of each page served, the player's configuration and
// <script src="/ruffle/ruffle.js">. Ruffle's polyfill turns the page's embed or object into its player;
// for each page prints "PAGE <name>", "METADATA <json>" of that player, "BOX <width> <height>" of it,
// "VIEW <width> <height>" of the viewport and "ERROR <text>" for page errors, then "END".
// Usage: node ruffle_pages.mjs <folder holding node_modules> <export folder> <screenshot folder> page.html ...
// Everything is served from our own server on 127.0.0.1; any other request is aborted.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, root, shots, ...pages] = process.argv.slice(2);
const { chromium } = await import(pathToFileURL(path.join(prefix, "node_modules/playwright-core/index.mjs")).href);
const ruffleDir = path.join(prefix, "node_modules/@ruffle-rs/ruffle");
const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash",
  ".html": "text/html; charset=utf-8", ".map": "application/json" };
const added = `<script>window.RufflePlayer = {config: {autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
contextMenu: "off", warnOnUnsupportedContent: false, showSwfDownload: false, polyfills: true, openUrlMode: "deny",
allowNetworking: "none", logLevel: "warn", preferredRenderer: "canvas"}};</script>
<script src="/ruffle/ruffle.js"></script>
`;

const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  const name = decodeURIComponent(url.pathname);
  const file = name.startsWith("/ruffle/") ? path.join(ruffleDir, path.basename(name)) : path.join(root, path.basename(name));
  if (!fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
  if (path.extname(file) === ".html" && !name.startsWith("/ruffle/")) {
    response.end(fs.readFileSync(file, "utf8").replace("</head>", added + "</head>"));
    return;
  }
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorp-ruffle-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: { width: 1000, height: 800 },
  deviceScaleFactor: 1,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  for (const page of pages) {
    console.log(`PAGE ${page}`);
    const tab = await context.newPage();
    await tab.route("**/*", (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
    tab.on("pageerror", (error) => console.log(`ERROR ${error.message}`));
    await tab.goto(`${origin}/${encodeURIComponent(page)}`);
    const found = await tab.waitForFunction(() => {
      const player = document.querySelector("ruffle-embed, ruffle-object");
      const metadata = player?.ruffle?.().metadata;
      return metadata ? { metadata, tag: player.tagName } : null;
    }, null, { timeout: 15000 }).then((handle) => handle.jsonValue()).catch((e) => ({ error: e.message }));
    if (found.error) {
      console.log(`ERROR no player: ${found.error.split("\n")[0]}`);
    } else {
      const { width, height, frameRate, numFrames, swfVersion } = found.metadata;
      console.log(`METADATA ${JSON.stringify({ width, height, frameRate, numFrames, swfVersion })}`);
      console.log(`TAG ${found.tag}`);
      const box = await tab.locator("ruffle-embed, ruffle-object").first().boundingBox();
      console.log(`BOX ${Math.round(box.width)} ${Math.round(box.height)}`);
      const view = tab.viewportSize();
      console.log(`VIEW ${view.width} ${view.height}`);
      await tab.screenshot({ path: path.join(shots, path.basename(page, ".html") + ".png") });
    }
    await tab.close();
  }
} finally {
  await context.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log("END");
