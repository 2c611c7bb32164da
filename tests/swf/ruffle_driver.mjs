// Plays SWF movies in Ruffle inside Debian's Chromium (headless, through playwright-core) and reports
// what they trace, what they log as errors, and screenshots of the stage.
// Usage: node ruffle_driver.mjs <folder holding node_modules> <job.json>
// job.json: {"samePage"?, "tabs"?, "renderer"?: "canvas" (default) or "webgl", "deviceFontRenderer"?,
// "movies": [{"file", "width", "height", "waitMs", "until"?, "settleMs"?, "screenshot"?, "stable"?,
// "click"?: {"x", "y", "waitMs", "until"?, "untilCount"?, "untilLog"?, "screenshot"?}, "input"?: [steps], "pointer"?: [steps, see the pointer block
// below]}]} (the input steps are described at playInput). With "until"
// the movie plays until it traces that line ("untilCount"? times, default 1; at most 10 s) and then settleMs more (default 0, time for the
// frame to be drawn), in place of waiting waitMs; "untilLog" waits so for an ERROR or WARN line holding its
// text, "untilPrefixes" for a traced line starting with each of its texts, "untilMs" in place of 10 s; a click's "until" or "untilLog" likewise waits for its line. Prints "MOVIE <file>",
// "TRACE <line>", "ERROR <text>" (console errors and the player's own ERROR log lines), "WARN <text>" (the
// player's WARN log lines), "TIMEOUT" when the until line never came, "SHOT <path>", then "END".
// Everything is served from our own server on 127.0.0.1; any other request is aborted. "files"?: [paths]
// are served beside the movies (by their file names, requests percent-decoded) for a movie to load,
// which "networking": "internal" allows (default "none").
import fs from "node:fs";
import path from "node:path";

import { newGuardedTab, ruffleFolder, sendFile, serve, stableShot, startChromium } from "../support/chromium.mjs";

const [prefix, jobFile] = process.argv.slice(2);
const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
const renderer = job.renderer === "webgl" ? "webgl" : "canvas";
const ruffleDir = ruffleFolder(prefix);

// Per job, "deviceFontRenderer": "canvas" has the player draw device-font text with the browser's own
// fonts (fontconfig's faces), which its default renderer does not draw.
const deviceFonts = job.deviceFontRenderer === "canvas" ? `, deviceFontRenderer: "canvas"` : "";
const networking = job.networking === "internal" ? "internal" : "none";

const page = (width, height) => `<!doctype html><html><head><style>html,body{margin:0;padding:0;background:#fff}
#stage{width:${width}px;height:${height}px}</style></head><body><div id="stage"></div>
<script>window.RufflePlayer = {config: {autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
contextMenu: "off", letterbox: "off", warnOnUnsupportedContent: false, showSwfDownload: false, polyfills: false,
openUrlMode: "deny", allowNetworking: "${networking}", logLevel: "warn", preferredRenderer: "${renderer}", quality: "high"${deviceFonts}}};</script>
<script src="/ruffle/ruffle.js"></script></body></html>`;

const movies = new Map();
const { server, origin } = await serve((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  if (url.pathname === "/page") {
    response.writeHead(200, { "content-type": "text/html" });
    response.end(page(url.searchParams.get("w"), url.searchParams.get("h")));
    return;
  }
  let file = null;
  if (url.pathname.startsWith("/ruffle/")) file = path.join(ruffleDir, path.basename(url.pathname));
  else {
    // A movie under /movie/, or a file a movie loads by a path relative to the page.
    const name = path.basename(url.pathname);
    let decoded = name;
    try {
      decoded = decodeURIComponent(name);
    } catch {}
    file = movies.get(name) ?? movies.get(decoded);
  }
  sendFile(response, file);
});
const browser = await startChromium(prefix, { width: 1024, height: 768 });
const context = browser.context;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// With "samePage" in the job every movie plays in one page, one after the other (the player is made
// anew for each): far quicker for many small movies. With "tabs": N (default 1) the movies are dealt
// to N tabs that play at once, each its own share one after the other; what each movie reported is
// printed in the job's order all the same. A lane is one tab's share and what its current movie says.
async function openTab(movie, lane) {
  const tab = await newGuardedTab(context, origin);
  tab.on("console", (message) => {
    const text = message.text();
    if (message.type() === "error") lane.say(`ERROR ${text.split("\n")[0]}`);
    // The player logs its warnings and errors through console.log: "%cWARN%c core/src/... %c text".
    else if (text.startsWith("%cWARN")) lane.say(`WARN ${text.replace(/%c/g, "").slice(4).trim().split("\n")[0]}`);
    else if (text.startsWith("%cERROR")) lane.say(`ERROR ${text.replace(/%c/g, "").slice(5).trim().split("\n")[0]}`);
  });
  tab.on("pageerror", (error) => lane.say(`ERROR ${error.message}`));
  await tab.exposeFunction("reportTrace", (line) => {
    lane.say(`TRACE ${line}`);
  });
  await tab.goto(`${origin}/page?w=${movie.width}&h=${movie.height}`);
  return tab;
}

