// The engine as a WebAssembly module: the exported interface a page or a
// worker drives. An engine is made, sent UCI lines, and hands every line it
// prints to the module's onEngineLine(engine, text); the rules functions give
// the page legal moves, SAN and games from the engine's own move generator,
// each user with a rules record of its own.
//
// A search runs inside the call that sent its go line and reads the lines
// sent meanwhile through its poll: every few milliseconds the poll yields to
// the worker's event loop (Asyncify unwinds and later rewinds the call), so
// the messages posted to the worker, "stop" among them, are received.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "base/util.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "book/pgn.h"
#include "eval/wdl.h"
#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/uci.h"

namespace {

enum {
  WEB_QUEUE_SIZE = 1 << 18, // lines sent and not yet read, newlines included
  WEB_TEXT_SIZE = 1 << 20,  // the rules functions' answers
};

// Between yields a search's poll answers from the queue alone; a yield costs
// a round through the event loop.
const double WEB_YIELD_SECONDS = 0.01;

struct WebEngine {
  Engine* engine;
  char* queue; // [start, end) waits; lines end in '\n'
  int start, end;
  int lines;    // whole lines waiting
  bool running; // a call is executing lines: later ones only queue theirs
  double last_yield;
};

} // namespace

// clang-format off
EM_JS(void, web_emit, (void* engine, const char* text, int length), {
  if (Module.onEngineLine) Module.onEngineLine(engine, UTF8ToString(text, length));
});

