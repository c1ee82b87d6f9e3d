// INSTEAD OF triggers of views, as SQL Server runs them: a trigger made on a view is kept
// with its T-SQL body; a write through the view fills the trigger's "inserted" and
// "deleted" tables and runs the body statement by statement. Each query and change of the
// body goes through the model's own reading of the DBMS's SQL, each procedure call through
// the model's procedures, so that one player serves every trigger the back-end makes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyr/odbc/scripted_model.h"
#include "vyr/testing/sql_model.h"

namespace mssbed {

namespace trig {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;
using Values = std::vector<ScriptedValue>;

// A value of a T-SQL variable, typed as SQLite keeps it.
struct Cell {
  int type = SQLITE_NULL;
  int64_t i = 0;
  double d = 0;
  std::string s;  // text or bytes
};

inline std::string upper(std::string w) {
  for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

inline Cell cell_of(sqlite3_stmt* st, int c) {
  Cell v;
  v.type = sqlite3_column_type(st, c);
  if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, c);
  if (v.type == SQLITE_FLOAT) v.d = sqlite3_column_double(st, c);
  if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB)
    v.s.assign(static_cast<const char*>(sqlite3_column_blob(st, c)), size_t(sqlite3_column_bytes(st, c)));
  return v;
}

inline std::string text_of(const Cell& v) {
  return v.type == SQLITE_INTEGER ? std::to_string(v.i) : v.type == SQLITE_FLOAT ? std::to_string(v.d) : v.s;
}

inline ScriptedValue scripted(const Cell& v) {
  ScriptedValue s;
  s.null = v.type == SQLITE_NULL;
  s.c_type = v.type == SQLITE_INTEGER ? -25 : v.type == SQLITE_FLOAT ? 8 : v.type == SQLITE_BLOB ? -2 : 1;
  s.bytes = text_of(v);
  return s;
}

// A value given to a variable of a declared type: numbers of number types, text of the
// rest (moments are kept as text).
inline Cell typed(const std::string& declared, Cell v) {
  if (v.type == SQLITE_NULL) return v;
  const std::string t = upper(declared.substr(0, declared.find('(')));
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (t == n) return true;
    return false;
  };
  const std::string text = text_of(v);
  if (is({"INT", "INTEGER", "BIGINT", "SMALLINT", "TINYINT", "BIT"})) {
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end && *end == 0 && !text.empty()) return Cell{SQLITE_INTEGER, n, 0, ""};
    return v;
  }
  if (is({"FLOAT", "REAL", "DECIMAL", "NUMERIC"})) {
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end && *end == 0 && !text.empty()) return Cell{SQLITE_FLOAT, 0, d, ""};
    return v;
  }
  if (is({"VARBINARY", "BINARY", "IMAGE"})) return v;
  return Cell{SQLITE_TEXT, 0, 0, text};
}

// The body's tokens: words, @variables, @@functions, quoted texts, numbers and marks;
// comments are blanked out of the text so that a statement is the text between tokens.
struct Token {
  enum Kind { Word, Var, SysVar, Text, Number, Mark } kind;
  size_t at, end;
  std::string up;  // a word's or a mark's text, upper case
};

inline std::vector<Token> tokens_of(std::string* text) {
  std::string& t = *text;
  std::vector<Token> out;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '$'; };
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < t.size() && t[i + 1] == '-') {
      const size_t e = t.find('\n', i);
      for (size_t k = i; k < (e == std::string::npos ? t.size() : e); ++k) t[k] = ' ';
      i = e == std::string::npos ? t.size() : e;
    } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      const size_t e = t.find("*/", i + 2);
      const size_t stop = e == std::string::npos ? t.size() : e + 2;
      for (size_t k = i; k < stop; ++k) t[k] = ' ';
      i = stop;
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < t.size() && t[i + 1] == '\'')) {
      size_t k = t.find('\'', i) + 1;
      while (k < t.size()) {
        if (t[k] == '\'' && k + 1 < t.size() && t[k + 1] == '\'') {
          k += 2;
        } else if (t[k] == '\'') {
          break;
        } else {
          ++k;
        }
      }
      out.push_back({Token::Text, i, std::min(k + 1, t.size()), ""});
      i = std::min(k + 1, t.size());
    } else if (c == '[' || c == '"') {
      const size_t e = t.find(c == '[' ? ']' : '"', i + 1);
      const size_t stop = e == std::string::npos ? t.size() : e + 1;
      out.push_back({Token::Word, i, stop, upper(t.substr(i + 1, stop - i - 2))});
      i = stop;
    } else if (c == '@') {
      const bool sys = i + 1 < t.size() && t[i + 1] == '@';
      size_t k = i + (sys ? 2 : 1);
      while (k < t.size() && word(t[k])) ++k;
      out.push_back({sys ? Token::SysVar : Token::Var, i, k, upper(t.substr(i, k - i))});
      i = k;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t k = i;
      while (k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '.')) ++k;
      out.push_back({Token::Number, i, k, t.substr(i, k - i)});
      i = k;
    } else if (word(c)) {
      size_t k = i;
      while (k < t.size() && word(t[k])) ++k;
      out.push_back({Token::Word, i, k, upper(t.substr(i, k - i))});
      i = k;
    } else {
      const std::string two = t.substr(i, 2);
      const size_t n = (two == "<>" || two == "!=" || two == ">=" || two == "<=" || two == "+=") ? 2 : 1;
      out.push_back({Token::Mark, i, i + n, t.substr(i, n)});
      i += n;
    }
  }
  return out;
}

