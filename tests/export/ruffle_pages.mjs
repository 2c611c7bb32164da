// Opens exported pages in Debian's Chromium (headless, through playwright-core) with Ruffle added the
// way a user adds it: before </head> of each page served, the player's configuration and
// <script src="/ruffle/ruffle.js">. Ruffle's polyfill turns the page's embed or object into its player;
// for each page prints "PAGE <name>", "METADATA <json>" of that player, "BOX <width> <height>" and
// "AT <x> <y>" (its top left corner in the page) of it,
// "VIEW <width> <height>" of the viewport and "ERROR <text>" for page errors, then "END".
// Usage: node ruffle_pages.mjs <folder holding node_modules> <export folder> <screenshot folder> page.html ...
// Everything is served from our own server on 127.0.0.1; any other request is aborted.
// RUFFLE_PAGES_UNTIL='{"page.html": {"until": "line", "count": n}}' plays those pages until their movie
// has traced the line n times (default 1; at most 30 s, else "TIMEOUT") in place of a screenshot: the
// player is made without autoplay, gets its trace observer and is then started, so that no line is
// missed. Each traced line prints "TRACE <line>".
import fs from "node:fs";
import path from "node:path";

import { contentTypes, newGuardedTab, ruffleFolder, sendFile, serve, stableShot, startChromium } from "../support/chromium.mjs";

// RUFFLE_PAGES_NETWORKING=internal lets a movie load the movies beside it (from our server only);
// each screenshot is taken once the page has no request open and three shots in a row agree.
const [prefix, root, shots, ...pages] = process.argv.slice(2);
const ruffleDir = ruffleFolder(prefix);
const networking = process.env.RUFFLE_PAGES_NETWORKING === "internal" ? "internal" : "none";
const untilOf = JSON.parse(process.env.RUFFLE_PAGES_UNTIL ?? "{}");
const added = (autoplay) => `<script>window.RufflePlayer = {config: {autoplay: "${autoplay}", unmuteOverlay: "hidden", splashScreen: false,
contextMenu: "off", warnOnUnsupportedContent: false, showSwfDownload: false, polyfills: true, openUrlMode: "deny",
allowNetworking: "${networking}", logLevel: "warn", preferredRenderer: "canvas"}};</script>
<script src="/ruffle/ruffle.js"></script>
`;

const { server, origin } = await serve((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  const name = decodeURIComponent(url.pathname);
  // Files of the export folder and of the folders below it (component files), nothing above it.
  const inside = path.resolve(root, "." + name);
  const file = name.startsWith("/ruffle/")
    ? path.join(ruffleDir, path.basename(name))
    : inside.startsWith(path.resolve(root) + path.sep) ? inside : path.join(root, path.basename(name));
  if (path.extname(file) === ".html" && !name.startsWith("/ruffle/") && fs.existsSync(file)) {
    response.writeHead(200, { "content-type": contentTypes[".html"] });
    const autoplay = untilOf[path.basename(file)] ? "off" : "on";
    response.end(fs.readFileSync(file, "utf8").replace("</head>", added(autoplay) + "</head>"));
    return;
  }
  sendFile(response, file);
});
const browser = await startChromium(prefix, { width: 1000, height: 800 });
try {
  for (const page of pages) {
    console.log(`PAGE ${page}`);
    const tab = await newGuardedTab(browser.context, origin);
    tab.on("pageerror", (error) => console.log(`ERROR ${error.message}`));
    // The player logs its own errors (a script's uncaught error, a failed verification) through
    // console.log: "%cERROR%c core/src/... %c text".
    tab.on("console", (message) => {
      const text = message.text();
      if (text.startsWith("%cERROR")) console.log(`ERROR ${text.replace(/%c/g, "").slice(5).trim().split("\n")[0]}`);
    });
    // Requests not yet answered: a movie that loads another is not drawn whole before they are.
    let open = 0;
    tab.on("request", () => ++open);
    for (const done of ["requestfinished", "requestfailed"]) tab.on(done, () => --open);
    // The awaited line of the page: the promise resolves once the movie traced it often enough.
    const until = untilOf[page];
    let reached = () => {};
    const untilReached = new Promise((resolve) => (reached = resolve));
    let seen = 0;
    await tab.exposeFunction("reportTrace", (line) => {
      console.log(`TRACE ${line}`);
      if (until && line === until.until && ++seen === (until.count ?? 1)) reached(true);
    });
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
      console.log(`AT ${Math.round(box.x)} ${Math.round(box.y)}`);
      const view = tab.viewportSize();
      console.log(`VIEW ${view.width} ${view.height}`);
      if (until) {
        await tab.evaluate(() => {
          const player = document.querySelector("ruffle-embed, ruffle-object").ruffle();
          player.traceObserver = (line) => window.reportTrace(line);
          player.resume();
        });
        let timer;
        const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve(false), 30000)));
        if (!(await Promise.race([untilReached, timeout]))) console.log("TIMEOUT");
        clearTimeout(timer);
      } else {
        await stableShot(() => tab.screenshot(), path.join(shots, path.basename(page, ".html") + ".png"),
          { agree: 3, ready: () => open === 0 });
      }
    }
    await tab.close();
  }
} finally {
  await browser.close();
  server.close();
}
console.log("END");
