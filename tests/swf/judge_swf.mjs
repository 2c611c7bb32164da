// Reads SWF files with swf-parser (and their actions with avm1-parser) and prints what it found, one
// line per tag: "TAG <type name> <fields as JSON>" (byte arrays shown as their length), sprites'
// tags indented, actions as "ACTION <name> <fields>". A file that does not parse prints "ERROR".
// Usage: node judge_swf.mjs <folder holding node_modules> file.swf ...
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, ...files] = process.argv.slice(2);
const load = (p) => import(pathToFileURL(path.join(prefix, "node_modules", p)).href);
const { parseSwf, swf } = await load("swf-parser/lib/index.mjs");
const { parseCfg } = await load("avm1-parser/lib/index.mjs");
const { ActionType } = await load("avm1-types/lib/action-type.mjs");
const { CfgFlowType } = await load("avm1-types/lib/cfg/cfg-flow-type.mjs");
const { PushValueType } = await load("avm1-types/lib/push-value-type.mjs");

const tagNames = swf.TagType;
const replacer = (key, value) => {
  if (value instanceof Uint8Array) return { bytes: value.length };
  if (typeof value === "bigint") return value.toString();
  return value;
};

function printActions(indent, bytes) {
  const cfg = parseCfg(bytes);
  const walk = (blocks, depth) => {
    for (const block of blocks) {
      for (const action of block.actions) {
        const { action: kind, ...rest } = action;
        const body = rest.body;
        delete rest.body;
        const name = ActionType[kind] ?? `action${kind}`;
        let fields = JSON.stringify(rest, replacer);
        if (name === "Push") {
          fields = rest.values.map((v) => PushValueType[v.type] + ("value" in v ? `:${v.value}` : "")).join(" ");
        }
        console.log(`${indent}${"  ".repeat(depth)}ACTION ${name} ${fields}`);
        if (body) walk(body.blocks, depth + 1);
      }
      const flow = block.flow;
      if (flow) {
        const { type: flowType, ...rest } = flow;
        const type = CfgFlowType[flowType] ?? `flow${flowType}`;
        if (rest.body) {
          const inner = rest.body;
          delete rest.body;
          console.log(`${indent}${"  ".repeat(depth)}FLOW ${type} ${JSON.stringify(rest, replacer)}`);
          walk(inner.blocks, depth + 1);
        } else {
          console.log(`${indent}${"  ".repeat(depth)}FLOW ${type} ${JSON.stringify(rest, replacer)}`);
        }
      }
    }
  };
  walk(cfg.blocks, 0);
}

function printTags(indent, tags) {
  for (const tag of tags) {
    const name = tagNames[tag.type] ?? `type${tag.type}`;
    const { type, ...rest } = tag;
    if (name === "DefineSprite") {
      const inner = rest.tags;
      delete rest.tags;
      console.log(`${indent}TAG ${name} ${JSON.stringify(rest, replacer)}`);
      printTags(indent + "  ", inner);
      continue;
    }
    console.log(`${indent}TAG ${name} ${JSON.stringify(rest, replacer)}`);
    if (name === "DoAction" || name === "DoInitAction") printActions(indent + "  ", rest.actions);
    if (name === "DefineButton" && Array.isArray(rest.actions))
      for (const cond of rest.actions) if (cond.actions) printActions(indent + "  ", cond.actions);
  }
}

let failed = false;
for (const file of files) {
  console.log(`FILE ${path.basename(file)}`);
  try {
    const movie = parseSwf(new Uint8Array(fs.readFileSync(file)));
    console.log(`HEADER ${JSON.stringify(movie.header, replacer)}`);
    printTags("", movie.tags);
  } catch (error) {
    failed = true;
    console.log(`ERROR ${error && error.message ? error.message : error}`);
  }
}
process.exitCode = failed ? 1 : 0;  // exit() could cut output still queued for a pipe
