// The analysis page: the board, the game and its steps, the engine analysing
// the position shown (in a worker), and an analysis of the whole game drawn
// as a graph with its marked moves (in a second worker). Legal moves, SAN and
// games come from the engine's own move generator, through the module loaded
// here as well.
import { Chessground } from "./dist/chessground.js";

const $ = (id) => document.getElementById(id);

// Drops of the mover's expected score that earn ?!, ? and ??, as vorn-tool analyse marks them.
const MARK_DROP = [0, 0.1, 0.2, 0.3];
const MARK_TEXT = ["", "?!", "?", "??"];
const MARK_COLOUR = ["", "#e0b000", "#e07000", "#d00000"];
const MATE_VALUE = 30000;

let rules = null; // the module on this thread, for the rules alone
let rulesRecord = 0; // the page's record for the rules functions
let ground = null;
let game = null; // {start, moves: [{uci, san, position}], tags, result}
let ply = 0; // the position shown: 0 before the first move
let notes = []; // the game analysis: per position {value, white, best}

function rulesCall(name, ...texts) {
  const types = texts.map((text) => (typeof text === "number" ? "number" : "string"));
  return JSON.parse(rules.ccall(name, "string", ["number", ...types], [rulesRecord, ...texts]));
}

function say(text) {
  $("message").textContent = text;
}

function positionAt(index) {
  return index === 0 ? game.start : game.moves[index - 1].position;
}

function current() {
  const position = positionAt(ply);
  if (!position.moves) position.moves = rulesCall("vorn_rules_position", position.fen).moves;
  return position;
}

// ---- the board ----

function destinations(position) {
  const dests = new Map();
  for (const move of position.moves) {
    const from = move.uci.slice(0, 2);
    const to = move.uci.slice(2, 4);
    if (!dests.has(from)) dests.set(from, []);
    if (!dests.get(from).includes(to)) dests.get(from).push(to);
  }
  return dests;
}

function onBoardMove(from, to) {
  const candidates = current().moves.filter((move) => move.uci.startsWith(from + to));
  const piece = $("promotion").value;
  const move = candidates.find((m) => m.uci.length === 4 || m.uci.endsWith(piece));
  if (!move) {
    show();
    return;
  }
  play(move.uci);
}

function play(uci) {
  const position = current();
  const next = game.moves[ply];
  if (next && next.uci === uci) {
    ply++;
    show();
    return;
  }
  const result = rulesCall("vorn_rules_play", position.fen, uci);
  if (!result.ok) {
    say(`Move ${uci}: ${result.error}`);
    show();
    return;
  }
  // A new line from here: the rest of the game and its analysis go.
  game.moves.length = ply;
  game.moves.push({ uci, san: result.san, position: result });
  gameAnalysisCut(ply + 1);
  ply++;
  say("");
  show();
}

function show() {
  const position = current();
  const turn = position.turn === "w" ? "white" : "black";
  const last = ply > 0 ? game.moves[ply - 1].uci : null;
  ground.set({
    fen: position.fen.split(" ")[0],
    turnColor: turn,
    check: position.check ? turn : false,
    lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
    movable: { color: position.end ? undefined : turn, dests: destinations(position) },
  });
  $("fen-now").textContent = position.fen;
  $("fen").value = position.fen;
  showMoves();
  drawGraph();
  liveFollow();
}

function showMoves() {
  const list = $("moves");
  list.textContent = "";
  let number = Number(game.start.fen.split(" ")[5] || 1);
  let white = game.start.turn === "w";
  game.moves.forEach((move, index) => {
    if (white || index === 0) {
      const label = document.createElement("span");
      label.className = "number";
      label.textContent = white ? `${number}.` : `${number}...`;
      list.appendChild(label);
    }
    const mark = markOf(index);
    const span = document.createElement("span");
    span.className = `move mark-${mark}` + (index + 1 === ply ? " current" : "");
    span.textContent = move.san + MARK_TEXT[mark];
    span.dataset.ply = index + 1;
    span.onclick = () => {
      ply = index + 1;
      show();
    };
    list.appendChild(span);
    list.appendChild(document.createTextNode(" "));
    if (!white) number++;
    white = !white;
  });
  const shown = list.querySelector(".current");
  if (shown) shown.scrollIntoView({ block: "nearest" });
}

