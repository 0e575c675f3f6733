// The vorn's exported interface under Node.js: an engine that hears "stop"
// while it searches, and the rules functions the page relies on.
//   VORN_WEB_BUILD names the WebAssembly build (default ../build-web).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("fs");
const path = require("path");

const build = path.resolve(process.env.VORN_WEB_BUILD || path.join(__dirname, "..", "..", "build-web"));
const VornModule = require(path.join(build, "vorn.js"));

let vorn;
let record = 0; // the tests' rules record
const heard = new Map(); // engine -> lines printed

test.before(async () => {
  vorn = await VornModule({
    wasmBinary: fs.readFileSync(path.join(build, "vorn.wasm")),
    onEngineLine: (engine, text) => heard.get(engine).push(text),
  });
  record = vorn._vorn_rules_new();
  assert.ok(record);
});

function newEngine() {
  const engine = vorn._vorn_new();
  assert.ok(engine);
  heard.set(engine, []);
  return engine;
}

function send(engine, line) {
  const size = vorn.lengthBytesUTF8(line) + 1;
  const text = vorn._malloc(size);
  vorn.stringToUTF8(line, text, size);
  const quit = vorn._vorn_send(engine, text);
  vorn._free(text);
  return quit;
}

// A call of a rules function on a record: rules() on the tests' own.
function rulesOn(on, name, ...args) {
  const types = args.map((arg) => (typeof arg === "number" ? "number" : "string"));
  return vorn.ccall(name, "string", ["number", ...types], [on, ...args]);
}
const rules = (name, ...args) => JSON.parse(rulesOn(record, name, ...args));

function until(check, seconds) {
  const end = Date.now() + seconds * 1000;
  return new Promise((resolve, reject) => {
    const look = () => {
      if (check()) resolve();
      else if (Date.now() > end) reject(new Error("timed out"));
      else setTimeout(look, 5);
    };
    look();
  });
}

test("an infinite search hears isready and stop sent while it runs", async () => {
  const engine = newEngine();
  const lines = heard.get(engine);
  send(engine, "setoption name OwnBook value false\nposition startpos\ngo infinite");
  // The call returned while the search goes on: it yields to the event loop.
  assert.ok(!lines.some((line) => line.startsWith("bestmove")));
  await until(() => lines.some((line) => / depth 6 .* pv /.test(line)), 20);
  send(engine, "isready");
  await until(() => lines.includes("readyok"), 5);
  assert.ok(!lines.some((line) => line.startsWith("bestmove")));
  send(engine, "stop");
  await until(() => lines.some((line) => line.startsWith("bestmove")), 5);
  // The engine takes the next search as usual, and quits when told.
  send(engine, "position startpos moves e2e4\ngo depth 3");
  await until(() => lines.filter((line) => line.startsWith("bestmove")).length === 2, 10);
  assert.strictEqual(send(engine, "quit"), 1);
  vorn._vorn_free(engine);
});

test("one thread, and the largest Hash within the module's memory", async () => {
  const engine = newEngine();
  const lines = heard.get(engine);
  send(engine, "setoption name Threads value 2\nsetoption name Hash value 1024\nisready");
  assert.ok(lines.includes("info string Threads: only 1 threads could be started"), lines.join("\n"));
  assert.ok(lines.includes("info string Hash 1024 MB in normal pages"), lines.join("\n"));
  send(engine, "setoption name OwnBook value false\ngo depth 5");
  await until(() => lines.some((line) => line.startsWith("bestmove")), 20);
  vorn._vorn_free(engine);
});

test("a line longer than the queue holds is refused, and the engine goes on", () => {
  const engine = newEngine();
  const lines = heard.get(engine);
  send(engine, "position startpos moves " + "e2e4 ".repeat(60000) + "\nisready");
  assert.ok(lines.some((line) => /^info string a line of 300024 bytes is ignored/.test(line)), lines.join("\n"));
  assert.deepStrictEqual(lines.slice(-1), ["readyok"]);
  vorn._vorn_free(engine);
});

