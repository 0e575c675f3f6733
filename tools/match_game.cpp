// One game of vorn-match: the engines, the clocks, the rules that end it and
// its PGN.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/legal.h"
#include "board/makemove.h"
#include "board/tables.h"
#include "book/pgn.h"
#include "tools/match.h"

namespace {

enum {
  HANDSHAKE_MS = 10000, // for "uciok" and "readyok"
  FLAG_GRACE_MS = 5000, // waited past a fallen flag before an engine counts as hung
  FIFTY_MOVE_PLIES = 100,
  // Room for a move in UCI notation, at most five characters as in "e7e8q", and its closing zero.
  MOVE_TEXT_SIZE = 8,
  SAN_SIZE = 16,
  PGN_LINE_WIDTH = 80,
};

bool starts_with(const std::string& text, const char* prefix) {
  // compare() stops at the end of a text shorter than the prefix and then reports a difference, so
  // short and empty lines are simply no match.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The engine's own count of its search time in an info line, or -1.
double info_time_ms(const std::string& line) {
  if (!starts_with(line, "info ")) return -1;
  size_t at = line.find(" time ");
  // atof stops at the first character that is not part of a number: "info depth 8 time 120 nodes
  // 900" gives 120.
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + std::strlen(" time "));
}

// Reads until a line starting with the prefix; false on a timeout or the end
// of output. reported_ms, when given, gets the last search time the engine printed.
bool read_until(MatchEngine* engine, const char* prefix, int timeout_ms, std::string* found,
                double* reported_ms = nullptr, std::string* last_score = nullptr) {
  // The deadline is fixed once for the whole wait. With a fresh timeout for each line, an engine
  // that kept printing info lines could hold the match up for ever.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The time left is cut to whole milliseconds, so less than one counts as none, and the read
    // below gets a timeout of at least 1.
    if (left.count() <= 0) return false;
    if (match_process_read_line(&engine->process, &line, static_cast<int>(left.count())) != MATCH_READ_LINE) {
      return false;
    }
    // Later lines overwrite earlier ones, and a line without a time leaves the last figure
    // standing. The caller sets the starting value, which remains when no time was printed.
    if (reported_ms != nullptr && info_time_ms(line) >= 0) *reported_ms = info_time_ms(line);
    // The whole line is kept, not just the score, because move_comment also takes the depth from
    // it.
    if (last_score != nullptr && starts_with(line, "info ") && line.find(" score ") != std::string::npos) {
      *last_score = line;
    }
    if (starts_with(line, prefix)) {
      if (found != nullptr) *found = line;
      return true;
    }
  }
}

bool wait_ready(MatchEngine* engine) {
  // A UCI engine answers "readyok" once it has dealt with what came before, so this also waits for
  // options or "ucinewgame" to take effect. Lines still unread from earlier are passed over on the
  // way.
  return match_process_write_line(&engine->process, "isready") && read_until(engine, "readyok", HANDSHAKE_MS, nullptr);
}

// "Name=Value" as a setoption line.
std::string setoption_line(const std::string& option) {
  // The first '=' divides name from value, so a value may contain further ones: "Hash=64" becomes
  // "setoption name Hash value 64". An option without '=' is sent by name alone, as UCI buttons
  // are.
  size_t equals = option.find('=');
  if (equals == std::string::npos) return "setoption name " + option;
  return "setoption name " + option.substr(0, equals) + " value " + option.substr(equals + 1);
}

std::string move_text(Move move) {
  char text[MOVE_TEXT_SIZE];
  move_to_string(move, text, sizeof text);
  return text;
}

// The legal move the text names, or MOVE_NONE.
Move legal_move_from_text(Board* board, const std::string& text) {
  MoveList legal;
  gen_legal_moves(&legal, board);
  return move_find_text(&legal, board, text.c_str());
}