// ---- an engine in a worker ----

function engineWorker(onLine) {
  const worker = new Worker("worker.js");
  const engine = { worker, ready: false, post: (line) => worker.postMessage(line) };
  worker.onerror = (event) => {
    say(`Engine: ${event.message || "the worker could not start"}`);
    event.preventDefault();
  };
  worker.onmessage = (event) => {
    if (event.data.ready) {
      engine.ready = true;
      engine.post("uci");
      // Analysis never answers from the book.
      engine.post("setoption name UCI_AnalyseMode value true");
      engine.post("setoption name Hash value 64");
      engine.post("setoption name UCI_ShowWDL value true");
      engine.post("isready");
      if (engine.onReady) engine.onReady();
    } else if (event.data.error) {
      say(`Engine: ${event.data.error}`);
    } else {
      onLine(event.data.line);
    }
  };
  return engine;
}

function parseInfo(text) {
  const words = text.split(" ");
  if (words[0] !== "info") return null;
  const info = {};
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    if (word === "string") return null;
    if (["depth", "seldepth", "multipv", "nodes", "nps", "time", "hashfull"].includes(word)) {
      info[word] = Number(words[++i]);
    } else if (word === "score") {
      info.score = { kind: words[++i], value: Number(words[++i]) };
      if (words[i + 1] === "lowerbound" || words[i + 1] === "upperbound") info.bound = words[++i];
    } else if (word === "wdl") {
      info.wdl = [Number(words[++i]), Number(words[++i]), Number(words[++i])];
    } else if (word === "pv") {
      info.pv = words.slice(i + 1);
      break;
    }
  }
  return info;
}

// A score of the side to move as White's: "+0.35", "mate 2", "mate -3".
function scoreText(score, turn) {
  const sign = turn === "w" ? 1 : -1;
  if (score.kind === "mate") return `mate ${sign * score.value}`;
  const pawns = (sign * score.value) / 100;
  return (pawns > 0 ? "+" : pawns < 0 ? "" : "") + pawns.toFixed(2);
}

// ---- the analysis of the position shown ----

const live = { engine: null, on: false, searching: false, stopping: false, wanted: null, fen: null, turn: "w", lines: [] };

function liveFollow() {
  if (!live.on) return;
  live.wanted = current();
  if (live.searching) {
    if (!live.stopping) {
      live.stopping = true;
      live.engine.post("stop");
    }
    return;
  }
  liveBegin();
}

function liveBegin() {
  const position = live.wanted;
  live.wanted = null;
  live.fen = position.fen;
  live.turn = position.turn;
  live.lines = [];
  live.searching = true;
  live.stopping = false;
  $("lines").textContent = "";
  $("stats").textContent = "";
  for (const key of ["depth", "time", "nps", "done", "doneTime", "doneNps"]) delete $("stats").dataset[key];
  $("score").textContent = position.end === "mate" ? "checkmate" : position.end === "stalemate" ? "stalemate" : "";
  $("wdl").textContent = "";
  live.engine.post(`setoption name MultiPV value ${$("multipv").value}`);
  live.engine.post(`position fen ${position.fen}`);
  live.engine.post("go infinite");
}

