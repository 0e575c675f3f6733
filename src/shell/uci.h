// The command loop and its dispatcher.
#pragma once

#include "shell/engine.h"

// Reads one line and executes it; false when the engine takes no more
// commands ("quit", the end of input).
bool uci_handle_line(Engine* engine);
// Executes one command line (without its newline) as the state allows.
void uci_dispatch(Engine* engine, char* line);
// The one-time preparation: the book, the table, the evaluation's weights.
void uci_prepare_once(Engine* engine);
// The evaluation's weights, tables and caches from the options as they stand.
void uci_prepare_evaluation(Engine* engine);
// A search's input function (the context is the engine): executes the
// commands waiting, until one stops the search.
void uci_poll_commands(void* context);
