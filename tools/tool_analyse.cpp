// vorn-tool analyse: every move of every game judged by how much it lowers
// the mover's expected score against the engine's best move, both valued in
// one search of the position before it; the games written back as PGN, in the
// input's order, and each game drawn as an SVG graph. Several engines analyse
// games side by side, one thread each.
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/platform.h"
#include "base/util.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "book/pgn.h"
#include "eval/wdl.h"
#include "shell/option.h"
#include "shell/uci.h"
#include "tools/tool_pgn.h"
#include "tools/tool_search.h"
#include "tools/tools.h"

namespace {

enum { MARK_NONE, MARK_INACCURACY, MARK_MISTAKE, MARK_BLUNDER, MARK_KINDS };

// The drop in the mover's expected score (0 to 1) that earns each mark.
const double MARK_DROP[MARK_KINDS] = {0.0, 0.10, 0.20, 0.30};
const char* const MARK_TEXT[MARK_KINDS] = {"", "?!", "?", "??"};
const char* const MARK_COLOUR[MARK_KINDS] = {"", "#e0b000", "#e07000", "#d00000"};

enum {
  ANALYSE_DEFAULT_DEPTH = 12, // without a limit: a depth gives the same output on every run
  ANALYSE_JOBS_MAX = 128,
  SLOTS_PER_JOB = 4,    // games read ahead per engine, so a long game holds the others up less
  VARIATION_PLIES = 10, // length of a better line shown
  PGN_LINE_WIDTH = 79,
};

// What the search of the position before a move said of it and of the best move.
struct MoveNote {
  int best_value;   // of the best move, for the mover
  int played_value; // of the move played, for the mover, to the same depth from the same table
  int depth;
  double best_score; // expected scores, the mover's
  double played_score;
  int mark;
  Move pv[VARIATION_PLIES + 1]; // the best line, zero-ended
};

struct GameAnalysis {
  Board start;   // the position before the first move
  int first_ply; // of that position, counted from the game's move 1 with White to move
  int plies;
  MoveNote note[PGN_MAX_PLIES];
  int mark_count[2][MARK_KINDS]; // by side
  int moves[2];                  // by side
  double accuracy[2];            // by side, percent; meaningless without moves
};

// A game on its way through the run: read, analysed, written.
enum { SLOT_FREE, SLOT_READY, SLOT_WORKING, SLOT_DONE };

struct AnalyseSlot {
  int state;
  long number; // in the input
  PgnGame game;
  std::string pgn; // the output, made by the engine that analysed it
  std::string svg;
  std::string summary;
};

// What the games of a run share; read-only while the engines work.
struct AnalyseSettings {
  const char* input;
  std::string output;
  std::string graph_stem; // graph of game n: graph_stem + "-n.svg"
  bool graphs;
  ToolLimits limits;
};

struct AnalysePool;

struct AnalyseWorker {
  Engine* engine;
  bool own_engine; // made by the run, freed by it
  Sink saved;
  AnalysePool* pool;
  GameAnalysis analysis;
  Board board; // scratch for the search and the notation
  std::thread handle;
};

// The slots form a ring in the order of the input: the reader fills them at
// queued, the engines take them at next_task, the writer empties them at
// written, each under the mutex.
struct AnalysePool {
  const AnalyseSettings* settings;
  std::mutex mutex;
  std::condition_variable work; // engines: a game is ready, or the run ends
  std::condition_variable done; // the writer: a game is done
  AnalyseSlot* slots;
  int slot_count;
  long queued;
  long next_task;
  long written;
  int idle; // engines waiting for a game
  bool finished;
  AnalyseWorker* workers[ANALYSE_JOBS_MAX];
  int worker_count;
};

// An evaluation, a tablebase result or a mate, for the mover.
double expected_score(int value, int material) {
  if (value > SCORE_TB_BOUND) return 1.0;
  if (value < -SCORE_TB_BOUND) return 0.0;
  return wdl_expected_score(wdl_from_value(value, material));
}

// The share of its best a move keeps, from the drop in expected score: 100
// for the best move, about 50 at a drop of 0.15, near 0 beyond 0.5.
double move_accuracy(double drop) {
  const double percent = 103.1668 * std::exp(-4.354 * drop) - 3.1669;
  return percent < 0.0 ? 0.0 : (percent > 100.0 ? 100.0 : percent);
}

int mark_of(double drop) {
  for (int mark = MARK_BLUNDER; mark > MARK_NONE; mark--) {
    if (drop >= MARK_DROP[mark] - 1e-9) return mark;
  }
  return MARK_NONE;
}

void note_move(Engine* engine, const ToolLimits* limits, const Board* board, Move played, MoveNote* note) {
  ToolSearchResult result;
  tool_search(engine, board, limits, &result);
  note->best_value = result.value;
  note->depth = result.depth;
  int length = 0;
  while (length < VARIATION_PLIES && result.pv[length] != MOVE_NONE) {
    note->pv[length] = result.pv[length];
    length++;
  }
  note->pv[length] = MOVE_NONE;
  note->played_value = result.value;
  if (result.best_move != played) {
    tool_search_move(engine, board, played, result.depth, &result);
    note->played_value = result.value;
  }
  const int material = wdl_material(board);
  note->best_score = expected_score(note->best_value, material);
  note->played_score = expected_score(note->played_value, material);
  const bool engine_move = note->pv[0] == played;
  note->mark = engine_move ? MARK_NONE : mark_of(note->best_score - note->played_score);
}

// The full-move number closing a FEN, 1 when there is none.
int fen_move_number(const char* fen) {
  const char* last = std::strrchr(fen, ' ');
  const int number = last != nullptr ? std::atoi(last + 1) : 0;
  return number >= 1 && number < 100000 ? number : 1;
}

void analyse_game(AnalyseWorker* worker, const PgnGame* game) {
  GameAnalysis* analysis = &worker->analysis;
  char message[64];
  pgn_start_board(game, &analysis->start, message, sizeof message); // a bad FEN tag skipped the game
  Board* board = &worker->board;
  *board = analysis->start;
  analysis->first_ply = 2 * (fen_move_number(game->start_fen) - 1) + board->side_to_move;
  analysis->plies = game->ply_count;
  tool_search_forget(worker->engine);
  double accuracy_sum[2] = {0.0, 0.0};
  for (int side = 0; side < 2; side++) {
    analysis->moves[side] = 0;
    for (int mark = 0; mark < MARK_KINDS; mark++) analysis->mark_count[side][mark] = 0;
  }
  for (int ply = 0; ply < game->ply_count; ply++) {
    MoveNote* note = &analysis->note[ply];
    const int side = board->side_to_move;
    note_move(worker->engine, &worker->pool->settings->limits, board, game->move[ply], note);
    const double drop = note->best_score - note->played_score;
    accuracy_sum[side] += move_accuracy(drop > 0.0 ? drop : 0.0);
    analysis->moves[side]++;
    analysis->mark_count[side][note->mark]++;
    UndoRecord undo;
    board_make_move(board, game->move[ply], &undo);
  }
  for (int side = 0; side < 2; side++) {
    analysis->accuracy[side] = analysis->moves[side] > 0 ? accuracy_sum[side] / analysis->moves[side] : 0.0;
  }
}

std::string game_name(const PgnGame* game, long number) {
  std::string name = "game " + std::to_string(number);
  const char* white = pgn_tag_value(game, "White");
  const char* black = pgn_tag_value(game, "Black");
  if (white[0] != '\0' || black[0] != '\0') name += std::string(" (") + white + " - " + black + ")";
  return name;
}

const char* result_text(int result) {
  switch (result) {
  case PGN_RESULT_WHITE_WINS: return "1-0";
  case PGN_RESULT_BLACK_WINS: return "0-1";
  case PGN_RESULT_DRAW: return "1/2-1/2";
  default: return "*";
  }
}

// "12. Nf3" or "12... Nc6": a move at that ply, counted as first_ply is.
std::string move_label(int ply, const char* san) {
  return std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? ". " : "... ") + san;
}

