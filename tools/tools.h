// Subcommands of vorn-tool; each returns the process exit code.
#pragma once

#include <cstdio>

// Each runs on the tool's one engine, made by main; the book is shut.
struct Engine;

int tool_key(Engine* engine, int argc, char** argv);     // key [FEN]
int tool_perft(Engine* engine, int argc, char** argv);   // perft <depth> [FEN] | perft --suite FILE [--depth D]
int tool_divide(Engine* engine, int argc, char** argv);  // divide <depth> [FEN]
int tool_eval(Engine* engine, int argc, char** argv);    // eval [FEN]
int tool_bench(Engine* engine, int argc, char** argv);   // bench [--chess960] [depth [threads]]
int tool_book(Engine* engine, int argc, char** argv);    // book probe|make ...
int tool_analyse(Engine* engine, int argc, char** argv); // analyse GAMES.pgn [--output OUT.pgn] [limits]
int tool_suite(Engine* engine, int argc, char** argv);   // suite FILE.epd [limits]
int tool_wdl(Engine* engine, int argc, char** argv);     // wdl fit|check GAMES.pgn...

// The options of "book make" and how it weighs moves, after its usage lines.
void tool_book_details(std::FILE* out);
// What "wdl" fits and how it reads the games.
void tool_wdl_details(std::FILE* out);

struct Board;
// Sets the board from a FEN given on the command line, in the Chess960 forms
// with chess960; false, after a one-line message on standard error naming the
// FEN, when it is bad.
bool tool_read_fen(const char* command, Board* board, const char* fen, bool chess960);

// True when the arguments hold the flag; it is then taken out of them, so that
// it may stand anywhere.
bool tool_take_flag(int* argc, char** argv, const char* flag);
