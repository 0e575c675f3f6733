#!/usr/bin/env python3
"""The yardstick for move marks: every move of every game judged by a deep search.

    bench/move_reference.py GAMES.pgn OUT.tsv [--depth 18] [--movetime MS] [--jobs 4]
                            [--hash MB] [--engine build/vorn] [--positions build/vorn-positions]

For each position before a move, one engine searches to --depth; when its
best move is not the one played, the played move is searched next with
"searchmoves", to the depth the first search completed and from the same
table, so that both values come from one tree's depth and one table's
knowledge. One engine per game keeps its table through the game.

--movetime caps the first search of a position (the depth reached is then
what the table gives in that time; the played move is searched to that same
depth, uncapped). Without it every position goes to the full depth.

OUT.tsv: game, ply, fen, played, best, best_cp, played_cp, material, depth,
with values in centipawns for the side to move, mates as M<n> (the mover
mates in n moves) or -M<n> (the mover is mated in n). Each game is written to
OUT.tsv.parts/ as it goes; a stopped run started again with the same
arguments goes on from there, and OUT.tsv is put together from the parts
when every game is done (or with --merge at any time, from what is there).
"""

import argparse
import os
import queue
import subprocess
import sys
import threading
import time

HEADER = ["game", "ply", "fen", "played", "best", "best_cp", "played_cp", "material", "depth"]


def read_positions(positions_tool, pgn):
    run = subprocess.run([positions_tool, pgn], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("move_reference: %s failed:\n%s" % (positions_tool, run.stderr))
    games = {}
    for line in run.stdout.splitlines():
        game, ply, fen, uci, san, material = line.split("\t")
        games.setdefault(int(game), []).append((int(ply), fen, uci, san, int(material)))
    return games


class Engine:
    def __init__(self, path, hash_mb):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")
        self.send("setoption name OwnBook value false")
        self.send("setoption name Hash value %d" % hash_mb)
        self.send("setoption name Threads value 1")
        self.ready()

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait_for(self, word):
        lines = []
        while True:
            line = self.process.stdout.readline()
            if line == "":
                raise RuntimeError("the engine closed its output")
            lines.append(line.rstrip("\n"))
            if line.split()[:1] == [word]:
                return lines

    def ready(self):
        self.send("isready")
        self.wait_for("readyok")

    # The value and depth of the deepest exact score line, and the move played.
    def search(self, moves, go):
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send(go)
        value, depth = None, 0
        for line in self.wait_for("bestmove"):
            words = line.split()
            if words[:1] == ["bestmove"]:
                return words[1], value, depth
            if "score" not in words or "lowerbound" in words or "upperbound" in words:
                continue
            at = words.index("score")
            kind, number = words[at + 1], int(words[at + 2])
            value = ("M%d" % number if number > 0 else "-M%d" % -number) if kind == "mate" else str(number)
            depth = int(words[words.index("depth") + 1])

    def close(self):
        try:
            self.send("quit")
            self.process.wait(timeout=10)
        except Exception:
            self.process.kill()


def part_rows(path):
    if not os.path.exists(path):
        return []
    with open(path) as part:
        return [line for line in part.read().splitlines() if line.count("\t") == len(HEADER) - 1]


def judge_game(args, number, positions, parts):
    done_path = os.path.join(parts, "game-%03d.tsv" % number)
    if os.path.exists(done_path):
        return
    part_path = os.path.join(parts, "game-%03d.part" % number)
    rows = part_rows(part_path)
    with open(part_path, "w") as part:  # a row cut by a stop is dropped, the rest kept
        part.writelines(row + "\n" for row in rows)
    engine = Engine(args.engine, args.hash)
    engine.send("ucinewgame")
    engine.ready()
    moves = [uci for _, _, uci, _, _ in positions]
    with open(part_path, "a") as part:
        for ply, fen, played, _, material in positions[len(rows):]:
            start = time.time()
            go = "go depth %d" % args.depth + (" movetime %d" % args.movetime if args.movetime else "")
            best, best_value, depth = engine.search(moves[:ply], go)
            played_value = best_value
            if best != played:
                _, played_value, _ = engine.search(moves[:ply], "go depth %d searchmoves %s" % (max(depth, 1), played))
            row = [number, ply, fen, played, best, best_value, played_value, material, depth]
            part.write("\t".join(str(field) for field in row) + "\n")
            part.flush()
            print("game %d ply %d depth %d %.1fs" % (number, ply, depth, time.time() - start), flush=True)
    engine.close()
    os.replace(part_path, done_path)


def merge(output, parts, numbers):
    with open(output + ".new", "w") as out:
        out.write("\t".join(HEADER) + "\n")
        for number in numbers:
            for name in ("game-%03d.tsv" % number, "game-%03d.part" % number):
                for row in part_rows(os.path.join(parts, name)):
                    out.write(row + "\n")
    os.replace(output + ".new", output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("pgn")
    parser.add_argument("output")
    parser.add_argument("--depth", type=int, default=18)
    parser.add_argument("--movetime", type=int, default=0, help="cap of a position's first search, ms")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--hash", type=int, default=256, help="MB per engine")
    parser.add_argument("--engine", default="build/vorn")
    parser.add_argument("--positions", default="build/vorn-positions")
    parser.add_argument("--merge", action="store_true", help="only put OUT.tsv together from the parts so far")
    args = parser.parse_args()

    games = read_positions(args.positions, args.pgn)
    parts = args.output + ".parts"
    os.makedirs(parts, exist_ok=True)
    if args.merge:
        merge(args.output, parts, sorted(games))
        return
    # Longest games first, so that the last to finish are short.
    work = queue.Queue()
    for number in sorted(games, key=lambda n: -len(games[n])):
        work.put(number)
    failures = []

    def worker():
        while True:
            try:
                number = work.get_nowait()
            except queue.Empty:
                return
            try:
                judge_game(args, number, games[number], parts)
            except Exception as fault:
                failures.append("game %d: %s" % (number, fault))

    start = time.time()
    threads = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    merge(args.output, parts, sorted(games))
    print("move_reference: %d games in %.0f s" % (len(games), time.time() - start), flush=True)
    if failures:
        sys.exit("move_reference: " + "; ".join(failures))


if __name__ == "__main__":
    main()
