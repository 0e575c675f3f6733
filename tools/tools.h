// Subcommands of vorn-tool; each returns the process exit code.
#pragma once

#include <cstdio>

int tool_key(int argc, char** argv);     // key [FEN]
int tool_perft(int argc, char** argv);   // perft <depth> [FEN] | perft --suite FILE [--depth D]
int tool_divide(int argc, char** argv);  // divide <depth> [FEN]
int tool_eval(int argc, char** argv);    // eval [FEN]
int tool_bench(int argc, char** argv);   // bench [--chess960] [depth [threads]]
int tool_book(int argc, char** argv);    // book probe|make ...
int tool_analyse(int argc, char** argv); // analyse GAMES.pgn [--output OUT.pgn] [limits]
int tool_suite(int argc, char** argv);   // suite FILE.epd [limits]

// The options of "book make" and how it weighs moves, after its usage lines.
void tool_book_details(std::FILE* out);

struct Board;
// Sets the board from a FEN given on the command line, in the Chess960 forms
// with chess960; false, after a one-line message on standard error naming the
// FEN, when it is bad.
bool tool_read_fen(const char* command, Board* board, const char* fen, bool chess960);

// True when the arguments hold the flag; it is then taken out of them, so that
// it may stand anywhere.
bool tool_take_flag(int* argc, char** argv, const char* flag);