function liveLine(text) {
  if (text.startsWith("bestmove")) {
    live.searching = false;
    live.stopping = false;
    if (live.on && live.wanted) liveBegin();
    return;
  }
  if (live.stopping || !live.searching) return;
  const info = parseInfo(text);
  if (!info) return;
  if (info.nodes !== undefined && info.depth !== undefined) {
    const seconds = (info.time || 0) / 1000;
    const nps = info.nps !== undefined ? info.nps : info.time > 0 ? Math.round((info.nodes * 1000) / info.time) : 0;
    $("stats").textContent =
      `depth ${info.depth}${info.seldepth ? "/" + info.seldepth : ""}  nodes ${info.nodes}  nps ${nps}  time ${seconds.toFixed(1)} s`;
    $("stats").dataset.depth = info.depth;
    $("stats").dataset.time = info.time || 0;
    $("stats").dataset.nps = nps;
    // The line that closes an iteration has neither a score nor a line.
    if (!info.score && info.nps !== undefined) {
      $("stats").dataset.done = info.depth;
      $("stats").dataset.doneTime = info.time || 0;
      $("stats").dataset.doneNps = info.nps;
    }
  }
  if (!info.score || !info.pv || info.bound) return;
  const index = (info.multipv || 1) - 1;
  live.lines[index] = info;
  live.lines.length = Math.min(live.lines.length, Number($("multipv").value));
  const list = $("lines");
  list.textContent = "";
  for (const line of live.lines) {
    if (!line) continue;
    const item = document.createElement("li");
    const value = document.createElement("span");
    value.className = "value";
    value.textContent = scoreText(line.score, live.turn);
    item.appendChild(value);
    item.appendChild(document.createTextNode(rulesCall("vorn_rules_line", live.fen, line.pv.join(" ")).san));
    item.dataset.first = line.pv[0];
    list.appendChild(item);
  }
  const best = live.lines[0];
  if (best) {
    $("score").textContent = scoreText(best.score, live.turn);
    $("wdl").textContent = wdlText(best);
  }
}

// Win, draw and loss for White, per cent: the engine's own (UCI_ShowWDL),
// else its model's chances of the value.
function wdlText(line) {
  let chances = line.wdl;
  if (!chances) {
    if (line.score.kind === "mate") {
      chances = line.score.value > 0 ? [1000, 0, 0] : [0, 0, 1000];
    } else {
      const model = rulesCall("vorn_rules_wdl", live.fen, line.score.value);
      if (!model.ok) return "";
      chances = [model.win, model.draw, model.loss];
    }
  }
  if (live.turn === "b") chances = [chances[2], chances[1], chances[0]];
  const percent = (value) => (value / 10).toFixed(1);
  return `W ${percent(chances[0])}%  D ${percent(chances[1])}%  L ${percent(chances[2])}%`;
}

function liveToggle() {
  live.on = !live.on;
  $("go").textContent = live.on ? "stop" : "go";
  if (live.on) {
    liveFollow();
  } else if (live.searching && !live.stopping) {
    live.stopping = true;
    live.wanted = null;
    live.engine.post("stop");
  }
}

// ---- the analysis of the whole game ----

const review = { engine: null, running: false, index: 0, depth: 10, last: null, cut: false };

function gameAnalysisStart() {
  notes = [];
  review.depth = Math.max(4, Math.min(30, Number($("game-depth").value) || 10));
  review.index = 0;
  if (review.running) {
    // The search under way belongs to the old game: its result is dropped.
    review.cut = true;
    review.engine.post("stop");
    return;
  }
  review.running = true;
  gameAnalysisNext();
}

function gameAnalysisNext() {
  if (review.index > game.moves.length) {
    review.running = false;
    $("game-status").textContent = game.moves.length > 0 ? `game analysed to depth ${review.depth}` : "";
    showMoves();
    drawGraph();
    return;
  }
  $("game-status").textContent = `analysing the game: position ${review.index + 1} of ${game.moves.length + 1}`;
  review.last = null;
  review.engine.post(`position fen ${positionAt(review.index).fen}`);
  review.engine.post(`go depth ${review.depth}`);
}

function gameAnalysisCut(from) {
  notes.length = Math.min(notes.length, from);
  if (review.running && review.index >= from) {
    review.cut = true;
    review.engine.post("stop");
  }
}