// A statement of the body: a block, an IF (its condition, then, else) or a WHILE (its
// condition, body), or a simple statement from token `from` up to `to`.
struct Node {
  enum Kind { Block, If, While, Simple } kind = Simple;
  size_t from = 0, to = 0;  // a simple statement's or a condition's tokens
  std::vector<Node> parts;
};

class Parser {
 public:
  Parser(const std::string& text, const std::vector<Token>& tokens) : text_(text), t_(tokens) {}
  // The body's statements, or "" and the reason in `why`.
  bool body(Node* out, std::string* why) {
    out->kind = Node::Block;
    while (at_ < t_.size()) {
      Node n;
      if (!statement(&n)) break;
      out->parts.push_back(std::move(n));
    }
    if (!why_.empty()) *why = why_;
    return why_.empty();
  }

 private:
  bool word_is(size_t i, const char* w) const { return i < t_.size() && t_[i].kind == Token::Word && t_[i].up == w; }
  static bool starts(const std::string& w) {
    static const std::set<std::string> s = {"BEGIN", "END",   "IF",         "ELSE",  "WHILE",     "DECLARE",
                                            "SET",   "SELECT", "INSERT",    "UPDATE", "DELETE",   "EXECUTE",
                                            "EXEC",  "RETURN", "RAISERROR", "OPEN",   "FETCH",    "CLOSE",
                                            "DEALLOCATE", "PRINT", "BREAK", "CONTINUE", "TRUNCATE", "COMMIT",
                                            "ROLLBACK", "SAVE"};
    return s.count(w) > 0;
  }
  // The end of a simple statement (or a condition) begun by `head` at token `from`: the
  // next token at the top level that starts a statement, words that go on the same
  // statement (an INSERT's SELECT, an UPDATE's SET, a cursor's query, a CASE's ELSE and
  // END, UPDATE() of a column) passed over.
  size_t extent(size_t from, const std::string& head) const {
    int depth = 0, cases = 0;
    bool selected = false, set = false;
    for (size_t j = from + 1; j < t_.size(); ++j) {
      const Token& k = t_[j];
      if (k.kind == Token::Mark && k.up == "(") ++depth;
      if (k.kind == Token::Mark && k.up == ")") --depth;
      if (k.kind != Token::Word || depth > 0) continue;
      if (k.up == "CASE") ++cases;
      if (cases > 0 && (k.up == "END" || k.up == "ELSE")) {
        if (k.up == "END") --cases;
        continue;
      }
      if (!starts(k.up)) continue;
      const std::string prev = j > from + 1 && t_[j - 1].kind == Token::Word ? t_[j - 1].up : "";
      if (k.up == "UPDATE" && j + 1 < t_.size() && t_[j + 1].up == "(") continue;
      if (k.up == "SELECT" && (prev == "UNION" || prev == "ALL" || prev == "EXCEPT" || prev == "INTERSECT")) continue;
      if (k.up == "SELECT" && head == "DECLARE" && prev == "FOR") continue;
      if (k.up == "SELECT" && head == "INSERT" && !selected) {
        selected = true;
        continue;
      }
      if (k.up == "SET" && head == "UPDATE" && !set) {
        set = true;
        continue;
      }
      return j;
    }
    return t_.size();
  }
  bool statement(Node* n) {
    if (at_ >= t_.size()) return false;
    const Token& k = t_[at_];
    if (k.kind != Token::Word || !starts(k.up) || k.up == "END" || k.up == "ELSE") {
      why_ = "a trigger's body reads \"" + text_.substr(k.at, 60) + "\" where a statement starts";
      return false;
    }
    if (k.up == "BEGIN" && !word_is(at_ + 1, "TRAN") && !word_is(at_ + 1, "TRANSACTION")) {
      ++at_;
      n->kind = Node::Block;
      while (at_ < t_.size() && !word_is(at_, "END")) {
        Node part;
        if (!statement(&part)) return false;
        n->parts.push_back(std::move(part));
      }
      if (at_ >= t_.size()) {
        why_ = "a trigger's block without its END";
        return false;
      }
      ++at_;
      return true;
    }
    if (k.up == "IF" || k.up == "WHILE") {
      n->kind = k.up == "IF" ? Node::If : Node::While;
      n->from = at_ + 1;
      n->to = extent(at_, k.up);
      at_ = n->to;
      Node then;
      if (!statement(&then)) return false;
      n->parts.push_back(std::move(then));
      if (n->kind == Node::If && word_is(at_, "ELSE")) {
        ++at_;
        Node otherwise;
        if (!statement(&otherwise)) return false;
        n->parts.push_back(std::move(otherwise));
      }
      return true;
    }
    n->kind = Node::Simple;
    n->from = at_;
    n->to = extent(at_, k.up);
    at_ = n->to;
    return true;
  }

