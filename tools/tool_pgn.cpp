// vorn-tool pgn merge: the files of one analysis split into shards, put back
// in the input's order by the number each game carries; and the reader of
// analysed games that resuming a run shares.
#include "tools/tool_pgn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/util.h"
#include "tools/tools.h"

// Puts analysed games from several files back into one sequence by the number in their tag.
// analysed_read cuts one game at a time from a file and tells whether it is complete. The merge
// holds one pending game per input, writes the one with the lowest number and refills only that
// input. This works because each input must rise strictly in number; a file that breaks the rule,
// or has a cut or unnumbered game, gives no more games and makes the final status 1.
const char* const ANALYSED_NUMBER_TAG = "InputGame";

namespace {

// Appends one line with its newline; false at the end of the file with nothing read.
bool read_line(std::FILE* file, std::string* text) {
  text->clear();
  char buffer[512];
  // A line longer than the buffer arrives in pieces, which are joined until one ends in a newline.
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    *text += buffer;
    if (text->back() == '\n') return true;
  }
  // A last line without a newline is still handed over; callers recognise it by its final
  // character.
  return !text->empty();
}

bool is_blank(const std::string& text) {
  for (char c : text) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') return false;
  }
  return true;
}

// The line's last word is a game termination.
bool ends_with_result(const std::string& text) {
  // Trailing blanks and line ends are dropped and the last word compared whole, so "Qh7# 1-0"
  // matches while a result in mid-line does not.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) end--;
  size_t start = end;
  while (start > 0 && text[start - 1] != ' ') start--;
  const std::string word = text.substr(start, end - start);
  return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// The number of a tag line naming ANALYSED_NUMBER_TAG, else 0.
long tag_number(const std::string& text) {
  const size_t length = std::strlen(ANALYSED_NUMBER_TAG);
  // The tag must follow the bracket directly, with one blank and a quote after it, so a longer tag
  // name with the same beginning is refused.
  if (text.compare(0, 1, "[") != 0 || text.compare(1, length, ANALYSED_NUMBER_TAG) != 0) return 0;
  if (text.compare(1 + length, 2, " \"") != 0) return 0;
  // Skips the bracket, the name, the blank and the quote: with a name of 9 letters the digits
  // start at index 12. Text that is not a number gives 0, the same as no tag.
  const long number = std::atol(text.c_str() + 3 + length);
  return number > 0 ? number : 0;
}

// Where analysed_read stands within a game: in its tags, in its moves, or just past a line that
// ended in a result.
enum { READ_TAGS, READ_MOVES, READ_AFTER_RESULT };

} // namespace

// Returns false only when nothing but blank lines was left. A cut game returns true with complete
// false. The caller keeps *line between calls so that line numbers run through the whole file.
bool analysed_read(std::FILE* file, int* line, AnalysedGame* game) {
  game->text.clear();
  game->number = 0;
  game->complete = false;
  game->line = *line + 1;
  game->bytes = 0;
  int state = READ_TAGS;
  std::string text;
  for (;;) {
    // The end of the file inside a game leaves complete false, even after a result, because the
    // closing blank line has not been seen.
    if (!read_line(file, &text)) return !game->text.empty();
    (*line)++;
    // Blank lines before the game are included, so the byte counts of successive games add up to
    // the position in the file.
    game->bytes += (long long)text.size();
    const bool blank = is_blank(text);
    if (game->text.empty()) {
      if (blank) continue; // between games
      game->line = *line;
    }
    game->text += text;
    if (text.back() != '\n') return true; // cut within the line
    if (state == READ_TAGS) {
      if (blank) {
        state = READ_MOVES;
        continue;
      }
      if (text[0] == '[') {
        const long number = tag_number(text);
        if (number > 0) game->number = number;
        continue;
      }
      // Move text without a blank line before it. The same line goes on to the result test below,
      // as it may already hold the result.
      state = READ_MOVES;
    }
    if (state == READ_AFTER_RESULT && blank) {
      game->complete = true;
      return true;
    }
    // A result ends the game only if a blank line follows. More text after it, as when a comment's
    // line happens to end in "1-0", sets the state back to moves.
    if (!blank) state = ends_with_result(text) ? READ_AFTER_RESULT : READ_MOVES;
  }
}