std::string percent_text(double percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", percent);
  return text;
}

// "White 93.1 %, 1 ?!, 0 ?, 0 ??": a side's figures, as the summary and the graph show them.
std::string side_text(const GameAnalysis* analysis, int side) {
  std::string text = side == WHITE ? "White" : "Black";
  if (analysis->moves[side] > 0) text += " " + percent_text(analysis->accuracy[side]) + " %";
  for (int mark = MARK_INACCURACY; mark < MARK_KINDS; mark++) {
    text += ", " + std::to_string(analysis->mark_count[side][mark]) + " " + MARK_TEXT[mark];
  }
  return text;
}

// Movetext in lines of at most PGN_LINE_WIDTH characters.
struct PgnOut {
  std::string* text;
  int column;
};

// A move number stays on the line of its move.
void pgn_out_words(PgnOut* out, const std::string& words) {
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end != std::string::npos && end > start && words[end - 1] == '.') end = words.find(' ', end + 1);
    if (end == std::string::npos) end = words.size();
    const int length = (int)(end - start);
    if (length > 0) {
      if (out->column > 0 && out->column + 1 + length > PGN_LINE_WIDTH) {
        *out->text += '\n';
        out->column = 0;
      }
      if (out->column > 0) {
        *out->text += ' ';
        out->column++;
      }
      out->text->append(words, start, (size_t)length);
      out->column += length;
    }
    start = end + 1;
  }
}

