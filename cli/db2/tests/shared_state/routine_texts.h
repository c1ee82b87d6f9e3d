// Reading the installed routines' texts (cli/db2/sql/<folder>/<object>.sql and the
// folder's routines.list) for the checks of their form: the parameter list, the body's
// blocks, the statements inside it, the calls it makes and its condition handlers.
#pragma once

#include <cctype>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace db2test {

struct RoutineParam {
  std::string mode;  // IN, OUT or INOUT
  std::string name;
  std::string type;
};

struct RoutineCall {
  std::string callee;
  std::vector<std::string> args;
  size_t at = 0;  // offset in the body
};

struct Routine {
  int step = 0;
  std::string creator;
  std::string name;
  bool retired = false;
  bool function = false;  // a function: no modes on its parameters, a RETURNS clause
  std::string text;  // as shipped
  std::string body;  // comments and string literals blanked, upper case
  std::vector<RoutineParam> params;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text with comments removed; with `blank`, also upper case with each string
// literal's content blanked (its quotes kept), so that words inside messages never count
// as statements. Offsets stay those of the text with comments removed.
inline std::string clean_text(const std::string& text, bool blank) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted && c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
      continue;
    }
    if (c == '\'') {
      if (blank && quoted && i + 1 < text.size() && text[i + 1] == '\'') {
        out += "  ";
        ++i;
        continue;
      }
      quoted = !quoted;
      out += c;
      continue;
    }
    out += !blank ? c : quoted ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}
inline std::string blank_literals(const std::string& text) { return clean_text(text, true); }
inline std::string strip_comments(const std::string& text) { return clean_text(text, false); }

// The parts of a list between its parentheses at depth 0, split at commas.
inline std::vector<std::string> split_top(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    if (!quoted && depth == 0 && c == ',') {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) parts.push_back(cur);
  for (auto& p : parts) {
    const size_t a = p.find_first_not_of(" \n\t");
    const size_t b = p.find_last_not_of(" \n\t");
    p = a == std::string::npos ? "" : p.substr(a, b - a + 1);
  }
  return parts;
}

// From `open` (an opening parenthesis) to its closing one: the inside.
inline std::string inside_parens(const std::string& s, size_t open, size_t* close = nullptr) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '\'') quoted = !quoted;
    if (quoted) continue;
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) {
      if (close) *close = i;
      return s.substr(open + 1, i - open - 1);
    }
  }
  if (close) *close = std::string::npos;
  return "";
}

inline std::vector<RoutineParam> parse_params(const std::string& upper_text) {
  std::vector<RoutineParam> params;
  const size_t open = upper_text.find('(');
  if (open == std::string::npos) return params;
  for (const std::string& p : split_top(inside_parens(upper_text, open))) {
    std::istringstream words(p);
    RoutineParam r;
    words >> r.mode >> r.name;
    std::getline(words, r.type);
    r.type = std::regex_replace(r.type, std::regex("^\\s+|\\s+$"), "");
    params.push_back(r);
  }
  return params;
}

inline std::vector<Routine> load_routines(const std::string& dir, const std::string& list_name) {
  std::vector<Routine> out;
  std::istringstream list(read_text(dir + "/" + list_name));
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Routine r;
    words >> r.step >> r.creator >> r.name;
    if (r.name == "retired") {
      r.retired = true;
      words >> r.name;
    } else {
      r.text = read_text(dir + "/" + r.name + ".sql");
      r.body = blank_literals(r.text);
      r.function = r.body.rfind("CREATE FUNCTION ", 0) == 0;
      r.params = parse_params(r.body);
    }
    out.push_back(r);
  }
  return out;
}

inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The calls a body makes: CALL VYR.<name> (args).
inline std::vector<RoutineCall> routine_calls(const Routine& r) {
  std::vector<RoutineCall> calls;
  const std::regex call("\\bCALL\\s+VYR\\.(\\w+)\\s*\\(");
  for (std::sregex_iterator it(r.body.begin(), r.body.end(), call), end; it != end; ++it) {
    RoutineCall c;
    c.callee = (*it)[1];
    c.at = size_t(it->position(0));
    c.args = split_top(inside_parens(r.body, size_t(it->position(0) + it->length(0) - 1)));
    calls.push_back(c);
  }
  return calls;
}

// The words of a blanked body, in order.
inline std::vector<std::pair<std::string, size_t>> words_of(const std::string& body) {
  std::vector<std::pair<std::string, size_t>> words;
  const std::regex word("[A-Z_][A-Z0-9_]*");
  for (std::sregex_iterator it(body.begin(), body.end(), word), end; it != end; ++it)
    words.push_back({it->str(), size_t(it->position(0))});
  return words;
}

