#!/usr/bin/env python3
"""The strength levels' ladder: matches between levels, and one fit of all games.

  strength_ladder.py run --out DIR [--levels 1000,1200,...,2500 | --pairs A:B,...] [--raw] [--lines N] [--tc 5+0.05]
                         [--jobs 3 --concurrency 2]
  strength_ladder.py fit DIR|PGN... [--anchor NAME] [--raw]

"run" plays every level against the next two levels up (its neighbour, and on
steps of 200 the level 300 to 500 points away), each pair from --lines opening lines with the colours swapped,
one PGN and one log a pair under DIR, then fits. The top level, 2500, is the
full engine at its defaults and anchors the scale at 2500.

"fit" finds the ratings of the logistic model (a draw is half a point) that make
all games at once most likely, with 95 % error bars from the information matrix.
With --raw the levels are played on the engine's internal scale ("Vorn Strength
Raw"), and the fit also prints the label-to-level table to put in
src/search/strength.cpp: the internal level whose fitted rating is each label.
"""

import argparse
import concurrent.futures
import math
import os
import re
import subprocess
import sys

ANCHOR_ELO = 2500.0
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


# A level is its number, with a letter after it for a new calibration of the
# same label, whose games must not be taken for the old one's.
def level_name(level, raw):
    return ("R" if raw else "L") + str(level)


def level_options(level, raw):
    options = ["UCI_LimitStrength=true"]
    options.append(("Vorn Strength Raw=%d" if raw else "UCI_Elo=%d") % level_of(str(level)))
    return options


def ladder_pairs(levels):
    """Each level against the next two up: its neighbour and, on the labels'
    200-point steps, the level 300 to 500 points away."""
    levels = sorted(levels)
    return [(levels[i], levels[j]) for i in range(len(levels)) for j in (i + 1, i + 2) if j < len(levels)]


def play_pair(args, a, b):
    name_a, name_b = level_name(a, args.raw), level_name(b, args.raw)
    stem = os.path.join(args.out, "%s-%s" % (name_a, name_b))
    command = [args.match, "--a", args.engine, "--b", args.engine, "--a-name", name_a, "--b-name", name_b,
               "--tc", args.tc, "--lines", str(args.lines), "--concurrency", str(args.concurrency),
               "--pgn", stem + ".pgn"]
    for option in level_options(a, args.raw):
        command += ["--a-option", option]
    for option in level_options(b, args.raw):
        command += ["--b-option", option]
    for option in args.option:
        command += ["--option", option]
    command += args.openings
    if os.path.exists(stem + ".pgn"):
        os.remove(stem + ".pgn")
    with open(stem + ".log", "w") as log:
        status = subprocess.call(command, stdout=log, stderr=subprocess.STDOUT)
    return name_a, name_b, status


def read_games(paths):
    """(white, black, score of white) of every finished game."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += [os.path.join(path, f) for f in sorted(os.listdir(path)) if f.endswith(".pgn")]
        else:
            files.append(path)
    games = []
    for name in files:
        white = black = None
        with open(name, encoding="utf-8", errors="replace") as pgn:
            for line in pgn:
                tag = re.match(r'\[(\w+) "(.*)"\]', line)
                if not tag:
                    continue
                if tag.group(1) == "White":
                    white = tag.group(2)
                elif tag.group(1) == "Black":
                    black = tag.group(2)
                elif tag.group(1) == "Result" and white and black:
                    score = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(tag.group(2))
                    if score is not None:
                        games.append((white, black, score))
                    white = black = None
    return games


def expected(difference):
    return 1.0 / (1.0 + 10.0 ** (-difference / 400.0))


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting."""
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        if abs(a[col][col]) < 1e-12:
            raise ValueError("the games do not connect every player to the anchor")
        for r in range(n):
            if r != col:
                factor = a[r][col] / a[col][col]
                for c in range(col, n + 1):
                    a[r][c] -= factor * a[col][c]
    return [a[i][n] / a[i][i] for i in range(n)]


def invert(matrix):
    n = len(matrix)
    columns = [solve(matrix, [1.0 if i == j else 0.0 for i in range(n)]) for j in range(n)]
    return [[columns[j][i] for j in range(n)] for i in range(n)]