// No sequence of legal moves can mate: bare kings, a single minor piece, or
// bishops only, all on squares of one colour.
bool material_is_insufficient(const Board* board) {
  int knights = 0, bishops = 0;
  bool bishop_on[2] = {false, false};
  for (int s = 0; s < 256; s++) {
    // The array has 256 entries, more than the board has squares, so those off the board are
    // passed over.
    if (!square_is_on_board(s) || board->square[s] == EMPTY) continue;
    switch (piece_to_kind[board->square[s]]) {
    case KIND_KING: break;
    case KIND_KNIGHT: knights++; break;
    case KIND_BISHOP:
      bishops++;
      // One step along a file or a rank changes the sum by one, so its lowest bit tells the two
      // square colours apart.
      bishop_on[(square_file(s) + square_rank(s)) & 1] = true;
      break;
    default: return false; // a pawn, a rook or a queen
    }
  }
  if (knights + bishops <= 1) return true;
  // Two knights, or a knight and a bishop, leave the game going, as do bishops on both colours.
  // Bishops all on one colour end it, however many there are.
  return knights == 0 && !(bishop_on[0] && bishop_on[1]);
}

// The side to move loses by its own fault.
void forfeit(MatchGame* game, int colour, int end) {
  game->end = end;
  game->loser = colour;
  // The result is from White's side: -1 when White forfeits, 1 when Black does.
  game->result = colour == WHITE ? -1 : 1;
}

// The start position and every move so far are sent each time, the opening's included, so the
// engine need remember nothing between its moves.
std::string position_command(const MatchGame* game, const MatchOpening* opening) {
  std::string command = opening->fen.empty() ? "position startpos" : "position fen " + opening->fen;
  if (!game->moves.empty()) command += " moves";
  for (Move move : game->moves) command += " " + move_text(move);
  return command;
}

// The value a GUI notes beside a move, from the mover's side: "+0.35/12 0.21s",
// "-M3/20 1.02s" for a mate; "" when the engine sent no score.
std::string move_comment(const std::string& info, double used_ms) {
  const char* text = info.c_str();
  const char* score = std::strstr(text, " score ");
  if (score == nullptr) return "";
  score += std::strlen(" score ");
  // The blank in front keeps "seldepth" from matching. The pointers refer into the caller's string
  // and are used only within this call.
  const char* depth = std::strstr(text, " depth ");
  char value[32];
  if (starts_with(score, "cp ")) {
    // The plus sign in the format writes a sign for zero and gains too: "cp 35" gives "+0.35", "cp
    // 0" gives "+0.00".
    std::snprintf(value, sizeof value, "%+.2f", std::atoi(score + 3) / 100.0);
  } else if (starts_with(score, "mate ")) {
    int mate = std::atoi(score + 5);
    // The sign is written apart from the number, as the M stands between them: "mate -3" gives
    // "-M3".
    std::snprintf(value, sizeof value, "%sM%d", mate < 0 ? "-" : "+", mate < 0 ? -mate : mate);
  } else {
    return "";
  }
  char comment[80];
  // A line with a score but no depth is noted with depth 0.
  std::snprintf(comment, sizeof comment, "%s/%d %.2fs", value, depth != nullptr ? std::atoi(depth + 7) : 0,
                used_ms / 1000.0);
  return comment;
}