// A still movie on a loaded machine may not have drawn its first frame after waitMs (the WebGL renderer
// runs in software here). With "stable": true the screenshot is taken again every 250 ms until two in a
// row agree (at most 10 s), and the last one is kept.
const stableMovieShot = (tab, file) => stableShot(() => tab.locator("#player").screenshot(), file);

// Answers a promise of true once the lane's movie has said a line that matches `count` times from now on.
function said(lane, match, count) {
  return new Promise((resolve) => lane.current.waiters.push({ match, left: count ?? 1, resolve }));
}
// True when the promise of a line came within 10 s (or the movie's "untilMs") from now, else false.
// The timer is cleared once the line came, so that a long limit does not keep the driver alive.
const within10s = (reached, ms) => {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(false), ms ?? 10000); });
  return Promise.race([reached, late]).finally(() => clearTimeout(timer));
};
// The line traced (whole), or with "untilLog" an ERROR or WARN line holding the text.
const traced = (lane, line, count) => said(lane, (text) => text === `TRACE ${line}`, count);
const logged = (lane, part) => said(lane, (text) => /^(ERROR|WARN) /.test(text) && text.includes(part), 1);
// With "untilPrefixes" a line starting with each of the texts must have been traced.
const awaited = (lane, step) => step.until !== undefined ? traced(lane, step.until, step.untilCount)
  : step.untilLog !== undefined ? logged(lane, step.untilLog)
  : step.untilPrefixes !== undefined
    ? Promise.all(step.untilPrefixes.map((part) => said(lane, (text) => text.startsWith(`TRACE ${part}`), 1)))
      .then(() => true)
  : null;

async function play(movie, lane) {
  const name = path.basename(movie.file);
  lane.current = { movie, waiters: [] };
  const untilReached = awaited(lane, movie);
  // With "inputAfter": "line" the screenshot and the steps wait for that trace line in place of waitMs.
  const ready = movie.inputAfter !== undefined ? traced(lane, movie.inputAfter) : null;
  const tab = job.samePage ? (lane.shared ??= await openTab(movie, lane)) : await openTab(movie, lane);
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
  // The fixed waits below count from the movie's header read (the player's "Loaded" state, 2), not
  // from the start of its download: on a loaded machine fetching and compiling the player can take seconds.
  const loaded = await tab.waitForFunction(() => document.getElementById("player")?.ruffle().readyState === 2, null,
    { timeout: 10000 }).then(() => true, () => false);
  if (!loaded) lane.say("TIMEOUT loading");
  const awaitUntil = async () => {
    if (!untilReached) return;
    if (!(await within10s(untilReached, movie.untilMs))) lane.say("TIMEOUT");
    if (movie.settleMs) await sleep(movie.settleMs);
  };
  if (untilReached && !movie.input) await awaitUntil();
  else if (ready) {
    if (!(await within10s(ready))) lane.say("TIMEOUT");
  } else await sleep(movie.waitMs ?? 500);
  // With "stable" every screenshot of the movie (after the wait, the click and pointer steps) is a stable one.
  const shoot = (file) => movie.stable ? stableMovieShot(tab, file) : tab.locator("#player").screenshot({ path: file });
  if (movie.screenshot) {
    await shoot(movie.screenshot);
    lane.say(`SHOT ${movie.screenshot}`);
  }
  if (movie.click) {
    await tab.evaluate(() => document.getElementById("player").shadowRoot
      .getElementById("hardware-acceleration-modal")?.remove());
    const box = await tab.locator("#player").boundingBox();
    const clickReached = awaited(lane, movie.click);
    await tab.mouse.click(box.x + movie.click.x, box.y + movie.click.y);
    if (clickReached) {
      if (!(await within10s(clickReached))) lane.say("TIMEOUT");
    } else {
      await sleep(movie.click.waitMs ?? 500);
    }
    if (movie.click.screenshot) {
      await shoot(movie.click.screenshot);
      lane.say(`SHOT ${movie.click.screenshot}`);
    }
  }
  if (movie.input) {
    await playInput(tab, movie.input, lane);
    await awaitUntil();
  }
  // ---- pointer steps (buttons) ----
  // "pointer": [{"op": "move", "x", "y"} | {"op": "down"} | {"op": "up"} | {"op": "dblclick", "x", "y"}
  // | {"op": "wait", "ms"}, each with "waitMs"? (default 120) and "screenshot"? taken after the step].
  // A step with "until" (and "untilCount"?) waits for that trace line, counted from the step on, in place
  // of waitMs. Points are in stage pixels; a move goes there in 4 steps of Playwright's mouse. Each step
  // prints "STEP <n>" before it runs, so traces can be told apart by step.
  if (movie.pointer) {
    await tab.evaluate(() => document.getElementById("player").shadowRoot
      .getElementById("hardware-acceleration-modal")?.remove());
    const box = await tab.locator("#player").boundingBox();
    for (const [n, step] of movie.pointer.entries()) {
      lane.say(`STEP ${n}`);
      const stepReached = step.until !== undefined ? traced(lane, step.until, step.untilCount) : null;
      if (step.op === "move") await tab.mouse.move(box.x + step.x, box.y + step.y, { steps: 4 });
      else if (step.op === "down") await tab.mouse.down();
      else if (step.op === "up") await tab.mouse.up();
      else if (step.op === "dblclick") await tab.mouse.dblclick(box.x + step.x, box.y + step.y);
      if (stepReached) {
        if (!(await within10s(stepReached))) lane.say("TIMEOUT");
      } else {
        await sleep(step.op === "wait" ? (step.ms ?? 0) : (step.waitMs ?? 120));
      }
      if (step.screenshot) {
        await shoot(step.screenshot);
        lane.say(`SHOT ${step.screenshot}`);
      }
    }
  }
  // ---- end of pointer steps ----
  if (job.samePage) {
    // A short settle so that late log lines of this movie are reported under its name. The player is
    // suspended before it goes, so no frame of this movie runs while it is taken down (whatever such a frame
    // logged would be reported under the next movie's name).
    await sleep(100);
    await tab.evaluate(() => {
      const player = document.getElementById("player");
      if (player) {
        player.ruffle().suspend();
        player.ruffle().traceObserver = null;
      }
      player?.remove();
    });
  } else {
    await tab.close();
  }
}

