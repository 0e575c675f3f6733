#!/usr/bin/env python3
"""How often each player of a set of games lost 300 centipawns or more in one move.

  strength_errors.py GAMES.pgn|DIR... [--depth 12] [--moves 150] [--jobs 3] [--engine build/vorn] [--loss 300]
  strength_errors.py --game PGN --round N [--depth 12]   one game with each move's loss

Every sampled move of a player (past the opening line, book moves left out) is
judged by the full engine over UCI at a fixed depth: the position before the
move against the position after it, both searched to that depth. Values are
held to +-1000 centipawns first, so that a won game that stays won does not
count as an error.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CAP = 1000

# A board of 64 squares, a1 = 0, for reading SAN: enough rules to find each
# move's origin, its legality decided by whether the own king is attacked.
KNIGHT = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]
ROOK = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP = [(1, 1), (1, -1), (-1, 1), (-1, -1)]


def sq(name):
    return (ord(name[0]) - 97) + 8 * (ord(name[1]) - 49)


def name(s):
    return chr(97 + s % 8) + chr(49 + s // 8)


class Position:
    def __init__(self):
        rows = ["RNBQKBNR", "P" * 8, "", "", "", "", "p" * 8, "rnbqkbnr"]
        self.board = [None] * 64
        for r, row in enumerate(rows):
            for f, piece in enumerate(row):
                self.board[8 * r + f] = piece
        self.white = True
        self.ep = None
        self.castling = set("KQkq")

    def own(self, piece):
        return piece is not None and piece.isupper() == self.white

    def attacked(self, target, by_white):
        b = self.board
        tf, tr = target % 8, target // 8

        def at(f, r):
            return b[8 * r + f] if 0 <= f < 8 and 0 <= r < 8 else None

        def mine(p, kind):
            return p is not None and p.upper() == kind and p.isupper() == by_white

        for df, dr in KNIGHT:
            if mine(at(tf + df, tr + dr), "N"):
                return True
        for df, dr in KING:
            if mine(at(tf + df, tr + dr), "K"):
                return True
        pawn_rank = tr - 1 if by_white else tr + 1
        for df in (-1, 1):
            if mine(at(tf + df, pawn_rank), "P"):
                return True
        for dirs, kinds in ((ROOK, "RQ"), (BISHOP, "BQ")):
            for df, dr in dirs:
                f, r = tf + df, tr + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    p = b[8 * r + f]
                    if p is not None:
                        if p.isupper() == by_white and p.upper() in kinds:
                            return True
                        break
                    f, r = f + df, r + dr
        return False

    def reaches(self, origin, target, kind):
        of, orank, tf, tr = origin % 8, origin // 8, target % 8, target // 8
        df, dr = tf - of, tr - orank
        if kind == "N":
            return (abs(df), abs(dr)) in ((1, 2), (2, 1))
        if kind == "K":
            return max(abs(df), abs(dr)) == 1
        straight = df == 0 or dr == 0
        diagonal = abs(df) == abs(dr)
        if (kind == "R" and not straight) or (kind == "B" and not diagonal) or (kind == "Q" and not (straight or diagonal)):
            return False
        sf, sr = (df > 0) - (df < 0), (dr > 0) - (dr < 0)
        f, r = of + sf, orank + sr
        while (f, r) != (tf, tr):
            if self.board[8 * r + f] is not None:
                return False
            f, r = f + sf, r + sr
        return True

    def apply(self, origin, target, promotion=None):
        """Plays a move given by squares; returns its UCI text."""
        b = self.board
        piece = b[origin]
        text = name(origin) + name(target) + (promotion.lower() if promotion else "")
        if piece.upper() == "P" and target == self.ep:
            b[target + (-8 if self.white else 8)] = None
        self.ep = None
        if piece.upper() == "P" and abs(target - origin) == 16:
            self.ep = (origin + target) // 2
        if piece.upper() == "K" and abs(target - origin) == 2:
            rook_from, rook_to = (origin + 3, origin + 1) if target > origin else (origin - 4, origin - 1)
            b[rook_to], b[rook_from] = b[rook_from], None
        b[target], b[origin] = piece, None
        if promotion:
            b[target] = promotion.upper() if self.white else promotion.lower()
        for s, rights in ((4, "KQ"), (60, "kq"), (0, "Q"), (7, "K"), (56, "q"), (63, "k")):
            if origin == s or target == s:
                self.castling -= set(rights)
        self.white = not self.white
        return text

    def legal_after(self, origin, target):
        saved = (self.board[:], self.white, self.ep, set(self.castling))
        mover = self.white
        self.apply(origin, target, "Q" if self.board[origin].upper() == "P" and target // 8 in (0, 7) else None)
        king = self.board.index("K" if mover else "k")
        ok = not self.attacked(king, not mover)
        self.board, self.white, self.ep, self.castling = saved
        return ok

    def play_san(self, san):
        san = re.sub(r"[+#!?]", "", san)
        if san in ("O-O", "0-0", "O-O-O", "0-0-0"):
            origin = 4 if self.white else 60
            return self.apply(origin, origin + (2 if san.count("O") + san.count("0") == 2 else -2))
        match = re.match(r"^([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])(?:=?([NBRQ]))?$", san)
        if not match:
            raise ValueError("cannot read " + san)
        kind, from_file, from_rank, capture, target, promotion = match.groups()
        kind = kind or "P"
        target = sq(target)
        candidates = []
        for origin in range(64):
            piece = self.board[origin]
            if not self.own(piece) or piece.upper() != kind:
                continue
            if from_file and origin % 8 != ord(from_file) - 97:
                continue
            if from_rank and origin // 8 != ord(from_rank) - 49:
                continue
            if kind == "P":
                step = 8 if self.white else -8
                if not capture:
                    ok = self.board[target] is None and (
                        origin + step == target
                        or (origin + 2 * step == target and self.board[origin + step] is None and origin // 8 in (1, 6)))
                else:
                    ok = abs(origin % 8 - target % 8) == 1 and origin + step == target - (target % 8 - origin % 8)
            else:
                ok = not self.own(self.board[target]) and self.reaches(origin, target, kind)
            if ok and self.legal_after(origin, target):
                candidates.append(origin)
        if len(candidates) != 1:
            raise ValueError("%s: %d candidates" % (san, len(candidates)))
        return self.apply(candidates[0], target, promotion)


def read_pgn(path):
    """Games as dicts: tags, and moves as (san, comment)."""
    games = []
    with open(path, encoding="utf-8", errors="replace") as pgn:
        text = pgn.read()
    for block in re.split(r"\n(?=\[Event )", text):
        tags = dict(re.findall(r'\[(\w+) "(.*)"\]', block))
        if not tags:
            continue
        body = re.sub(r"^\[.*\]\s*$", "", block, flags=re.M)
        moves = []
        for token in re.finditer(r"\{([^}]*)\}|(\S+)", body):
            if token.group(1) is not None:
                if moves:
                    moves[-1] = (moves[-1][0], token.group(1))
                continue
            word = token.group(2)
            if re.match(r"^\d+\.+$", word) or word in ("1-0", "0-1", "1/2-1/2", "*"):
                continue
            word = re.sub(r"^\d+\.+", "", word)
            if word:
                moves.append((word, ""))
        games.append({"tags": tags, "moves": moves})
    return games


class Engine:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name OwnBook value false")
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait(self, prefix):
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended")
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def value(self, moves, depth):
        """The value for the side to move at the depth, held to +-CAP."""
        self.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.send("go depth %d" % depth)
        value = 0
        for line in self.wait("bestmove"):
            found = re.search(r" score (cp|mate) (-?\d+)", line)
            if found and " multipv " not in line or (found and " multipv 1 " in line):
                number = int(found.group(2))
                value = number if found.group(1) == "cp" else (CAP if number > 0 else -CAP)
        return max(-CAP, min(CAP, value))

    def close(self):
        self.send("quit")
        self.process.wait()


def game_moves(game):
    """(UCI moves so far, UCI move, mover colour, judged?) of every move."""
    position = Position()
    played = []
    out = []
    in_opening = True
    for san, comment in game["moves"]:
        mover_white = position.white
        uci = position.play_san(san)
        judged = not in_opening and not re.match(r"^[+-]0\.01/1 ", comment)
        if "end of opening" in comment:
            in_opening = False
        out.append((list(played), uci, mover_white, judged, san))
        played.append(uci)
    return out


def judge(engine_path, depth, items):
    engine = Engine(engine_path)
    losses = []
    for before, move in items:
        best = engine.value(before, depth)
        after = -engine.value(before + [move], depth)
        losses.append(max(0, best - after))
    engine.close()
    return losses


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pgn", nargs="*")
    parser.add_argument("--depth", type=int, default=12)
    parser.add_argument("--moves", type=int, default=150, help="moves judged a player")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--loss", type=int, default=300)
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "vorn"))
    parser.add_argument("--game", help="one PGN file: print one game's moves with their losses")
    parser.add_argument("--round", type=int, default=1)
    args = parser.parse_args()

    if args.game:
        game = [g for g in read_pgn(args.game) if int(g["tags"].get("Round", 0)) == args.round][0]
        moves = game_moves(game)
        items = [(before, move) for before, move, _, _, _ in moves]
        losses = judge(args.engine, args.depth, items)
        print('%s - %s %s' % (game["tags"]["White"], game["tags"]["Black"], game["tags"]["Result"]))
        for i, ((_, _, white, judged, san), loss) in enumerate(zip(moves, losses)):
            mark = "??" if loss >= args.loss else ("?" if loss >= 100 else "")
            print("%3d%s %-8s loss %4d%s" % (i // 2 + 1, "." if white else "...", san + mark, loss,
                                            "" if judged else "  (opening line or book)"))
        return 0

    files = []
    for path in args.pgn:
        if os.path.isdir(path):
            files += [os.path.join(path, f) for f in sorted(os.listdir(path)) if f.endswith(".pgn")]
        else:
            files.append(path)
    by_player = {}
    for path in files:
        for game in read_pgn(path):
            try:
                moves = game_moves(game)
            except ValueError as error:
                print("skipped a game of %s: %s" % (path, error), file=sys.stderr)
                continue
            for before, move, white, judged, _ in moves:
                if judged:
                    player = game["tags"]["White" if white else "Black"]
                    by_player.setdefault(player, []).append((before, move))
    # Evenly spread over each player's moves, so that every game and phase has its share.
    work = []
    for player, items in sorted(by_player.items()):
        step = max(1, len(items) // args.moves)
        for item in items[::step][: args.moves]:
            work.append((player, item))
    chunks = [work[i :: args.jobs] for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda chunk: judge(args.engine, args.depth, [item for _, item in chunk]), chunks))
    tally = {}
    for chunk, losses in zip(chunks, results):
        for (player, _), loss in zip(chunk, losses):
            total, errors, mistakes, summed = tally.get(player, (0, 0, 0, 0))
            tally[player] = (total + 1, errors + (loss >= args.loss), mistakes + (loss >= 100), summed + loss)
    print("| player | moves judged | losing %d cp or more | share | losing 100 cp or more | mean loss (cp) |" % args.loss)
    print("|---|---|---|---|---|---|")
    for player in sorted(tally, key=lambda p: int(re.sub(r"\D", "", p) or 0)):
        total, errors, mistakes, summed = tally[player]
        print("| %s | %d | %d | %.1f %% | %.1f %% | %.0f |" % (player, total, errors, 100.0 * errors / total,
                                                            100.0 * mistakes / total, summed / total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
