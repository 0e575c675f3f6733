// The page's speed: the time the engine in the page takes to finish depth
// DEPTH (default 14) from the start position, with LINES lines (default 1),
// in headless Chromium (CHROMIUM, default /usr/bin/chromium); optionally a
// screenshot of the page (SHOT=file.png) after a game was loaded (PGN=file)
// and its position after PLY plies shown (default the start).
"use strict";
const fs = require("fs");
const puppeteer = require("puppeteer-core");
const { start } = require("./serve.cjs");

const depth = Number(process.env.DEPTH || 14);
const lines = String(process.env.LINES || 1);

(async () => {
  const server = await start(0);
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox"],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1360, height: 1040 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => !document.getElementById("go").disabled, { timeout: 30000 });
  if (process.env.PGN) {
    await page.$eval("#pgn", (area, text) => { area.value = text; }, fs.readFileSync(process.env.PGN, "utf8"));
    await page.click("#load-pgn");
    await page.waitForFunction(() => document.getElementById("game-status").textContent.includes("analysed"),
                               { timeout: 300000 });
    await page.click("#first");
    if (process.env.PLY) await page.click(`#moves .move[data-ply="${process.env.PLY}"]`);
  }
  await page.select("#multipv", lines);
  const clicked = Date.now();
  await page.click("#go");
  await page.waitForFunction((d) => Number(document.getElementById("stats").dataset.done || 0) >= d,
                             { timeout: 120000, polling: 10 }, depth);
  const wall = Date.now() - clicked;
  const stats = await page.$eval("#stats", (element) => ({ ...element.dataset }));
  console.log(`depth ${stats.done} in ${stats.doneTime} ms by the engine's clock (${wall} ms from the click), ` +
              `${stats.doneNps} nodes/s, ${lines} line(s)`);
  if (process.env.SHOT) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    await page.screenshot({ path: process.env.SHOT });
  }
  await browser.close();
  server.close();
})();
