// The engine's bench under Node.js: node web/scripts/bench.cjs [build-web] [depth]
// Prints the bench's lines as the native "vorn bench" does; exits with its code.
"use strict";
const fs = require("fs");
const path = require("path");

const dir = path.resolve(process.argv[2] || "build-web");
const depth = Number(process.argv[3] || 0);
const VornModule = require(path.join(dir, "vorn.js"));

VornModule({
  // Read here: this loader would try to fetch a file name where Node.js has fetch.
  wasmBinary: fs.readFileSync(path.join(dir, "vorn.wasm")),
  onEngineLine: (engine, text) => console.log(text),
}).then((module) => {
  const engine = module._vorn_new();
  if (!engine) {
    console.error("bench.cjs: no memory for the engine");
    process.exit(1);
  }
  const status = module._vorn_bench(engine, depth);
  module._vorn_free(engine);
  process.exit(status);
});
