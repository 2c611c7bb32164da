// Plays SVG documents in Debian's Chromium (headless, through playwright-core) and reports, at each
// asked time of the document clock, the matrix that places the shape and the opacity of its group.
// Usage: node svg_judge.mjs <folder holding node_modules> <job.json>
// job.json: {"documents": [{"file", "times": [seconds ...]}]}. Prints for each document and time
// "AT <file> <time> <a> <b> <c> <d> <e> <f> <opacity>", then "END". The documents are given to the page
// as its content: nothing is fetched from anywhere.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, jobFile] = process.argv.slice(2);
const job = JSON.parse(fs.readFileSync(jobFile, "utf8"));
const { chromium } = await import(pathToFileURL(path.join(prefix, "node_modules/playwright-core/index.mjs")).href);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "svg-judge-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  const page = await context.newPage();
  await page.route("**/*", (route) => route.abort());
  for (const doc of job.documents) {
    const svg = fs.readFileSync(doc.file, "utf8").replace(/^<\?xml[^>]*>\s*/, "");
    await page.setContent(`<!doctype html><html><body style="margin:0">${svg}</body></html>`);
    for (const t of doc.times) {
      const line = await page.evaluate((time) => {
        const root = document.querySelector("svg");
        root.pauseAnimations();
        root.setCurrentTime(time);
        const m = document.getElementById("shape").getCTM();
        const o = getComputedStyle(document.getElementById("alpha")).opacity;
        return [m.a, m.b, m.c, m.d, m.e, m.f, o].join(" ");
      }, t);
      console.log(`AT ${path.basename(doc.file)} ${t} ${line}`);
    }
  }
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log("END");