// Whether the blocks of the body nest: BEGIN and CASE close with END, IF, WHILE and CASE
// statements with END IF, END WHILE and END CASE; *why names the first fault.
inline bool blocks_nest(const std::string& body, std::string* why) {
  std::vector<std::string> stack;
  const auto words = words_of(body);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i].first;
    // The word right after this one (only blanks between), and the one right before.
    const auto adjacent = [&](size_t a, size_t b) {
      const size_t from = words[a].second + words[a].first.size();
      return body.find_first_not_of(" \n\t", from) == words[b].second;
    };
    const std::string next = i + 1 < words.size() && adjacent(i, i + 1) ? words[i + 1].first : "";
    const std::string prev = i && adjacent(i - 1, i) ? words[i - 1].first : "";
    if (w == "END") {
      const bool closes_kind = next == "IF" || next == "WHILE" || next == "CASE" || next == "FOR" || next == "LOOP";
      const std::string kind = closes_kind ? next : "";
      if (stack.empty()) {
        *why = "END without a block at " + std::to_string(words[i].second);
        return false;
      }
      const std::string top = stack.back();
      const bool ok = kind.empty() ? (top == "BEGIN" || top == "CASE") : top == kind;
      if (!ok) {
        *why = "END " + kind + " closes " + top + " at " + std::to_string(words[i].second);
        return false;
      }
      stack.pop_back();
      if (closes_kind) ++i;
    } else if (w == "BEGIN" || w == "CASE" || (w == "IF" && prev != "END") || (w == "WHILE" && prev != "END")) {
      stack.push_back(w);
    }
  }
  if (!stack.empty()) {
    *why = stack.back() + " never closed";
    return false;
  }
  return true;
}

// The end (exclusive) of the block or statement a handler runs, from its start: a single
// statement ends at its semicolon, a BEGIN block at the END that closes it (CASE
// expressions inside it close with END too).
inline size_t handler_end(const std::string& body, size_t start) {
  if (!std::regex_search(body.substr(start, 16), std::regex("^\\s*BEGIN\\b"))) return body.find(';', start);
  const auto words = words_of(body.substr(start));
  int depth = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i].first;
    const std::string next =
        i + 1 < words.size() &&
                body.find_first_not_of(" \n\t", start + words[i].second + w.size()) == start + words[i + 1].second
            ? words[i + 1].first
            : "";
    if (w == "BEGIN" || w == "CASE") ++depth;
    if (w != "END") continue;
    if (next == "IF" || next == "WHILE" || next == "FOR" || next == "LOOP") {
      ++i;
      continue;
    }
    if (next == "CASE") ++i;
    if (--depth == 0) return start + words[i].second + 3;
  }
  return body.size();
}

// The bodies of the condition handlers a routine declares.
inline std::vector<std::string> handler_bodies(const Routine& r) {
  std::vector<std::string> out;
  const std::regex handler(
      "DECLARE\\s+(CONTINUE|EXIT)\\s+HANDLER\\s+FOR\\s+((SQLEXCEPTION|SQLWARNING|NOT\\s+FOUND|SQLSTATE\\s+'[^']*')\\s*,?\\s*)+");
  for (std::sregex_iterator it(r.body.begin(), r.body.end(), handler), end; it != end; ++it) {
    const size_t start = size_t(it->position(0) + it->length(0));
    out.push_back(r.body.substr(start, handler_end(r.body, start) - start));
  }
  return out;
}

// The lock writers: the table lock first, then the removal of the old lock, the conflict
// test and the new row, with no commit anywhere between, in the writer or in what it
// calls, so a conflict that the caller rolls back keeps the old lock and two connections
// never both pass the test. `named` finds a routine by its name.
inline void expect_lock_writers_hold_their_table_lock(const std::function<const Routine*(const std::string&)>& named) {
  struct Writer {
    const char* name;
    const char* table;
    const char* check;
  };
  for (const Writer& w : std::vector<Writer>{
           {"vyr_add_layerLock", "VYR.LAYER_LOCKS", "S_CHECK_LAYER_LOCK_CONFLICTS"},
           {"vyr_upd_layerLock", "VYR.LAYER_LOCKS", "S_CHECK_LAYER_LOCK_CONFLICTS"},
           {"vyr_add_tableLock", "VYR.TABLE_LOCKS", "S_CHECK_TABLE_LOCK_CONFLICTS"},
           {"vyr_add_objLock", "VYR.OBJECT_LOCKS", "S_CHECK_OBJECT_LOCK_CONFLICTS"},
           {"S_vyr_add_statelock", "VYR.STATE_LOCKS", "S_CHECK_STATE_LOCK_CONFLICTS"},
       }) {
    SCOPED_TRACE(w.name);
    const Routine* r = named(w.name);
    ASSERT_NE(r, nullptr);
    const std::string text = upper(strip_comments(r->text));
    const size_t lock = text.find("CALL VYR.S_LOCK_TABLE('" + std::string(w.table) + "'");
    const size_t check = text.find("CALL VYR." + std::string(w.check) + "(");
    const size_t insert = text.find("INSERT INTO " + std::string(w.table) + " ");
    ASSERT_NE(lock, std::string::npos);
    ASSERT_NE(check, std::string::npos);
    ASSERT_NE(insert, std::string::npos);
    EXPECT_LT(lock, check);
    EXPECT_LT(check, insert);
    EXPECT_FALSE(std::regex_search(r->body, std::regex("\\bCOMMIT\\b")));
    // The routines they call keep the lock too: none of them commits.
    for (const auto& call : routine_calls(*r))
      EXPECT_FALSE(std::regex_search(named(call.callee)->body, std::regex("\\bCOMMIT\\b"))) << call.callee;
  }
}

}  // namespace db2test