// A move's value from the search before it, as the value of the position it
// reached: a mate is a ply nearer.
int value_after(int mover_value) {
  if (mover_value > SCORE_MATE_BOUND) return mover_value + 1;
  if (mover_value < -SCORE_MATE_BOUND) return mover_value - 1;
  return mover_value;
}

// The annotator tag's value: the engine and the limits, which a resumed run must share.
std::string annotator_text(const ToolLimits* limits) { return "Vorn II, " + tool_limits_text(limits); }

std::string value_comment(int white_value, int depth) {
  char value[16];
  tool_value_text(white_value, value, sizeof value);
  return std::string("{") + value + "/" + std::to_string(depth) + "}";
}

void pgn_tag(std::string* text, const char* name, const char* value) {
  *text += std::string("[") + name + " \"";
  for (const char* c = value; *c != '\0'; c++) {
    if (*c == '"' || *c == '\\') *text += '\\';
    *text += *c;
  }
  *text += "\"]\n";
}

bool has_legal_move(Board* board) {
  MoveList list;
  gen_legal_moves(&list, board);
  return list.size > 0;
}

// The game as PGN: the seven standard tags first, then the others, the
// accuracies and the game's number in the input; the movetext with the
// value of every move played and the better line after every marked one.
// The game's own comments and variations are not kept.
void write_game(AnalyseWorker* worker, const PgnGame* game, long number, std::string* text) {
  const GameAnalysis* analysis = &worker->analysis;
  static const char* const roster[] = {"Event", "Site", "Date", "Round", "White", "Black"};
  static const char* const own[] = {"Result", "Annotator", "WhiteAccuracy", "BlackAccuracy", ANALYSED_NUMBER_TAG};
  for (const char* name : roster) {
    const char* value = pgn_tag_value(game, name);
    pgn_tag(text, name, value[0] != '\0' ? value : "?");
  }
  pgn_tag(text, "Result", result_text(game->result));
  for (int i = 0; i < game->tag_count; i++) {
    const char* name = game->tag[i].name;
    bool known = false;
    for (const char* listed : roster) known = known || std::strcmp(name, listed) == 0;
    for (const char* listed : own) known = known || std::strcmp(name, listed) == 0;
    if (!known) pgn_tag(text, name, game->tag[i].value);
  }
  pgn_tag(text, "Annotator", annotator_text(&worker->pool->settings->limits).c_str());
  if (analysis->moves[WHITE] > 0) pgn_tag(text, "WhiteAccuracy", percent_text(analysis->accuracy[WHITE]).c_str());
  if (analysis->moves[BLACK] > 0) pgn_tag(text, "BlackAccuracy", percent_text(analysis->accuracy[BLACK]).c_str());
  pgn_tag(text, ANALYSED_NUMBER_TAG, std::to_string(number).c_str());
  *text += '\n';

  Board* board = &worker->board;
  *board = analysis->start;
  PgnOut out = {text, 0};
  for (int ply = 0; ply < game->ply_count; ply++) {
    const Move move = game->move[ply];
    const MoveNote* note = &analysis->note[ply];
    const int mover = board->side_to_move;
    char san[16];
    pgn_san_from_move(board, move, san, sizeof san);
    pgn_out_words(&out, move_label(analysis->first_ply + ply, san) + MARK_TEXT[note->mark]);
    UndoRecord undo;
    board_make_move(board, move, &undo);
    // A move that mates needs no value, one that stalemates shows the draw.
    const bool over = !has_legal_move(board);
    if (over && !board_is_check(board)) {
      pgn_out_words(&out, "{+0.00}");
    } else if (!over) {
      const int after = value_after(note->played_value);
      pgn_out_words(&out, value_comment(mover == WHITE ? after : -after, note->depth));
    }
    if (note->mark != MARK_NONE) {
      board_unmake_move(board, move, &undo);
      const int white_best = mover == WHITE ? note->best_value : -note->best_value;
      pgn_out_words(&out, "(" + tool_line_san(board, note->pv, VARIATION_PLIES, analysis->first_ply + ply) + " " +
                              value_comment(white_best, note->depth) + ")");
      board_make_move(board, move, &undo);
    }
  }
  pgn_out_words(&out, result_text(game->result));
  *text += "\n\n";
}

std::string xml_text(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
    case '&': escaped += "&amp;"; break;
    case '<': escaped += "&lt;"; break;
    case '>': escaped += "&gt;"; break;
    case '"': escaped += "&quot;"; break;
    default: escaped += c; break;
    }
  }
  return escaped;
}

