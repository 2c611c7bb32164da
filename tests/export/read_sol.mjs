// Reads settings.sol files and AMF0 script data with npm's amf package and prints what it found as
// JSON, one line per file: node read_sol.mjs NPM_FOLDER sol FILE | node read_sol.mjs NPM_FOLDER meta FILE
import { createRequire } from "module";
import { readFileSync } from "fs";

const [npm, kind, file] = process.argv.slice(2);
const require = createRequire(npm + "/");
const amf = require("amf");
const bytes = readFileSync(file);
const info = { offset: 0 };
const out = {};
if (kind === "sol") {
    out.lengthField = bytes.readUInt32BE(2);
    out.size = bytes.length;
    out.signature = bytes.toString("latin1", 6, 10);
    let at = 16;
    const nameLength = bytes.readUInt16BE(at);
    out.name = bytes.toString("utf8", at + 2, at + 2 + nameLength);
    at += 2 + nameLength + 4;
    out.values = {};
    while (at < bytes.length) {
        const n = bytes.readUInt16BE(at);
        const key = bytes.toString("utf8", at + 2, at + 2 + n);
        info.offset = at + 2 + n;
        out.values[key] = amf.read(bytes, info);
        at = info.offset;  // read() moves the offset past the value
        if (bytes[at] !== 0) throw new Error("end byte " + bytes[at]);
        at += 1;
    }
} else {
    info.offset = 0;
    out.name = amf.read(bytes, info);
    out.values = Object.assign({}, amf.read(bytes, info));  // an ECMA array comes back as an Array
    out.rest = bytes.length - info.offset;
}
console.log(JSON.stringify(out));