function reviewLine(text) {
  if (text.startsWith("bestmove")) {
    if (review.cut) {
      review.cut = false;
      review.index = notes.length;
    } else {
      const position = positionAt(review.index);
      const info = review.last || { score: { kind: "cp", value: 0 }, pv: [] };
      const value =
        info.score.kind === "mate"
          ? (info.score.value > 0 ? 1 : -1) * (MATE_VALUE - Math.abs(info.score.value))
          : info.score.value;
      // The engine's own chances (UCI_ShowWDL), a mate as certain.
      const wdl = info.wdl || (info.score.kind === "mate" ? (info.score.value > 0 ? [1000, 0, 0] : [0, 0, 1000]) : null);
      const expected = wdl ? (wdl[0] + wdl[1] / 2) / 1000 : 0.5;
      notes[review.index] = {
        value,
        expected,
        white: position.turn === "w" ? value : -value,
        whiteExpected: position.turn === "w" ? expected : 1 - expected,
        best: info.pv ? info.pv[0] : null,
      };
      review.index++;
    }
    showMoves();
    drawGraph();
    gameAnalysisNext();
    return;
  }
  const info = parseInfo(text);
  if (info && info.score && !info.bound && (info.multipv || 1) === 1) review.last = info;
}

function markOf(index) {
  const before = notes[index];
  const after = notes[index + 1];
  if (!before || !after || before.best === game.moves[index].uci) return 0;
  // What the move cost its mover in expected score: a slip in a decided game costs little.
  const drop = before.expected - (1 - after.expected);
  for (let mark = 3; mark > 0; mark--) if (drop >= MARK_DROP[mark] - 1e-9) return mark;
  return 0;
}

function gameName() {
  const tag = (name) => (game.tags.find((t) => t[0] === name) || [name, ""])[1];
  const white = tag("White");
  const black = tag("Black");
  return (white || black ? `${white} - ${black}` : "game") + `, ${game.result}`;
}