// ---- input steps ----
// A movie's "input": a list of steps played in order after its wait: {"move": [x, y]}, {"down": [x, y]},
// {"up": [x, y]} (pointer in stage pixels, the button pressed or released there), {"click": [x, y]},
// {"key": "ArrowLeft"} or {"press": "Backspace"} (pressed and released; the player must have the focus,
// which a click on it gives), {"type": "text"} (typed key by key), {"insertText": "text"} (put in at once,
// as an input method does), {"waitMs": n}. A step with "until": "line" then waits for that trace line
// (at most 10 s; "TIMEOUT" when it never came) in place of its waitMs.
// With "until" or "untilLog" on the movie, its wait for that line comes after the steps, which start after waitMs
// (or once the movie traced its "inputAfter" line).
async function playInput(tab, steps, lane) {
  await tab.evaluate(() => document.getElementById("player").shadowRoot
    .getElementById("hardware-acceleration-modal")?.remove());
  const box = await tab.locator("#player").boundingBox();
  for (const step of steps) {
    // The line is awaited from before the step acts: a quick answer is not missed.
    const reached = step.until !== undefined ? traced(lane, step.until) : null;
    if (step.move) await tab.mouse.move(box.x + step.move[0], box.y + step.move[1], { steps: 4 });
    if (step.down) {
      await tab.mouse.move(box.x + step.down[0], box.y + step.down[1]);
      await tab.mouse.down();
    }
    if (step.up) {
      await tab.mouse.move(box.x + step.up[0], box.y + step.up[1], { steps: 4 });
      await tab.mouse.up();
    }
    if (step.click) await tab.mouse.click(box.x + step.click[0], box.y + step.click[1]);
    if (step.key) await tab.keyboard.press(step.key);
    if (step.press) await tab.keyboard.press(step.press);
    if (step.type !== undefined) await tab.keyboard.type(step.type);
    if (step.insertText !== undefined) await tab.keyboard.insertText(step.insertText);
    if (reached) {
      if (!(await within10s(reached))) lane.say("TIMEOUT");
    } else {
      await sleep(step.waitMs ?? 150);
    }
  }
}
// ---- end of the input steps ----

const reports = job.movies.map(() => []);
try {
  for (const movie of job.movies) movies.set(path.basename(movie.file), movie.file);
  for (const file of job.files ?? []) movies.set(path.basename(file), file);
  const tabs = Math.max(1, Math.min(job.tabs ?? 1, job.movies.length));
  await Promise.all(Array.from({ length: tabs }, async (_, first) => {
    const lane = { current: null, shared: null, lines: null };
    lane.say = (line) => {
      lane.lines?.push(line);
      for (const waiter of lane.current?.waiters ?? []) if (waiter.match(line) && --waiter.left === 0) waiter.resolve(true);
    };
    for (let i = first; i < job.movies.length; i += tabs) {
      lane.lines = reports[i];
      await play(job.movies[i], lane);
    }
  }));
} finally {
  job.movies.forEach((movie, i) => {
    console.log(`MOVIE ${path.basename(movie.file)}`);
    for (const line of reports[i]) console.log(line);
  });
  await browser.close();
  server.close();
}
console.log("END");
