// The option table: every setting of the engine, kept as text.
#pragma once

#include "shell/engine.h"

struct EvalWeights;
struct SearchParams;
struct SyzygyParams;
struct SearchStrength;

// A row of the option table; the engine holds the values.
struct OptionRecord {
  const char* name;     // UCI name, matched ignoring case; null ends the table
  bool declared;        // listed in the reply to "uci"
  const char* default_; // value given at start-up
  const char* type;     // "spin", "check", "string" or "combo"
  const char* extra;    // range of a spin, choices of a combo, else ""
};

// Every value at its default.
void option_load_defaults(Engine* engine);
void option_free_values(Engine* engine);
// The row of that name; null for none.
const OptionRecord* option_lookup(const char* name);
bool option_store(Engine* engine, const char* name, const char* value);
const char* option_get(const Engine* engine, const char* name);
int option_int(const Engine* engine, const char* name);
// option_int held to a range: the table stores any text, and a reader whose
// arithmetic assumes the declared range must not see beyond it.
int option_int_clamped(const Engine* engine, const char* name, int min, int max);
bool option_flag(const Engine* engine, const char* name);
// The evaluation's weights and the search's parameters as the options give
// them, each held to its declared range.
void option_eval_weights(const Engine* engine, EvalWeights* weights);
// The weights of the options' defaults.
void option_default_weights(EvalWeights* weights);
void option_search_params(const Engine* engine, SearchParams* params);
void option_syzygy_params(const Engine* engine, SyzygyParams* params);
// The level the strength options ask for; the full engine at their defaults.
void option_strength(const Engine* engine, SearchStrength* strength);
// (Re)loads the tablebases of a search path, outside a search, and says in an
// info string what was found, or what was wrong. The tables are held by the
// process, not by the engine.
void option_load_tables(Engine* engine, const char* path);
// Starts or ends helper threads for that many search threads, saying so when
// fewer could be started.
void option_set_threads(Engine* engine, int count);
void option_print_all(const Engine* engine);
void option_setoption(Engine* engine, char* line);