// The word after "bestmove", or "" when the line has none.
std::string bestmove_word(const std::string& line) {
  // The line must start with "bestmove", which read_until has checked. "bestmove e2e4 ponder e7e5"
  // gives "e2e4"; with nothing after the keyword, start equals the line's length and the result is
  // empty.
  size_t start = std::strlen("bestmove");
  while (start < line.size() && line[start] == ' ') start++;
  size_t end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The SAN moves of a line ("1. e4 e5 2. Nf3") played on the board from the
// start position; false with the first move that is not legal.
bool opening_from_text(const std::string& text, Board* board, std::vector<Move>* moves, std::string* bad) {
  // On success the board is left at the line's final position, whose key match_read_openings
  // compares. On failure the moves before the bad one stay in the list, so the caller has to drop
  // the opening.
  board_from_fen(board, START_FEN);
  // The loop takes a token only when it finds a blank after it; the added one lets the last move
  // through.
  std::string rest = text + " ";
  for (size_t at = 0, blank; (blank = rest.find(' ', at)) != std::string::npos; at = blank + 1) {
    std::string token = rest.substr(at, blank - at);
    // Two blanks in a row give an empty token, which is skipped before back() could be called on
    // it.
    if (token.empty() || token.back() == '.') continue; // move numbers
    Move move = pgn_move_from_san(token.c_str(), board);
    if (move == MOVE_NONE) {
      *bad = token;
      return false;
    }
    UndoRecord undo;
    board_make_move(board, move, &undo);
    moves->push_back(move);
  }
  return true;
}

// The rating difference that makes the score expected.
double elo_of(double score) { return -400.0 * std::log10(1.0 / score - 1.0); }

// PGN export text under construction: finished lines and the one being filled.
struct PgnText {
  std::string text;
  std::string line;
};

void pgn_tag(PgnText* pgn, const char* name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // Inside a PGN string a quote or a backslash needs a backslash before it, or the quote would
    // end the value early.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  pgn->text += std::string("[") + name + " \"" + escaped + "\"]\n";
}

// Movetext lines of at most PGN_LINE_WIDTH characters, as the export format asks.
void pgn_word(PgnText* pgn, const std::string& word) {
  // The 1 is for the blank between words: 77 characters and a word of 2 make 80 and stay on the
  // line, 78 and 2 move on to the next. A comment is passed as one word, so its inner blanks never
  // become line breaks.
  if (!pgn->line.empty() && pgn->line.size() + 1 + word.size() > PGN_LINE_WIDTH) {
    pgn->text += pgn->line + "\n";
    pgn->line.clear();
  }
  if (!pgn->line.empty()) pgn->line += ' ';
  pgn->line += word;
}

} // namespace

bool match_engine_open(MatchEngine* engine, const MatchEngineSetup* setup, std::string* error) {
  // Only the pointer is kept, and match_engine_new_game opens the engine from it again, so the
  // setup has to outlive the engine.
  engine->setup = setup;
  engine->ready = false;
  engine->id_name.clear();
  if (!match_process_start(&engine->process, setup->path)) {
    *error = setup->path + ": cannot start the process";
    return false;
  }
  std::string line;
  bool uciok = match_process_write_line(&engine->process, "uci");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HANDSHAKE_MS);
  // This loop does the work of read_until itself, because it must also catch the "id name" line
  // that comes before "uciok".
  while (uciok) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 ||
        match_process_read_line(&engine->process, &line, static_cast<int>(left.count())) != MATCH_READ_LINE) {
      uciok = false;
    } else if (starts_with(line, "id name ")) {
      engine->id_name = line.substr(std::strlen("id name "));
    } else if (line == "uciok") {
      break;
    }
  }
  if (!uciok) {
    *error = setup->path + ": no \"uciok\" (not a UCI engine, or it did not start)";
    // A failed start stops the process here, so the caller has none to clean up.
    match_process_stop(&engine->process);
    return false;
  }
  // The results of these writes are not looked at; the wait for "readyok" shows whether the engine
  // still answers.
  for (const std::string& option : setup->options) match_process_write_line(&engine->process, setoption_line(option));
  if (!wait_ready(engine)) {
    *error = setup->path + ": no \"readyok\" after the options";
    match_process_stop(&engine->process);
    return false;
  }
  // Set only after the options are acknowledged, so a failure on the way leaves the engine marked
  // as not ready.
  engine->ready = true;
  return true;
}

void match_engine_close(MatchEngine* engine) {
  match_process_stop(&engine->process);
  engine->ready = false;
}

bool match_engine_new_game(MatchEngine* engine, std::string* error) {
  // An engine marked not ready by its last game is sent nothing and goes straight to the restart,
  // as does one that fails to answer here. The engine must have been opened once before, since the
  // restart uses its stored setup.
  if (engine->ready && match_process_write_line(&engine->process, "ucinewgame") && wait_ready(engine)) return true;
  match_engine_close(engine);
  return match_engine_open(engine, engine->setup, error);
}