// The drawing area of a graph and the game's place in it.
struct GraphFrame {
  double left, top, width, height; // of the plot, in the view box's units
  int plies;
};

double graph_x(const GraphFrame* frame, int ply) {
  return frame->left + frame->width * ply / (frame->plies > 0 ? frame->plies : 1);
}

// White's expected score, 1 at the top.
double graph_y(const GraphFrame* frame, double white_score) { return frame->top + frame->height * (1.0 - white_score); }

// The game in White's expected score after every move, the marked moves
// coloured; each point's tooltip names the move and its value in pawns.
// Without a size of its own, it fills what holds it.
void graph_svg(AnalyseWorker* worker, const PgnGame* game, long number, std::string* svg) {
  const GameAnalysis* analysis = &worker->analysis;
  const double width = 800, height = 340;
  const GraphFrame frame = {64, 56, width - 64 - 16, height - 56 - 44, analysis->plies};
  const int plies = analysis->plies;
  char buffer[320];
  std::snprintf(buffer, sizeof buffer,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" "
                "font-size=\"12\">\n",
                width, height);
  *svg += buffer;
  const std::string title = xml_text(game_name(game, number) + ", " + result_text(game->result));
  *svg += "<title>" + title + "</title>\n";
  *svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  std::snprintf(buffer, sizeof buffer,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f2f2f2\"/>\n", frame.left,
                frame.top, frame.width, frame.height);
  *svg += buffer;
  std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"20\" font-size=\"14\">", frame.left);
  *svg += buffer + title + "</text>\n";
  std::snprintf(buffer, sizeof buffer, "<text class=\"counts\" x=\"%.1f\" y=\"40\">", frame.left);
  *svg += buffer + xml_text(side_text(analysis, WHITE) + "; " + side_text(analysis, BLACK)) + "</text>\n";

  // Lines at every quarter, labelled; the axes named.
  for (int quarter = 0; quarter <= 4; quarter++) {
    const double y = graph_y(&frame, quarter / 4.0);
    std::snprintf(buffer, sizeof buffer,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1\"/>\n"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n",
                  frame.left, y, frame.left + frame.width, y, quarter == 2 ? "#808080" : "#dddddd", frame.left - 6,
                  y + 4, quarter / 4.0);
    *svg += buffer;
  }
  std::snprintf(buffer, sizeof buffer,
                "<text x=\"16\" y=\"%.1f\" text-anchor=\"middle\" transform=\"rotate(-90 16 %.1f)\">"
                "expected score for White</text>\n"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" fill=\"#606060\">White</text>\n"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" fill=\"#606060\">Black</text>\n"
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">move</text>\n",
                frame.top + frame.height / 2, frame.top + frame.height / 2, frame.left + frame.width - 6,
                frame.top + 16, frame.left + frame.width - 6, frame.top + frame.height - 8,
                frame.left + frame.width / 2, height - 6);
  *svg += buffer;
  // Move numbers along the bottom, at White's moves.
  const int step = plies > 120 ? 20 : (plies > 40 ? 10 : 5);
  for (int move = 1; (move - 1) * 2 < plies; move = move == 1 ? step : move + step) {
    std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n",
                  graph_x(&frame, (move - 1) * 2 + 1), frame.top + frame.height + 16, move);
    *svg += buffer;
  }

  // White's expected score and value at every position: before the first
  // move the best move's, after each move the value of the move played.
  double score[PGN_MAX_PLIES + 1];
  int value[PGN_MAX_PLIES + 1];
  Board* board = &worker->board;
  *board = analysis->start;
  for (int ply = 0; ply <= plies; ply++) {
    const MoveNote* note = &analysis->note[ply > 0 ? ply - 1 : 0];
    const bool white = (analysis->first_ply + (ply > 0 ? ply - 1 : 0)) % 2 == 0;
    const double mover_score = ply > 0 ? note->played_score : note->best_score;
    const int mover_value = ply > 0 ? value_after(note->played_value) : note->best_value;
    score[ply] = white ? mover_score : 1.0 - mover_score;
    value[ply] = white ? mover_value : -mover_value;
  }
  std::string points;
  for (int ply = 0; ply <= plies; ply++) {
    std::snprintf(buffer, sizeof buffer, "%.1f,%.1f ", graph_x(&frame, ply), graph_y(&frame, score[ply]));
    points += buffer;
  }
  const double middle = graph_y(&frame, 0.5);
  std::snprintf(buffer, sizeof buffer, "%.1f,%.1f %.1f,%.1f", graph_x(&frame, plies), middle, graph_x(&frame, 0),
                middle);
  *svg += "<polygon points=\"" + points + buffer + "\" fill=\"#b8cce4\" fill-opacity=\"0.6\"/>\n";
  *svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#1f4e8c\" stroke-width=\"2\"/>\n";

  // A point per position, the marked moves larger and coloured.
  for (int ply = 0; ply <= plies; ply++) {
    char value_text[16];
    tool_value_text(value[ply], value_text, sizeof value_text);
    std::string label = "start " + std::string(value_text);
    int mark = MARK_NONE;
    if (ply > 0) {
      const Move move = game->move[ply - 1];
      char san[16];
      pgn_san_from_move(board, move, san, sizeof san);
      mark = analysis->note[ply - 1].mark;
      label = move_label(analysis->first_ply + ply - 1, san) + MARK_TEXT[mark] + " " + value_text;
      UndoRecord undo;
      board_make_move(board, move, &undo);
    }
    if (mark != MARK_NONE) {
      std::snprintf(buffer, sizeof buffer,
                    "<circle class=\"mark\" cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"%s\" stroke=\"#000000\">",
                    graph_x(&frame, ply), graph_y(&frame, score[ply]), MARK_COLOUR[mark]);
    } else {
      std::snprintf(buffer, sizeof buffer, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#1f4e8c\">",
                    graph_x(&frame, ply), graph_y(&frame, score[ply]));
    }
    *svg += buffer;
    *svg += "<title>" + xml_text(label) + "</title></circle>\n";
  }
  // The key to the marks.
  double x = width - 162;
  for (int mark = MARK_INACCURACY; mark < MARK_KINDS; mark++, x += 50) {
    std::snprintf(buffer, sizeof buffer,
                  "<circle cx=\"%.1f\" cy=\"16\" r=\"5\" fill=\"%s\" stroke=\"#000000\"/>"
                  "<text x=\"%.1f\" y=\"20\">%s</text>\n",
                  x, MARK_COLOUR[mark], x + 9, MARK_TEXT[mark]);
    *svg += buffer;
  }
  *svg += "</svg>\n";
}

