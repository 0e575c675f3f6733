// vorn-tool analyse: every position of every game searched, the moves that
// lose much against the engine's choice marked with the better line, the
// games written back as PGN and each game's evaluation drawn as an SVG graph.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/util.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "book/pgn.h"
#include "tools/tool_search.h"
#include "tools/tools.h"

namespace {

enum { MARK_NONE, MARK_INACCURACY, MARK_MISTAKE, MARK_BLUNDER, MARK_KINDS };

// Centipawns a move loses against the engine's best that earn each mark.
const int MARK_LOSS[MARK_KINDS] = {0, 50, 100, 300};
const char* const MARK_TEXT[MARK_KINDS] = {"", "?!", "?", "??"};
const char* const MARK_COLOUR[MARK_KINDS] = {"", "#e0b000", "#e07000", "#d00000"};

enum {
  // A mover still this far ahead after its move is winning anyway, and one
  // this far behind before it was lost already: neither move is marked.
  MARK_DECIDED = 500,
  // Values, mates included, count up to this much in a move's loss: a mate
  // missed weighs as much as any crushing advantage missed.
  MARK_CAP = 1000,
  GRAPH_CLAMP = 500,    // the graph's top and bottom, centipawns for White
  VARIATION_PLIES = 10, // length of a better line shown
  PGN_LINE_WIDTH = 79,
};

// What the search said of one position of a game.
struct PositionNote {
  bool terminal; // no legal move: not searched
  int value;     // for the side to move; a mated side has -SCORE_MATE, stalemate 0
  int white_value;
  int depth;
  Move pv[VARIATION_PLIES + 1]; // zero-ended
};

struct GameAnalysis {
  Board start;   // the position before the first move
  int first_ply; // of that position, counted from the game's move 1 with White to move
  int plies;
  PositionNote note[PGN_MAX_PLIES + 1]; // before each move, and after the last
  int mark[PGN_MAX_PLIES];
  int mark_count[MARK_KINDS];
};

// Everything of a run that the games share.
struct AnalyseRun {
  Engine* engine;
  const char* input;
  std::string output;
  std::string graph_stem; // graph of game n: graph_stem + "-n.svg"
  ToolLimits limits;
  ToolProgress progress;
  int game_total;
  double position_total; // positions to search, for the time left
  double positions_done;
  std::string pgn; // the annotated games so far
};

int capped(int value) { return value > MARK_CAP ? MARK_CAP : (value < -MARK_CAP ? -MARK_CAP : value); }

// The mark of a move from the notes before and after it.
int analyse_mark(const PositionNote* before, const PositionNote* after, Move played) {
  if (before->pv[0] == played) return MARK_NONE;
  const int best = before->value, reached = -after->value;
  if (reached >= MARK_DECIDED || best <= -MARK_DECIDED) return MARK_NONE;
  const int loss = capped(best) - capped(reached);
  for (int mark = MARK_BLUNDER; mark > MARK_NONE; mark--) {
    if (loss >= MARK_LOSS[mark]) return mark;
  }
  return MARK_NONE;
}

std::string game_name(const PgnGame* game, int number) {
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

void note_position(AnalyseRun* run, Board* board, PositionNote* note) {
  static ToolSearchResult result;
  MoveList list;
  gen_legal_moves(&list, board);
  note->terminal = list.size == 0;
  note->depth = 0;
  note->pv[0] = MOVE_NONE;
  if (note->terminal) {
    note->value = board_is_check(board) ? -SCORE_MATE : 0;
  } else {
    tool_search(run->engine, board, &run->limits, &result);
    note->value = result.value;
    note->depth = result.depth;
    int length = 0;
    while (length < VARIATION_PLIES && result.pv[length] != MOVE_NONE) {
      note->pv[length] = result.pv[length];
      length++;
    }
    note->pv[length] = MOVE_NONE;
    run->positions_done++;
  }
  note->white_value = board->side_to_move == WHITE ? note->value : -note->value;
}

// The full-move number closing a FEN, 1 when there is none.
int fen_move_number(const char* fen) {
  const char* last = std::strrchr(fen, ' ');
  const int number = last != nullptr ? std::atoi(last + 1) : 0;
  return number >= 1 && number < 100000 ? number : 1;
}

// "12. Nf3" or "12... Nc6": a move at that ply, counted as first_ply is.
std::string move_label(int ply, const char* san) {
  return std::to_string(ply / 2 + 1) + (ply % 2 == 0 ? ". " : "... ") + san;
}

void analyse_game(AnalyseRun* run, const PgnGame* game, int number, GameAnalysis* analysis) {
  static Board board;
  char message[64];
  pgn_start_board(game, &analysis->start, message, sizeof message); // a bad FEN tag skipped the game
  board = analysis->start;
  analysis->first_ply = 2 * (fen_move_number(game->start_fen) - 1) + board.side_to_move;
  tool_search_forget(run->engine);
  analysis->plies = game->ply_count;
  for (int mark = 0; mark < MARK_KINDS; mark++) analysis->mark_count[mark] = 0;
  const int moves = (game->ply_count + 1) / 2;
  for (int ply = 0; ply <= game->ply_count; ply++) {
    char left[32];
    progress_time_left(&run->progress, run->positions_done, run->position_total, left, sizeof left);
    const int move = ply / 2 + 1 < moves ? ply / 2 + 1 : moves;
    progress_show(&run->progress, "analyse: game %d of %d, move %d of %d%s%s", number, run->game_total, move, moves,
                  left[0] != '\0' ? ", " : "", left);
    note_position(run, &board, &analysis->note[ply]);
    if (ply == game->ply_count) break;
    UndoRecord undo;
    board_make_move(&board, game->move[ply], &undo);
  }
  for (int ply = 0; ply < game->ply_count; ply++) {
    const int mark = analyse_mark(&analysis->note[ply], &analysis->note[ply + 1], game->move[ply]);
    analysis->mark[ply] = mark;
    analysis->mark_count[mark]++;
  }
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

std::string value_comment(const PositionNote* note) {
  char value[16];
  tool_value_text(note->white_value, value, sizeof value);
  if (note->terminal) return std::string("{") + value + "}";
  return std::string("{") + value + "/" + std::to_string(note->depth) + "}";
}

void pgn_tag(std::string* text, const char* name, const char* value) {
  *text += std::string("[") + name + " \"";
  for (const char* c = value; *c != '\0'; c++) {
    if (*c == '"' || *c == '\\') *text += '\\';
    *text += *c;
  }
  *text += "\"]\n";
}

// The game as PGN: the seven standard tags first, then the others, the
// movetext with a value after every move and the better line after every
// marked one. The game's own comments and variations are not kept.
void write_game(AnalyseRun* run, const PgnGame* game, const GameAnalysis* analysis) {
  std::string* text = &run->pgn;
  static const char* const roster[] = {"Event", "Site", "Date", "Round", "White", "Black"};
  for (const char* name : roster) {
    const char* value = pgn_tag_value(game, name);
    pgn_tag(text, name, value[0] != '\0' ? value : "?");
  }
  pgn_tag(text, "Result", result_text(game->result));
  for (int i = 0; i < game->tag_count; i++) {
    const char* name = game->tag[i].name;
    bool known = std::strcmp(name, "Result") == 0 || std::strcmp(name, "Annotator") == 0;
    for (const char* listed : roster) known = known || std::strcmp(name, listed) == 0;
    if (!known) pgn_tag(text, name, game->tag[i].value);
  }
  pgn_tag(text, "Annotator", ("Vorn II, " + tool_limits_text(&run->limits)).c_str());
  *text += '\n';

  static Board board;
  board = analysis->start;
  PgnOut out = {text, 0};
  for (int ply = 0; ply < game->ply_count; ply++) {
    const Move move = game->move[ply];
    char san[16];
    pgn_san_from_move(&board, move, san, sizeof san);
    const int mark = analysis->mark[ply];
    pgn_out_words(&out, move_label(analysis->first_ply + ply, san) + MARK_TEXT[mark]);
    const PositionNote* after = &analysis->note[ply + 1];
    if (!after->terminal || after->value == 0) pgn_out_words(&out, value_comment(after));
    if (mark != MARK_NONE) {
      const PositionNote* before = &analysis->note[ply];
      pgn_out_words(&out, "(" + tool_line_san(&board, before->pv, VARIATION_PLIES, analysis->first_ply + ply) + " " +
                              value_comment(before) + ")");
    }
    UndoRecord undo;
    board_make_move(&board, move, &undo);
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
  double left, top, width, height; // of the plot, in pixels
  int plies;
};

double graph_x(const GraphFrame* frame, int ply) {
  return frame->left + frame->width * ply / (frame->plies > 0 ? frame->plies : 1);
}

// A value for White, clamped; a mate at the very top or bottom.
double graph_y(const GraphFrame* frame, int white_value) {
  const int clamped =
      white_value > GRAPH_CLAMP ? GRAPH_CLAMP : (white_value < -GRAPH_CLAMP ? -GRAPH_CLAMP : white_value);
  return frame->top + frame->height / 2 * (1.0 - (double)clamped / GRAPH_CLAMP);
}

std::string graph_svg(const PgnGame* game, int number, const GameAnalysis* analysis) {
  const double width = 800, height = 300;
  const GraphFrame frame = {44, 34, width - 44 - 12, height - 34 - 28, analysis->plies};
  const int plies = analysis->plies;
  char buffer[256];
  std::string svg;
  std::snprintf(buffer, sizeof buffer,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
                "font-family=\"sans-serif\" font-size=\"12\">\n",
                width, height, width, height);
  svg += buffer;
  const std::string title = xml_text(game_name(game, number) + ", " + result_text(game->result));
  svg += "<title>" + title + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  std::snprintf(buffer, sizeof buffer,
                "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f2f2f2\"/>\n", frame.left,
                frame.top, frame.width, frame.height);
  svg += buffer;
  std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"20\" font-size=\"14\">", frame.left);
  svg += buffer + title + "</text>\n";

  // A line per pawn, labelled at the top, middle and bottom.
  for (int pawns = -GRAPH_CLAMP / 100; pawns <= GRAPH_CLAMP / 100; pawns++) {
    const double y = graph_y(&frame, pawns * 100);
    std::snprintf(buffer, sizeof buffer,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1\"/>\n",
                  frame.left, y, frame.left + frame.width, y, pawns == 0 ? "#808080" : "#dddddd");
    svg += buffer;
    if (pawns == 0 || pawns * 100 == GRAPH_CLAMP || pawns * 100 == -GRAPH_CLAMP) {
      std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s%d</text>\n",
                    frame.left - 6, y + 4, pawns > 0 ? "+" : "", pawns);
      svg += buffer;
    }
  }
  // Move numbers along the bottom, at White's moves.
  const int step = plies > 120 ? 20 : (plies > 40 ? 10 : 5);
  for (int move = 1; (move - 1) * 2 < plies; move = move == 1 ? step : move + step) {
    std::snprintf(buffer, sizeof buffer, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n",
                  graph_x(&frame, (move - 1) * 2 + 1), height - 10, move);
    svg += buffer;
  }

  // The area between the curve and the middle, then the curve: a point per position.
  std::string points;
  for (int ply = 0; ply <= plies; ply++) {
    std::snprintf(buffer, sizeof buffer, "%.1f,%.1f ", graph_x(&frame, ply),
                  graph_y(&frame, analysis->note[ply].white_value));
    points += buffer;
  }
  const double middle = graph_y(&frame, 0);
  std::snprintf(buffer, sizeof buffer, "%.1f,%.1f %.1f,%.1f", graph_x(&frame, plies), middle, graph_x(&frame, 0),
                middle);
  svg += "<polygon points=\"" + points + buffer + "\" fill=\"#b8cce4\" fill-opacity=\"0.6\"/>\n";
  svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#1f4e8c\" stroke-width=\"2\"/>\n";

  // Marked moves, at the value they led to.
  static Board board;
  board = analysis->start;
  for (int ply = 0; ply < plies; ply++) {
    const int mark = analysis->mark[ply];
    if (mark != MARK_NONE) {
      const PositionNote* after = &analysis->note[ply + 1];
      char san[16], value[16];
      pgn_san_from_move(&board, game->move[ply], san, sizeof san);
      tool_value_text(after->white_value, value, sizeof value);
      const std::string label = move_label(analysis->first_ply + ply, san) + MARK_TEXT[mark] + " " + value;
      std::snprintf(buffer, sizeof buffer,
                    "<circle class=\"mark\" cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"%s\" stroke=\"#000000\">",
                    graph_x(&frame, ply + 1), graph_y(&frame, after->white_value), MARK_COLOUR[mark]);
      svg += buffer;
      svg += "<title>" + xml_text(label) + "</title></circle>\n";
    }
    UndoRecord undo;
    board_make_move(&board, game->move[ply], &undo);
  }
  // The key to the marks.
  double x = width - 162;
  for (int mark = MARK_INACCURACY; mark < MARK_KINDS; mark++, x += 50) {
    std::snprintf(buffer, sizeof buffer,
                  "<circle cx=\"%.1f\" cy=\"16\" r=\"5\" fill=\"%s\" stroke=\"#000000\"/>"
                  "<text x=\"%.1f\" y=\"20\">%s</text>\n",
                  x, MARK_COLOUR[mark], x + 9, MARK_TEXT[mark]);
    svg += buffer;
  }
  svg += "</svg>\n";
  return svg;
}

bool write_file(const std::string& name, const std::string& text) {
  if (file_replace(name.c_str(), text.data(), text.size())) return true;
  std::fprintf(stderr, "analyse: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
  return false;
}

int analyse_usage() {
  std::fprintf(stderr,
               "usage: analyse GAMES.pgn [--output OUT.pgn] [--depth N] [--movetime MS] [--nodes N] [--threads T]\n");
  return 2;
}

// Counts the games and the positions to search, for the progress line.
bool count_games(AnalyseRun* run, std::FILE* file) {
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  reader.decode_set_up = true;
  run->game_total = 0;
  run->position_total = 0;
  while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
    run->game_total++;
    run->position_total += game.ply_count + 1;
  }
  if (std::ferror(file)) return false;
  std::rewind(file);
  return true;
}

} // namespace

int tool_analyse(Engine* engine, int argc, char** argv) {
  static AnalyseRun run;
  run.engine = engine;
  run.input = nullptr;
  run.output.clear();
  run.pgn.clear();
  tool_limits_init(&run.limits);
  for (int i = 1; i < argc; i++) {
    const int limit = tool_parse_limit("analyse", argc, argv, &i, &run.limits);
    if (limit < 0) return 2;
    if (limit > 0) continue;
    if (std::strcmp(argv[i], "--output") == 0 || std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return analyse_usage();
      run.output = argv[++i];
    } else if (argv[i][0] == '-' || run.input != nullptr) {
      return analyse_usage();
    } else {
      run.input = argv[i];
    }
  }
  if (run.input == nullptr) return analyse_usage();
  // By default the output lies beside the input: games.pgn gives games-analysed.pgn.
  if (run.output.empty()) {
    std::string stem = run.input;
    if (stem.size() > 4 && text_equal_nocase(stem.c_str() + stem.size() - 4, ".pgn")) stem.resize(stem.size() - 4);
    run.output = stem + "-analysed.pgn";
  }
  run.graph_stem = run.output;
  if (run.graph_stem.size() > 4 && text_equal_nocase(run.graph_stem.c_str() + run.graph_stem.size() - 4, ".pgn")) {
    run.graph_stem.resize(run.graph_stem.size() - 4);
  }
  if (file_is_same(run.output.c_str(), run.input)) {
    std::fprintf(stderr, "analyse: the output %s is the input; nothing written\n", run.output.c_str());
    return 1;
  }

  std::FILE* file = std::fopen(run.input, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "analyse: cannot read %s: %s\n", run.input, std::strerror(errno));
    return 1;
  }
  if (!count_games(&run, file)) {
    std::fprintf(stderr, "analyse: error reading %s: %s\n", run.input, std::strerror(errno));
    std::fclose(file);
    return 1;
  }