def fit(games, anchor):
    """Maximum-likelihood ratings of the logistic model, anchor fixed; Newton's method."""
    players = sorted({g[0] for g in games} | {g[1] for g in games})
    if anchor not in players:
        raise ValueError("the anchor %s played no game" % anchor)
    free = [p for p in players if p != anchor]
    index = {p: i for i, p in enumerate(free)}
    rating = {p: ANCHOR_ELO for p in players}
    k = math.log(10.0) / 400.0
    for _ in range(100):
        gradient = [0.0] * len(free)
        hessian = [[0.0] * len(free) for _ in free]
        for white, black, score in games:
            p = expected(rating[white] - rating[black])
            w = k * k * p * (1.0 - p)
            for player, sign in ((white, 1.0), (black, -1.0)):
                if player in index:
                    gradient[index[player]] += sign * k * (score - p)
            for x in (white, black):
                for y in (white, black):
                    if x in index and y in index:
                        hessian[index[x]][index[y]] += w if x == y else -w
        # A player who won or lost every game has no finite rating: the
        # steps are bounded and the iterations counted.
        for i in range(len(free)):
            hessian[i][i] += 1e-9
        step = solve(hessian, gradient)
        largest = 0.0
        for p in free:
            delta = max(-400.0, min(400.0, step[index[p]]))
            rating[p] += delta
            largest = max(largest, abs(delta))
        if largest < 0.01:
            break
    covariance = invert(hessian)
    error = {anchor: 0.0}
    for p in free:
        error[p] = 1.96 * math.sqrt(max(covariance[index[p]][index[p]], 0.0))
    counts = {p: 0 for p in players}
    for white, black, _ in games:
        counts[white] += 1
        counts[black] += 1
    return rating, error, counts


def level_of(name):
    digits = re.sub(r"\D", "", name)
    return int(digits) if digits else 0


def print_table(rating, error, counts):
    print("| level | fitted rating | 95 % error | games |")
    print("|---|---|---|---|")
    for p in sorted(rating, key=level_of):
        print("| %s | %.0f | %s | %d |" % (p, rating[p], "anchor" if error[p] == 0 else "±%.0f" % error[p], counts[p]))


def print_calibration(rating):
    """The internal level whose fitted rating is each label, by straight lines between the measured ones."""
    points = sorted((level_of(p), rating[p]) for p in rating)
    print("\nlabel -> internal level (src/search/strength.cpp, elo_anchors):")
    for label in range(1000, 2500, 100):
        raw = None
        for (r0, f0), (r1, f1) in zip(points, points[1:]):
            if min(f0, f1) <= label <= max(f0, f1) and f1 != f0:
                raw = r0 + (label - f0) * (r1 - r0) / (f1 - f0)
                break
        if raw is None:
            print("    {%d, ?},  // outside the measured range" % label)
        else:
            print("    {%d, %d}," % (label, round(raw)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run")
    run.add_argument("--out", required=True)
    run.add_argument("--levels", default="1000,1200,1400,1600,1800,2000,2200,2400,2500")
    run.add_argument("--raw", action="store_true")
    run.add_argument("--pairs", help="A:B,... instead of the ladder of --levels, e.g. 1400:1600b")
    run.add_argument("--lines", type=int, default=60, help="opening lines a pair, each played twice")
    run.add_argument("--tc", default="5+0.05")
    run.add_argument("--jobs", type=int, default=3, help="pairs played at the same time")
    run.add_argument("--concurrency", type=int, default=2, help="games at the same time within a pair")
    run.add_argument("--option", action="append", default=[], help="NAME=VALUE for every level")
    run.add_argument("--engine", default=os.path.join(ROOT, "build", "vorn"))
    run.add_argument("--match", default=os.path.join(ROOT, "build", "vorn-match"))
    run.add_argument("openings", nargs="*")
    fit_parser = sub.add_parser("fit")
    fit_parser.add_argument("pgn", nargs="+")
    fit_parser.add_argument("--anchor")
    fit_parser.add_argument("--raw", action="store_true")
    args = parser.parse_args()

    if args.command == "run":
        if not args.openings:
            folder = os.path.join(ROOT, "data", "openings")
            args.openings = [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".tsv")]
        os.makedirs(args.out, exist_ok=True)
        if args.pairs:
            pairs = [tuple(pair.split(":")) for pair in args.pairs.split(",")]
        else:
            pairs = ladder_pairs([int(x) for x in args.levels.split(",")])
        print("%d pairs, %d games each" % (len(pairs), 2 * args.lines), flush=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for name_a, name_b, status in pool.map(lambda pair: play_pair(args, *pair), pairs):
                print("%s - %s done%s" % (name_a, name_b, "" if status == 0 else " (status %d)" % status), flush=True)
        paths = [args.out]
        anchor = level_name(2500, args.raw)
    else:
        paths = args.pgn
        anchor = args.anchor
    games = read_games(paths)
    if anchor not in {g[0] for g in games} | {g[1] for g in games}:
        anchor = max({g[0] for g in games} | {g[1] for g in games}, key=level_of)
    rating, error, counts = fit(games, anchor)
    print("%d games, %s anchored at %.0f" % (len(games), anchor, ANCHOR_ELO))
    print_table(rating, error, counts)
    if args.raw:
        print_calibration(rating)
    return 0


if __name__ == "__main__":
    sys.exit(main())