std::string graph_name(const AnalyseSettings* settings, long number) {
  return settings->graph_stem + "-" + std::to_string(number) + ".svg";
}

void work_on(AnalyseWorker* worker, AnalyseSlot* slot) {
  const PgnGame* game = &slot->game;
  analyse_game(worker, game);
  slot->pgn.clear();
  slot->svg.clear();
  write_game(worker, game, slot->number, &slot->pgn);
  const AnalyseSettings* settings = worker->pool->settings;
  if (settings->graphs) graph_svg(worker, game, slot->number, &slot->svg);
  const GameAnalysis* analysis = &worker->analysis;
  slot->summary = game_name(game, slot->number) + ", " + result_text(game->result) + ": " +
                  std::to_string((game->ply_count + 1) / 2) + " moves; " + side_text(analysis, WHITE) + "; " +
                  side_text(analysis, BLACK);
  if (settings->graphs) slot->summary += "; graph " + graph_name(settings, slot->number);
}

void worker_main(AnalyseWorker* worker) {
  AnalysePool* pool = worker->pool;
  std::unique_lock<std::mutex> lock(pool->mutex);
  for (;;) {
    while (!pool->finished && pool->next_task == pool->queued) {
      pool->idle++;
      pool->work.wait(lock);
      pool->idle--;
    }
    if (pool->finished) return;
    AnalyseSlot* slot = &pool->slots[pool->next_task++ % pool->slot_count];
    slot->state = SLOT_WORKING;
    lock.unlock();
    work_on(worker, slot);
    lock.lock();
    slot->state = SLOT_DONE;
    pool->done.notify_one();
  }
}

// One more engine for the pool, with the run's limits; false when there is no memory for it.
bool worker_add(AnalysePool* pool, Engine* engine) {
  const bool own = engine == nullptr;
  if (own) {
    engine = engine_new(&pool->workers[0]->saved, nullptr);
    if (engine == nullptr) return false;
    option_store(engine, "OwnBook", "false");
    uci_prepare_once(engine);
  }
  AnalyseWorker* worker = new (std::nothrow) AnalyseWorker;
  if (worker == nullptr) {
    if (own) engine_free(engine);
    return false;
  }
  worker->engine = engine;
  worker->own_engine = own;
  worker->pool = pool;
  tool_search_begin(engine, &pool->settings->limits, &worker->saved);
  pool->workers[pool->worker_count++] = worker;
  worker->handle = std::thread(worker_main, worker);
  return true;
}

void pool_end(AnalysePool* pool) {
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->finished = true;
  }
  pool->work.notify_all();
  for (int i = 0; i < pool->worker_count; i++) {
    AnalyseWorker* worker = pool->workers[i];
    worker->handle.join();
    tool_search_end(worker->engine, &worker->saved);
    if (worker->own_engine) engine_free(worker->engine);
    delete worker;
  }
  pool->worker_count = 0;
}

