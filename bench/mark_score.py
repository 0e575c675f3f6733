#!/usr/bin/env python3
"""How well an analysis' move marks agree with the deep-search reference.

    bench/mark_score.py REFERENCE.tsv ANALYSED.pgn [--model src/eval/wdl.cpp] [--list]

REFERENCE.tsv is bench/move_reference.py's output; ANALYSED.pgn is what
"vorn-tool analyse" wrote for the same games, in the same order. A move's mark
is read from its text (Nf6?!, Nf6?, Nf6??) or from a NAG after it ($6, $2, $4).

The reference's two values of a move (the best move's and the played move's,
from one search) become expected scores, W + D/2, by the win, draw and loss
model of the engine: its formula is the one in src/eval/wdl.cpp, and its
coefficients are read from that file at each run, so a refit is followed.
A mate for the mover counts 1, a mate against it 0. A move's loss is the
best's expected score less the played move's (never below 0).

Printed: of the moves marked ? or ??, the share that lose at least 0.1 by
the reference; of the moves that lose at least 0.2 by the reference, the
share marked at all and the share marked ? or ??. --list names the moves on
which the marks and the reference disagree.
"""

import argparse
import math
import os
import re
import sys

MARK_OF_NAG = {"$6": "?!", "$2": "?", "$4": "??"}
MARK_SUFFIX = re.compile(r"(\?\?|\?!|\?|!!|!\?|!)$")
RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}
FLAGGED_LOSS = 0.1  # a move marked ? or ?? should lose at least this much
LARGE_LOSS = 0.2  # a move losing this much should be marked


def number_list(text):
    return [float(word) for word in text.split(",") if word.strip()]


class Model:
    """P(win) = 1 / (1 + exp(-(v - centre) / scale)), P(loss) the same of -v, as wdl.cpp has it."""

    def __init__(self, path):
        source = open(path).read()
        # The fitted form: centre and scale are polynomials in the share of
        # material left (material / WDL_MATERIAL_MAX), clamped below.
        fitted = re.search(r"WDL_MODEL\s*=\s*\{\s*\{([^}]*)\}\s*,\s*\{([^}]*)\}\s*\}", source)
        if fitted:
            self.form = "polynomial"
            self.centre = number_list(fitted.group(1))
            self.scale = number_list(fitted.group(2))
            self.centre_min = float(re.search(r"CENTRE_MIN\s*=\s*([-0-9.e]+)", source).group(1))
            self.scale_min = float(re.search(r"SCALE_MIN\s*=\s*([-0-9.e]+)", source).group(1))
            return
        # The provisional form: linear in the material below the maximum.
        linear = re.search(r"MODEL\s*=\s*\{([^{}]*)\}", source)
        clamps = re.findall(r"std::max\(([-0-9.e]+)\s*,\s*MODEL\.", source)
        if linear and len(clamps) == 2:
            self.form = "linear"
            self.coefficients = number_list(linear.group(1))
            self.centre_min, self.scale_min = float(clamps[0]), float(clamps[1])
            return
        sys.exit("mark_score: %s holds no model form this script knows; update Model to its formula" % path)

    def describe(self):
        if self.form == "polynomial":
            return "centre %s, scale %s (cubics in material share)" % (self.centre, self.scale)
        return "centre, slope, scale, slope %s (linear in material)" % self.coefficients

    def curves(self, material):
        if self.form == "polynomial":
            share = min(max(material, 0), 78) / 78.0
            centre = sum(c * share**i for i, c in enumerate(self.centre))
            scale = sum(c * share**i for i, c in enumerate(self.scale))
        else:
            centre_max, centre_slope, scale_max, scale_slope = self.coefficients
            centre = centre_max + centre_slope * (material - 78)
            scale = scale_max + scale_slope * (material - 78)
        return max(self.centre_min, centre), max(self.scale_min, scale)

    def expected_score(self, value, material):
        if value.startswith("-M"):
            return 0.0
        if value.startswith("M"):
            return 1.0
        centre, scale = self.curves(material)
        cp = float(value)
        # Per mille, each rounded alone, as the engine does.
        win = math.floor(1000.0 / (1.0 + math.exp(-(cp - centre) / scale)) + 0.5)
        loss = math.floor(1000.0 / (1.0 + math.exp(-(-cp - centre) / scale)) + 0.5)
        return (win + (1000 - win - loss) / 2.0) / 1000.0


def read_reference(path):
    games = {}
    with open(path) as file:
        header = file.readline().rstrip("\n").split("\t")
        for line in file:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            if row.get("best_cp") in (None, "None", "") or row.get("played_cp") in (None, "None", ""):
                continue
            games.setdefault(int(row["game"]), {})[int(row["ply"])] = row
    return games


