// The games of an analysed file as "analyse" writes them, each whole: read
// back to resume a run and to merge the files of a run split into shards.
#pragma once

#include <cstdio>
#include <string>

// One game as written: from its first tag to the blank line after its result.
struct AnalysedGame {
  std::string text;
  long number;     // its InputGame tag, the game's number in the analysed input; 0 without one
  bool complete;   // the text ends with the result and the blank line: the game was written whole
  int line;        // where the game begins in the file, 1-based
  long long bytes; // read for it, blank lines before it included
};

// Reads the next game of the file, as far as it goes: a run killed while
// writing leaves the last one incomplete. False at the end of the file with
// nothing read. Lines are kept as they are, with their newlines.
bool analysed_read(std::FILE* file, int* line, AnalysedGame* game);

// The name of the tag that numbers the games.
extern const char* const ANALYSED_NUMBER_TAG;