// Where an earlier run stopped: its last game written whole, and the end of it.
struct ResumePoint {
  long last_number; // 0: nothing to keep
  long long size;   // bytes of the output to keep
  long games;
};

// The games an earlier run wrote whole; a half-written one after them is
// cut off so that it is done again. False, with a message, when the file
// holds something else than games written whole with their numbers.
bool resume_find(const char* output, const std::string& annotator, ResumePoint* point) {
  point->last_number = 0;
  point->size = 0;
  point->games = 0;
  std::FILE* file = std::fopen(output, "rb");
  if (file == nullptr) return true; // nothing done yet
  static AnalysedGame game;
  int line = 0;
  bool ok = true;
  while (analysed_read(file, &line, &game)) {
    if (!game.complete) {
      // Only the last game can be half written.
      if (std::fgetc(file) != EOF) ok = false;
      break;
    }
    if (game.number <= point->last_number) {
      ok = false;
      break;
    }
    if (game.text.find("\n[Annotator \"" + annotator + "\"]\n") == std::string::npos) {
      std::fprintf(stderr, "analyse: %s:%d: analysed with other limits than \"%s\"; nothing resumed\n", output,
                   game.line, annotator.c_str());
      std::fclose(file);
      return false;
    }
    point->last_number = game.number;
    point->games++;
    point->size += game.bytes;
  }
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error || !ok) {
    std::fprintf(stderr, "analyse: %s:%d: not a game as analyse writes them; nothing resumed\n", output, game.line);
    return false;
  }
  return true;
}

int analyse_usage() {
  std::fprintf(stderr,
               "usage: analyse GAMES.pgn [--output OUT.pgn] [--jobs N] [--resume] [--shard K/N] "
               "[--no-graphs] [--depth N] [--movetime MS] [--nodes N] [--threads T]\n");
  return 2;
}

bool parse_count(const char* text, long max, long* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < 1 || parsed > max) return false;
  *value = parsed;
  return true;
}

bool parse_shard(const char* text, long* index, long* count) {
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return false;
  const std::string first(text, (size_t)(slash - text));
  return parse_count(first.c_str(), 1000000, index) && parse_count(slash + 1, 1000000, count) && *index <= *count;
}

// Games of the input this run analyses: its shard, past what is done, counted
// without decoding their moves; for the progress line only.
long count_games(const char* input, long shard_index, long shard_count, long done_through) {
  std::FILE* file = std::fopen(input, "rb");
  if (file == nullptr) return 0;
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  long number = 0, total = 0;
  while (pgn_read_game(&reader, &game, 0)) {
    number++;
    if ((number - shard_index) % shard_count == 0 && number > done_through) total++;
  }
  std::fclose(file);
  return total;
}

struct AnalyseCounts {
  long analysed;
  long skipped;
};

void show_progress(ToolProgress* progress, long done, long total) {
  if (!progress->shown) return;
  const double hours = (now_real() - progress->start) / 3600.0;
  char left[32];
  progress_time_left(progress, (double)done, (double)(total > done ? total : done), left, sizeof left);
  char pace[48] = "";
  if (done > 0 && hours > 0.0) std::snprintf(pace, sizeof pace, ", %.0f games/h", done / hours);
  progress_show(progress, "analyse: %ld of %ld games%s%s%s", done, total, pace, left[0] != '\0' ? ", " : "", left);
}

} // namespace