  const std::string& text_;
  const std::vector<Token>& t_;
  size_t at_ = 0;
  std::string why_;
};

// A trigger's run: its variables and cursors, and the first refusal it met.
class Run {
 public:
  Run(vyr::testing::SqlModel& m, std::string text, std::map<std::string, bool> updated, int64_t rows)
      : m_(m), text_(std::move(text)), updated_(std::move(updated)), rowcount_(rows) {
    tokens_ = tokens_of(&text_);
  }
  // The body run: the write's answer (a refusal the body raised or met, a statement the
  // model cannot read as `why`).
  ScriptedAnswer play() {
    Node body;
    std::string why;
    if (!Parser(text_, tokens_).body(&body, &why)) return unknown(why);
    // "CREATE TRIGGER ... AS" has been taken off: the body is what is left.
    exec(body);
    ScriptedAnswer a = answer_;
    a.known = a.known || why_.empty();
    if (!why_.empty()) {
      a.known = false;
      a.why = why_;
    }
    return a;
  }

 private:
  enum class Flow { Next, Return, Break };

  ScriptedAnswer unknown(const std::string& why) {
    ScriptedAnswer a;
    a.why = why;
    return a;
  }
  std::string span(size_t from, size_t to) const {
    if (from >= to) return "";
    return text_.substr(tokens_[from].at, tokens_[to - 1].end - tokens_[from].at);
  }
  // The text of tokens [from, to) with each @variable a marker (its value in `values`),
  // @@ functions and UPDATE(column) their values.
  std::string with_markers(size_t from, size_t to, Values* values) {
    std::string out;
    size_t last = from < tokens_.size() ? tokens_[from].at : text_.size();
    for (size_t j = from; j < to; ++j) {
      const Token& k = tokens_[j];
      out += text_.substr(last, k.at - last);
      last = k.end;
      if (k.kind == Token::Var) {
        out += "?";
        values->push_back(scripted(var(k.up)));
      } else if (k.kind == Token::SysVar) {
        out += k.up == "@@ROWCOUNT"       ? std::to_string(rowcount_)
               : k.up == "@@FETCH_STATUS" ? std::to_string(fetch_status_)
               : k.up == "@@ERROR"        ? std::string(failed() ? "50000" : "0")
               : k.up == "@@TRANCOUNT"    ? std::string("1")
                                          : k.up;
      } else if (k.kind == Token::Word && k.up == "UPDATE" && j + 3 < to && tokens_[j + 1].up == "(" &&
                 tokens_[j + 3].up == ")") {
        out += updated_.count(tokens_[j + 2].up) || updated_.count("*") ? "1 = 1" : "1 = 0";
        j += 3;
        last = tokens_[j].end;
      } else {
        out += text_.substr(k.at, k.end - k.at);
      }
    }
    return out;
  }
  Cell var(const std::string& name) {
    auto it = vars_.find(name);
    if (it == vars_.end()) {
      if (why_.empty()) why_ = "a trigger's body reads " + name + ", never declared";
      return Cell{};
    }
    return it->second;
  }
  void assign(const std::string& name, const Cell& v) {
    auto it = vars_.find(name);
    if (it == vars_.end()) {
      if (why_.empty()) why_ = "a trigger's body sets " + name + ", never declared";
      return;
    }
    it->second = typed(types_[name], v);
  }
  bool failed() const { return answer_.fails; }
  void refuse(const ScriptedAnswer& a) {
    if (answer_.fails) return;
    answer_.known = true;
    answer_.fails = true;
    answer_.sqlstate = a.sqlstate;
    answer_.native = a.native;
    answer_.message = a.message;
  }

