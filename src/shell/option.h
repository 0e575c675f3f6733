// The option table: every setting of the engine, kept as text.
#pragma once

struct EvalWeights;
struct SearchParams;
struct SyzygyParams;

struct OptionRecord {
  const char* name;     // UCI name, matched ignoring case; null ends the table
  bool declared;        // listed in the reply to "uci"
  const char* default_; // value given at start-up
  const char* type;     // "spin", "check", "string" or "combo"
  const char* extra;    // range of a spin, choices of a combo, else ""
  char* value;          // current value, a heap copy owned by the row
};

void option_load_defaults();
OptionRecord* option_lookup(const char* name);
bool option_store(const char* name, const char* value);
const char* option_get(const char* name);
int option_int(const char* name);
// option_int held to a range: the table stores any text, and a reader whose
// arithmetic assumes the declared range must not see beyond it.
int option_int_clamped(const char* name, int min, int max);
bool option_flag(const char* name);
// The evaluation's weights and the search's parameters as the options give
// them, each held to its declared range.
void option_eval_weights(EvalWeights* weights);
void option_search_params(SearchParams* params);
void option_syzygy_params(SyzygyParams* params);
// (Re)loads the tablebases of a search path, outside a search, and says in an
// info string what was found, or what was wrong.
void option_load_tables(const char* path);
// Starts or ends helper threads for that many search threads, saying so when
// fewer could be started.
void option_set_threads(int count);
void option_print_all();
void uci_setoption(char* line);