def pgn_games(path):
    """Each game's moves as (SAN without marks, mark) in order, comments and variations skipped."""
    games, moves, in_moves = [], [], False
    with open(path) as file:
        text = file.read()
    i, depth = 0, 0
    while i < len(text):
        c = text[i]
        if c == "{":
            i = text.find("}", i) + 1 or len(text)
            continue
        if c == ";":
            i = text.find("\n", i) + 1 or len(text)
            continue
        if c == "[" and depth == 0 and (i == 0 or text[i - 1] == "\n"):
            if in_moves:
                games.append(moves)
                moves, in_moves = [], False
            i = text.find("\n", i) + 1 or len(text)
            continue
        if c == "(":
            depth += 1
            i += 1
            continue
        if c == ")":
            depth -= 1
            i += 1
            continue
        if c.isspace():
            i += 1
            continue
        end = i
        while end < len(text) and not text[end].isspace() and text[end] not in "{}();":
            end += 1
        word = text[i:end]
        i = end
        if depth > 0:
            continue
        in_moves = True
        if word in RESULTS:
            games.append(moves)
            moves, in_moves = [], False
        elif word in MARK_OF_NAG:
            if moves:
                moves[-1][1] = MARK_OF_NAG[word]
        elif word.startswith("$"):
            continue
        else:
            word = re.sub(r"^\d+\.+", "", word)
            if not word:
                continue
            suffix = MARK_SUFFIX.search(word)
            mark = suffix.group(1) if suffix else ""
            san = word[: len(word) - len(mark)]
            moves.append([san, mark if mark in ("?!", "?", "??") else ""])
    if moves:
        games.append(moves)
    return games


def share(part, whole):
    return "%d/%d = %5.1f %%" % (part, whole, 100.0 * part / whole) if whole else "%d/0" % part


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("reference")
    parser.add_argument("analysed")
    parser.add_argument("--model", default=os.path.join(here, "..", "src", "eval", "wdl.cpp"))
    parser.add_argument("--list", action="store_true", help="name the moves where marks and reference disagree")
    args = parser.parse_args()

    model = Model(args.model)
    reference = read_reference(args.reference)
    analysed = pgn_games(args.analysed)
    marked_flagged = marked_flagged_losing = 0
    large = large_marked = large_flagged = 0
    counts = {"?!": 0, "?": 0, "??": 0}
    judged = 0
    disagreements = []
    for number, moves in enumerate(analysed, 1):
        rows = reference.get(number, {})
        if not rows:
            continue
        if max(rows) >= len(moves):
            sys.exit("mark_score: game %d has %d moves in %s but more in the reference" % (number, len(moves), args.analysed))
        for ply, (san, mark) in enumerate(moves):
            row = rows.get(ply)
            if row is None:
                continue
            material = int(row["material"])
            best = model.expected_score(row["best_cp"], material)
            played = model.expected_score(row["played_cp"], material)
            loss = max(0.0, best - played) if row["best"] != row["played"] else 0.0
            judged += 1
            if mark:
                counts[mark] += 1
            label = "game %d %d%s %s%s" % (number, ply // 2 + 1, "." if ply % 2 == 0 else "...", san, mark)
            detail = "%s  loss %.3f (best %s %s, played %s, material %d)" % (
                label, loss, row["best"], row["best_cp"], row["played_cp"], material)
            if mark in ("?", "??"):
                marked_flagged += 1
                if loss >= FLAGGED_LOSS:
                    marked_flagged_losing += 1
                else:
                    disagreements.append("marked, loses little: " + detail)
            if loss >= LARGE_LOSS:
                large += 1
                large_marked += mark != ""
                large_flagged += mark in ("?", "??")
                if not mark:
                    disagreements.append("unmarked, loses much: " + detail)

    print("model: %s" % model.describe())
    print("moves judged by the reference: %d (marks: ?! %d, ? %d, ?? %d)" % (judged, counts["?!"], counts["?"], counts["??"]))
    print("| measure | share |")
    print("| --- | --- |")
    print("| marked ? or ?? that lose >= %.1f | %s |" % (FLAGGED_LOSS, share(marked_flagged_losing, marked_flagged)))
    print("| losing >= %.1f that are marked (any mark) | %s |" % (LARGE_LOSS, share(large_marked, large)))
    print("| losing >= %.1f that are marked ? or ?? | %s |" % (LARGE_LOSS, share(large_flagged, large)))
    if args.list:
        for line in disagreements:
            print(line)


if __name__ == "__main__":
    main()