int tool_analyse(Engine* engine, int argc, char** argv) {
  static AnalyseSettings settings;
  settings.input = nullptr;
  settings.output.clear();
  settings.graphs = true;
  tool_limits_init(&settings.limits);
  long jobs = 0; // 0: one per core, or per T cores with --threads T
  long shard_index = 1, shard_count = 1;
  bool resume = false;
  for (int i = 1; i < argc; i++) {
    const int limit = tool_parse_limit("analyse", argc, argv, &i, &settings.limits);
    if (limit < 0) return 2;
    if (limit > 0) continue;
    if (std::strcmp(argv[i], "--output") == 0 || std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return analyse_usage();
      settings.output = argv[++i];
    } else if (std::strcmp(argv[i], "--jobs") == 0) {
      if (i + 1 >= argc || !parse_count(argv[i + 1], ANALYSE_JOBS_MAX, &jobs)) {
        std::fprintf(stderr, "analyse: --jobs needs a whole number from 1 to %d\n", (int)ANALYSE_JOBS_MAX);
        return 2;
      }
      i++;
    } else if (std::strcmp(argv[i], "--shard") == 0) {
      if (i + 1 >= argc || !parse_shard(argv[i + 1], &shard_index, &shard_count)) {
        std::fprintf(stderr, "analyse: --shard needs K/N, 1 <= K <= N\n");
        return 2;
      }
      i++;
    } else if (std::strcmp(argv[i], "--resume") == 0) {
      resume = true;
    } else if (std::strcmp(argv[i], "--no-graphs") == 0) {
      settings.graphs = false;
    } else if (argv[i][0] == '-' || settings.input != nullptr) {
      return analyse_usage();
    } else {
      settings.input = argv[i];
    }
  }
  if (settings.input == nullptr) return analyse_usage();
  if (jobs == 0) {
    jobs = (long)std::thread::hardware_concurrency() / settings.limits.threads;
    if (jobs < 1) jobs = 1;
    if (jobs > ANALYSE_JOBS_MAX) jobs = ANALYSE_JOBS_MAX;
  }
  if (settings.limits.depth == 0 && settings.limits.move_time_ms == 0 && settings.limits.nodes == 0) {
    settings.limits.depth = ANALYSE_DEFAULT_DEPTH;
  }
  // By default the output lies beside the input: games.pgn gives games-analysed.pgn.
  if (settings.output.empty()) {
    std::string stem = settings.input;
    if (stem.size() > 4 && text_equal_nocase(stem.c_str() + stem.size() - 4, ".pgn")) stem.resize(stem.size() - 4);
    settings.output = stem + "-analysed.pgn";
  }
  settings.graph_stem = settings.output;
  const std::string& stem = settings.graph_stem;
  if (stem.size() > 4 && text_equal_nocase(stem.c_str() + stem.size() - 4, ".pgn")) {
    settings.graph_stem.resize(stem.size() - 4);
  }
  const char* input = settings.input;
  const char* output = settings.output.c_str();
  if (file_is_same(output, input)) {
    std::fprintf(stderr, "analyse: the output %s is the input; nothing written\n", output);
    return 1;
  }
  std::FILE* file = std::fopen(input, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "analyse: cannot read %s: %s\n", input, std::strerror(errno));
    return 1;
  }
  ResumePoint point = {0, 0, 0};
  if (resume) {
    if (!resume_find(output, annotator_text(&settings.limits), &point)) {
      std::fclose(file);
      return 1;
    }
    // What follows the last game written whole was cut short: it is done again.
    std::error_code error;
    if (point.games > 0 && (long long)std::filesystem::file_size(output, error) != point.size) {
      std::filesystem::resize_file(output, (uintmax_t)point.size, error);
      if (error) {
        std::fprintf(stderr, "analyse: cannot cut %s back to its last whole game: %s\n", output,
                     error.message().c_str());
        std::fclose(file);
        return 1;
      }
    }
  }

  ToolProgress progress;
  progress_init(&progress);
  const long total = progress.shown ? count_games(input, shard_index, shard_count, point.last_number) : 0;

  static AnalysePool pool;
  pool.settings = &settings;
  pool.slot_count = (int)(SLOTS_PER_JOB * jobs);
  pool.slots = new (std::nothrow) AnalyseSlot[(size_t)pool.slot_count];
  if (pool.slots == nullptr) {
    std::fprintf(stderr, "analyse: no memory for %ld games at once\n", jobs);
    std::fclose(file);
    return 1;
  }
  for (int i = 0; i < pool.slot_count; i++) pool.slots[i].state = SLOT_FREE;
  pool.queued = pool.next_task = pool.written = 0;
  pool.idle = 0;
  pool.finished = false;
  pool.worker_count = 0;
  worker_add(&pool, engine);

  static PgnReader reader;
  pgn_reader_init(&reader, file);
  reader.decode_set_up = true;
  AnalyseCounts counts = {0, 0};
  long number = 0;
  bool input_end = false, failed = false, memory_told = false;
  std::FILE* out = nullptr;
  show_progress(&progress, 0, total);
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    // Whatever is done, in the input's order: the graph first, then the game
    // whole and flushed, so that a run cut short keeps only whole games.
    while (!failed && pool.written < pool.queued && pool.slots[pool.written % pool.slot_count].state == SLOT_DONE) {
      AnalyseSlot* slot = &pool.slots[pool.written % pool.slot_count];
      lock.unlock();
      const std::string graph = graph_name(&settings, slot->number);
      if (settings.graphs && file_is_same(graph.c_str(), input)) {
        progress_clear(&progress);
        std::fprintf(stderr, "analyse: the graph %s would replace the input; stopped\n", graph.c_str());
        failed = true;
      } else if (settings.graphs && !file_replace(graph.c_str(), slot->svg.data(), slot->svg.size())) {
        progress_clear(&progress);
        std::fprintf(stderr, "analyse: cannot write %s: %s\n", graph.c_str(), std::strerror(errno));
        failed = true;
      }
      if (!failed && out == nullptr) out = std::fopen(output, point.games > 0 ? "ab" : "wb");
      if (!failed && (out == nullptr || std::fwrite(slot->pgn.data(), 1, slot->pgn.size(), out) != slot->pgn.size() ||
                      std::fflush(out) != 0)) {
        progress_clear(&progress);
        std::fprintf(stderr, "analyse: cannot write %s: %s\n", output, std::strerror(errno));
        failed = true;
      }
      if (!failed) {
        counts.analysed++;
        progress_clear(&progress);
        std::printf("%s\n", slot->summary.c_str());
        std::fflush(stdout);
        show_progress(&progress, counts.analysed, total - counts.skipped);
      }
      lock.lock();
      slot->state = SLOT_FREE;
      pool.written++;
    }
    if (failed) break;
    AnalyseSlot* slot = &pool.slots[pool.queued % pool.slot_count];
    if (!input_end && slot->state == SLOT_FREE) {
      lock.unlock();
      // The next game of this run: its shard, past what an earlier run did, readable.
      bool got = false;
      while (!got && pgn_read_game(&reader, &slot->game, PGN_MAX_PLIES)) {
        number++;
        if ((number - shard_index) % shard_count != 0 || number <= point.last_number) continue;
        const PgnGame* game = &slot->game;
        const char* fault =
            game->warning[0] != '\0' ? game->warning : (game->ply_count == 0 ? "it has no moves" : nullptr);
        progress_clear(&progress);
        if (fault != nullptr) {
          std::fprintf(stderr, "%s:%d: %s skipped: %s\n", input,
                       game->warning[0] != '\0' ? game->warning_line : game->first_line,
                       game_name(game, number).c_str(), fault);
          counts.skipped++;
          continue;
        }
        if (game->ply_count == PGN_MAX_PLIES) {
          std::fprintf(stderr, "%s:%d: %s: only its first %d plies are analysed\n", input, game->first_line,
                       game_name(game, number).c_str(), (int)PGN_MAX_PLIES);
        }
        slot->number = number;
        got = true;
      }
      lock.lock();
      if (!got) {
        input_end = true;
        continue;
      }
      slot->state = SLOT_READY;
      pool.queued++;
      // Another engine while games wait for one, up to the jobs asked for.
      if (pool.queued - pool.next_task > pool.idle && pool.worker_count < jobs) {
        lock.unlock();
        if (!worker_add(&pool, nullptr) && !memory_told) {
          progress_clear(&progress);
          std::fprintf(stderr, "analyse: no memory for another engine; going on with %d\n", pool.worker_count);
          memory_told = true;
          jobs = pool.worker_count;
        }
        lock.lock();
      }
      pool.work.notify_one();
      continue;
    }
    if (input_end && pool.written == pool.queued) break;
    pool.done.wait(lock);
  }
  lock.unlock();
  pool_end(&pool);
  delete[] pool.slots;
  progress_clear(&progress);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (out != nullptr && std::fclose(out) != 0 && !failed) {
    std::fprintf(stderr, "analyse: cannot write %s: %s\n", output, std::strerror(errno));
    failed = true;
  }
  if (read_error) {
    std::fprintf(stderr, "analyse: error reading %s: %s\n", input, std::strerror(errno));
    return 1;
  }
  if (failed) return 1;
  if (counts.analysed == 0 && point.games == 0) {
    std::fprintf(stderr, "analyse: no game of %s could be analysed; nothing written\n", input);
    return 1;
  }
  std::printf("%ld games analysed (%ld skipped", counts.analysed, counts.skipped);
  if (point.games > 0) std::printf(", %ld written before", point.games);
  std::printf("), written to %s\n", output);
  return 0;
}

void tool_analyse_details(std::FILE* out) {
  std::fprintf(out,
               "Each move is judged by the drop in the mover's expected score (win + draw/2, 0 to 1, from the\n"
               "engine's win/draw/loss model) against the best move, both from one search of the position\n"
               "before it: ?! at a drop of %.2f, ? at %.2f, ?? at %.2f. Without a limit: depth %d.\n"
               "  --jobs N      N games at a time, one engine each (default: one per core, or per T cores with\n"
               "                --threads T)\n"
               "  --resume      go on from the last game written whole to OUT.pgn\n"
               "  --shard K/N   only the input's games K, K+N, K+2N...; \"pgn merge\" joins the outputs\n"
               "  --no-graphs   no SVG graph per game\n",
               MARK_DROP[MARK_INACCURACY], MARK_DROP[MARK_MISTAKE], MARK_DROP[MARK_BLUNDER],
               (int)ANALYSE_DEFAULT_DEPTH);
}