int match_board_outcome(Board* board, const std::vector<uint64_t>& keys, int max_plies, int plies) {
  MoveList legal;
  gen_legal_moves(&legal, board);
  // Having no move is tested first, so a mate given by the move that brings the halfmove clock to
  // 100 still counts as mate. The ply cap comes last and decides only games that no rule has
  // ended.
  if (legal.size == 0) return board_is_check(board) ? END_MATE : END_STALEMATE;
  if (board->halfmove_clock >= FIFTY_MOVE_PLIES) return END_FIFTY_MOVES;
  int seen = 0;
  // The keys include the current position, so a position seen for the first time counts 1 and its
  // third occurrence 3.
  for (uint64_t key : keys) seen += key == board->key;
  if (seen >= 3) return END_REPETITION;
  if (material_is_insufficient(board)) return END_MATERIAL;
  if (plies >= max_plies) return END_PLY_CAP;
  return END_KINDS;
}

void match_play_game(MatchEngine* white, MatchEngine* black, const MatchOpening* opening, const MatchSettings* settings,
                     MatchGame* game) {
  MatchEngine* side[2] = {white, black};
  std::unique_ptr<Board> board(new Board);
  board_from_fen(board.get(), opening->fen.empty() ? START_FEN : opening->fen.c_str());
  // The start position is entered before any move, so a return to it counts towards repetition.
  std::vector<uint64_t> keys = {board->key};
  game->moves.clear();
  game->comments.clear();
  // The opening's moves are made without a legality test and without touching the clocks; they
  // have to be legal from the start position already.
  for (Move move : opening->moves) {
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
    game->moves.push_back(move);
    keys.push_back(board->key);
  }
  double clock_ms[2] = {settings->base_ms, settings->base_ms};
  // The engine is told the increment in whole milliseconds, while its clock below gains the exact
  // one: 100.5 is sent as 100.
  const int increment = static_cast<int>(settings->increment_ms);
  for (;;) {
    // The test comes before the request, so an opening that already ends the game asks no engine
    // for a move. The ply count includes the opening's moves.
    int end = match_board_outcome(board.get(), keys, settings->max_plies, static_cast<int>(game->moves.size()));
    if (end != END_KINDS) {
      game->end = end;
      // After a mate the side to move is the one mated. The loser field is not set, as it is kept
      // for forfeits.
      game->result = end == END_MATE ? (board->side_to_move == WHITE ? -1 : 1) : 0;
      return;
    }
    const int mover = board->side_to_move;
    MatchEngine* engine = side[mover];
    if (clock_ms[mover] < game->lowest_clock_ms[mover]) game->lowest_clock_ms[mover] = clock_ms[mover];
    char go[128];
    // Whole milliseconds, as a GUI sends them; the clock itself keeps the fractions.
    std::snprintf(go, sizeof go, "go wtime %lld btime %lld winc %d binc %d",
                  static_cast<long long>(std::floor(clock_ms[WHITE])),
                  static_cast<long long>(std::floor(clock_ms[BLACK])), increment, increment);
    std::string answer;
    bool sent = match_process_write_line(&engine->process, position_command(game, opening));
    // The clock starts after the position is sent and before "go", so writing a long move list is
    // not charged to the engine.
    auto start = std::chrono::steady_clock::now();
    sent = sent && match_process_write_line(&engine->process, go);
    double reported = -1;
    std::string score_line;
    // The wait goes on past the flag, so a late answer is still measured: with 1500 ms on the
    // clock it lasts 6500 ms. An engine that answers late loses on time below but stays ready for
    // the next game.
    bool answered = sent && read_until(engine, "bestmove", static_cast<int>(clock_ms[mover]) + FLAG_GRACE_MS, &answer,
                                       &reported, &score_line);
    double used = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    game->used_ms[mover] += used;
    game->engine_moves[mover]++;
    // These three figures are overwritten at every request, so after the game they describe the
    // last one. match_pgn_text prints them only for a time loss.
    game->flag_clock_ms = clock_ms[mover];
    game->flag_used_ms = used;
    game->flag_reported_ms = reported;
    if (!answered) {
      // Silent or gone: either way its state is unknown, so it starts afresh next game.
      engine->ready = false;
      // A failed write or a closed output means the engine is gone; otherwise it was silent for
      // the clock and the grace, which is a loss on time.
      forfeit(game, mover, engine->process.output < 0 || !sent ? END_DISCONNECT : END_TIME);
      return;
    }
    // Guards the divisions when the clocks start at zero.
    if (clock_ms[mover] > 0) {
      double share = used / clock_ms[mover];
      // With 1000 ms on the clock, an increment of 100 and 150 used, the share is 0.15 and this
      // one 0.05. A move faster than the increment makes it negative, which never replaces the
      // starting 0.
      double past_increment = (used - settings->increment_ms) / clock_ms[mover];
      if (share > game->longest_share[mover]) game->longest_share[mover] = share;
      if (past_increment > game->longest_share_past_increment[mover]) {
        game->longest_share_past_increment[mover] = past_increment;
      }
      // Without a reported time the figure is -1 and the share negative, so it changes nothing.
      if (reported / clock_ms[mover] > game->longest_reported_share[mover]) {
        game->longest_reported_share[mover] = reported / clock_ms[mover];
      }
    }
    clock_ms[mover] -= used;
    // The flag is tested before the increment is added, so the increment cannot save a late move:
    // 80 ms less 100 used is a loss even with 50 to come. Exactly zero loses too.
    if (clock_ms[mover] <= 0) {
      forfeit(game, mover, END_TIME);
      return;
    }
    clock_ms[mover] += settings->increment_ms;
    std::string text = bestmove_word(answer);
    // Legality is looked at only after the clock, so a late move counts as a time loss whatever it
    // says.
    Move move = legal_move_from_text(board.get(), text);
    if (move == MOVE_NONE) {
      game->illegal_text = text;
      forfeit(game, mover, END_ILLEGAL);
      return;
    }
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
    game->moves.push_back(move);
    // The comments run parallel to the moves. After an opening of 8 moves the first engine move
    // makes the size 9, filling the opening's places with "".
    game->comments.resize(game->moves.size());
    game->comments.back() = move_comment(score_line, used);
    // The new key goes in before the next outcome test, which expects the current position among
    // the keys.
    keys.push_back(board->key);
  }
}

