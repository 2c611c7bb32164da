// What the browser judges share: Debian's Chromium started headless through playwright-core with a
// fresh profile, a server of our own on 127.0.0.1, and tabs that may fetch from that server only.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

export const contentTypes = { ".js": "text/javascript", ".wasm": "application/wasm",
  ".swf": "application/x-shockwave-flash", ".html": "text/html; charset=utf-8", ".map": "application/json" };

// The folder of the Ruffle package installed under the prefix.
export const ruffleFolder = (prefix) => path.join(prefix, "node_modules/@ruffle-rs/ruffle");

// Serves the file at the path the request names, 404 when there is none.
export function sendFile(response, file) {
  if (!file || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { "content-type": contentTypes[path.extname(file)] ?? "application/octet-stream" });
  fs.createReadStream(file).pipe(response);
}

// Starts the handler on a free port of 127.0.0.1 and answers the server and its origin.
export async function serve(handler) {
  const server = http.createServer(handler);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// Chromium with a fresh profile and the given viewport; close() ends it and removes the profile.
export async function startChromium(prefix, viewport) {
  const { chromium } = await import(pathToFileURL(path.join(prefix, "node_modules/playwright-core/index.mjs")).href);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vorp-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport,
    deviceScaleFactor: 1,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new tab whose requests to anything but the origin are aborted.
export async function newGuardedTab(context, origin) {
  const tab = await context.newPage();
  await tab.route("**/*", (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
  return tab;
}

// Screenshots taken every 250 ms by take() (which answers the PNG's bytes) until `agree` in a row are
// the same while ready() holds (at most 10 s); the last one is written to the file. A movie that plays
// or loads on a loaded machine may not have drawn what it will show after any fixed wait.
export async function stableShot(take, file, { agree = 2, ready = () => true } = {}) {
  let last = await take();
  let same = ready() ? 1 : 0;
  for (const end = Date.now() + 10000; same < agree && Date.now() < end;) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    const settled = ready();
    const next = await take();
    same = !settled ? 0 : next.equals(last) ? same + 1 : 1;
    last = next;
  }
  fs.writeFileSync(file, last);
}