function escapeXml(text) {
  return text.replace(/[<>&"]/g, (c) => ({ "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;" })[c]);
}

// The graph the tool's game analysis draws: White's expected score per
// position, with the marked moves at the score they led to.
function drawGraph() {
  const box = $("graph");
  if (!game || game.moves.length === 0 || notes.length === 0) {
    box.textContent = "";
    return;
  }
  const width = 800;
  const height = 300;
  const frame = { left: 44, top: 34, width: width - 44 - 12, height: height - 34 - 28 };
  const plies = game.moves.length;
  const x = (p) => frame.left + (frame.width * p) / (plies > 0 ? plies : 1);
  // White's expected score, 0 to 1: a mate and a lost ending no longer share one edge.
  const y = (expected) => frame.top + frame.height * (1 - expected);
  const title = escapeXml(gameName());
  let svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" ` +
    `font-family="sans-serif" font-size="12"><title>${title}</title>` +
    `<rect width="100%" height="100%" fill="#ffffff"/>` +
    `<rect x="${frame.left}" y="${frame.top}" width="${frame.width}" height="${frame.height}" fill="#f2f2f2"/>` +
    `<text x="${frame.left}" y="20" font-size="14">${title}</text>`;
  for (let quarter = 0; quarter <= 4; quarter++) {
    const at = y(quarter / 4).toFixed(1);
    svg += `<line x1="${frame.left}" y1="${at}" x2="${frame.left + frame.width}" y2="${at}" stroke="${
      quarter === 2 ? "#808080" : "#dddddd"}" stroke-width="1"/>`;
    if (quarter % 2 === 0) {
      svg += `<text x="${frame.left - 6}" y="${(Number(at) + 4).toFixed(1)}" text-anchor="end">${quarter / 4}</text>`;
    }
  }
  const step = plies > 120 ? 20 : plies > 40 ? 10 : 5;
  for (let move = 1; (move - 1) * 2 < plies; move = move === 1 ? step : move + step) {
    svg += `<text x="${x((move - 1) * 2 + 1).toFixed(1)}" y="${height - 10}" text-anchor="middle">${move}</text>`;
  }
  let points = "";
  let known = 0;
  while (known < notes.length && notes[known]) {
    points += `${x(known).toFixed(1)},${y(notes[known].whiteExpected).toFixed(1)} `;
    known++;
  }
  const middle = y(0.5).toFixed(1);
  svg += `<polygon points="${points}${x(known - 1).toFixed(1)},${middle} ${x(0).toFixed(1)},${middle}" ` +
         `fill="#b8cce4" fill-opacity="0.6"/>`;
  svg += `<polyline class="values" points="${points.trim()}" fill="none" stroke="#1f4e8c" stroke-width="2"/>`;
  for (let index = 0; index + 1 < known; index++) {
    const mark = markOf(index);
    if (mark === 0) continue;
    const after = notes[index + 1];
    const label = `${game.moves[index].san}${MARK_TEXT[mark]} ${(after.white / 100).toFixed(2)}`;
    svg += `<circle class="mark" cx="${x(index + 1).toFixed(1)}" cy="${y(after.whiteExpected).toFixed(1)}" r="5" fill="${
      MARK_COLOUR[mark]}" stroke="#000000"><title>${escapeXml(label)}</title></circle>`;
  }
  if (ply > 0) {
    svg += `<line x1="${x(ply).toFixed(1)}" y1="${frame.top}" x2="${x(ply).toFixed(1)}" y2="${
      frame.top + frame.height}" stroke="#d00000" stroke-width="1" stroke-dasharray="3,3"/>`;
  }
  let keyX = width - 162;
  for (let mark = 1; mark < 4; mark++, keyX += 50) {
    svg += `<circle cx="${keyX}" cy="16" r="5" fill="${MARK_COLOUR[mark]}" stroke="#000000"/>` +
           `<text x="${keyX + 9}" y="20">${MARK_TEXT[mark]}</text>`;
  }
  box.innerHTML = svg + "</svg>";
  box.firstChild.onclick = (event) => {
    const rect = box.firstChild.getBoundingClientRect();
    const at = ((event.clientX - rect.left) / rect.width) * width;
    ply = Math.max(0, Math.min(plies, Math.round(((at - frame.left) / frame.width) * plies)));
    show();
  };
}

// ---- the inputs ----

function newGame(start, moves, tags, result) {
  game = { start, moves, tags, result };
  ply = 0;
  gameAnalysisCut(0);
  notes = [];
}

function setFen() {
  const text = $("fen").value.trim();
  const position = rulesCall("vorn_rules_position", text);
  if (!position.ok) {
    say(`FEN not taken: ${position.error}`);
    $("fen").value = current().fen;
    return;
  }
  say("");
  newGame(position, [], [], "*");
  show();
}

function loadPgn() {
  const result = rulesCall("vorn_rules_pgn", $("pgn").value);
  if (!result.ok) {
    say(`PGN not taken: ${result.error}`);
    return;
  }
  say("");
  newGame(result.start, result.moves, result.tags, result.result);
  show();
  if (result.moves.length > 0) gameAnalysisStart();
}

function step(to) {
  ply = Math.max(0, Math.min(game.moves.length, to));
  show();
}

async function main() {
  rules = await VornModule({ locateFile: (name) => "dist/" + name });
  rulesRecord = rules._vorn_rules_new();
  if (!rulesRecord) {
    $("loading").textContent = "the engine has no memory for the board";
    return;
  }
  const start = rulesCall("vorn_rules_position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  game = { start, moves: [], tags: [], result: "*" };
  ground = Chessground($("board"), {
    orientation: "white",
    movable: { free: false, showDests: true, events: { after: onBoardMove } },
    premovable: { enabled: false },
    highlight: { lastMove: true, check: true },
  });
  live.engine = engineWorker(liveLine);
  live.engine.onReady = () => {
    $("go").disabled = false;
    $("loading").textContent = "";
  };
  review.engine = engineWorker(reviewLine);
  $("go").onclick = liveToggle;
  $("multipv").onchange = () => liveFollow();
  $("set-fen").onclick = setFen;
  $("fen").onkeydown = (event) => {
    if (event.key === "Enter") setFen();
  };
  $("load-pgn").onclick = loadPgn;
  $("first").onclick = () => step(0);
  $("back").onclick = () => step(ply - 1);
  $("forward").onclick = () => step(ply + 1);
  $("last").onclick = () => step(game.moves.length);
  $("flip").onclick = () => ground.toggleOrientation();
  document.addEventListener("keydown", (event) => {
    if (event.target.tagName === "INPUT" || event.target.tagName === "TEXTAREA") return;
    if (event.key === "ArrowLeft") step(ply - 1);
    if (event.key === "ArrowRight") step(ply + 1);
  });
  show();
}

main();