const char* match_end_text(int end) {
  // The texts stand in the order of MatchEnd and are looked up by its values, so a new kind of end
  // needs its text at the same place.
  static const char* const texts[END_KINDS] = {
      "mate",      "stalemate",    "fifty moves", "threefold repetition", "insufficient material", "ply cap",
      "time loss", "illegal move", "disconnect"};
  return end >= 0 && end < END_KINDS ? texts[end] : "?";
}

std::string match_pgn_text(const MatchGame* game, const MatchOpening* opening, const std::string& white,
                           const std::string& black, const MatchSettings* settings, const std::string& date) {
  const char* result = game->result > 0 ? "1-0" : game->result < 0 ? "0-1" : "1/2-1/2";
  const char* termination = "normal";
  if (game->end == END_TIME) termination = "time forfeit";
  else if (game->end == END_ILLEGAL) termination = "rules infraction";
  else if (game->end == END_DISCONNECT) termination = "abandoned";
  else if (game->end == END_PLY_CAP) termination = "adjudication";
  PgnText pgn;
  // The first seven tags are PGN's required ones, in the order the export format gives them.
  pgn_tag(&pgn, "Event", "vorn-match");
  pgn_tag(&pgn, "Site", "?");
  pgn_tag(&pgn, "Date", date);
  pgn_tag(&pgn, "Round", std::to_string(game->round));
  pgn_tag(&pgn, "White", white);
  pgn_tag(&pgn, "Black", black);
  pgn_tag(&pgn, "Result", result);
  pgn_tag(&pgn, "ECO", opening->eco);
  pgn_tag(&pgn, "Opening", opening->name);
  if (!opening->fen.empty()) {
    // PGN asks for SetUp "1" beside a FEN tag, to say that the game does not begin from the
    // standard position.
    pgn_tag(&pgn, "SetUp", "1");
    pgn_tag(&pgn, "FEN", opening->fen);
  }
  pgn_tag(&pgn, "TimeControl", settings->time_control);
  pgn_tag(&pgn, "PlyCount", std::to_string(game->moves.size()));
  pgn_tag(&pgn, "Termination", termination);
  pgn.text += "\n";

  // The game is replayed on a fresh board, because the SAN of a move depends on the position it is
  // played in.
  std::unique_ptr<Board> board(new Board);
  board_from_fen(board.get(), opening->fen.empty() ? START_FEN : opening->fen.c_str());
  // When Black begins, the count is shifted by one ply, so the first move is written "1..." and
  // White's next one gets "2.". Numbers start from 1 whatever the FEN says.
  const int first_black = board->side_to_move == BLACK ? 1 : 0;
  for (size_t i = 0; i < game->moves.size(); i++) {
    // Written just before the first engine move. Without opening moves, or when the game ended
    // within the opening, there is no marker.
    if (i == opening->moves.size() && i > 0) pgn_word(&pgn, "{end of opening}");
    size_t ply = i + first_black;
    if (ply % 2 == 0) pgn_word(&pgn, std::to_string(ply / 2 + 1) + ".");
    if (i == 0 && first_black) pgn_word(&pgn, "1...");
    char san[SAN_SIZE];
    // The SAN has to be taken before the move is made below, while the board still shows the
    // position it is played from.
    pgn_san_from_move(board.get(), game->moves[i], san, sizeof san);
    pgn_word(&pgn, san);
    // The comments list is empty when no engine has moved, so the index is checked first.
    if (i < game->comments.size() && !game->comments[i].empty()) pgn_word(&pgn, "{" + game->comments[i] + "}");
    UndoRecord undo;
    board_make_move(board.get(), game->moves[i], &undo);
  }
  std::string why = match_end_text(game->end);
  if (game->end == END_ILLEGAL) why += " \"" + game->illegal_text + "\"";
  if (game->end == END_TIME) {
    char figures[96];
    std::snprintf(figures, sizeof figures, ", %.1f ms used with %.1f ms left", game->flag_used_ms, game->flag_clock_ms);
    why += figures;
    if (game->flag_reported_ms >= 0) {
      std::snprintf(figures, sizeof figures, ", the engine's own count %.0f ms", game->flag_reported_ms);
      why += figures;
    }
  }
  // Only a forfeit names a side; for the other ends the loser is -1 and the text stands alone.
  if (game->loser >= 0) why = (game->loser == WHITE ? "White: " : "Black: ") + why;
  pgn_word(&pgn, "{" + why + "}");
  pgn_word(&pgn, result);
  // The line being filled has not reached the text yet and is added here.
  return pgn.text + pgn.line + "\n\n";
}