  static PgnReader reader;
  static PgnGame game;
  static GameAnalysis analysis;
  pgn_reader_init(&reader, file);
  reader.decode_set_up = true;
  progress_init(&run.progress);
  run.positions_done = 0;
  tool_search_begin(engine, &run.limits);
  int number = 0, analysed = 0, skipped = 0;
  bool failed = false;
  while (!failed && pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
    number++;
    const char* fault = game.warning[0] != '\0' ? game.warning : (game.ply_count == 0 ? "it has no moves" : nullptr);
    if (fault != nullptr) {
      progress_clear(&run.progress);
      std::fprintf(stderr, "%s:%d: %s skipped: %s\n", run.input,
                   game.warning[0] != '\0' ? game.warning_line : game.first_line, game_name(&game, number).c_str(),
                   fault);
      run.position_total -= game.ply_count + 1;
      skipped++;
      continue;
    }
    if (game.ply_count == PGN_MAX_PLIES) {
      progress_clear(&run.progress);
      std::fprintf(stderr, "%s:%d: %s: only its first %d plies are analysed\n", run.input, game.first_line,
                   game_name(&game, number).c_str(), (int)PGN_MAX_PLIES);
    }
    analyse_game(&run, &game, number, &analysis);
    write_game(&run, &game, &analysis);
    const std::string graph = run.graph_stem + "-" + std::to_string(number) + ".svg";
    progress_clear(&run.progress);
    if (file_is_same(graph.c_str(), run.input)) {
      std::fprintf(stderr, "analyse: the graph %s would replace the input; stopped\n", graph.c_str());
      failed = true;
      break;
    }
    // The games so far are on disk after every game: a long run cut short keeps them.
    failed = !write_file(run.output, run.pgn) || !write_file(graph, graph_svg(&game, number, &analysis));
    if (failed) break;
    analysed++;
    std::printf("%s, %s: %d moves, %d ?!, %d ?, %d ??; graph %s\n", game_name(&game, number).c_str(),
                result_text(game.result), (game.ply_count + 1) / 2, analysis.mark_count[MARK_INACCURACY],
                analysis.mark_count[MARK_MISTAKE], analysis.mark_count[MARK_BLUNDER], graph.c_str());
    std::fflush(stdout);
  }
  tool_search_end(engine);
  progress_clear(&run.progress);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) {
    std::fprintf(stderr, "analyse: error reading %s: %s\n", run.input, std::strerror(errno));
    return 1;
  }
  if (failed) return 1;
  if (analysed == 0) {
    std::fprintf(stderr, "analyse: no game of %s could be analysed; nothing written\n", run.input);
    return 1;
  }
  std::printf("%d games analysed (%d skipped), written to %s\n", analysed, skipped, run.output.c_str());
  return 0;
}