namespace {

// One input and its pending game. Once has_game is false after a refill, the merge does not pick
// this input again.
struct MergeInput {
  const char* name;
  std::FILE* file;
  int line;
  AnalysedGame game;
  bool has_game; // game holds the file's next game to write
};

// The next complete game of the input, in order; a fault makes *status 1.
void merge_next(MergeInput* input, int* status) {
  // Saved before analysed_read overwrites the game; 0 for the first game, below any valid number.
  const long last = input->has_game ? input->game.number : 0;
  input->has_game = false;
  // The end of the file is no fault here; read errors are looked for once the merge is over.
  if (!analysed_read(input->file, &input->line, &input->game)) return;
  AnalysedGame* game = &input->game;
  if (game->number == 0) {
    std::fprintf(stderr,
                 "pgn merge: %s:%d: a game without an %s tag: not written by analyse; the rest of the file "
                 "left out\n",
                 input->name, game->line, ANALYSED_NUMBER_TAG);
    *status = 1;
    return;
  }
  if (!game->complete) {
    std::fprintf(stderr, "pgn merge: %s:%d: game %ld is incomplete (its run was cut short: resume it); left out\n",
                 input->name, game->line, game->number);
    *status = 1;
    return;
  }
  // An equal number is refused too: picking the smallest pending game gives sorted output only if
  // each input rises strictly.
  if (game->number <= last) {
    std::fprintf(stderr, "pgn merge: %s:%d: game %ld after game %ld: the file is out of order; the rest left out\n",
                 input->name, game->line, game->number, last);
    *status = 1;
    return;
  }
  input->has_game = true;
}

int merge_usage() {
  std::fprintf(stderr, "usage: pgn merge OUT.pgn SHARD.pgn...\n");
  return 2;
}

int tool_pgn_merge(int argc, char** argv) {
  if (argc < 3) return merge_usage();
  const char* output = argv[1];
  // Must come before the output is opened, since mode "wb" would empty an input of the same name.
  for (int i = 2; i < argc; i++) {
    if (file_is_same(output, argv[i])) {
      std::fprintf(stderr, "pgn merge: the output %s is one of the inputs; nothing written\n", output);
      return 1;
    }
  }
  std::vector<MergeInput> inputs((size_t)(argc - 2));
  int status = 0;
  for (size_t i = 0; i < inputs.size(); i++) {
    MergeInput* input = &inputs[i];
    input->name = argv[i + 2];
    input->line = 0;
    input->has_game = false;
    input->file = std::fopen(input->name, "rb");
    if (input->file == nullptr) {
      std::fprintf(stderr, "pgn merge: cannot read %s: %s\n", input->name, std::strerror(errno));
      // Closes just the files opened before this one.
      for (size_t j = 0; j < i; j++) std::fclose(inputs[j].file);
      return 1;
    }
  }
  // Opened after every input, so a missing shard leaves an existing output as it was.
  std::FILE* out = std::fopen(output, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "pgn merge: cannot write %s: %s\n", output, std::strerror(errno));
    for (MergeInput& input : inputs) std::fclose(input.file);
    return 1;
  }
  for (MergeInput& input : inputs) merge_next(&input, &status);
  long written = 0, last = 0;
  bool write_failed = false;
  for (;;) {
    MergeInput* first = nullptr;
    for (MergeInput& input : inputs) {
      // The strict comparison lets the earlier file win a tie. Inputs 1, 3 and 2, 3 give 1, 2, 3
      // with the 3 of the first file; the other 3 then equals last and is dropped.
      if (input.has_game && (first == nullptr || input.game.number < first->game.number)) first = &input;
    }
    if (first == nullptr) break;
    if (first->game.number == last) {
      std::fprintf(stderr, "pgn merge: %s:%d: game %ld is in another file too; the first one kept\n", first->name,
                   first->game.line, last);
      status = 1;
    } else {
      const std::string& text = first->game.text;
      if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
        write_failed = true;
        break;
      }
      last = first->game.number;
      written++;
    }
    // Advances the input just used, also after a duplicate; otherwise the loop would pick the same
    // game for ever.
    merge_next(first, &status);
  }
  for (MergeInput& input : inputs) {
    if (std::ferror(input.file)) {
      std::fprintf(stderr, "pgn merge: error reading %s: %s\n", input.name, std::strerror(errno));
      status = 1;
    }
    std::fclose(input.file);
  }
  // fclose comes first in the test so that the file is closed even after a failed write. It also
  // flushes, so a full disk may show only here.
  if (std::fclose(out) != 0 || write_failed) {
    std::fprintf(stderr, "pgn merge: cannot write %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  // Printed even when status is 1: the games that could be merged are in the output, with the
  // faults already reported.
  std::printf("%ld games of %d files merged into %s\n", written, argc - 2, output);
  return status;
}

} // namespace

int tool_pgn(Engine* engine, int argc, char** argv) {
  (void)engine;
  // Shifts the arguments so that "merge" becomes argv[0] and the output name argv[1].
  if (argc >= 2 && std::strcmp(argv[1], "merge") == 0) return tool_pgn_merge(argc - 1, argv + 1);
  return merge_usage();
}