bool match_read_openings(const std::vector<std::string>& files, int plies_min, int plies_max,
                         std::vector<MatchOpening>* openings) {
  std::unique_ptr<Board> board(new Board);
  // Shared by all the files, so a line in a second file is dropped when the first already led to
  // its position. Positions from .epd files are not entered here.
  std::vector<uint64_t> finals;
  for (const std::string& file_name : files) {
    std::FILE* file = std::fopen(file_name.c_str(), "r");
    if (file == nullptr) {
      std::fprintf(stderr, "vorn-match: %s: cannot open: %s\n", file_name.c_str(), std::strerror(errno));
      return false;
    }
    // An EPD file lists start positions: a FEN, then anything after " ;".
    bool positions = file_name.size() > 4 && file_name.compare(file_name.size() - 4, 4, ".epd") == 0;
    char buffer[4096];
    for (int line_number = 1; std::fgets(buffer, sizeof buffer, file) != nullptr; line_number++) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (positions) {
        MatchOpening opening;
        // Without " ;" the find gives npos and the whole line is taken as the FEN.
        opening.fen = line.substr(0, line.find(" ;"));
        char message[64];
        if (opening.fen.empty()) continue;
        // The board serves only to test the FEN here. A bad one costs its own line, not the whole
        // reading.
        if (!board_read_fen(board.get(), opening.fen.c_str(), false, message, sizeof message)) {
          std::fprintf(stderr, "vorn-match: %s:%d: %s; line skipped\n", file_name.c_str(), line_number, message);
          continue;
        }
        opening.eco = "";
        // An .epd position has no name of its own, so its FEN becomes the Opening tag. These
        // positions also pass by the limits on plies and the test for repeats.
        opening.name = opening.fen;
        openings->push_back(opening);
        continue;
      }
      size_t tab1 = line.find('\t');
      // With no first tab, npos is handed on, so the one test below covers both missing tabs.
      size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
      if (line_number == 1 || tab2 == std::string::npos) continue; // the header, or no line at all
      MatchOpening opening;
      opening.eco = line.substr(0, tab1);
      opening.name = line.substr(tab1 + 1, tab2 - tab1 - 1);
      std::string bad;
      if (!opening_from_text(line.substr(tab2 + 1), board.get(), &opening.moves, &bad)) {
        std::fprintf(stderr, "vorn-match: %s:%d: \"%s\" is no legal move there; line skipped\n", file_name.c_str(),
                     line_number, bad.c_str());
        continue;
      }
      int plies = static_cast<int>(opening.moves.size());
      // Both limits are included. Lines dropped here never reach the list of final positions, so
      // they cannot shut out a later line.
      if (plies < plies_min || plies > plies_max) continue;
      bool repeated = false;
      // The board still stands at the line's last position. "1. Nf3 Nf6 2. Nc3" and "1. Nc3 Nf6 2.
      // Nf3" end alike, and only the first read is kept.
      for (uint64_t key : finals) repeated = repeated || key == board->key;
      if (repeated) continue; // another move order to a position already there
      finals.push_back(board->key);
      openings->push_back(opening);
    }
    // fgets returns null both at the end and on an error; ferror tells them apart and has to be
    // asked before the file is closed.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
      std::fprintf(stderr, "vorn-match: %s: read error\n", file_name.c_str());
      return false;
    }
  }
  return true;
}

