// The page in a real browser: headless Chromium driven by puppeteer-core,
// the page served from this folder, every other request refused.
//   CHROMIUM names the browser (default /usr/bin/chromium).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const puppeteer = require("puppeteer-core");
const { start } = require("../scripts/serve.cjs");

const MATE_IN_TWO = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
const AFTER_NF6 = "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1";
// Black's third move lets the mate in: the move list and the graph mark it.
const GAME = `[White "Light"]
[Black "Dark"]
[Result "1-0"]

1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0
`;

let server;
let browser;
let page;
const outside = [];

test.before(async () => {
  server = await start(0);
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    // No name resolves: nothing but the local server can be reached.
    args: ["--no-sandbox", "--disable-gpu", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"],
  });
  page = await browser.newPage();
  // What the page says goes to the test's output, for a failure's diagnosis.
  page.on("console", (message) => console.error(`page: ${message.text()}`));
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.setViewport({ width: 1360, height: 900 });
  // Requests are watched, not intercepted: an intercepted worker's script can stall.
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.hostname !== "127.0.0.1" && url.protocol !== "data:") outside.push(request.url());
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => !document.getElementById("go").disabled, { timeout: 30000 });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

const text = (selector) => page.$eval(selector, (element) => element.textContent);

async function setFen(fen) {
  await page.$eval("#fen", (input, value) => { input.value = value; }, fen);
  await page.click("#set-fen");
}

// The centre of a square on the board as it stands, White at the bottom.
async function squareCentre(square) {
  const box = await (await page.$("#board cg-board")).boundingBox();
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  return { x: box.x + (file + 0.5) * (box.width / 8), y: box.y + (7 - rank + 0.5) * (box.height / 8) };
}

async function clickSquare(square) {
  const { x, y } = await squareCentre(square);
  await page.mouse.click(x, y);
}

test("a mate in two is found, and the analysis follows a move played on the board", async () => {
  await setFen(MATE_IN_TWO);
  assert.strictEqual(await text("#fen-now"), MATE_IN_TWO);
  await page.click("#go");
  await page.waitForFunction(() => document.getElementById("score").textContent === "mate 2", { timeout: 30000 });
  await page.waitForFunction(
    () => {
      const first = document.querySelector("#lines li");
      return first && first.dataset.first === "d5f6" && first.textContent.includes("1. Nf6+ gxf6 2. Bxf7#");
    },
    { timeout: 30000 });

  await clickSquare("d5");
  await clickSquare("f6");
  await page.waitForFunction((fen) => document.getElementById("fen-now").textContent === fen, { timeout: 10000 },
                             AFTER_NF6);
  // Black to move, mated next move: White's view of it.
  await page.waitForFunction(
    () => {
      const first = document.querySelector("#lines li");
      return document.getElementById("score").textContent === "mate 1" && first && first.dataset.first === "g7f6" &&
             first.textContent.includes("1... gxf6 2. Bxf7#");
    },
    { timeout: 30000 });
  assert.match(await text("#moves"), /1\.\s*Nf6\+/);
  await page.click("#go"); // stop
  await page.waitForFunction(() => document.getElementById("go").textContent === "go");
});

test("a pawn promotes to the piece chosen beside the board", async () => {
  await setFen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
  await page.select("#promotion", "n");
  await clickSquare("e7");
  await clickSquare("e8");
  await page.waitForFunction(() => document.getElementById("fen-now").textContent === "4N3/8/8/8/8/8/k7/4K3 b - - 0 1",
                             { timeout: 10000 });
  assert.match(await text("#moves"), /1\.\s*e8=N/);
  await page.select("#promotion", "q");
});

test("a PGN is read, analysed and drawn as a graph with its blunder marked", async () => {
  await page.$eval("#game-depth", (input) => { input.value = "6"; });
  await page.$eval("#pgn", (area, value) => { area.value = value; }, GAME);
  await page.click("#load-pgn");
  await page.waitForFunction(
    () => {
      const line = document.querySelector("#graph polyline.values");
      return line && line.getAttribute("points").trim().split(/\s+/).length === 8;
    },
    { timeout: 60000 });
  await page.waitForFunction(() => document.getElementById("game-status").textContent.includes("analysed"),
                             { timeout: 60000 });
  assert.strictEqual(await text("#graph svg title"), "Light - Dark, 1-0");
  assert.match(await text("#moves"), /Nf6\?\?/);
  const marks = await page.$$eval("#graph circle.mark title", (titles) => titles.map((t) => t.textContent));
  assert.ok(marks.some((label) => label.startsWith("Nf6??")), marks.join(", "));
  assert.strictEqual(await text("#message"), "");
});

test("a bad FEN or PGN says so on the page and the position stays", async () => {
  await page.click("#last");
  const before = await text("#fen-now");
  const movesBefore = await text("#moves");
  const cases = [
    { fen: "rnbqkbnr/pppppppp/8/8 w KQkq - 0 1", message: /^FEN not taken: / },
    { fen: "4k3/8/8/8/8/8/8/4K2K w - - 0 1", message: /^FEN not taken: .*illegal position/ },
    { pgn: "1. e4 e5 2. Qxf7 Nc6 *", message: /^PGN not taken: line 1: / },
    { pgn: "[FEN \"8/8/8 w - - 0 1\"]\n\n1. e4 *", message: /^PGN not taken: / },
    { pgn: "hello world", message: /^PGN not taken: line 1: .*"hello"/ },
    { pgn: "", message: /^PGN not taken: no game/ },
  ];
  for (const c of cases) {
    await page.$eval("#message", (element) => { element.textContent = ""; });
    if (c.fen) {
      await setFen(c.fen);
    } else {
      await page.$eval("#pgn", (area, value) => { area.value = value; }, c.pgn);
      await page.click("#load-pgn");
    }
    assert.match(await text("#message"), c.message, c.fen || c.pgn);
    assert.strictEqual(await text("#fen-now"), before, c.fen || c.pgn);
    assert.strictEqual(await text("#moves"), movesBefore, c.fen || c.pgn);
  }
  assert.deepStrictEqual(outside, []);
});
