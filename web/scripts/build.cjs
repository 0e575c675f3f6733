// Gathers what the page loads into web/dist/: the engine module from the
// WebAssembly build (../build-web, or the folder VORN_WEB_BUILD names) and
// the board widget's script and styles from node_modules.
"use strict";
const fs = require("fs");
const path = require("path");

const web = path.resolve(__dirname, "..");
const build = path.resolve(process.env.VORN_WEB_BUILD || path.join(web, "..", "build-web"));
const dist = path.join(web, "dist");
const board = path.join(web, "node_modules", "chessground");

const files = [
  [path.join(build, "vorn.js"), "vorn.js"],
  [path.join(build, "vorn.wasm"), "vorn.wasm"],
  [path.join(board, "dist", "chessground.min.js"), "chessground.js"],
  [path.join(board, "assets", "chessground.base.css"), "chessground.base.css"],
  [path.join(board, "assets", "chessground.brown.css"), "chessground.brown.css"],
  [path.join(board, "assets", "chessground.cburnett.css"), "chessground.cburnett.css"],
];

fs.mkdirSync(dist, { recursive: true });
for (const [from, to] of files) {
  if (!fs.existsSync(from)) {
    console.error(`build.cjs: ${from} is missing` +
                  (from.startsWith(build) ? " (build the module first: emcmake cmake -S . -B build-web)" : " (npm ci)"));
    process.exit(1);
  }
  fs.copyFileSync(from, path.join(dist, to));
}
console.log(`build.cjs: ${files.length} files in ${dist}`);