  // A query of the body (T-SQL with markers) read by the model: its rows, typed.
  bool query(const std::string& tsql, const Values& values, std::vector<std::vector<Cell>>* rows) {
    const std::string sql = m_.rewritten(tsql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_.db(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK || !st) {
      if (why_.empty()) why_ = "a trigger's query: " + std::string(sqlite3_errmsg(m_.db())) + " in \"" + sql + "\"";
      if (st) sqlite3_finalize(st);
      return false;
    }
    for (int i = 0; i < sqlite3_bind_parameter_count(st) && size_t(i) < values.size(); ++i) {
      const ScriptedValue& v = values[size_t(i)];
      if (v.null) sqlite3_bind_null(st, i + 1);
      else if (v.c_type == -25) sqlite3_bind_int64(st, i + 1, std::strtoll(v.bytes.c_str(), nullptr, 10));
      else if (v.c_type == 8) sqlite3_bind_double(st, i + 1, std::strtod(v.bytes.c_str(), nullptr));
      else if (v.c_type == -2) sqlite3_bind_blob(st, i + 1, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
      else sqlite3_bind_text(st, i + 1, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Cell> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) row.push_back(cell_of(st, c));
      rows->push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      ScriptedAnswer a;
      a.sqlstate = "42000";
      a.native = 50000;
      a.message = sqlite3_errmsg(m_.db());
      refuse(a);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }
  // The value of an expression (tokens [from, to)).
  Cell value(size_t from, size_t to) {
    Values v;
    const std::string e = with_markers(from, to, &v);
    std::vector<std::vector<Cell>> rows;
    if (!query("SELECT " + e, v, &rows) || rows.empty() || rows[0].empty()) return Cell{};
    return rows[0][0];
  }
  bool holds(size_t from, size_t to) {
    Values v;
    const std::string e = with_markers(from, to, &v);
    std::vector<std::vector<Cell>> rows;
    if (!query("SELECT CASE WHEN " + e + " THEN 1 ELSE 0 END", v, &rows) || rows.empty()) return false;
    return rows[0][0].type == SQLITE_INTEGER && rows[0][0].i == 1;
  }
  // Tokens [from, to) split at the commas of the top level.
  std::vector<std::pair<size_t, size_t>> items(size_t from, size_t to) const {
    std::vector<std::pair<size_t, size_t>> out;
    int depth = 0;
    size_t start = from;
    for (size_t j = from; j < to; ++j) {
      if (tokens_[j].up == "(") ++depth;
      if (tokens_[j].up == ")") --depth;
      if (depth == 0 && tokens_[j].kind == Token::Mark && tokens_[j].up == ",") {
        out.emplace_back(start, j);
        start = j + 1;
      }
    }
    if (start < to) out.emplace_back(start, to);
    return out;
  }

  Flow exec(const Node& n) {
    if (!why_.empty()) return Flow::Return;
    switch (n.kind) {
      case Node::Block:
        for (const Node& p : n.parts)
          if (Flow f = exec(p); f != Flow::Next) return f;
        return Flow::Next;
      case Node::If:
        if (holds(n.from, n.to)) return exec(n.parts[0]);
        return n.parts.size() > 1 ? exec(n.parts[1]) : Flow::Next;
      case Node::While:
        for (int guard = 0; why_.empty() && holds(n.from, n.to); ++guard) {
          if (guard > 100000) {
            why_ = "a trigger's loop that does not end";
            return Flow::Return;
          }
          const Flow f = exec(n.parts[0]);
          if (f == Flow::Return) return f;
          if (f == Flow::Break) break;
        }
        return Flow::Next;
      case Node::Simple:
        return simple(n.from, n.to);
    }
    return Flow::Next;
  }

  Flow simple(size_t from, size_t to) {
    const std::string head = tokens_[from].up;
    if (head == "RETURN") return Flow::Return;
    if (head == "BREAK") return Flow::Break;
    if (head == "PRINT" || head == "CONTINUE") return Flow::Next;
    if (head == "DECLARE") return declare(from + 1, to);
    if (head == "SET") {
      // A session option (SET NOCOUNT ON) changes nothing the model answers.
      if (from + 2 < to && tokens_[from + 1].kind == Token::Var && tokens_[from + 2].up == "=") {
        assign(tokens_[from + 1].up, value(from + 3, to));
        rowcount_ = 1;
      }
      return Flow::Next;
    }
    if (head == "RAISERROR") {
      // RAISERROR (message, severity, state): the write fails with it; the body goes on
      // to its RETURN, as the DBMS runs it.
      size_t open = from + 1;
      if (open < to && tokens_[open].up == "(") ++open;
      const auto args = items(open, to - (tokens_[to - 1].up == ")" ? 1 : 0));
      ScriptedAnswer a;
      a.sqlstate = "42000";
      a.native = 50000;
      if (!args.empty()) {
        const Token& k = tokens_[args[0].first];
        if (k.kind == Token::Var) {
          a.message = text_of(var(k.up));
        } else {
          std::string quoted = text_.substr(k.at, k.end - k.at);
          if (!quoted.empty() && (quoted[0] == 'N' || quoted[0] == 'n')) quoted.erase(0, 1);
          quoted = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : quoted;
          for (size_t i = 0; (i = quoted.find("''", i)) != std::string::npos; ++i) quoted.erase(i, 1);
          a.message = quoted;
        }
      }
      refuse(a);
      return Flow::Next;
    }
    if (head == "EXECUTE" || head == "EXEC") return execute(from + 1, to);
    if (head == "OPEN") {
      const std::string name = tokens_[from + 1].up;
      auto it = cursors_.find(name);
      if (it == cursors_.end()) {
        why_ = "a trigger opens cursor " + name + ", never declared";
        return Flow::Return;
      }
      Values v;
      const std::string sql = with_markers(it->second.first, it->second.second, &v);
      open_[name] = {};
      query(sql, v, &open_[name].rows);
      return Flow::Next;
    }
    if (head == "FETCH") {
      // FETCH [NEXT] [FROM] cursor INTO @a, @b, ...
      size_t j = from + 1;
      while (j < to && (tokens_[j].up == "NEXT" || tokens_[j].up == "FROM")) ++j;
      const std::string name = j < to ? tokens_[j].up : "";
      auto it = open_.find(name);
      if (it == open_.end()) {
        why_ = "a trigger fetches from cursor " + name + ", not open";
        return Flow::Return;
      }
      std::vector<std::string> into;
      for (size_t k = j + 2; k < to; ++k)
        if (tokens_[k].kind == Token::Var) into.push_back(tokens_[k].up);
      Cursor& c = it->second;
      if (c.next >= c.rows.size()) {
        fetch_status_ = -1;
        return Flow::Next;
      }
      const std::vector<Cell>& row = c.rows[c.next++];
      for (size_t k = 0; k < into.size() && k < row.size(); ++k) assign(into[k], row[k]);
      fetch_status_ = 0;
      return Flow::Next;
    }
    if (head == "CLOSE") {
      open_.erase(tokens_[from + 1].up);
      return Flow::Next;
    }
    if (head == "DEALLOCATE") {
      cursors_.erase(tokens_[from + 1].up);
      return Flow::Next;
    }
    if (head == "SELECT" && from + 2 < to && tokens_[from + 1].kind == Token::Var && tokens_[from + 2].up == "=")
      return select_into(from + 1, to);
    if (head == "SELECT" || head == "INSERT" || head == "UPDATE" || head == "DELETE" || head == "TRUNCATE") {
      Values v;
      const std::string sql = with_markers(from, to, &v);
      if (head == "SELECT") {
        std::vector<std::vector<Cell>> rows;
        query(sql, v, &rows);
        rowcount_ = int64_t(rows.size());
        return Flow::Next;
      }
      const ScriptedAnswer a = m_.answer(m_.rewritten(sql), v);
      if (!a.known) {
        why_ = "a trigger's statement: " + a.why;
        return Flow::Return;
      }
      // A refusal inside a trigger ends the batch.
      if (a.fails) {
        refuse(a);
        return Flow::Return;
      }
      rowcount_ = a.row_count < 0 ? 0 : a.row_count;
      return Flow::Next;
    }
    why_ = "a trigger's statement the model does not play: \"" + span(from, to) + "\"";
    return Flow::Return;
  }

  // DECLARE @a type, @b type ... or DECLARE name CURSOR [options] FOR query.
  Flow declare(size_t from, size_t to) {
    if (from + 1 < to && tokens_[from].kind == Token::Word && tokens_[from + 1].up == "CURSOR") {
      size_t j = from + 2;
      while (j < to && tokens_[j].up != "FOR") ++j;
      cursors_[tokens_[from].up] = {j + 1, to};
      return Flow::Next;
    }
    for (const auto& [a, b] : items(from, to)) {
      if (tokens_[a].kind != Token::Var || a + 1 >= b) {
        why_ = "a trigger's declaration \"" + span(a, b) + "\"";
        return Flow::Return;
      }
      size_t eq = a + 1;
      while (eq < b && tokens_[eq].up != "=") ++eq;
      std::string type = tokens_[a + 1].up;
      if (type == "AS" && a + 2 < b) type = tokens_[a + 2].up;
      types_[tokens_[a].up] = type;
      vars_[tokens_[a].up] = Cell{};
      if (eq < b) assign(tokens_[a].up, value(eq + 1, b));
    }
    return Flow::Next;
  }

  // SELECT @a = e1, @b = e2 [FROM ...]: each variable takes its expression's value in
  // the last row; none when there is no row.
  Flow select_into(size_t from, size_t to) {
    int depth = 0;
    size_t list_end = to;
    for (size_t j = from; j < to; ++j) {
      if (tokens_[j].up == "(") ++depth;
      if (tokens_[j].up == ")") --depth;
      if (depth == 0 && tokens_[j].kind == Token::Word &&
          (tokens_[j].up == "FROM" || tokens_[j].up == "WHERE" || tokens_[j].up == "ORDER" ||
           tokens_[j].up == "GROUP")) {
        list_end = j;
        break;
      }
    }
    std::vector<std::string> targets;
    std::string sql = "SELECT ";
    Values v;
    for (const auto& [a, b] : items(from, list_end)) {
      if (tokens_[a].kind != Token::Var || a + 1 >= b || tokens_[a + 1].up != "=") {
        why_ = "a trigger's assignment \"" + span(a, b) + "\"";
        return Flow::Return;
      }
      targets.push_back(tokens_[a].up);
      sql += (targets.size() > 1 ? ", " : "") + with_markers(a + 2, b, &v);
    }
    if (list_end < to) sql += " " + with_markers(list_end, to, &v);
    std::vector<std::vector<Cell>> rows;
    if (!query(sql, v, &rows)) return why_.empty() ? Flow::Next : Flow::Return;
    rowcount_ = int64_t(rows.size());
    if (!rows.empty())
      for (size_t k = 0; k < targets.size(); ++k) assign(targets[k], rows.back()[k]);
    return Flow::Next;
  }

  // EXECUTE [@ret =] procedure arg, @var OUTPUT, ...: the call as the back-end would send
  // it, through the model's procedures; the outputs and the return value into their
  // variables.
  Flow execute(size_t from, size_t to) {
    std::string ret;
    if (from + 1 < to && tokens_[from].kind == Token::Var && tokens_[from + 1].up == "=") {
      ret = tokens_[from].up;
      from += 2;
    }
    size_t name_end = from;
    while (name_end < to && (tokens_[name_end].kind == Token::Word || tokens_[name_end].up == ".")) ++name_end;
    const std::string name = span(from, name_end);
    Values v;
    std::map<int, std::string> outputs;  // marker, variable
    if (!ret.empty()) {
      ScriptedValue r;
      r.null = true;
      r.c_type = -25;
      v.push_back(r);
      outputs[1] = ret;
    }
    std::string markers;
    for (const auto& [a, b] : items(name_end, to)) {
      size_t end = b;
      const bool output = end > a + 1 && (tokens_[end - 1].up == "OUTPUT" || tokens_[end - 1].up == "OUT");
      if (output) --end;
      if (output && tokens_[a].kind == Token::Var) outputs[int(v.size()) + 1] = tokens_[a].up;
      v.push_back(scripted(tokens_[a].kind == Token::Var && end == a + 1 ? var(tokens_[a].up) : value(a, end)));
      markers += markers.empty() ? "?" : ",?";
    }
    const std::string call = std::string("{") + (ret.empty() ? "" : "? = ") + "call " + name +
                             (markers.empty() ? "" : " (" + markers + ")") + "}";
    const ScriptedAnswer a = m_.execute(call, v, m_.user());
    if (!a.known) {
      why_ = "a trigger's call " + call + ": " + a.why;
      return Flow::Return;
    }
    if (a.fails) {
      refuse(a);
      return Flow::Return;
    }
    for (const auto& [marker, variable] : outputs) {
      auto it = a.outputs.find(marker);
      if (it == a.outputs.end()) continue;
      if (it->second == "<null>")
        assign(variable, Cell{});
      else
        assign(variable, Cell{SQLITE_TEXT, 0, 0, it->second});
    }
    return Flow::Next;
  }

  struct Cursor {
    std::vector<std::vector<Cell>> rows;
    size_t next = 0;
  };
  vyr::testing::SqlModel& m_;
  std::string text_;
  std::vector<Token> tokens_;
  std::map<std::string, bool> updated_;  // the columns an UPDATE sets ("*": every one)
  std::map<std::string, Cell> vars_;
  std::map<std::string, std::string> types_;
  std::map<std::string, std::pair<size_t, size_t>> cursors_;  // declared: the query's tokens
  std::map<std::string, Cursor> open_;
  int64_t rowcount_ = 0;
  int fetch_status_ = -1;
  ScriptedAnswer answer_;
  std::string why_;
};

// A name of one to four parts from token `at` ([db.]owner.name, or the user's own): its
// schema and name, and the token after it.
inline size_t object_name(const std::vector<Token>& t, const std::string& text, size_t at, const std::string& user,
                          std::string* schema, std::string* name) {
  std::vector<std::string> parts;
  size_t j = at;
  while (j < t.size() && t[j].kind == Token::Word) {
    const std::string raw = text.substr(t[j].at, t[j].end - t[j].at);
    parts.push_back(raw.size() > 1 && (raw[0] == '[' || raw[0] == '"') ? raw.substr(1, raw.size() - 2) : raw);
    ++j;
    if (j < t.size() && t[j].up == ".") {
      ++j;
    } else {
      break;
    }
  }
  *name = parts.empty() ? "" : parts.back();
  *schema = parts.size() > 1 ? parts[parts.size() - 2] : user;
  return j;
}

inline ScriptedAnswer refusal(const char* sqlstate, int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = a.fails = true;
  a.sqlstate = sqlstate;
  a.native = native;
  a.message = message;
  return a;
}

// CREATE TRIGGER [owner.]name ON view INSTEAD OF INSERT|UPDATE|DELETE AS body: kept with
// its body under a name not taken.
inline ScriptedAnswer create_trigger(vyr::testing::SqlModel& m, const std::string& sent, const Values&) {
  std::string text = sent;
  const std::vector<Token> t = tokens_of(&text);
  Values v(6);
  size_t j = object_name(t, text, 2, m.user(), &v[0].bytes, &v[1].bytes);
  if (j < t.size() && t[j].up == "ON") j = object_name(t, text, j + 1, m.user(), &v[2].bytes, &v[3].bytes);
  if (j + 3 >= t.size() || t[j].up != "INSTEAD" || t[j + 1].up != "OF" || t[j + 3].up != "AS") {
    ScriptedAnswer a;
    a.why = "a trigger of a form the model does not keep";
    return a;
  }
  v[4].bytes = t[j + 2].up;
  v[5].bytes = sent.substr(t[j + 3].end);
  ScriptedAnswer found = m.answer(
      "SELECT (SELECT COUNT(*) FROM vyr_model_triggers WHERE schema_name_ = ?1 AND name = ?2), (SELECT COUNT(*) FROM "
      "vyr_sys_objects WHERE schema_name_ = ?3 AND name = ?4 AND type = 'V')",
      v, false);
  if (!found.known || found.fails) return found;
  if (found.rows[0][0] != "0")
    return refusal("42S01", 2714, "There is already an object named '" + v[1].bytes + "' in the database.");
  ScriptedAnswer a;
  // A table's trigger is not kept: the checks the triggers of tables make are not the
  // model's.
  if (found.rows[0][1] == "0") {
    a.known = true;
    return a;
  }
  m.untracked([&] { a = m.answer("INSERT INTO vyr_model_triggers VALUES (?1, ?2, ?3, ?4, ?5, ?6)", v, false); });
  a.row_count = -1;
  return a;
}

// DROP TRIGGER [owner.]name: a view's trigger goes; the triggers of tables are not kept
// (their checks are not the model's), so one not found is dropped as well.
inline ScriptedAnswer drop_trigger(vyr::testing::SqlModel& m, const std::string& sent, const Values&) {
  std::string text = sent;
  const std::vector<Token> t = tokens_of(&text);
  Values v(2);
  object_name(t, text, 2, m.user(), &v[0].bytes, &v[1].bytes);
  ScriptedAnswer a;
  m.untracked([&] { a = m.answer("DELETE FROM vyr_model_triggers WHERE schema_name_ = ?1 AND name = ?2", v, false); });
  a.row_count = -1;
  return a;
}

// DROP VIEW name: its triggers go with it.
inline ScriptedAnswer drop_view(vyr::testing::SqlModel& m, const std::string& sent, const Values& values) {
  ScriptedAnswer a = m.answer(m.rewritten(sent), values);
  if (!a.known || a.fails) return a;
  std::string text = sent;
  const std::vector<Token> t = tokens_of(&text);
  Values v(2);
  object_name(t, text, 2, m.user(), &v[0].bytes, &v[1].bytes);
  m.untracked([&] { m.answer("DELETE FROM vyr_model_triggers WHERE view_schema = ?1 AND view_name = ?2", v, false); });
  return a;
}

// A write through a view: its INSTEAD OF trigger of that kind runs in its place, in its
// owner's name, over the rows the write names (deleted: as they are; inserted: as the
// write makes them). A view without one is refused as SQLite refuses it.
inline ScriptedAnswer view_write(vyr::testing::SqlModel& m, const std::string& sent, const Values& values) {
  std::string text = sent;
  const std::vector<Token> t = tokens_of(&text);
  ScriptedAnswer unknown;
  unknown.why = "cannot modify a view the model keeps no trigger of";
  if (t.empty()) return unknown;
  const std::string event = t[0].up;
  size_t at = 1;
  if ((event == "INSERT" && t.size() > 1 && t[1].up == "INTO") || (event == "DELETE" && t.size() > 1 && t[1].up == "FROM"))
    at = 2;
  std::string schema, view;
  const size_t after = object_name(t, text, at, m.user(), &schema, &view);
  Values key(3);
  key[0].bytes = schema;
  key[1].bytes = view;
  key[2].bytes = event;
  ScriptedAnswer trigger = m.answer(
      "SELECT schema_name_, body FROM vyr_model_triggers WHERE view_schema = ?1 AND view_name = ?2 AND event = ?3", key,
      false);
  if (!trigger.known || trigger.fails) return trigger;
  unknown.why = "cannot modify " + view + " because it is a view";
  if (trigger.rows.empty()) return unknown;
  static thread_local int depth = 0;
  if (depth > 0) {
    unknown.why = "a trigger's write through another view's trigger";
    return unknown;
  }
  const std::string owner = trigger.rows[0][0], body = trigger.rows[0][1];
  // The write's own right on the view.
  std::string right = event;
  if (std::string e = m.access_check_of({{schema, view, right, ""}}); !e.empty())
    return refusal("42000", 229, e);
  const std::string target = text.substr(t[at].at, t[after - 1].end - t[at].at);
  auto markers = [&](size_t from, size_t to) {
    size_t n = 0;
    for (size_t j = from; j < to; ++j) n += t[j].kind == Token::Mark && t[j].up == "?";
    return n;
  };
  auto rest = [&](size_t from) { return from < t.size() ? text.substr(t[from].at) : std::string(); };
  std::vector<std::string> steps;
  std::vector<Values> bound;
  std::map<std::string, bool> updated;
  if (event == "DELETE") {
    steps = {"CREATE TEMP TABLE deleted AS " + m.rewritten("SELECT * FROM " + target + " " + rest(after)),
             "CREATE TEMP TABLE inserted AS SELECT * FROM deleted WHERE 0"};
    bound = {values, {}};
  } else if (event == "UPDATE") {
    size_t set = after, where = t.size();
    int depth_of = 0;
    for (size_t j = after; j < t.size(); ++j) {
      if (t[j].up == "(") ++depth_of;
      if (t[j].up == ")") --depth_of;
      if (depth_of == 0 && t[j].kind == Token::Word && t[j].up == "WHERE") {
        where = j;
        break;
      }
      if (depth_of == 0 && t[j].kind == Token::Word && t[j].up == "FROM") {
        unknown.why = "an update of a view through a join";
        return unknown;
      }
    }
    if (set >= t.size() || t[set].up != "SET") return unknown;
    // The columns set: each item's first name (its last part when qualified).
    int d = 0;
    bool item = true;
    for (size_t j = set + 1; j < where; ++j) {
      if (t[j].up == "(") ++d;
      if (t[j].up == ")") --d;
      if (d == 0 && t[j].up == ",") item = true;
      else if (item && t[j].kind == Token::Word && !(j + 1 < where && t[j + 1].up == ".")) {
        updated[t[j].up] = true;
        item = false;
      }
    }
    const size_t k = markers(set, where);
    const std::string list = text.substr(t[set].at, (where < t.size() ? t[where].at : text.size()) - t[set].at);
    Values set_values(values.begin(), values.begin() + long(std::min(k, values.size())));
    Values where_values(values.begin() + long(std::min(k, values.size())), values.end());
    steps = {"CREATE TEMP TABLE deleted AS " +
                 m.rewritten("SELECT * FROM " + target + (where < t.size() ? " " + rest(where) : "")),
             "CREATE TEMP TABLE inserted AS SELECT * FROM deleted", m.rewritten("UPDATE inserted " + list)};
    bound = {where_values, {}, set_values};
  } else if (event == "INSERT") {
    updated["*"] = true;
    steps = {"CREATE TEMP TABLE inserted AS " + m.rewritten("SELECT * FROM " + target + " WHERE 0"),
             "CREATE TEMP TABLE deleted AS SELECT * FROM inserted WHERE 0",
             m.rewritten("INSERT INTO inserted " + rest(after))};
    bound = {{}, {}, values};
  } else {
    return unknown;
  }
  auto clean = [&] {
    m.untracked([&] {
      m.answer("DROP TABLE IF EXISTS temp.inserted", {});
      m.answer("DROP TABLE IF EXISTS temp.deleted", {});
    });
  };
  clean();
  ScriptedAnswer made;
  m.untracked([&] {
    m.as_user(owner, [&] {
      for (size_t i = 0; i < steps.size(); ++i) {
        made = m.answer(steps[i], bound[i]);
        if (!made.known || made.fails) break;
      }
      return 0;
    });
  });
  if (!made.known || made.fails) {
    clean();
    return made;
  }
  std::vector<std::vector<std::string>> rows;
  const ScriptedAnswer count =
      m.answer(std::string("SELECT COUNT(*) FROM temp.") + (event == "INSERT" ? "inserted" : "deleted"), {});
  const int64_t n = count.known && !count.fails && !count.rows.empty() ? std::stoll(count.rows[0][0]) : 0;
  ++depth;
  ScriptedAnswer a = m.as_user(owner, [&] { return Run(m, body, updated, n).play(); });
  --depth;
  clean();
  if (!a.known || a.fails) return a;
  a.row_count = long(n);
  a.no_data = n == 0 && event != "INSERT";
  return a;
}

// A change of a table's columns (a column dropped or renamed): SQL Server keeps the
// views that read the column (they fail when next read) where SQLite refuses the change;
// each such view is set aside for it and made again as it was, its triggers and grants
// untouched.
inline ScriptedAnswer views_aside(vyr::testing::SqlModel& m, const std::function<ScriptedAnswer()>& change) {
  ScriptedAnswer a = change();
  std::vector<std::string> aside;  // the views' texts, each under its schema
  static const std::string marker = "error in view ";
  for (int round = 0; round < 16 && a.known && a.fails && a.message.find(marker) != std::string::npos; ++round) {
    const size_t from = a.message.find(marker) + marker.size();
    size_t to = from;
    while (to < a.message.size() && vyr::testing::word_char(a.message[to])) ++to;
    Values v(1);
    v[0].bytes = a.message.substr(from, to - from);
    const ScriptedAnswer where = m.answer("SELECT schema_name_ FROM vyr_sys_objects WHERE name = ?1 AND type = 'V'", v, false);
    if (!where.known || where.fails || where.rows.empty()) break;
    const std::string schema = where.rows[0][0];
    const ScriptedAnswer text =
        m.answer("SELECT sql FROM " + schema + ".sqlite_master WHERE type = 'view' AND name = ?1", v, false);
    if (!text.known || text.fails || text.rows.empty()) break;
    std::string made = text.rows[0][0];
    const size_t view = vyr::testing::lower_text(made).find("view ");
    if (view == std::string::npos) break;
    made.insert(view + 5, schema + ".");
    if (ScriptedAnswer d = m.answer("DROP VIEW " + schema + ".\"" + v[0].bytes + "\"", {}); !d.known || d.fails) break;
    aside.push_back(made);
    a = change();
  }
  for (auto it = aside.rbegin(); it != aside.rend(); ++it) m.answer(*it, {});
  return a;
}

}  // namespace trig

}  // namespace mssbed
