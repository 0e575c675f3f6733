#!/usr/bin/env python3
"""The deep-search reference and the mark scorer, run as a user runs them on a tiny game.

    test_mark_scripts.py ENGINE POSITIONS
"""

import os
import subprocess
import sys
import tempfile
import unittest

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench")
ENGINE, POSITIONS = sys.argv[1], sys.argv[2]

# Black's third move allows mate in one; every other move is sound.
GAME = """[Event "Fixture"]
[White "Able"]
[Black "Baker"]
[Result "1-0"]

1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0
"""


def run(*arguments):
    done = subprocess.run([sys.executable] + list(arguments), capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        raise AssertionError("%s failed:\n%s%s" % (arguments[0], done.stdout, done.stderr))
    return done.stdout


class MarkScripts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.pgn = os.path.join(cls.folder, "game.pgn")
        with open(cls.pgn, "w") as file:
            file.write(GAME)
        cls.reference = os.path.join(cls.folder, "reference.tsv")
        run(os.path.join(BENCH, "move_reference.py"), cls.pgn, cls.reference, "--depth", "6", "--jobs", "1",
            "--hash", "16", "--engine", ENGINE, "--positions", POSITIONS)
        with open(cls.reference) as file:
            cls.rows = [line.rstrip("\n").split("\t") for line in file]

    def score(self, analysed):
        path = os.path.join(self.folder, "analysed.pgn")
        with open(path, "w") as file:
            file.write(analysed)
        return run(os.path.join(BENCH, "mark_score.py"), self.reference, path)

    def test_reference_values_the_played_move_in_the_same_search(self):
        header, rows = self.rows[0], self.rows[1:]
        self.assertEqual(header, ["game", "ply", "fen", "played", "best", "best_cp", "played_cp", "material", "depth"])
        self.assertEqual([row[3] for row in rows], ["e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6", "h5f7"])
        self.assertEqual(rows[5][2], "r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 3 3")
        blunder = dict(zip(header, rows[5]))
        self.assertNotEqual(blunder["best"], "g8f6")
        self.assertEqual(blunder["played_cp"], "-M1")
        self.assertGreater(int(blunder["best_cp"]), -300)
        mate = dict(zip(header, rows[6]))
        self.assertEqual((mate["best"], mate["best_cp"], mate["played_cp"]), ("h5f7", "M1", "M1"))
        self.assertEqual({row[7] for row in rows}, {"78"})

    def test_scorer_reads_marks_from_text_and_nags_but_not_from_lines_or_comments(self):
        cases = [
            # analysed movetext, marked ? or ?? that lose, losing moves marked
            ("1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6?? 4. Qxf7# 1-0", "1/1", "1/1"),
            ("1. e4 {+0.20/6} 1... e5 2. Qh5 Nc6 3. Bc4 Nf6 $4 {+M1/6} 4. Qxf7# 1-0", "1/1", "1/1"),
            ("1. e4 e5 2. Qh5?! (2. Nf3?? Nc6) 2... Nc6 3. Bc4 {why not Nf6??} Nf6 4. Qxf7# 1-0", "0/0", "0/1"),
            ("1. e4? e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0", "0/1", "0/1"),
        ]
        for movetext, flagged, marked in cases:
            with self.subTest(movetext=movetext):
                out = self.score('[Event "Fixture"]\n[Result "1-0"]\n\n' + movetext + "\n")
                self.assertIn("| marked ? or ?? that lose >= 0.1 | %s" % flagged, out)
                self.assertIn("| losing >= 0.2 that are marked (any mark) | %s" % marked, out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