test("positions: legal moves in SAN, check, mate and stalemate, bad FENs refused", () => {
  const cases = [
    { fen: "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 40", san: ["exd6", "Kd2", "e6"], end: "", turn: "w" },
    { fen: "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", san: ["O-O", "O-O-O", "Rxa8+"], end: "", turn: "w" },
    { fen: "8/4P3/8/8/8/8/k7/4K3 w - - 0 1", san: ["e8=Q", "e8=N"], end: "", turn: "w" },
    { fen: "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", san: [], end: "mate", turn: "w" },
    { fen: "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", san: [], end: "stalemate", turn: "b" },
  ];
  for (const c of cases) {
    const position = rules("vorn_rules_position", c.fen);
    assert.ok(position.ok, c.fen);
    assert.strictEqual(position.fen, c.fen);
    assert.strictEqual(position.end, c.end, c.fen);
    assert.strictEqual(position.turn, c.turn, c.fen);
    const san = position.moves.map((move) => move.san);
    for (const wanted of c.san) assert.ok(san.includes(wanted), `${c.fen}: ${wanted} in ${san}`);
    if (c.end) assert.strictEqual(position.moves.length, 0);
  }
  for (const fen of ["", "rnbqkbnr/pppppppp/8/8 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K2K w - - 0 1", "8/8/8/8/8/8/8/8 w"]) {
    const position = rules("vorn_rules_position", fen);
    assert.strictEqual(position.ok, false, fen);
    assert.ok(position.error.length > 0);
  }
});

test("a move played gives its SAN and the next position; a line is written in SAN with numbers", () => {
  const played = rules("vorn_rules_play", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "g8f6");
  assert.ok(played.ok);
  assert.strictEqual(played.san, "Nf6");
  assert.strictEqual(played.fen, "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2");
  assert.strictEqual(rules("vorn_rules_play", played.fen, "e4e6").ok, false);
  assert.strictEqual(rules("vorn_rules_play", played.fen, "e2e4").ok, false);

  const black = "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1";
  assert.strictEqual(rules("vorn_rules_line", black, "g7f6 c4f7").san, "1... gxf6 2. Bxf7#");
  // The line ends at the first move that is not legal.
  assert.strictEqual(rules("vorn_rules_line", START_FEN, "e2e4 e7e5 e4e5 g1f3").san, "1. e4 e5");
});

const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

test("a PGN gives its tags, result and every position; a set-up game starts from its FEN", () => {
  const game = rules("vorn_rules_pgn", '[White "A"]\n[Result "0-1"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n');
  assert.ok(game.ok);
  assert.strictEqual(game.result, "0-1");
  assert.deepStrictEqual(game.tags, [["White", "A"], ["Result", "0-1"]]);
  assert.deepStrictEqual(game.moves.map((m) => m.san), ["f3", "e5", "g4", "Qh4#"]);
  assert.strictEqual(game.moves[3].position.end, "mate");
  assert.strictEqual(game.moves[3].position.fen, "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");

  const setUp = rules("vorn_rules_pgn", '[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 b - - 0 30"]\n\n30... Kd7 31. e4 *');
  assert.ok(setUp.ok);
  assert.strictEqual(setUp.start.fen, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 30");
  assert.strictEqual(setUp.moves[1].position.fen, "8/3k4/8/8/4P3/8/8/4K3 b - - 0 31");
});

test("the win, draw and loss model turns a value into chances that add up", () => {
  const even = rules("vorn_rules_wdl", START_FEN, 0);
  const up = rules("vorn_rules_wdl", START_FEN, 300);
  assert.ok(even.ok && up.ok);
  assert.strictEqual(even.win + even.draw + even.loss, 1000);
  assert.strictEqual(up.win + up.draw + up.loss, 1000);
  assert.ok(up.win > even.win && up.loss < even.loss);
});

test("two rules records keep their own answers: a call on one leaves the other's text as it was", () => {
  const other = vorn._vorn_rules_new();
  assert.ok(other && other !== record);
  const fen = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 40";
  const answer = vorn.ccall("vorn_rules_position", "number", ["number", "string"], [record, fen]);
  const text = vorn.UTF8ToString(answer);
  assert.strictEqual(JSON.parse(text).fen, fen);
  const calls = [
    ["vorn_rules_position", START_FEN],
    ["vorn_rules_play", START_FEN, "e2e4"],
    ["vorn_rules_position", "not a FEN"],
    ["vorn_rules_pgn", "1. f3 e5 2. g4 Qh4# 0-1"],
  ];
  for (const [name, ...args] of calls) {
    assert.notStrictEqual(rulesOn(other, name, ...args), text, name);
    assert.strictEqual(vorn.UTF8ToString(answer), text, `after ${name} on the other record`);
  }
  vorn._vorn_rules_free(other);
  assert.strictEqual(vorn.UTF8ToString(answer), text, "after the other record is freed");
});