MatchElo match_elo(int wins, int draws, int losses) {
  // The error starts as infinite and stays so on each early return; with no games at all the
  // difference is 0.
  MatchElo elo = {0.0, INFINITY};
  const double games = wins + draws + losses;
  if (games == 0) return elo;
  const double score = (wins + 0.5 * draws) / games;
  // At 0 or 1 elo_of would divide by zero or take the logarithm of zero, so the infinite
  // difference is set by hand.
  if (score <= 0.0 || score >= 1.0) {
    elo.difference = score <= 0.0 ? -INFINITY : INFINITY;
    return elo;
  }
  elo.difference = elo_of(score);
  // The mean squared distance of a game's points from the score. For 6 wins, 2 draws and 2 losses
  // the score is 0.7 and the variance (0.54 + 0.08 + 0.98) / 10 = 0.16.
  const double variance =
      (wins * (1 - score) * (1 - score) + draws * (0.5 - score) * (0.5 - score) + losses * score * score) / games;
  // The factor is the normal distribution's for a two-sided 95 % interval. In that example the
  // margin is about 0.248, so the score lies between 0.45 and 0.95.
  const double margin = 1.959964 * std::sqrt(variance / games);
  const double low = score - margin, high = score + margin;
  // A bound at or past 0 or 1 has no finite rating. Three wins and a loss give 0.75 with a margin
  // of about 0.42, so the difference is returned with an infinite error.
  if (low <= 0.0 || high >= 1.0) return elo;
  // The interval is not symmetric in Elo, so its two ends are converted separately and half the
  // distance between them is given.
  elo.error = (elo_of(high) - elo_of(low)) / 2;
  return elo;
}
