/*
 * Keeps each engine setting as text in engine->option_values, one slot per row of a fixed table,
 * and turns that text into numbers, flags and parameter structs when a reader asks. Defaults must
 * be loaded before any reader runs, since the readers parse the stored text without a null test. A
 * setoption line is split into name and value, stored whatever the value is, then checked so that
 * the user hears how an odd value is taken. Threads, SyzygyPath and Hash are acted on at once; the
 * other values wait in the table for the readers. Those readers hold numbers to their ranges
 * themselves, because the table does not.
 */
#include "shell/option.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/util.h"
#include "eval/weights.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/trans.h"
#include "shell/uci.h"
#include "syzygy/syzygy.h"

namespace {

// option_setoption copies a name into a buffer of this size, so a row with a longer name could
// never be set.
enum { OPTION_NAME_SIZE = 128 }; // above the longest name

// A row's position is also the index of its value in engine->option_values. The min and max in the
// last column are text, printed for the GUI and parsed by option_check_spin; the readers below
// repeat the same limits as numbers, so a changed range must be changed in both places.
const OptionRecord option_table[] = {
    {"Hash", true, "16", "spin", "min 4 max 1024"},
    {"Ponder", true, "false", "check", ""},
    {"OwnBook", true, "true", "check", ""},
    {"BookFile", true, "book_small.bin", "string", ""},
    {"NullMove Pruning", true, "Fail High", "combo", "var Always var Fail High var Never"},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 3"},
    {"Verification Search", true, "Endgame", "combo", "var Always var Endgame var Never"},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6"},
    {"History Pruning", true, "true", "check", ""},
    {"History Threshold", true, "60", "spin", "min 0 max 100"},
    {"Futility Pruning", true, "true", "check", ""},
    {"Futility Margin (Depth=1)", true, "250", "spin", "min 0 max 3500"},
    {"Futility Margin (Depth=2)", true, "550", "spin", "min 0 max 3500"},
    {"Futility Margin (Depth=3)", false, "950", "spin", "min 0 max 3500"},
    {"Delta Pruning", true, "false", "check", ""},
    {"Delta Margin", true, "50", "spin", "min 0 max 500"},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2"},
    {"Material", true, "100", "spin", "min 0 max 400"},
    {"Piece Activity", true, "100", "spin", "min 0 max 400"},
    {"King Safety", true, "100", "spin", "min 0 max 400"},
    {"Pawn Structure", true, "100", "spin", "min 0 max 400"},
    {"Passed Pawns", true, "100", "spin", "min 0 max 400"},
    {"Vorn Lazy Eval", true, "true", "check", ""},
    {"Vorn Lazy Eval Margin", true, "200", "spin", "min 0 max 900"},
    {"Vorn Exchange Bonus", true, "40", "spin", "min 0 max 100"},
    {"Vorn King Safety", true, "true", "check", ""},
    {"Vorn King Safety Margin", true, "1600", "spin", "min 500 max 2500"},
    {"Vorn Extended History Pruning", true, "false", "check", ""},
    {"Vorn History Threshold", true, "15", "spin", "min 0 max 100"},
    {"MultiPV", true, "1", "spin", "min 1 max 64"},
    {"Move Overhead", true, "0", "spin", "min 0 max 5000"},
    {"Clear Hash", true, "", "button", ""},
    {"Threads", true, "1", "spin", "min 1 max 64"},
    {"UCI_AnalyseMode", true, "false", "check", ""},
    {"UCI_Chess960", true, "false", "check", ""},
    {"SyzygyPath", true, "<empty>", "string", ""},
    {"SyzygyProbeDepth", true, "1", "spin", "min 1 max 100"},
    {"Syzygy50MoveRule", true, "true", "check", ""},
    {"SyzygyProbeLimit", true, "7", "spin", "min 0 max 7"},
    {"UCI_ShowWDL", true, "false", "check", ""},
    {"UCI_LimitStrength", true, "false", "check", ""},
    {"UCI_Elo", true, "2500", "spin", "min 1000 max 2500"},
    {"Skill Level", true, "20", "spin", "min 0 max 20"},
    {"Vorn Strength Seed", true, "0", "spin", "min 0 max 2147483647"},
    // A level on the internal scale, for the ladder that calibrates the labels.
    {"Vorn Strength Raw", false, "0", "spin", "min 0 max 2500"},
    {nullptr, false, nullptr, nullptr, nullptr},
};

// The extra one is the null row that ends the scans. A row added without raising OPTION_COUNT
// would index past the engine's values, so the build stops here instead.
static_assert(sizeof(option_table) / sizeof(option_table[0]) == OPTION_COUNT + 1, "OPTION_COUNT counts the rows");

// Names passed in by the program's own code must match a row; a misspelt one ends the program here
// rather than reading a wrong slot. Names that come from the GUI go through option_lookup or
// option_store, which report a miss to the caller.
int option_index(const char* name) {
  const OptionRecord* row = option_lookup(name);
  if (row == nullptr) fatal_error("option_get(): unknown option \"%s\"\n", name);
  return static_cast<int>(row - option_table);
}

// Readers of a set of values by row, the engine's or the defaults.
const char* value_of(const char* const* values, const char* name) { return values[option_index(name)]; }

// atoi without its undefined behaviour beyond the int range.
int value_int(const char* const* values, const char* name) {
  // Text without leading digits reads as 0, and "12abc" reads as 12. Where long is wider than int,
  // the two tests below cut a value such as 99999999999 to INT_MAX; where it is not, strtol has
  // already stopped at its own limit.
  long value = std::strtol(value_of(values, name), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The stored text stays as sent and only the result is held: "9999" read with the range 0 to 400
// gives 400, and "abc" read with the range 1 to 64 gives 1, since it parses as 0 first.
int value_clamped(const char* const* values, const char* name, int min, int max) {
  int value = value_int(values, name);
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

// Only these three words count as true, in any case of letters; "on" is false.
bool value_flag(const char* const* values, const char* name) {
  const char* value = value_of(values, name);
  return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") || text_equal_nocase(value, "1");
}

// Serves both the engine's values and the table's defaults, so the two sets of weights come from
// the same parsing and the same limits.
void weights_from(const char* const* values, EvalWeights* weights) {
  weights->material = value_clamped(values, "Material", 0, 400);
  weights->piece_activity = value_clamped(values, "Piece Activity", 0, 400);
  weights->king_safety = value_clamped(values, "King Safety", 0, 400);
  weights->pawn_structure = value_clamped(values, "Pawn Structure", 0, 400);
  weights->passed_pawns = value_clamped(values, "Passed Pawns", 0, 400);
  weights->exchange_bonus = value_clamped(values, "Vorn Exchange Bonus", 0, 100);
  weights->lazy = value_flag(values, "Vorn Lazy Eval");
  weights->lazy_margin = value_clamped(values, "Vorn Lazy Eval Margin", 0, 900);
  weights->king_safety_alt = value_flag(values, "Vorn King Safety");
  weights->king_safety_margin = value_clamped(values, "Vorn King Safety Margin", 500, 2500);
}

// Empties what a new game empties, and the ordering tables; the position
// and the options stay.
void option_clear_hash(Engine* engine) {
  // The hash table is made during the first preparation, which sets init_done; until then there is
  // nothing to clear.
  if (!engine->state.init_done) return;
  search_clear(engine->search);
}

} // namespace

// Must run before anything reads an option.
void option_load_defaults(Engine* engine) {
  for (int i = 0; i < OPTION_COUNT; i++) text_assign(&engine->option_values[i], option_table[i].default_);
}

// The pointers are set to null so that a second call does not free the same text twice. No reader
// may run afterwards until the defaults are loaded again.
void option_free_values(Engine* engine) {
  for (int i = 0; i < OPTION_COUNT; i++) {
    mem_free(engine->option_values[i]);
    engine->option_values[i] = nullptr;
  }
}

// Looks at every row, whether declared or not, so an option hidden from the GUI's list can still
// be set by name. The returned row points into the table, and its distance from the start is the
// value's index.
const OptionRecord* option_lookup(const char* name) {
  for (const OptionRecord* row = option_table; row->name != nullptr; row++) {
    if (text_equal_nocase(row->name, name)) return row;
  }
  return nullptr;
}

// False means only that no row has the name. The value is not judged here; option_check_value does
// that after the store, and the clamped readers cope with whatever was kept.
bool option_store(Engine* engine, const char* name, const char* value) {
  const OptionRecord* row = option_lookup(name);
  if (row == nullptr) return false;
  text_assign(&engine->option_values[row - option_table], value);
  return true;
}

// The text belongs to the engine, so a caller should not hold the pointer beyond a later store or
// option_free_values.
const char* option_get(const Engine* engine, const char* name) { return value_of(engine->option_values, name); }

int option_int(const Engine* engine, const char* name) { return value_int(engine->option_values, name); }

int option_int_clamped(const Engine* engine, const char* name, int min, int max) {
  return value_clamped(engine->option_values, name, min, max);
}

bool option_flag(const Engine* engine, const char* name) { return value_flag(engine->option_values, name); }

// Needs no engine: the array on the stack borrows the table's own strings, which live as long as
// the program, so nothing is copied or freed.
void option_default_weights(EvalWeights* weights) {
  const char* defaults[OPTION_COUNT];
  for (int i = 0; i < OPTION_COUNT; i++) defaults[i] = option_table[i].default_;
  weights_from(defaults, weights);
}

void option_eval_weights(const Engine* engine, EvalWeights* weights) { weights_from(engine->option_values, weights); }

// Spin values are held to their declared ranges: a negative reduction or a
// huge check-ply count would make every search run to the height limit.
void option_search_params(const Engine* engine, SearchParams* p) {
  const char* null_text = option_get(engine, "NullMove Pruning");
  p->null_enabled = !text_equal_nocase(null_text, "Never");
  // Any text other than the two tested words lands on the middle choice, which is the table's
  // default. "Always" gives enabled without the restriction, "Never" gives neither, and "Fail
  // High" or a typing error gives both.
  p->null_fail_high_only = !text_equal_nocase(null_text, "Always") && !text_equal_nocase(null_text, "Never");
  p->null_reduction = option_int_clamped(engine, "NullMove Reduction", 1, 3);
  const char* verify_text = option_get(engine, "Verification Search");
  p->verify_enabled = !text_equal_nocase(verify_text, "Never");
  // Same scheme as for the null move: an unknown word behaves as "Endgame".
  p->verify_endgame_only = !text_equal_nocase(verify_text, "Always") && !text_equal_nocase(verify_text, "Never");
  p->verify_reduction = option_int_clamped(engine, "Verification Reduction", 1, 6);
  p->history_pruning = option_flag(engine, "History Pruning");
  // The option is a percentage; the search compares against its own scale, so the value is clamped
  // to 0 to 100 before it is converted.
  p->history_threshold = history_threshold_from_percent(option_int_clamped(engine, "History Threshold", 0, 100));
  p->ext_history_pruning = option_flag(engine, "Vorn Extended History Pruning");
  p->ext_history_threshold =
      history_threshold_from_percent(option_int_clamped(engine, "Vorn History Threshold", 0, 100));
  p->futility_pruning = option_flag(engine, "Futility Pruning");
  p->futility_margin_1 = option_int_clamped(engine, "Futility Margin (Depth=1)", 0, 3500);
  p->futility_margin_2 = option_int_clamped(engine, "Futility Margin (Depth=2)", 0, 3500);
  p->delta_pruning = option_flag(engine, "Delta Pruning");
  p->delta_margin = option_int_clamped(engine, "Delta Margin", 0, 500);
  // Turns a count of plies into a lowest depth: 0 plies gives 1, 1 gives 0 and 2 gives -1. More
  // check plies therefore mean a lower floor.
  p->qsearch_check_floor = 1 - option_int_clamped(engine, "Quiescence Check Plies", 0, 2);
}

// With the limit on, the rating decides; otherwise the skill level does.
void option_strength(const Engine* engine, SearchStrength* strength) {
  // Holding the value at 0 or above matters before the cast: "-1" becomes seed 0, not a huge
  // unsigned number.
  uint64_t seed = static_cast<uint64_t>(option_int_clamped(engine, "Vorn Strength Seed", 0, INT_MAX));
  if (option_flag(engine, "UCI_LimitStrength")) {
    // The undeclared raw level wins over UCI_Elo when it is above 0. Its default of 0 means not
    // set, so a GUI that sends only UCI_Elo gets the rating it asked for.
    int raw = option_int_clamped(engine, "Vorn Strength Raw", 0, STRENGTH_ELO_MAX);
    if (raw > 0) {
      strength_from_raw(raw, seed, strength);
    } else {
      strength_from_elo(option_int_clamped(engine, "UCI_Elo", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX), seed, strength);
    }
    return;
  }
  // The skill level is first mapped to a rating, so both ways of limiting strength end in
  // strength_from_elo.
  strength_from_elo(strength_elo_of_skill(option_int_clamped(engine, "Skill Level", 0, SKILL_MAX)), seed, strength);
}

// The upper bound of the probe limit is the constant SYZYGY_MAX_MEN, while the table row spells
// its maximum out as text; the two have to agree.
void option_syzygy_params(const Engine* engine, SyzygyParams* p) {
  p->probe_depth = option_int_clamped(engine, "SyzygyProbeDepth", 1, 100);
  p->rule50 = option_flag(engine, "Syzygy50MoveRule");
  p->probe_limit = option_int_clamped(engine, "SyzygyProbeLimit", 0, SYZYGY_MAX_MEN);
}

namespace {

// Called back by syzygy_load for a fault it meets. The context has to be the Engine that
// option_load_tables passes along, as the cast cannot check it.
void option_report_table_fault(void* context, const char* what, const char* why) {
  sink_line(&static_cast<Engine*>(context)->out, "info string SyzygyPath: %s %s", what, why);
}

} // namespace

void option_load_tables(Engine* engine, const char* path) {
  bool empty = path[0] == '\0' || text_equal(path, "<empty>");
  // A build without tablebase support stays silent about an empty path and speaks up only when the
  // user asked for tables.
  if (!syzygy_supported()) {
    if (!empty) sink_line(&engine->out, "info string SyzygyPath: this build cannot read tablebases");
    return;
  }
  // Read before the load, which changes what is held. It lets an empty path report "no tables"
  // only when there were some before, and say nothing otherwise.
  bool held = syzygy_largest() > 0;
  SyzygyLoad load;
  syzygy_load(path, &load, option_report_table_fault, engine);
  // This test comes after syzygy_load on purpose: an empty path must reach the loader too, and
  // only the report differs.
  if (empty) {
    if (held) sink_line(&engine->out, "info string SyzygyPath: no tables");
    return;
  }
  // The count of WDL files alone decides whether the path was of use; a directory holding only
  // distance tables is reported as having none.
  if (load.wdl_files == 0) {
    sink_line(&engine->out, "info string SyzygyPath: no tables found in %s", path);
    return;
  }
  sink_line(&engine->out, "info string SyzygyPath: %d tables of up to %d men found (%d with distances)", load.wdl_files,
            load.largest, load.dtz_files);
  if (load.limited)
    sink_line(&engine->out, "info string SyzygyPath: a damaged table limits the probes to %d men", load.largest);
}

// The count should already be within range, as option_setoption clamps it to 1 to THREADS_MAX. The
// pool's size is read after the change, so the message gives what is really running and not what
// was asked for.
void option_set_threads(Engine* engine, int count) {
  ThreadsOutcome outcome = threads_set(engine->search, count);
  int started = engine->search->pool.size;
  if (outcome == THREADS_NO_MEMORY) {
    sink_line(&engine->out, "info string Threads: no memory for more than %d threads", started);
  } else if (outcome == THREADS_NOT_STARTED) {
    sink_line(&engine->out, "info string Threads: only %d threads could be started", started);
  }
}

void option_print_all(const Engine* engine) {
  for (const OptionRecord* row = option_table; row->name != nullptr; row++) {
    if (!row->declared) continue;
    // Prints the current value as the default, so a second "uci" after a setoption shows the
    // changed value.
    const char* value = engine->option_values[row - option_table];
    // A button carries no value, so its line ends at the type.
    if (text_equal(row->type, "button")) {
      sink_line(&engine->out, "option name %s type button", row->name);
      continue;
    }
    // Split in two so that a row without a range or choices does not end in a stray blank.
    if (row->extra[0] != '\0') {
      sink_line(&engine->out, "option name %s type %s default %s %s", row->name, row->type, value, row->extra);
    } else {
      sink_line(&engine->out, "option name %s type %s default %s", row->name, row->type, value);
    }
  }
}

namespace {

enum {
  VALUE_TEXT_SHOWN = 64, // characters of a sent value named in a reply
  CHOICE_TEXT_SIZE = 256,
};

// The whole text is a decimal number, as a spin value should be.
bool option_is_number(const char* text) {
  // strtol skips leading white space and stops at the first odd character, so three tests are
  // needed: something was read, nothing is left over, and the text does not start with a blank.
  // "12" passes; "12abc" and "abc" fail. A number too large for long still passes and is reported
  // later as above the maximum.
  char* end = nullptr;
  std::strtol(text, &end, 10);
  return end != text && *end == '\0' && !text_is_space(text[0]);
}

// sent is the value as the reply names it.
void option_check_spin(Engine* engine, const OptionRecord* row, const char* value, const char* sent) {
  int min = 0, max = 0;
  if (std::sscanf(row->extra, "min %d max %d", &min, &max) != 2) return;
  // Reads the value back through option_int, so the new text must already be in the table when
  // this runs.
  const int read = option_int(engine, row->name);
  const bool number = option_is_number(value);
  // Both conditions are needed: "12abc" reads as 12 and may lie within the range, yet the user
  // should hear that it was no clean number.
  if (number && read >= min && read <= max) return;
  // Every reader holds the value to the row's range, but for the hash size:
  // below its minimum the table is made at the default size, or kept once made.
  char taken[48];
  if (text_equal(row->name, "Hash") && read < min) {
    if (engine->state.init_done) {
      std::snprintf(taken, sizeof taken, "the table keeps its size");
    } else {
      std::snprintf(taken, sizeof taken, "%d is used", static_cast<int>(TRANS_DEFAULT_MB));
    }
  } else {
    // Repeats the clamp of the readers to name the result. For Threads, "100" gives "64 is used",
    // and "abc", which reads as 0, gives "1 is used".
    std::snprintf(taken, sizeof taken, "%d is used", read < min ? min : (read > max ? max : read));
  }
  if (!number) {
    sink_line(&engine->out, "info string %s: \"%s\" is no number, %s", row->name, sent, taken);
  } else if (read > max) {
    sink_line(&engine->out, "info string %s: %s is above the maximum, %s", row->name, sent, taken);
  } else {
    sink_line(&engine->out, "info string %s: %s is below the minimum, %s", row->name, sent, taken);
  }
}

// The choices of a combo, "var A var B", listed as "A, B"; true when the value is one of them.
bool option_combo_choices(const OptionRecord* row, const char* value, char* list, int size) {
  bool found = false;
  int used = 0;
  list[0] = '\0';
  for (const char* p = std::strstr(row->extra, "var "); p != nullptr;) {
    // Steps over "var ". A choice may hold blanks, so its end is the next " var " and not the next
    // blank: "var Always var Fail High var Never" yields "Always", "Fail High" and "Never".
    p += 4;
    const char* end = std::strstr(p, " var ");
    const int length = end != nullptr ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
    char choice[CHOICE_TEXT_SIZE];
    std::snprintf(choice, sizeof choice, "%.*s", length, p);
    found = found || text_equal_nocase(choice, value);
    // snprintf returns the length it wanted to write, so used can pass size when the list is cut.
    // The guard then stops further writes, which would otherwise start outside the list with a
    // negative room.
    if (used < size) used += std::snprintf(list + used, size - used, "%s%s", used > 0 ? ", " : "", choice);
    // Moves to the "v" of the next "var ", past the blank in front of it, so that the step of four
    // at the top lands on the choice.
    p = end != nullptr ? end + 1 : nullptr;
  }
  return found;
}

// Says in one line what a value outside the row's range or choices is taken
// as; what the readers make of it stays as it was.
void option_check_value(Engine* engine, const OptionRecord* row, const char* value) {
  char sent[VALUE_TEXT_SHOWN + 4];
  // The buffer takes 64 characters, three dots and the final NUL, which makes the 4 added to its
  // size.
  const bool cut = std::strlen(value) > VALUE_TEXT_SHOWN;
  std::snprintf(sent, sizeof sent, "%.*s%s", static_cast<int>(VALUE_TEXT_SHOWN), value, cut ? "..." : "");
  if (text_equal(row->type, "spin")) {
    option_check_spin(engine, row, value, sent);
  } else if (text_equal(row->type, "check")) {
    // The flag reader takes "yes" and "1" for true too, and all else for false.
    static const char* const words[] = {"true", "false", "yes", "no", "1", "0"};
    for (const char* word : words) {
      if (text_equal_nocase(value, word)) return;
    }
    sink_line(&engine->out, "info string %s: \"%s\" is no choice (true, false), read as false", row->name, sent);
  } else if (text_equal(row->type, "combo")) {
    // The readers take a value that is none of the choices as the default.
    char list[CHOICE_TEXT_SIZE];
    if (option_combo_choices(row, value, list, sizeof list)) return;
    sink_line(&engine->out, "info string %s: \"%s\" is no choice (%s), read as %s", row->name, sent, list,
              row->default_);
  }
}

} // namespace

// Works inside the line it is given and writes a NUL into it, so the caller's text is changed.
void option_setoption(Engine* engine, char* line) {
  // "name" and its tokens up to "value", then the value: the rest of the line
  // with the white space around it dropped but not inside it, as a path may
  // hold any.
  const char* cursor = line;
  int length = 0;
  text_next_token(&cursor, &length); // the word setoption
  const char* name = nullptr;
  const char* name_end = nullptr;
  const char* value = nullptr;
  for (const char* token; (token = text_next_token(&cursor, &length)) != nullptr;) {
    if (name == nullptr) {
      if (text_token_is(token, length, "value")) return; // a value before the name
      // From here on the words belong to the name, including a second "name", until the first
      // "value". Later words "value" are part of the value, because the loop ends at the first
      // one.
      if (text_token_is(token, length, "name")) name = cursor;
      continue;
    }
    if (text_token_is(token, length, "value")) {
      name_end = token;
      value = cursor;
      break;
    }
  }
  if (name == nullptr) return;
  // Without a value the name runs to the end of the line, as with "setoption name Clear Hash".
  if (name_end == nullptr) name_end = cursor;
  // The name's tokens one blank apart; a longer one is no option's.
  char name_text[OPTION_NAME_SIZE];
  const int name_length = static_cast<int>(name_end - name);
  if (name_length >= OPTION_NAME_SIZE) return;
  std::memcpy(name_text, name, name_length);
  name_text[name_length] = '\0';
  text_squeeze(name_text);
  // Has to come before the test for a missing value, which would drop the button's line.
  if (text_equal_nocase(name_text, "Clear Hash")) {
    option_clear_hash(engine);
    return;
  }
  // A button has no value.
  if (value == nullptr) return;
  // value points into line but is const; going through its offset gives a writable pointer to the
  // same place for the trimming below.
  char* value_text = line + (value - line);
  while (text_is_space(*value_text)) value_text++;
  // The end moves back only as far as value_text, so a value of nothing but blanks becomes an
  // empty text and no character before it is read.
  char* value_end = value_text + std::strlen(value_text);
  while (value_end > value_text && text_is_space(value_end[-1])) value_end--;
  *value_end = '\0';
  // An unknown option is dropped without a reply.
  if (!option_store(engine, name_text, value_text)) return;
  // Follows the store because the spin check reads the stored text back.
  option_check_value(engine, option_lookup(name_text), value_text);
  if (text_equal_nocase(name_text, "Threads")) {
    option_set_threads(engine, option_int_clamped(engine, "Threads", 1, THREADS_MAX));
  }
  // Loads on every SyzygyPath line, even when the path is the same as before.
  if (text_equal_nocase(name_text, "SyzygyPath")) option_load_tables(engine, option_get(engine, "SyzygyPath"));
  // Before the first preparation the size is only stored. Afterwards a size under 4 leaves the
  // present table alone, and any other one replaces it, losing its entries even if the size is
  // unchanged. The old table goes first, so the new one does not have to fit in memory beside it.
  if (engine->state.init_done && text_equal_nocase(name_text, "Hash") && option_int(engine, "Hash") >= 4) {
    trans_destroy(&engine->search->table);
    trans_create(&engine->search->table, option_int(engine, "Hash"));
    engine->state.table_told = false;
  }
}