// A message sent to this worker's own port comes back after what waits in
// the event loop; a timer would cost a few milliseconds more.
EM_ASYNC_JS(void, web_yield, (), {
  await new Promise(function(resolve) {
    if (typeof MessageChannel === "undefined") return setTimeout(resolve, 0);
    var channel = new MessageChannel();
    channel.port1.onmessage = function() {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(0);
  });
});
// clang-format on

namespace {

void web_write(void* context, const char* line, int length) {
  if (length > 0 && line[length - 1] == '\n') length--;
  web_emit(context, line, length);
}

bool web_read_line(void* context, char* buffer, int size, bool* whole) {
  WebEngine* web = static_cast<WebEngine*>(context);
  if (web->lines == 0) return false;
  int n = 0;
  while (n < size - 1 && web->queue[web->start] != '\n') buffer[n++] = web->queue[web->start++];
  buffer[n] = '\0';
  *whole = web->queue[web->start] == '\n';
  if (*whole) {
    web->start++;
    web->lines--;
  }
  return true;
}

bool web_ready(void* context) {
  WebEngine* web = static_cast<WebEngine*>(context);
  if (web->lines == 0 && now_real() - web->last_yield >= WEB_YIELD_SECONDS) {
    web_yield();
    web->last_yield = now_real();
  }
  return web->lines > 0;
}

// Queues one line; false when the queue has no room for it.
bool web_queue_line(WebEngine* web, const char* text, int length) {
  if (web->end + length + 1 > WEB_QUEUE_SIZE) {
    std::memmove(web->queue, web->queue + web->start, static_cast<size_t>(web->end - web->start));
    web->end -= web->start;
    web->start = 0;
  }
  if (web->end + length + 1 > WEB_QUEUE_SIZE) return false;
  std::memcpy(web->queue + web->end, text, static_cast<size_t>(length));
  web->end += length;
  web->queue[web->end++] = '\n';
  web->lines++;
  return true;
}

// What the rules functions work on and answer in, one record per user: the
// answer text is theirs until their next call.
struct WebRules {
  Board board;
  PgnGame game; // too large for the stack
  char* text;   // JSON, WEB_TEXT_SIZE bytes
  int length;
  bool full;
};

void text_reset(WebRules* rules) {
  rules->length = 0;
  rules->full = false;
  rules->text[0] = '\0';
}

void text_add(WebRules* rules, const char* part) {
  const int length = static_cast<int>(std::strlen(part));
  if (rules->length + length + 1 > WEB_TEXT_SIZE) {
    rules->full = true;
    return;
  }
  std::memcpy(rules->text + rules->length, part, static_cast<size_t>(length) + 1);
  rules->length += length;
}

// A JSON string: quotes, backslashes and control characters escaped.
void text_add_string(WebRules* rules, const char* value) {
  char piece[8];
  text_add(rules, "\"");
  for (const char* c = value; *c != '\0'; c++) {
    if (*c == '"' || *c == '\\') {
      std::snprintf(piece, sizeof piece, "\\%c", *c);
    } else if (static_cast<unsigned char>(*c) < 0x20) {
      std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned char>(*c));
    } else {
      piece[0] = *c;
      piece[1] = '\0';
    }
    text_add(rules, piece);
  }
  text_add(rules, "\"");
}

const char* text_error(WebRules* rules, const char* message) {
  text_reset(rules);
  text_add(rules, "{\"ok\":false,\"error\":");
  text_add_string(rules, message);
  text_add(rules, "}");
  return rules->text;
}

const char* text_done(WebRules* rules) {
  if (rules->full) return text_error(rules, "the answer is too long");
  return rules->text;
}

// The move number of a FEN: its sixth field, 1 when it has none.
int fen_move_number(const char* fen) {
  const char* c = fen;
  for (int field = 0; field < 5; field++) {
    while (*c == ' ') c++;
    while (*c != ' ' && *c != '\0') c++;
  }
  while (*c == ' ') c++;
  const int number = std::atoi(c);
  return number > 0 ? number : 1;
}

// "fen", "turn", "check", "end" and, when asked, "moves" (each with "uci" and
// "san") of a position, without the braces.
void text_add_position(WebRules* rules, Board* board, int move_number, bool with_moves) {
  char fen[128];
  board_write_fen(board, move_number, fen, sizeof fen);
  MoveList list;
  gen_legal_moves(&list, board);
  const bool check = board_is_check(board);
  text_add(rules, "\"fen\":");
  text_add_string(rules, fen);
  text_add(rules, board->side_to_move == WHITE ? ",\"turn\":\"w\"" : ",\"turn\":\"b\"");
  text_add(rules, check ? ",\"check\":true" : ",\"check\":false");
  text_add(rules, list.size > 0 ? ",\"end\":\"\"" : (check ? ",\"end\":\"mate\"" : ",\"end\":\"stalemate\""));
  if (!with_moves) return;
  text_add(rules, ",\"moves\":[");
  for (int i = 0; i < list.size; i++) {
    char uci[8], san[16];
    move_to_uci(list.move[i], board, uci, sizeof uci);
    pgn_san_from_move(board, list.move[i], san, sizeof san);
    text_add(rules, i == 0 ? "{\"uci\":" : ",{\"uci\":");
    text_add_string(rules, uci);
    text_add(rules, ",\"san\":");
    text_add_string(rules, san);
    text_add(rules, "}");
  }
  text_add(rules, "]");
}

// Reads the FEN into the rules board; false with the error text made.
bool rules_read(WebRules* rules, const char* fen) {
  char message[128];
  if (board_read_fen(&rules->board, fen, false, message, sizeof message)) return true;
  text_error(rules, message);
  return false;
}

// The legal move of the rules board that the protocol writes as text.
Move rules_find(WebRules* rules, const char* text) {
  MoveList list;
  gen_legal_moves(&list, &rules->board);
  return move_find_text(&list, &rules->board, text);
}

} // namespace

extern "C" {

// An engine with the default options and the start position; 0 without memory.
EMSCRIPTEN_KEEPALIVE WebEngine* vorn_new() {
  engine_build_tables();
  std::srand(static_cast<unsigned>(now_real() * 1000));
  WebEngine* web = static_cast<WebEngine*>(std::calloc(1, sizeof(WebEngine)));
  if (web == nullptr) return nullptr;
  web->queue = static_cast<char*>(std::malloc(WEB_QUEUE_SIZE));
  const Sink out = {web_write, web};
  const EngineInput in = {web_read_line, web_ready, web};
  web->engine = web->queue == nullptr ? nullptr : engine_new(&out, &in);
  if (web->engine == nullptr) {
    std::free(web->queue);
    std::free(web);
    return nullptr;
  }
  return web;
}

// Sends one or more lines (split at newlines). Outside a search they are
// executed at once, a go line's search included; during one they wait for
// its poll. 1 once the engine has quit, else 0.
EMSCRIPTEN_KEEPALIVE int vorn_send(WebEngine* web, const char* text) {
  for (const char* c = text;;) {
    const char* stop = std::strchr(c, '\n');
    const int length = stop == nullptr ? static_cast<int>(std::strlen(c)) : static_cast<int>(stop - c);
    if (!web_queue_line(web, c, length)) {
      sink_line(&web->engine->out, "info string a line of %d bytes is ignored: %d are waiting already", length,
                web->end - web->start);
    }
    if (stop == nullptr) break;
    c = stop + 1;
  }
  if (web->running) return web->engine->state.quit ? 1 : 0;
  web->running = true;
  web->last_yield = now_real();
  while (web->lines > 0 && uci_handle_line(web->engine)) {}
  web->running = false;
  return web->engine->state.quit ? 1 : 0;
}

// The fixed search benchmark; returns its exit code.
EMSCRIPTEN_KEEPALIVE int vorn_bench(WebEngine* web, int depth) {
  uci_prepare_once(web->engine);
  return bench_main(web->engine, depth > 0 ? depth : BENCH_DEFAULT_DEPTH, false);
}

EMSCRIPTEN_KEEPALIVE void vorn_free(WebEngine* web) {
  engine_free(web->engine);
  std::free(web->queue);
  std::free(web);
}

// A record for the rules functions below; 0 without memory.
EMSCRIPTEN_KEEPALIVE WebRules* vorn_rules_new() {
  engine_build_tables();
  WebRules* rules = static_cast<WebRules*>(std::calloc(1, sizeof(WebRules)));
  if (rules == nullptr) return nullptr;
  rules->text = static_cast<char*>(std::malloc(WEB_TEXT_SIZE));
  if (rules->text == nullptr) {
    std::free(rules);
    return nullptr;
  }
  text_reset(rules);
  return rules;
}

EMSCRIPTEN_KEEPALIVE void vorn_rules_free(WebRules* rules) {
  std::free(rules->text);
  std::free(rules);
}

// The position of a FEN: {"ok":true,"fen":...,"turn":"w"|"b","check":bool,
// "end":""|"mate"|"stalemate","moves":[{"uci":...,"san":...}...]}, or
// {"ok":false,"error":...}. The FEN written back is the engine's reading of it.
EMSCRIPTEN_KEEPALIVE const char* vorn_rules_position(WebRules* rules, const char* fen) {
  if (!rules_read(rules, fen)) return rules->text;
  text_reset(rules);
  text_add(rules, "{\"ok\":true,");
  text_add_position(rules, &rules->board, fen_move_number(fen), true);
  text_add(rules, "}");
  return text_done(rules);
}

// The position after a move given as the protocol writes it, with the move's
// "san" and "uci"; an error when it is not legal there.
EMSCRIPTEN_KEEPALIVE const char* vorn_rules_play(WebRules* rules, const char* fen, const char* uci) {
  if (!rules_read(rules, fen)) return rules->text;
  const Move move = rules_find(rules, uci);
  if (move == MOVE_NONE) return text_error(rules, "not a legal move here");
  char san[16];
  pgn_san_from_move(&rules->board, move, san, sizeof san);
  const int number = fen_move_number(fen) + (rules->board.side_to_move == BLACK ? 1 : 0);
  UndoRecord undo;
  board_make_move(&rules->board, move, &undo);
  text_reset(rules);
  text_add(rules, "{\"ok\":true,\"san\":");
  text_add_string(rules, san);
  text_add(rules, ",\"uci\":");
  text_add_string(rules, uci);
  text_add(rules, ",");
  text_add_position(rules, &rules->board, number, true);
  text_add(rules, "}");
  return text_done(rules);
}

// A line of moves in the protocol's text from the FEN, in SAN with move
// numbers ("12... Nf6 13. e5"): {"ok":true,"san":...}; it ends at the first
// move that is not legal.
EMSCRIPTEN_KEEPALIVE const char* vorn_rules_line(WebRules* rules, const char* fen, const char* moves) {
  if (!rules_read(rules, fen)) return rules->text;
  int number = fen_move_number(fen);
  char line[4096];
  int length = 0;
  line[0] = '\0';
  bool first = true;
  for (const char* c = moves; *c != '\0';) {
    while (*c == ' ') c++;
    char word[16];
    int n = 0;
    while (*c != ' ' && *c != '\0') {
      if (n < 15) word[n++] = *c;
      c++;
    }
    word[n] = '\0';
    if (n == 0) break;
    const Move move = rules_find(rules, word);
    if (move == MOVE_NONE) break;
    char san[16];
    pgn_san_from_move(&rules->board, move, san, sizeof san);
    const bool white = rules->board.side_to_move == WHITE;
    char piece[40];
    if (white) {
      std::snprintf(piece, sizeof piece, "%s%d. %s", first ? "" : " ", number, san);
    } else if (first) {
      std::snprintf(piece, sizeof piece, "%d... %s", number, san);
    } else {
      std::snprintf(piece, sizeof piece, " %s", san);
    }
    const int piece_length = static_cast<int>(std::strlen(piece));
    if (length + piece_length >= static_cast<int>(sizeof line)) break;
    std::memcpy(line + length, piece, static_cast<size_t>(piece_length) + 1);
    length += piece_length;
    first = false;
    if (!white) number++;
    UndoRecord undo;
    board_make_move(&rules->board, move, &undo);
  }
  text_reset(rules);
  text_add(rules, "{\"ok\":true,\"san\":");
  text_add_string(rules, line);
  text_add(rules, "}");
  return text_done(rules);
}

// The first game of a PGN text: {"ok":true,"start":<position>,"result":...,
// "tags":[[name,value]...],"moves":[{"uci","san","position":<position>}...]},
// the positions without their moves (a long game's would not fit).
// An error when it holds no game, its FEN tag is bad or a move cannot be read.
EMSCRIPTEN_KEEPALIVE const char* vorn_rules_pgn(WebRules* rules, const char* pgn) {
  PgnGame* game = &rules->game;
  std::FILE* file = fmemopen(const_cast<char*>(pgn), std::strlen(pgn), "r");
  if (file == nullptr) return text_error(rules, "the PGN cannot be read");
  PgnReader reader;
  pgn_reader_init(&reader, file);
  reader.decode_set_up = true;
  const bool read = pgn_read_game(&reader, game, PGN_MAX_PLIES);
  std::fclose(file);
  if (!read) return text_error(rules, "no game in the PGN");
  char message[PGN_TEXT_SIZE + 200];
  if (game->warning[0] != '\0') {
    std::snprintf(message, sizeof message, "line %d: %s", game->warning_line, game->warning);
    return text_error(rules, message);
  }
  if (!pgn_start_board(game, &rules->board, message, sizeof message)) return text_error(rules, message);
  int number = game->start_fen[0] != '\0' ? fen_move_number(game->start_fen) : 1;
  static const char* const results[] = {"*", "1-0", "0-1", "1/2-1/2"};
  text_reset(rules);
  text_add(rules, "{\"ok\":true,\"result\":\"");
  text_add(rules, results[game->result]);
  text_add(rules, "\",\"tags\":[");
  for (int i = 0; i < game->tag_count; i++) {
    text_add(rules, i == 0 ? "[" : ",[");
    text_add_string(rules, game->tag[i].name);
    text_add(rules, ",");
    text_add_string(rules, game->tag[i].value);
    text_add(rules, "]");
  }
  text_add(rules, "],\"start\":{");
  text_add_position(rules, &rules->board, number, false);
  text_add(rules, "},\"moves\":[");
  for (int ply = 0; ply < game->ply_count; ply++) {
    char uci[8], san[16];
    const Move move = game->move[ply];
    move_to_uci(move, &rules->board, uci, sizeof uci);
    pgn_san_from_move(&rules->board, move, san, sizeof san);
    if (rules->board.side_to_move == BLACK) number++;
    UndoRecord undo;
    board_make_move(&rules->board, move, &undo);
    text_add(rules, ply == 0 ? "{\"uci\":" : ",{\"uci\":");
    text_add_string(rules, uci);
    text_add(rules, ",\"san\":");
    text_add_string(rules, san);
    text_add(rules, ",\"position\":{");
    text_add_position(rules, &rules->board, number, false);
    text_add(rules, "}}");
  }
  text_add(rules, "]}");
  return text_done(rules);
}

// The win, draw and loss chances (per mille, for the side to move) of an
// evaluation in centipawns in the FEN's position, by the engine's model:
// {"ok":true,"win":...,"draw":...,"loss":...}.
EMSCRIPTEN_KEEPALIVE const char* vorn_rules_wdl(WebRules* rules, const char* fen, int value) {
  if (!rules_read(rules, fen)) return rules->text;
  const WdlChances chances = wdl_from_value(value, wdl_material(&rules->board));
  char text[96];
  std::snprintf(text, sizeof text, "{\"ok\":true,\"win\":%d,\"draw\":%d,\"loss\":%d}", chances.win, chances.draw,
                chances.loss);
  text_reset(rules);
  text_add(rules, text);
  return text_done(rules);
}

} // extern "C"
