// SQL Server as the model of the scripted bed (vyr/testing/sql_model.h) sees it: the
// T-SQL forms the back-end writes read as SQLite's, the session set-up's questions
// answered as the bed's DBMS answers them, and the engine's stored procedures run as
// what they do to the tables. The engine's tables and first rows are those the
// back-end's own installation makes: the install's transcript (tests/install/data,
// pinned by the set-up road test) is played on the model at every case's start.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vyr/common/xml_parse.h"
#include "vyr/proj/rq.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/testing/model_install.h"
#include "vyr/testing/sql_model.h"
#include "vyr/testing/sql_model_access.h"
#include "vyr/testing/sql_model_definition.h"
#include "vyr/testing/sql_model_retype.h"
#include "vyr/testing/sql_model_grants.h"
#include "mss_view_triggers.h"
#include "vyr_test_paths.h"

namespace mssbed {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;
using Values = std::vector<ScriptedValue>;

using InstallStep = vyr::testing::InstallStep;

// The statements of the transcript that make tables and rows: those it answers without
// a failure, reads, grants, procedure texts and probes left out.
inline std::vector<InstallStep> install_steps(const std::string& path, std::string* why) {
  return vyr::testing::install_steps(path,
                                     {"CREATE TABLE gisdb.", "CREATE INDEX", "CREATE index", "CREATE UNIQUE INDEX",
                                      "INSERT INTO gisdb.", "{ call gisdb.vyr.VYR_dbtune_def_",
                                      "{ call gisdb.vyr.VYR_server_config_insert", "{call gisdb.vyr.VYR_get_primary_oid"},
                                     why);
}

// A table of the engine's T-SQL resources (sql/<subsystem>/<name>.sql) that the
// transcript finds made: its CREATE TABLE in the admin schema of gisdb.
// ALTER TABLE t ALTER COLUMN c type, as the model retypes a column
// (vyr/testing/sql_model_retype.h), refused as the DBMS refuses it.
inline ScriptedAnswer model_column_retyped(vyr::testing::SqlModel& m, const std::string& text) {
  static const std::regex parts(
      R"(^\s*ALTER\s+TABLE\s+([\w.\[\]]+)\s+ALTER\s+COLUMN\s+\[?(\w+)\]?\s+(\w+(\s*\(\s*(\d+|max)\s*\))?))",
      std::regex::icase);
  std::smatch g;
  std::regex_search(text, g, parts, std::regex_constants::match_continuous);
  vyr::testing::RetypeRefusals refusals;
  refusals.no_table = [](const std::string& name) {
    ScriptedAnswer a;
    a.known = true, a.fails = true, a.sqlstate = "42S02", a.native = 208, a.message = "Invalid object name '" + name + "'.";
    return a;
  };
  refusals.no_column = [](const std::string& table, const std::string& column) {
    ScriptedAnswer a;
    a.known = true, a.fails = true, a.sqlstate = "42S22", a.native = 4924;
    a.message = "ALTER TABLE ALTER COLUMN failed because column '" + column + "' does not exist in table '" + table + "'.";
    return a;
  };
  return vyr::testing::model_column_retyped(m, m.rewritten(g[1].str()), g[2].str(), g[3].str(), refusals);
}

inline InstallStep resource_table(const std::string& path, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return {};
  }
  std::string sql, line;
  while (std::getline(in, line))
    if (line.rfind("--", 0) != 0) sql += (sql.empty() ? "" : " ") + line;
  for (size_t at; (at = sql.find("{db}.{owner}.")) != std::string::npos;) sql.replace(at, 13, "gisdb.vyr.");
  return {sql, {}};
}

// The values of a procedure's markers as text ("" for NULL), by marker from 1.
inline std::string arg(const Values& v, size_t marker) {
  return marker <= v.size() && !v[marker - 1].null ? v[marker - 1].bytes : std::string();
}

// Statements in the model's own SQL run in order with the call's values, ?N naming
// marker N; the first that fails or that the model cannot read answers for the call.
inline ScriptedAnswer run_steps(vyr::testing::SqlModel& m, const Values& values, const std::vector<std::string>& sql) {
  ScriptedAnswer a;
  a.known = true;
  long changed = -1;
  for (const std::string& s : sql) {
    ScriptedAnswer step = m.answer(s, values, false);
    if (!step.known || step.fails) return step;
    if (!step.columns.empty()) a = step;
    else changed = step.row_count;
  }
  // The count of the last change, as SQLRowCount gives it after a procedure's body
  // (SET NOCOUNT OFF): a rename tells the rows it renamed.
  a.row_count = changed;
  a.rows.clear();
  a.nulls.clear();
  a.columns.clear();
  return a;
}

// The first value of a query in the model's SQL, with the call's values ("" for none).
inline std::string first_value(vyr::testing::SqlModel& m, const Values& values, const std::string& sql,
                               bool* null = nullptr) {
  ScriptedAnswer a = m.answer(sql, values, false);
  const bool none = !a.known || a.fails || a.rows.empty() || a.nulls[0][0];
  if (null) *null = none;
  return none ? std::string() : a.rows[0][0];
}

// A procedure the model runs as a few statements of its own SQL.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> procedure(const std::string& name, int markers,
                                                                             std::vector<std::string> sql) {
  std::string call = R"(\{\s*call\s+gisdb\.vyr\.)" + name + R"(\s*)";
  if (markers) {
    call += R"(\(\s*\?)";
    for (int i = 1; i < markers; ++i) call += R"(\s*,\s*\?)";
    call += R"(\s*\))";
  }
  call += R"(\s*\})";
  return {call, [sql = std::move(sql)](vyr::testing::SqlModel& m, const std::string&, const Values& v) { return run_steps(m, v, sql); }};
}

// A procedure of the engine's T-SQL resources whose body is plain statements on the
// tables (no flow of control, no variables of its own): its parameters in order, the
// output ones marked, and its statements with ?N for the call's marker N.
struct PlainProcedure {
  std::string name;
  std::vector<std::pair<std::string, bool>> params;  // name without '@', output
  std::vector<std::string> body;                     // in T-SQL, {db}.{owner} made gisdb.vyr
};

inline std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

// The procedure of a resource text, when it is a plain one.
inline bool plain_procedure(const std::string& file_text, PlainProcedure* out) {
  std::string text;
  std::istringstream lines(file_text);
  for (std::string line; std::getline(lines, line);)
    if (trimmed(line).rfind("--", 0) != 0) text += line + "\n";
  // The head ("PROCEDURE {owner}.name (params) AS" and a line's end) is found by hand,
  // the checks of the body by the model's compiled matcher: the standard library's
  // engine, instrumented, made reading the resources most of the dialect's making (and a
  // regular expression over a whole text overflowed the stack on a long procedure).
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t name_at = std::string::npos, name_end = 0;
  for (size_t at = text.find("PROCEDURE"); at != std::string::npos && name_at == std::string::npos;
       at = text.find("PROCEDURE", at + 1)) {
    size_t k = at + 9;
    const size_t spaces = k;
    while (k < text.size() && blank(text[k])) ++k;
    if (k == spaces || text.compare(k, 8, "{owner}.") != 0) continue;
    k += 8;
    size_t e = k;
    while (e < text.size() && vyr::testing::word_char(text[e])) ++e;
    if (e > k) name_at = k, name_end = e;
  }
  if (name_at == std::string::npos) return false;
  size_t as_at = std::string::npos, body_at = 0;
  for (size_t at = text.find("AS", name_end); at != std::string::npos; at = text.find("AS", at + 1)) {
    if (at > 0 && vyr::testing::word_char(text[at - 1])) continue;
    size_t k = at + 2, last_line = std::string::npos;
    while (k < text.size() && blank(text[k])) {
      if (text[k] == '\n') last_line = k;
      ++k;
    }
    if (last_line == std::string::npos) continue;
    as_at = at, body_at = last_line + 1;
    break;
  }
  if (as_at == std::string::npos) return false;
  static const auto control = vyr::testing::compiled_pattern(
      R"(\b(IF|WHILE|DECLARE|CURSOR|EXEC|EXECUTE|RETURN)\b|\bSELECT\s+@\w+\s*=|\bSET\s+@)");
  // A text of placeholders other than the database and the owner is made per install.
  static const auto placeholder = vyr::testing::compiled_pattern(R"(\{(?!db\}|owner\})\w+\})");
  const std::string body = text.substr(body_at);
  if (control->search(body) || placeholder->search(body)) return false;
  out->name = text.substr(name_at, name_end - name_at);
  // Each "@name type" up to its comma (or the list's end), an output one ending in OUTPUT.
  const std::string params = text.substr(name_end, as_at - name_end);
  for (size_t at = params.find('@'); at != std::string::npos; at = params.find('@', at + 1)) {
    size_t k = at + 1;
    while (k < params.size() && vyr::testing::word_char(params[k])) ++k;
    if (k == at + 1 || k == params.size() || !blank(params[k])) continue;
    const size_t end = params.find_first_of(",@", k);
    if (end != std::string::npos && params[end] == '@') continue;
    std::string rest = trimmed(params.substr(k, end == std::string::npos ? std::string::npos : end - k));
    bool output = false;
    if (rest.size() >= 6) {
      std::string last = vyr::testing::lower_text(rest.substr(rest.size() - 6));
      output = last == "output" && (rest.size() == 6 || !vyr::testing::word_char(rest[rest.size() - 7]));
    }
    out->params.emplace_back(params.substr(at + 1, k - at - 1), output);
    if (end == std::string::npos) break;
    at = end - 1;
  }
  for (std::string st : vyr::testing::SqlModel::statements_of(body)) {
    st = trimmed(st);
    static const std::regex skip(R"(^(SET\s+NOCOUNT|BEGIN\s+TRAN|COMMIT\s+TRAN|SAVE\s+TRAN)\b)", std::regex::icase);
    // A BEGIN ... END block of plain statements is those statements.
    static const std::regex begin(R"(^BEGIN\s+(?!TRAN))", std::regex::icase);
    if (std::smatch b; std::regex_search(st, b, begin, std::regex_constants::match_continuous)) st = trimmed(st.substr(size_t(b.length(0))));
    if (st.empty() || st == "END" || st == "end" || std::regex_search(st, skip, std::regex_constants::match_continuous))
      continue;
    for (size_t at; (at = st.find("{db}.{owner}.")) != std::string::npos;) st.replace(at, 13, "gisdb.vyr.");
    out->body.push_back(st);
  }
  return true;
}

// The values of a call in order, its markers' and its literals' ("{? = call p (?, 1)}").
inline Values call_values(const std::string& text, const Values& bound) {
  Values out;
  size_t next = 0;
  const size_t eq = text.find('='), call = text.find("call");
  if (eq != std::string::npos && eq < call && next < bound.size()) out.push_back(bound[next++]);
  const size_t open = text.find('(', call), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return out;
  std::string args = text.substr(open + 1, close - open - 1);
  std::string cur;
  char quote = 0;
  std::vector<std::string> parts;
  for (char ch : args) {
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '\'') {
      quote = ch;
    } else if (ch == ',') {
      parts.push_back(trimmed(cur));
      cur.clear();
      continue;
    }
    cur += ch;
  }
  parts.push_back(trimmed(cur));
  for (std::string& a : parts) {
    if (a == "?") {
      out.push_back(next < bound.size() ? bound[next++] : ScriptedValue{});
      continue;
    }
    ScriptedValue v;
    if (a == "NULL" || a == "null") {
      v.null = true;
    } else {
      if (!a.empty() && (a[0] == 'N' || a[0] == 'n') && a.size() > 1 && a[1] == '\'') a.erase(0, 1);
      if (a.size() >= 2 && a.front() == '\'' && a.back() == '\'') a = a.substr(1, a.size() - 2);
      v.bytes = a;
    }
    out.push_back(v);
  }
  return out;
}

// `text` with each "@name" (any case, as a whole word) replaced by `marker`. Written by
// hand: a pattern per parameter of every procedure was most of the dialect's making.
inline std::string with_marker(const std::string& text, const std::string& name, const std::string& marker) {
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t sign = text.find('@', at);
    if (sign == std::string::npos) break;
    const size_t end = sign + 1 + name.size();
    bool hit = end <= text.size() && (end == text.size() || !vyr::testing::word_char(text[end]));
    for (size_t k = 0; hit && k < name.size(); ++k) hit = same(text[sign + 1 + k], name[k]);
    out.append(text, at, sign - at);
    if (hit) {
      out += marker;
      at = end;
    } else {
      out += '@';
      at = sign + 1;
    }
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The plain procedures of the resources below `dir`, run by the model from their own
// text: each call's values go to the parameters in order (after the return value's
// marker of a "{? = call ...}", which answers 0).
inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> resource_procedures(
    const std::string& dir) {
  std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (e.path().extension() != ".sql") continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    PlainProcedure p;
    if (!plain_procedure(ss.str(), &p)) continue;
    const std::string call = R"(\{\s*(\?\s*=\s*)?call\s+gisdb\.vyr\.)" + p.name + R"(\s*(\([^)]*\))?\s*\})";
    // The body with its parameters as markers, once for a call without and once for one
    // with a return value's marker first (which shifts the parameters' numbers by one).
    std::vector<std::string> bodies[2];
    for (size_t first = 0; first < 2; ++first)
      for (std::string st : p.body) {
        // Longer names first: @a must not take the start of @ab.
        std::vector<size_t> order(p.params.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t x, size_t y) { return p.params[x].first.size() > p.params[y].first.size(); });
        for (size_t i : order) st = with_marker(st, p.params[i].first, "?" + std::to_string(i + 1 + first));
        bodies[first].push_back(std::move(st));
      }
    out.emplace_back(call, [p, bodies](vyr::testing::SqlModel& m, const std::string& text, const Values& bound) {
      ScriptedAnswer a;
      a.known = true;
      const Values v = call_values(text, bound);
      const size_t first = v.size() > p.params.size() ? 1 : 0;
      if (first) a.outputs[1] = "0";
      for (const std::string& st : bodies[first]) {
        ScriptedAnswer r = m.answer(m.rewritten(st), v, false);
        if (!r.known) r.why = "the procedure " + p.name + ": " + r.why;
        if (!r.known || r.fails) return r;
        if (r.row_count >= 0) a.row_count = r.row_count;
      }
      return a;
    });
  }
  return out;
}

// The model's "schema.table" of a table named in one, two or three parts, bracketed or
// not: a bare name is the session's user's table, else the first schema's holding it.
inline std::string model_table(vyr::testing::SqlModel& m, const std::string& name) {
  std::string bare = m.rewritten(name);
  bare.erase(std::remove(bare.begin(), bare.end(), '['), bare.end());
  bare.erase(std::remove(bare.begin(), bare.end(), ']'), bare.end());
  if (bare.find('.') != std::string::npos) return bare;
  ScriptedValue v;
  v.bytes = bare;
  const std::string schema = first_value(
      m, {v},
      "SELECT schema_name_ FROM vyr_sys_objects WHERE name = ?1 ORDER BY schema_name_ = vyr_current_user() DESC, "
      "object_id LIMIT 1");
  return schema.empty() ? bare : schema + "." + bare;
}

// A named constraint of "schema.table" (kind as T-SQL names it, columns as listed):
// recorded, and a key or unique one made the table's unique index of its name.
// The storage a table or index `name` of `schema` was made with, as the catalogue shows
// it: a table's filegroup, an index's fill factor ("" for none given).
inline ScriptedAnswer keep_storage(vyr::testing::SqlModel& m, const std::string& schema, const std::string& name,
                                   const std::string& storage) {
  Values v(3);
  v[0].bytes = schema;
  v[1].bytes = name;
  v[2].bytes = storage;
  if (ScriptedAnswer r = m.answer("DELETE FROM vyr_model_storage WHERE schema_name_ = ?1 AND name = ?2", v, false);
      !r.known || r.fails || storage.empty())
    return r;
  return m.answer("INSERT INTO vyr_model_storage VALUES (?1, ?2, ?3)", v);
}

// The index `name` of a table of `schema` is the table's clustered one, as made (a key or
// an index said CLUSTERED); sys.indexes says so.
inline ScriptedAnswer mark_clustered(vyr::testing::SqlModel& m, const std::string& schema, const std::string& name) {
  Values v(2);
  v[0].bytes = schema;
  v[1].bytes = name;
  return m.answer("INSERT INTO vyr_model_clustered VALUES (?1, ?2)", v);
}

inline ScriptedAnswer add_constraint(vyr::testing::SqlModel& m, const std::string& table, const std::string& name,
                                     std::string kind, const std::string& columns, const std::string& clause,
                                     bool clustered = false) {
  for (char& ch : kind) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  static const std::regex blanks(R"(\s+)");
  kind = std::regex_replace(kind, blanks, " ");
  const size_t dot = table.find('.');
  Values v(5);
  v[0].bytes = table.substr(0, dot);
  v[1].bytes = table.substr(dot + 1);
  v[2].bytes = name;
  v[3].bytes = kind;
  v[4].null = clause.empty();
  v[4].bytes = clause;
  if (kind == "PRIMARY KEY" || kind == "UNIQUE")
    if (ScriptedAnswer r = m.answer("CREATE UNIQUE INDEX " + v[0].bytes + "." + name + " ON " + v[1].bytes + " (" +
                                        columns + ")",
                                    {}, false);
        !r.known || r.fails)
      return r;
  if (ScriptedAnswer r = m.answer("INSERT INTO vyr_constraints VALUES (?1, ?2, ?3, ?4, ?5)", v); !r.known || r.fails)
    return r;
  if (clustered)
    if (ScriptedAnswer r = mark_clustered(m, v[0].bytes, name); !r.known || r.fails) return r;
  std::stringstream list(columns);
  int position = 0;
  for (std::string c; std::getline(list, c, ',');) {
    c.erase(std::remove(c.begin(), c.end(), '['), c.end());
    c.erase(std::remove(c.begin(), c.end(), ']'), c.end());
    static const std::regex order(R"(\s+(ASC|DESC)\s*$)", std::regex::icase);
    c = trimmed(std::regex_replace(c, order, ""));
    if (c.empty()) continue;
    Values w(v.begin(), v.begin() + 3);
    w.push_back(ScriptedValue{});
    w.back().bytes = c;
    w.push_back(ScriptedValue{});
    w.back().bytes = std::to_string(++position);
    if (ScriptedAnswer r = m.answer("INSERT INTO vyr_constraint_columns VALUES (?1, ?2, ?3, ?4, ?5)", w);
        !r.known || r.fails)
      return r;
  }
  ScriptedAnswer a;
  a.known = true;
  return a;
}

// A check added to a table holds as the DBMS holds it: the rows there must meet it, and
// so must every row written later (SQLite adds no constraint to a table made, so a
// trigger of the check's name refuses a row that fails it).
inline ScriptedAnswer hold_check(vyr::testing::SqlModel& m, const std::string& table, const std::string& name,
                                 const std::string& clause, bool rows_there_checked) {
  const size_t dot = table.find('.');
  const std::string schema = table.substr(0, dot), bare = table.substr(dot + 1);
  ScriptedAnswer a;
  a.known = true;
  // A clause in T-SQL the model cannot evaluate (a shape's method, say) is kept only.
  const ScriptedAnswer failing = m.answer("SELECT 1 FROM " + table + " WHERE NOT (" + clause + ") LIMIT 1", {}, false);
  if (!failing.known || failing.fails) return a;
  if (rows_there_checked && !failing.rows.empty()) {
    a.fails = true;
    a.sqlstate = "23000";
    a.native = 547;
    a.message = "The ALTER TABLE statement conflicted with the CHECK constraint \"" + name +
                "\". The conflict occurred in database \"gisdb\", table \"" + table + "\".";
    return a;
  }
  for (const char* event : {"INSERT", "UPDATE"})
    if (ScriptedAnswer r = m.answer("CREATE TRIGGER " + schema + ".vyr_model_check_" + name + "_" + event + " AFTER " +
                                        event + " ON " + bare + " BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: " +
                                        name + "') FROM " + bare + " WHERE rowid = NEW.rowid AND NOT (" + clause +
                                        "); END",
                                    {}, false);
        !r.known || r.fails)
      return r;
  return a;
}

// The constraints of "schema.table" dropped, all of them for no name, and the indexes
// of the keys among them.
inline ScriptedAnswer drop_constraints(vyr::testing::SqlModel& m, const std::string& table, const std::string& name) {
  const size_t dot = table.find('.');
  Values v(3);
  v[0].bytes = table.substr(0, dot);
  v[1].bytes = table.substr(dot + 1);
  v[2].null = name.empty();
  v[2].bytes = name;
  ScriptedAnswer keys = m.answer(
      "SELECT name FROM vyr_constraints WHERE table_schema = ?1 AND table_name = ?2 AND (?3 IS NULL OR name = ?3) "
      "AND type IN ('PRIMARY KEY', 'UNIQUE')",
      v);
  for (const auto& row : keys.rows)
    if (ScriptedAnswer r = m.answer("DROP INDEX IF EXISTS " + v[0].bytes + "." + row[0], {}, false); !r.known || r.fails)
      return r;
  // A check's triggers go with it.
  ScriptedAnswer checks = m.answer(
      "SELECT name FROM vyr_constraints WHERE table_schema = ?1 AND table_name = ?2 AND (?3 IS NULL OR name = ?3) "
      "AND type = 'CHECK'",
      v);
  for (const auto& row : checks.rows)
    for (const char* event : {"INSERT", "UPDATE"})
      if (ScriptedAnswer r = m.answer("DROP TRIGGER IF EXISTS " + v[0].bytes + ".vyr_model_check_" + row[0] + "_" + event,
                                      {}, false);
          !r.known || r.fails)
        return r;
  for (const auto& row : keys.rows) {
    Values c(2);
    c[0].bytes = v[0].bytes;
    c[1].bytes = row[0];
    if (ScriptedAnswer r = m.answer("DELETE FROM vyr_model_clustered WHERE schema_name_ = ?1 AND name = ?2", c);
        !r.known || r.fails)
      return r;
  }
  for (const char* t : {"vyr_constraints", "vyr_constraint_columns"})
    if (ScriptedAnswer r = m.answer(std::string("DELETE FROM ") + t +
                                        " WHERE table_schema = ?1 AND table_name = ?2 AND (?3 IS NULL OR name = ?3)",
                                    v);
        !r.known || r.fails)
      return r;
  ScriptedAnswer a;
  a.known = true;
  return a;
}

// The triggers that keep a table's raster column whole, as SQLite triggers of the
// table's schema (so that they follow the table's renames and go with it): a value
// written must name one raster of the column's raster table, held by no other row; a
// raster no row names any more once a row is deleted or its value changed is marked for
// the orphan scan (its flags set to its id). A T-SQL trigger runs once a statement,
// SQLite's once a row: the effect is the same here.
inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> raster_column_triggers() {
  std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> p;
  p.emplace_back(
      R"(^\s*CREATE\s+TRIGGER\s+\[?((INSERT_)?RASTER_LAYER_\d+)\]?\s+ON\s+([\w.\[\]]+)\s+FOR\s+[\s\S]*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
        static const std::regex head(R"(^\s*CREATE\s+TRIGGER\s+\[?((INSERT_)?RASTER_LAYER_\d+)\]?\s+ON\s+([\w.\[\]]+))",
                                     std::regex::icase);
        // A history table's trigger only marks orphans: versions of a row share a raster.
        static const std::regex column(R"(\b[id]\.\[?(\w+)\]?\s+IS\s+NOT\s+NULL)", std::regex::icase);
        static const std::regex rasters(R"(\bFROM\s+([\w.\[\]]+)\s+r\b)", std::regex::icase);
        std::smatch h, c, r;
        ScriptedAnswer a;
        a.known = true;
        if (!std::regex_search(text, h, head) || !std::regex_search(text, c, column) ||
            !std::regex_search(text, r, rasters)) {
          a.fails = true;
          a.sqlstate = "42000";
          a.message = "the model reads no such raster column trigger";
          return a;
        }
        const std::string name = h[1].str(), table = model_table(m, h[3].str()), ras = model_table(m, r[1].str());
        const size_t dot = table.find('.');
        const std::string schema = table.substr(0, dot), bare = table.substr(dot + 1), col = c[1].str();
        if (ras.substr(0, ras.find('.')) != schema) {
          a.fails = true;
          a.sqlstate = "42000";
          a.message = "the model keeps a raster column's triggers only beside its raster table";
          return a;
        }
        const std::string ras_bare = ras.substr(ras.find('.') + 1);
        const bool checked = text.find("Integrity error") != std::string::npos,
                   marked = text.find("raster_flags") != std::string::npos;
        const std::string checks = !checked ? std::string() :
            "SELECT RAISE(ABORT, 'Integrity error ...') WHERE NEW." + col + " IS NOT NULL AND NEW." + col +
            " NOT IN (SELECT raster_id FROM " + ras_bare + "); SELECT RAISE(ABORT, 'Duplicate key in Raster "
            "column.') WHERE NEW." + col + " IS NOT NULL AND (SELECT count(*) FROM " + bare + " WHERE " + col +
            " = NEW." + col + ") > 1; ";
        const std::string orphan = !marked ? std::string() : "UPDATE " + ras_bare + " SET raster_flags = raster_id WHERE raster_id = OLD." + col +
                                   " AND raster_id NOT IN (SELECT " + col + " FROM " + bare + " WHERE " + col +
                                   " IS NOT NULL); ";
        std::vector<std::string> made;
        // A trigger that does nothing here is kept all the same (SQLite's takes one statement).
        const auto body = [](const std::string& steps) { return " BEGIN " + (steps.empty() ? "SELECT 1; " : steps) + "END"; };
        if (h[2].matched) {
          made.push_back("CREATE TRIGGER " + schema + "." + name + " AFTER INSERT ON " + bare + body(checks));
        } else {
          made.push_back("CREATE TRIGGER " + schema + "." + name + " AFTER DELETE ON " + bare + body(orphan));
          made.push_back("CREATE TRIGGER " + schema + "." + name + "_vyr_model_update AFTER UPDATE OF " + col + " ON " +
                         bare + body(checks + orphan));
        }
        for (const std::string& sql : made)
          if (ScriptedAnswer done = m.answer(sql, {}, false); !done.known || done.fails) return done;
        return a;
      });
  // A column dropped: SQLite refuses while a trigger names it, T-SQL lets the trigger be
  // (and the back-end drops it next), so the raster triggers that name it go first.
  p.emplace_back(R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+DROP\s+COLUMN\s+\[?\w+\]?\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   static const std::regex drop(R"(^\s*ALTER\s+TABLE\s+([\w.\[\]]+)\s+DROP\s+COLUMN\s+\[?(\w+)\]?)",
                                                std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, drop);
                   const std::string table = model_table(m, g[1].str());
                   const size_t dot = table.find('.');
                   if (dot != std::string::npos) {
                     Values w(2);
                     w[0].bytes = table.substr(dot + 1);
                     w[1].bytes = g[2].str();
                     const ScriptedAnswer named = m.answer(
                         "SELECT name FROM " + table.substr(0, dot) +
                             ".sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE AND name LIKE "
                             "'%RASTER\\_LAYER\\_%' ESCAPE '\\' AND (instr(lower(sql), lower('NEW.' || ?2)) > 0 OR "
                             "instr(lower(sql), lower('OLD.' || ?2)) > 0)",
                         w, false);
                     for (const auto& row : named.rows)
                       if (ScriptedAnswer r = m.answer("DROP TRIGGER IF EXISTS " + table.substr(0, dot) + "." + row[0],
                                                       {}, false);
                           !r.known || r.fails)
                         return r;
                   }
                   // The views over the table stay, as on SQL Server.
                   return trig::views_aside(m, [&] { return m.answer(m.rewritten(text), v); });
                 });
  // Dropped, of the schema named or else of the session's user; one that is not there is
  // no failure (the back-end drops every trigger a column may have).
  p.emplace_back(R"(^\s*DROP\s+TRIGGER\s+(\[?\w+\]?\.)?\[?(INSERT_)?RASTER_LAYER_\d+\]?\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex drop(R"(^\s*DROP\s+TRIGGER\s+(\[?(\w+)\]?\.)?\[?(\w+)\]?)",
                                                std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, drop);
                   const std::string schema = g[2].matched ? g[2].str() : m.user(), name = g[3].str();
                   for (const std::string& t : {name, name + "_vyr_model_update"})
                     if (ScriptedAnswer r = m.answer("DROP TRIGGER IF EXISTS " + schema + "." + t, {}, false);
                         !r.known || r.fails)
                       return r;
                   ScriptedAnswer a;
                   a.known = true;
                   return a;
                 });
  return p;
}

// The engine's procedures: what each does to the tables, as its T-SQL text says.
// A table's identity read as IDENT_SEED, IDENT_INCR, IDENT_CURRENT and sys.identity_columns
// give it: four 64-bit values.
inline constexpr const char* kIdentityRead =
    R"(^SELECT CAST\(IDENT_SEED\(\?\) AS BIGINT\), CAST\(IDENT_INCR\(\?\) AS BIGINT\), CAST\(IDENT_CURRENT\(\?\) AS BIGINT\), CAST\(\(SELECT last_value FROM sys\.identity_columns WHERE object_id = OBJECT_ID\(\?\)\) AS BIGINT\)$)";
// A refusal of an identity statement, as the DBMS words it.
inline ScriptedAnswer mss_identity_refusal(int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = true, a.fails = true, a.sqlstate = "42000", a.native = native, a.message = message;
  return a;
}
// The DBMS's refusal of a row's own number for a table's identity column while
// IDENTITY_INSERT is off (544), quoted for the trigger's SQL literal it goes in.
inline std::string mss_identity_insert_refusal(const std::string& table) {
  return "Cannot insert explicit value for identity column in table ''" + table +
         "'' when IDENTITY_INSERT is set to OFF.";
}
// The identity of a table named in one, two or three parts: `numbered` when the model
// keeps one for it. No such table is the DBMS's refusal.
struct IdentityRow {
  bool numbered = false;
  std::string schema, table, column;
};
inline ScriptedAnswer identity_row(vyr::testing::SqlModel& m, const std::string& name, IdentityRow* row) {
  const std::string full = model_table(m, name);
  const size_t dot = full.find('.');
  row->schema = dot == std::string::npos ? m.user() : full.substr(0, dot);
  row->table = dot == std::string::npos ? full : full.substr(dot + 1);
  for (char c : row->schema + row->table)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return mss_identity_refusal(208, "Invalid object name '" + name + "'.");
  Values v(2);
  v[0].bytes = row->schema, v[1].bytes = row->table;
  bool none = false;
  (void)first_value(m, v, "SELECT 1 FROM vyr_sys_objects WHERE schema_name_ = ?1 COLLATE NOCASE AND name = ?2 COLLATE NOCASE",
                    &none);
  if (none) {
    ScriptedAnswer a;
    a.known = true, a.fails = true, a.sqlstate = "42S02", a.native = 208, a.message = "Invalid object name '" + name + "'.";
    return a;
  }
  ScriptedAnswer a = m.answer("SELECT col FROM " + row->schema + ".vyr_model_identity WHERE name = ?2", v, false);
  row->numbered = a.known && !a.fails && !a.rows.empty();
  if (row->numbered) row->column = a.rows[0][0];
  ScriptedAnswer ok;
  ok.known = true;
  return ok;
}
// A one-row query of the identity's seed, step and last value given: the larger of the
// number kept and the rows' largest, which a row bringing its own number moves on; NULL
// while no row was ever in.
inline std::string identity_current(const IdentityRow& row) {
  const std::string t = row.schema + ".\"" + row.table + "\"";
  return "SELECT i.seed, i.step, CASE WHEN i.last IS NULL AND (SELECT MAX(\"" + row.column + "\") FROM " + t +
         ") IS NULL THEN NULL ELSE MAX(IFNULL(i.last, i.seed - i.step), IFNULL((SELECT MAX(\"" + row.column +
         "\") FROM " + t + "), i.seed - i.step)) END AS last FROM " + row.schema +
         ".vyr_model_identity i WHERE i.name = '" + row.table + "'";
}

inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> procedures() {
  std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> p;
  // A savepoint of the connection's transaction and the rollback to it: nothing outside
  // a transaction.
  p.emplace_back(R"(^IF @@TRANCOUNT > 0 (SAVE|ROLLBACK) TRANSACTION \w+$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   const std::string name = text.substr(text.find_last_of(' ') + 1);
                   if (text.find(" SAVE ") != std::string::npos)
                     m.savepoint(name);
                   else
                     m.rollback_to_savepoint(name);
                   ScriptedAnswer a;
                   a.known = true;
                   return a;
                 });
  // An index rebuild (one index or all of a table's) changes no row: the model counts
  // the builds, which the bed reads as the index's build mark.
  p.emplace_back(R"(^\s*ALTER\s+INDEX\s+(\[?\w+\]?)\s+ON\s+([\w.\[\]]+)\s+REBUILD\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex form(R"(^\s*ALTER\s+INDEX\s+(\[?\w+\]?)\s+ON\s+([\w.\[\]]+)\s+REBUILD\s*$)",
                                                std::regex::icase);
                   std::smatch g;
                   ScriptedAnswer a;
                   a.known = true;
                   if (!std::regex_match(text, g, form)) return a;
                   std::string index = g[1].str();
                   index.erase(std::remove(index.begin(), index.end(), '['), index.end());
                   index.erase(std::remove(index.begin(), index.end(), ']'), index.end());
                   std::string table = model_table(m, g[2].str());
                   // A three-part name keeps its table's schema and name.
                   if (std::count(table.begin(), table.end(), '.') == 2) table.erase(0, table.find('.') + 1);
                   Values v(3);
                   v[0].bytes = table.substr(0, table.find('.'));
                   v[1].bytes = table.substr(table.find('.') + 1);
                   v[2].bytes = index;
                   return m.answer("INSERT INTO vyr_model_index_builds VALUES (?1, ?2, ?3)", v);
                 });
  // A batch of ALTER TABLE statements: each in turn, as the DBMS runs them.
  p.emplace_back(R"(^\s*ALTER\s+TABLE\s[^;]*;\s*ALTER\s+TABLE\s[\s\S]*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   ScriptedAnswer a;
                   for (const std::string& one : vyr::testing::SqlModel::statements_of(text)) {
                     a = m.execute(one, {}, m.user());
                     if (!a.known || a.fails) return a;
                   }
                   return a;
                 });
  // Several columns added by one ALTER TABLE: one ADD COLUMN each, as SQLite takes them;
  // a default cast to its type is the literal, a moment's as the model keeps moments.
  p.emplace_back(R"(^\s*(?:ALTER|alter)\s+(?:TABLE|table)\s+[\w.\[\]]+\s+(?:ADD|add)\s+(?!CONSTRAINT\b|constraint\b)[^,()]*(\([^()]*\)[^,()]*)*,[\s\S]*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   static const std::regex head(R"(^\s*alter\s+table\s+([\w.\[\]]+)\s+add\s+)", std::regex::icase);
                   static const std::regex cast(R"(\bdefault\s+cast\s*\(\s*('[^']*')\s+as\s+\w+\s*\))",
                                                std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, head, std::regex_constants::match_continuous);
                   const std::string table = g[1].str(), list = g.suffix().str();
                   std::vector<std::string> columns(1);
                   int depth = 0;
                   for (char ch : list) {
                     if (ch == '(') ++depth;
                     if (ch == ')') --depth;
                     if (ch == ',' && depth == 0) {
                       columns.emplace_back();
                       continue;
                     }
                     columns.back() += ch;
                   }
                   ScriptedAnswer a;
                   for (const std::string& c : columns) {
                     static const std::regex zero_fraction(R"('(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.0*')");
                     const std::string column = std::regex_replace(std::regex_replace(c, cast, "DEFAULT $1"),
                                                                   zero_fraction, "'$1'");
                     a = m.answer(m.rewritten("ALTER TABLE " + table + " ADD " + column), v, false);
                     if (!a.known || a.fails) return a;
                   }
                   return a;
                 });
  // The tables and views the session may read, as the DBMS's catalogue procedure lists
  // them: its own, any with a grant of SELECT to it or PUBLIC, every one for the
  // administrator; the engine's and the system's schemas are not checked.
  p.emplace_back(R"(^\s*\{\s*call\s+sp_tables\s*\}\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values&) {
                   return m.answer(
                       "SELECT TABLE_CATALOG AS TABLE_QUALIFIER, TABLE_SCHEMA AS TABLE_OWNER, TABLE_NAME, CASE "
                       "TABLE_TYPE WHEN 'VIEW' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, CAST(NULL AS VARCHAR(254)) "
                       "AS REMARKS FROM vyr_information_tables t WHERE t.TABLE_SCHEMA IN (vyr_current_user(), 'vyr', "
                       "'dbo') OR vyr_current_user() = 'vyr' OR EXISTS (SELECT 1 FROM vyr_model_grants g WHERE "
                       "g.schema_name_ = t.TABLE_SCHEMA AND g.table_name = t.TABLE_NAME AND g.privilege = 'SELECT' "
                       "AND g.grantee IN (vyr_current_user(), 'public')) ORDER BY 4, 2, 3",
                       {}, false);
                 });
  // The DBMS's own rename of a table, or of a column (its name ending in the column's):
  // the object's name in one to four parts, bracketed or not, the new name bare.
  p.emplace_back(R"(\{\s*call\s+sp_rename\s*\(\s*\?\s*,\s*\?\s*(,\s*'(COLUMN|column)'\s*)?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   const bool column = text.find("'COLUMN'") != std::string::npos || text.find("'column'") != std::string::npos;
                   std::vector<std::string> parts;
                   std::string part;
                   for (char ch : arg(v, 1) + ".") {
                     if (ch == '[' || ch == ']') continue;
                     if (ch != '.') {
                       part += ch;
                       continue;
                     }
                     parts.push_back(part);
                     part.clear();
                   }
                   ScriptedAnswer a;
                   const size_t table_parts = parts.size() - (column ? 1 : 0);
                   if (table_parts < 2 || table_parts > 3 || arg(v, 2).empty()) {
                     a.known = true;
                     a.fails = true;
                     a.sqlstate = "42000";
                     a.native = 15248;
                     a.message = "Either the parameter @objname is ambiguous or the claimed @objtype is wrong.";
                     return a;
                   }
                   const std::string table = parts[table_parts - 2] + "." + parts[table_parts - 1];
                   const std::string to = "\"" + arg(v, 2) + "\"";
                   ScriptedAnswer renamed = trig::views_aside(m, [&] {
                     return m.answer(column ? "ALTER TABLE " + table + " RENAME COLUMN \"" + parts.back() + "\" TO " + to
                                            : "ALTER TABLE " + table + " RENAME TO " + to,
                                     {}, false);
                   });
                   if (column || !renamed.known || renamed.fails) return renamed;
                   // A table's grants stay with it under its new name.
                   const ScriptedAnswer grants = vyr::testing::model_grants_follow_rename(
                       m, parts[table_parts - 2], parts[table_parts - 1], arg(v, 2));
                   return !grants.known || grants.fails ? grants : renamed;
                 });
  // A block of ids of a type: the old base is the output; type -1 asks the release.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_get_primary_oid\s*\(\?,\?,\?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer a;
                   a.known = true;
                   if (arg(v, 1) == "-1") {
                     a.outputs[3] = "3";
                     return a;
                   }
                   bool none = false;
                   const std::string base =
                       first_value(m, v, "SELECT base_id FROM vyr.VYR_object_ids WHERE id_type = ?1", &none);
                   if (ScriptedAnswer u = m.answer(
                           "UPDATE vyr.VYR_object_ids SET base_id = base_id + ?2 WHERE id_type = ?1", v, false);
                       !u.known || u.fails)
                     return u;
                   a.outputs[3] = none ? "<null>" : base;
                   return a;
                 });
  p.push_back(procedure("VYR_server_config_insert", 3,
                        {"INSERT INTO vyr.VYR_server_config (prop_name, char_prop_value, num_prop_value) VALUES "
                         "(UPPER(?1), ?2, ?3) ON CONFLICT (prop_name) DO UPDATE SET char_prop_value = ?2, "
                         "num_prop_value = ?3"}));
  // A connection's process row, as its session's login wrote it (the DBMS's session id
  // is the bed's one).
  p.push_back(procedure(
      "VYR_pinfo_def_insert", 7,
      {"INSERT INTO vyr.VYR_process_information (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, "
       "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed, "
       "table_name) VALUES (?1, 51, ?2, datetime('now', 'localtime'), 0, 0, 0, 0, 0, 0, 0, 0, vyr_current_user(), "
       "?3, ?4, ?5, ?6, ?7)"}));
  // A lock of a state or a table: a live holder of a lock it conflicts with refuses it
  // (-49); a holder without its process row is gone, and so are its locks.
  auto lock = [](const std::string& table, const std::string& own, const std::string& conflict,
                 const std::string& row) {
    return [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
      ScriptedAnswer a;
      a.known = true;
      for (const std::string& st :
           {own, "DELETE FROM vyr." + table + " WHERE vyr_id NOT IN (SELECT vyr_id FROM vyr.VYR_process_information)"})
        if (st.empty()) {
          continue;
        } else if (ScriptedAnswer r = m.answer(st, v, false); !r.known || r.fails) {
          return r;
        }
      bool none = false;
      if (!conflict.empty()) {
        first_value(m, v, "SELECT 1 FROM vyr." + table + " WHERE " + conflict, &none);
        if (!none) {
          a.outputs[1] = "-49";
          return a;
        }
      }
      if (ScriptedAnswer r = m.answer("INSERT INTO vyr." + table + " " + row, v, false); !r.known || r.fails) return r;
      a.outputs[1] = "0";
      return a;
    };
  };
  // 2 connection, 3 state, 4 automatic, 5 kind ('M' marks are not checked).
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_state_lock_def_insert\s*\(\?,\?,\?,\?\)\s*\})",
                 [lock](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   const bool mark = arg(v, 5) == "M";
                   return lock("VYR_state_locks",
                               mark ? "" : "DELETE FROM vyr.VYR_state_locks WHERE vyr_id = ?2 AND state_id = ?3 AND "
                                           "autolock = ?4 AND lock_type <> 'M'",
                               mark ? "" : "lock_type <> 'M' AND ((state_id = ?3 AND (vyr_id <> ?2 OR autolock = ?4) "
                                           "AND (lock_type = 'E' OR ?5 = 'E')) OR lock_type = 'X' OR ?5 = 'X')",
                               "(vyr_id, state_id, autolock, lock_type) VALUES (?2, ?3, ?4, ?5)")(m, text, v);
                 });
  // 2 connection, 3 registration, 4 kind.
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_table_lock_def_insert\s*\(\?,\s*\?,\s*\?\)\s*\})",
                 lock("VYR_table_locks", "DELETE FROM vyr.VYR_table_locks WHERE vyr_id = ?2 AND registration_id = ?3",
                      "registration_id = ?3 AND (lock_type = 'E' OR ?4 = 'E')",
                      "(vyr_id, registration_id, lock_type) VALUES (?2, ?3, ?4)"));
  // 2 connection, 3 state, 4 automatic, 5 marks too: -48 when there was no such lock.
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_state_lock_def_delete\s*\(\?,\?,\?,\?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer r = m.answer(
                       "DELETE FROM vyr.VYR_state_locks WHERE vyr_id = ?2 AND state_id = ?3 AND autolock = ?4 AND "
                       "(?5 <> 0 OR lock_type <> 'M')",
                       v, false);
                   if (!r.known || r.fails) return r;
                   ScriptedAnswer a;
                   a.known = true;
                   a.outputs[1] = r.row_count == 0 ? "-48" : "0";
                   return a;
                 });
  // 2 connection, 3 registration: -48 when there was no such lock.
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_table_lock_def_delete\s*\(\?,\s*\?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer r = m.answer(
                       "DELETE FROM vyr.VYR_table_locks WHERE vyr_id = ?2 AND registration_id = ?3", v, false);
                   if (!r.known || r.fails) return r;
                   ScriptedAnswer a;
                   a.known = true;
                   a.outputs[1] = r.row_count == 0 ? "-48" : "0";
                   return a;
                 });
  // A layer lock (2 connection, 3 layer, 4 automatic, 5 kind, 6-9 its area, none for the
  // whole layer): a live holder of a lock it conflicts with refuses it (-49) and the
  // caller keeps what it held; a holder without its process row is gone, and so are its
  // locks. Placing one first drops the caller's lock of its automatic value unless that
  // is automatic; changing one first drops it, -48 when there was none.
  auto layer_lock = [](bool change) {
    return [change](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
      ScriptedAnswer a;
      a.known = true;
      const std::string own = "vyr_id = ?2 AND layer_id = ?3 AND autolock = ?4";
      const std::string replaced = change ? own : own + " AND ?4 <> 'Y'";
      bool none = true;
      if (change) {
        first_value(m, v, "SELECT 1 FROM vyr.VYR_layer_locks WHERE " + own, &none);
        if (none) {
          a.outputs[1] = "-48";
          return a;
        }
      }
      if (ScriptedAnswer r = m.answer(
              "DELETE FROM vyr.VYR_layer_locks WHERE vyr_id NOT IN (SELECT vyr_id FROM vyr.VYR_process_information)",
              v, false);
          !r.known || r.fails)
        return r;
      first_value(m, v,
                  "SELECT 1 FROM vyr.VYR_layer_locks WHERE layer_id = ?3 AND (vyr_id <> ?2 OR autolock = ?4) AND "
                  "(lock_type = 'E' OR ?5 = 'E') AND (minx IS NULL OR ?6 IS NULL OR (maxx >= ?6 AND maxy >= ?7 AND "
                  "?8 >= minx AND ?9 >= miny)) AND NOT (" + replaced + ")",
                  &none);
      if (!none) {
        a.outputs[1] = "-49";
        return a;
      }
      ScriptedAnswer r = run_steps(
          m, v,
          {"DELETE FROM vyr.VYR_layer_locks WHERE " + replaced,
           "INSERT INTO vyr.VYR_layer_locks (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy) VALUES "
           "(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"});
      if (!r.known || r.fails) return r;
      a.outputs[1] = "0";
      return a;
    };
  };
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_layer_lock_def_insert\s*\((\s*\?\s*,){7}\s*\?\s*\)\s*\})",
                 layer_lock(false));
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_layer_lock_def_update\s*\((\s*\?\s*,){7}\s*\?\s*\)\s*\})",
                 layer_lock(true));
  // 2 connection, 3 layer, 4 automatic: -48 when there was no such lock.
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_layer_lock_def_delete\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer r = m.answer(
                       "DELETE FROM vyr.VYR_layer_locks WHERE vyr_id = ?2 AND layer_id = ?3 AND autolock = ?4", v,
                       false);
                   if (!r.known || r.fails) return r;
                   ScriptedAnswer a;
                   a.known = true;
                   a.outputs[1] = r.row_count == 0 ? "-48" : "0";
                   return a;
                 });
  // A trim's first step (1 the high state, 2 the low): into the base state (low 0) the
  // high state's children and versions move under state 0, their lineage names marked
  // negative, and the high state goes; else the high state takes the low one's parent,
  // its lineage name marked negative.
  p.push_back(procedure(
      "VYR_state_trim_pre_delete", 2,
      {"DELETE FROM vyr.VYR_mvtables_modified WHERE state_id = ?1 AND ?2 = 0",
       "DELETE FROM vyr.VYR_state_lineages WHERE lineage_id = ?1 AND ?2 = 0",
       "INSERT INTO vyr.VYR_state_lineages (lineage_name, lineage_id) SELECT 0, 0 WHERE ?2 = 0 AND NOT EXISTS "
       "(SELECT 1 FROM vyr.VYR_state_lineages WHERE lineage_name = 0 AND lineage_id = 0)",
       "UPDATE vyr.VYR_states SET parent_state_id = 0, owner = 'vyr', closing_time = IFNULL(closing_time, "
       "datetime('now', 'localtime')), lineage_name = 0 WHERE state_id = 0 AND ?2 = 0",
       "UPDATE vyr.VYR_states SET lineage_name = -lineage_name WHERE parent_state_id = ?1 AND ?2 = 0",
       "UPDATE vyr.VYR_states SET parent_state_id = 0 WHERE parent_state_id = ?1 AND ?2 = 0",
       "UPDATE vyr.VYR_versions SET state_id = 0 WHERE state_id = ?1 AND ?2 = 0",
       "DELETE FROM vyr.VYR_states WHERE state_id = ?1 AND ?2 = 0",
       "UPDATE vyr.VYR_states SET parent_state_id = (SELECT parent_state_id FROM vyr.VYR_states WHERE state_id = "
       "?2), lineage_name = -lineage_name WHERE state_id = ?1 AND ?2 <> 0"}));
  // The trim's last step: the lineage names marked negative made positive again.
  p.push_back(procedure(
      "VYR_state_def_trim_states", 2,
      {"UPDATE vyr.VYR_states SET lineage_name = -lineage_name WHERE lineage_name < 0 AND parent_state_id = 0 AND "
       "?2 = 0",
       "UPDATE vyr.VYR_states SET lineage_name = -lineage_name WHERE state_id = ?1 AND ?2 <> 0"}));
  // Its row count stays on (NOCOUNT OFF): the caller tells "nothing deleted" from it.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_dbtune_def_delete\s*\(\s*\?\s*,\s*\?\s*\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   return m.answer(
                       "DELETE FROM vyr.VYR_dbtune WHERE keyword = ?1 AND (?2 IS NULL OR parameter_name = ?2)", v);
                 });
  // A version: a name in use takes the next free suffix under the name rule 1, else
  // is refused. 1 the return, 2 the name (its output the name given), 3 owner, 4 id,
  // 5 status, 6 state, 7 description, 8-10 the parent's name, owner and id, 11 the time,
  // 12 the name rule.
  p.emplace_back(
      R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_versions_def_insert\s*\((\s*\?\s*,){10}\s*\?\s*\)\s*\})",
      [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
        ScriptedAnswer a;
        a.known = true;
        std::string base = arg(v, 2);
        while (!base.empty() && base.back() == ' ') base.pop_back();
        for (int suffix = 0;; ++suffix) {
          Values w = v;
          w[1].null = false;
          w[1].bytes = suffix ? base + std::to_string(suffix) : base;
          ScriptedAnswer r = m.answer(
              "INSERT INTO vyr.VYR_versions (name, owner, version_id, status, state_id, description, parent_name, "
              "parent_owner, parent_version_id, creation_time) VALUES (?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
              w, false);
          if (!r.known) return r;
          if (!r.fails) {
            a.outputs[1] = "0";
            a.outputs[2] = w[1].bytes;
            return a;
          }
          const bool taken = r.sqlstate == "23000" && first_value(m, w, "SELECT 1 FROM vyr.VYR_versions WHERE "
                                                                          "name = ?2 AND owner = ?3") == "1";
          if (!taken || arg(v, 12) != "1" || w[1].bytes.size() > 64) {
            r.sqlstate = "42000";
            r.native = 50000;
            r.message = taken ? "Version " + base + " already exists." : "Unable to create version " + base;
            return r;
          }
        }
      });
  // A state on its parent's lineage, or on a lineage of its own when a sibling holds the
  // parent's: `state`, `owner`, `parent`, `lineage` (its output the state's lineage),
  // `closed` its closing time (or NULL) and `made` its creation time's output.
  auto insert_state = [](vyr::testing::SqlModel& m, const Values& v, int state, int owner, int parent, int lineage,
                         bool closed, int made, ScriptedAnswer* a) {
    const std::string now = first_value(m, v, "SELECT datetime('now', 'localtime')");
    Values w = v;
    ScriptedValue t;
    t.bytes = now;
    ScriptedValue c;
    c.null = !closed;
    c.bytes = closed ? now : "";
    w.push_back(t);  // ?N-1: the creation time
    w.push_back(c);  // ?N: the closing time
    const std::string n = std::to_string(v.size() + 1), cl = std::to_string(v.size() + 2);
    const std::string s = std::to_string(state), o = std::to_string(owner), p = std::to_string(parent),
                      l = std::to_string(lineage);
    const std::string insert = "INSERT INTO vyr.VYR_states (state_id, owner, creation_time, closing_time, "
                               "parent_state_id, lineage_name) VALUES (?" + s + ", ?" + o + ", ?" + n + ", ?" + cl +
                               ", ?" + p + ", ";
    ScriptedAnswer r = m.answer(insert + "?" + l + ")", w, false);
    std::string line = arg(v, size_t(lineage));
    if (r.known && r.fails && r.sqlstate == "23000") {
      r = m.answer(insert + "?" + s + ")", w, false);
      if (r.known && !r.fails) {
        r = m.answer("INSERT INTO vyr.VYR_state_lineages (lineage_name, lineage_id) SELECT ?" + s +
                         ", lineage_id FROM vyr.VYR_state_lineages WHERE lineage_name = ?" + l + " AND lineage_id <= ?" +
                         p,
                     w, false);
        line = arg(v, size_t(state));
      }
    }
    if (!r.known || r.fails) {
      *a = r;
      return false;
    }
    Values x = w;
    x[size_t(lineage) - 1].null = false;
    x[size_t(lineage) - 1].bytes = line;
    r = m.answer("INSERT INTO vyr.VYR_state_lineages (lineage_name, lineage_id) VALUES (?" + l + ", ?" + s + ")", x,
                 false);
    if (!r.known || r.fails) {
      *a = r;
      return false;
    }
    a->known = true;
    a->outputs[lineage] = line;
    a->outputs[made] = now;
    return true;
  };
  // 1 state, 2 owner, 3 parent, 4 lineage, 5 connection, 6 open (1) or closed (2), 7
  // the creation time: the state and its connection's mark.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_state_def_insert\s*\((\s*\?\s*,){6}\s*\?\s*\)\s*\})",
                 [insert_state](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer a;
                   if (!insert_state(m, v, 1, 2, 3, 4, arg(v, 6) == "2", 7, &a)) return a;
                   ScriptedAnswer r = m.answer(
                       "INSERT INTO vyr.VYR_state_locks (vyr_id, state_id, autolock, lock_type) VALUES (?5, ?1, 'Y', "
                       "'M')",
                       v, false);
                   return !r.known || r.fails ? r : a;
                 });
  // 1 state, 2 owner, 3 parent, 4 lineage, 5 connection, 6 the creation time: the
  // parent closed, the new state open and locked by its connection.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_state_new_edit\s*\((\s*\?\s*,){5}\s*\?\s*\)\s*\})",
                 [insert_state](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer a;
                   ScriptedAnswer r = m.answer(
                       "UPDATE vyr.VYR_states SET closing_time = datetime('now', 'localtime') WHERE state_id = ?3 AND "
                       "closing_time IS NULL",
                       v, false);
                   if (!r.known || r.fails) return r;
                   if (!insert_state(m, v, 1, 2, 3, 4, false, 6, &a)) return a;
                   r = m.answer(
                       "INSERT INTO vyr.VYR_state_locks (vyr_id, state_id, autolock, lock_type) VALUES (?5, ?1, 'N', "
                       "'E')",
                       v, false);
                   return !r.known || r.fails ? r : a;
                 });
  // A lineage's change stamp: the time given, or a second past the one kept (whole seconds
  // compared, as above).
  p.push_back(procedure(
      "VYR_last_lineage_mod_def_insert", 2,
      {"INSERT INTO vyr.VYR_lineages_modified (lineage_name, time_last_modified) VALUES (?1, ?2) ON CONFLICT "
       "(lineage_name) DO UPDATE SET time_last_modified = CASE WHEN CAST(strftime('%s', ?2) AS INTEGER) > "
       "CAST(strftime('%s', time_last_modified) AS INTEGER) THEN ?2 ELSE "
       "datetime(time_last_modified, '+1 second') END"}));
  // Procedures whose return value (under "{? = call ...}") tells a refusal: the steps run
  // on the parameters as ?1.. (the return value's marker left out), `refuse` a query whose
  // first value, when it has one, is returned instead of running them.
  auto returning = [](const std::string& name, std::string refuse, std::vector<std::string> steps) {
    const std::string call = R"(\{\s*(\?\s*=\s*)?call\s+gisdb\.vyr\.)" + name + R"(\s*(\([^)]*\))?\s*\})";
    return std::pair<std::string, vyr::testing::SqlDialect::Procedure>(
        call, [refuse, steps](vyr::testing::SqlModel& m, const std::string& text, const Values& bound) {
          Values v = call_values(text, bound);
          const bool returns = text.find('=') != std::string::npos && text.find('=') < text.find("call");
          if (returns) v.erase(v.begin());
          ScriptedAnswer a;
          a.known = true;
          bool none = true;
          const std::string code = refuse.empty() ? std::string() : first_value(m, v, refuse, &none);
          if (!none) {
            if (returns) a.outputs[1] = code;
            return a;
          }
          a = run_steps(m, v, steps);
          if (a.known && !a.fails && returns) a.outputs[1] = "0";
          return a;
        });
  };
  // 1 state, 2 open (1) or closed (2), 3 the time's output.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_state_def_update\s*\(\?,\s*\?,\s*\?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   const std::string now = first_value(m, v, "SELECT datetime('now', 'localtime')");
                   ScriptedAnswer r = m.answer(
                       "UPDATE vyr.VYR_states SET closing_time = CASE WHEN ?2 = 2 THEN datetime('now', 'localtime') "
                       "END WHERE state_id = ?1",
                       v, false);
                   if (!r.known || r.fails) return r;
                   ScriptedAnswer a;
                   a.known = true;
                   a.outputs[3] = now;
                   return a;
                 });
  // Up to eight states; the first alone (the second -1) only when it has no children.
  const std::string ids = "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
  p.push_back(returning(
      "VYR_state_def_delete",
      "SELECT 50175 WHERE ?2 = -1 AND EXISTS (SELECT 1 FROM vyr.VYR_states WHERE parent_state_id = ?1 AND state_id <> "
      "?1)",
      {"DELETE FROM vyr.VYR_mvtables_modified WHERE state_id IN " + ids,
       "DELETE FROM vyr.VYR_state_lineages WHERE lineage_name IN (SELECT ABS(S1.lineage_name) FROM vyr.VYR_states S1 "
       "WHERE S1.state_id IN " + ids + " AND NOT EXISTS (SELECT 1 FROM vyr.VYR_states S2 WHERE ABS(S2.lineage_name) "
       "= ABS(S1.lineage_name) AND S2.state_id NOT IN " + ids + "))",
       "DELETE FROM vyr.VYR_states WHERE state_id IN " + ids,
       "DELETE FROM vyr.VYR_state_locks WHERE state_id IN " + ids +
           " AND state_id <> 0 AND autolock = 'Y' AND lock_type = 'E'"}));
  // A registration's row goes, and its columns' rows with it as the column registry's
  // cascading key takes them (the model enforces no keys); its rename takes them along.
  const std::string registration_columns =
      "EXISTS (SELECT 1 FROM vyr.VYR_table_registry r WHERE r.registration_id = ?2 AND "
      "VYR_column_registry.database_name = r.database_name AND VYR_column_registry.table_name = r.table_name AND "
      "VYR_column_registry.owner = r.owner)";
  p.push_back(returning("VYR_registry_def_delete", "",
                        {std::regex_replace("DELETE FROM vyr.VYR_column_registry WHERE " + registration_columns,
                                            std::regex(R"(\?2)"), "?1"),
                         "DELETE FROM vyr.VYR_mvtables_modified WHERE registration_id = ?1",
                         "DELETE FROM vyr.VYR_table_registry WHERE registration_id = ?1"}));
  // 1 owner, 2 name: an index definition goes with its tags, as their cascading key
  // takes them.
  p.push_back(returning("VYR_xml_indexes_def_delete", "",
                        {"DELETE FROM vyr.VYR_xml_index_tags WHERE index_id IN (SELECT index_id FROM "
                         "vyr.VYR_xml_indexes WHERE owner = ?1 AND index_name = ?2)",
                         "DELETE FROM vyr.VYR_xml_indexes WHERE owner = ?1 AND index_name = ?2"}));
  // 1 the new name, 2 the registration: its columns' rows and its metadata rows follow.
  p.push_back(returning(
      "VYR_registry_def_change_table_name", "",
      {"UPDATE vyr.VYR_column_registry SET table_name = ?1 WHERE " + registration_columns,
       "UPDATE vyr.VYR_metadata SET object_name = ?1 WHERE object_type = 1 AND EXISTS (SELECT 1 FROM "
       "vyr.VYR_table_registry r WHERE r.registration_id = ?2 AND VYR_metadata.object_database = r.database_name AND "
       "VYR_metadata.object_name = r.table_name AND VYR_metadata.object_owner = r.owner)",
       "UPDATE vyr.VYR_table_registry SET table_name = ?1 WHERE registration_id = ?2"}));
  // A layer's row (1 description, 2-4 grid sizes, 5-12 extent, 13 flags, 14 mask, 15
  // keyword, 16 array size, 17 statistics date, 18 minimum id, 19 the layer, 20 geometry
  // type, 21 secondary reference) and its geometry column's type; a native layer's CAD
  // side table goes when the layer stops keeping CAD data.
  p.emplace_back(
      R"(\{\s*call\s+gisdb\.vyr\.VYR_layer_def_update\s*\((\s*\?\s*,){20}\s*\?\s*\)\s*\})",
      [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
        bool none = true;
        const std::string owner = first_value(
            m, v,
            "SELECT owner FROM vyr.VYR_layers WHERE layer_id = ?19 AND (eflags & 134250496) = 134250496 AND (eflags & "
            "4194304) = 4194304 AND (layer_mask & 33554432) = 33554432 AND ((?13 & 4194304) = 0 OR (?14 & 33554432) "
            "= 0)",
            &none);
        if (!none)
          if (ScriptedAnswer r = m.answer("DROP TABLE " + owner + ".VYR_GEOMETRY" + arg(v, 19), {}); !r.known || r.fails)
            return r;
        return run_steps(
            m, v,
            {"UPDATE vyr.VYR_layers SET description = ?1, gsize1 = ?2, gsize2 = ?3, gsize3 = ?4, minx = ?5, miny = ?6, "
             "maxx = ?7, maxy = ?8, minz = ?9, maxz = ?10, minm = ?11, maxm = ?12, eflags = ?13, layer_mask = ?14, "
             "layer_config = ?15, optimal_array_size = ?16, stats_date = ?17, minimum_id = ?18, secondary_srid = ?21 "
             "WHERE layer_id = ?19",
             "UPDATE vyr.VYR_geometry_columns SET geometry_type = ?20 WHERE EXISTS (SELECT 1 FROM vyr.VYR_layers l "
             "WHERE l.layer_id = ?19 AND l.database_name = VYR_geometry_columns.f_table_catalog AND l.owner = "
             "VYR_geometry_columns.f_table_schema AND l.table_name = VYR_geometry_columns.f_table_name AND "
             "l.spatial_column = VYR_geometry_columns.f_geometry_column)"});
      });
  // A pooled log-file table for a connection (2), the first free one, else (3 set) one
  // whose connection has no process row any more; it is emptied and its id returned (0
  // for none).
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_logfile_pool_get_id\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer a;
                   a.known = true;
                   std::string id = first_value(m, v, "SELECT table_id FROM vyr.VYR_logfile_pool WHERE vyr_id IS NULL "
                                                      "ORDER BY rowid LIMIT 1");
                   if (id.empty() && arg(v, 3) == "1")
                     id = first_value(m, v,
                                      "SELECT table_id FROM vyr.VYR_logfile_pool WHERE vyr_id NOT IN (SELECT vyr_id "
                                      "FROM vyr.VYR_process_information) ORDER BY rowid LIMIT 1");
                   a.outputs[1] = id.empty() ? "0" : id;
                   if (id.empty()) return a;
                   Values w = v;
                   w.push_back(ScriptedValue{});
                   w.back().bytes = id;
                   const std::string n = std::to_string(w.size());
                   if (ScriptedAnswer r = run_steps(m, w,
                                                    {"UPDATE vyr.VYR_logfile_pool SET vyr_id = ?2 WHERE table_id = ?" + n,
                                                     "DELETE FROM vyr.VYR_logpool_" + id});
                       !r.known || r.fails)
                     return r;
                   return a;
                 });
  // DEFAULT of the administrator stays (-25).
  p.push_back(returning("VYR_versions_def_delete", "SELECT -25 WHERE UPPER(?1) = 'VYR' AND UPPER(?2) = 'DEFAULT'",
                        {"DELETE FROM vyr.VYR_versions WHERE owner = ?1 AND name = ?2"}));
  p.push_back(returning("VYR_versions_def_rename", "SELECT -25 WHERE UPPER(?3) = 'VYR' AND UPPER(?2) = 'DEFAULT'",
                        {"UPDATE vyr.VYR_versions SET name = ?1 WHERE name = ?2 AND owner = ?3"}));
  // 2 connection, 3 object, 4 its type, 5 application, 6 automatic, 7 kind.
  p.emplace_back(
      R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_object_lock_def_insert\s*\(\?,\?,\?,\?,\?,\?\)\s*\})",
      lock("VYR_object_locks",
           "DELETE FROM vyr.VYR_object_locks WHERE vyr_id = ?2 AND object_id = ?3 AND object_type = ?4 AND "
           "application_id = ?5 AND autolock = ?6",
           "object_id = ?3 AND object_type = ?4 AND application_id = ?5 AND (vyr_id <> ?2 OR autolock = ?6) AND "
           "(lock_type = 'E' OR ?7 = 'E')",
           "(vyr_id, object_id, object_type, application_id, autolock, lock_type) VALUES (?2, ?3, ?4, ?5, ?6, ?7)"));
  // -48 when there was no such lock.
  p.emplace_back(R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.VYR_object_lock_def_delete\s*\(\?,\?,\?,\?,\?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer r = m.answer(
                       "DELETE FROM vyr.VYR_object_locks WHERE vyr_id = ?2 AND object_id = ?3 AND object_type = ?4 "
                       "AND application_id = ?5 AND autolock = ?6",
                       v, false);
                   if (!r.known || r.fails) return r;
                   ScriptedAnswer a;
                   a.known = true;
                   a.outputs[1] = r.row_count == 0 ? "-48" : "0";
                   return a;
                 });
  // The row-id column numbered from the batch's first count in the table's row order.
  p.emplace_back(
      R"(^\s*DECLARE @count INTEGER;[\s\S]*?SET @count = (-?\d+);[\s\S]*?FOR SELECT (\w+) FROM ([\w.\[\]]+)[\s\S]*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
        static const std::regex batch(
            R"(SET @count = (-?\d+);[\s\S]*?FOR SELECT (\w+) FROM ([\w.\[\]]+))", std::regex::icase);
        std::smatch g;
        std::regex_search(text, g, batch);
        const std::string table = m.rewritten(g[3].str()), column = g[2].str();
        ScriptedAnswer r = m.answer("UPDATE " + table + " SET " + column + " = " + g[1].str() +
                                        " - 1 + (SELECT COUNT(*) FROM " + table + " t WHERE t.rowid <= " + table +
                                        ".rowid)",
                                    v, false);
        if (!r.known || r.fails) return r;
        ScriptedAnswer a;
        a.known = true;
        return a;
      });
  // SQLite keeps a column's nullability as made: a column made NOT NULL keeps taking
  // NULLs on the model, which no case asks of it.
  p.emplace_back(R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+ALTER\s+COLUMN\s+\w+\s+\w+(\s*\(\s*\d+\s*\))?\s+NOT\s+NULL\s*$)",
                 [](vyr::testing::SqlModel&, const std::string&, const Values&) {
                   ScriptedAnswer a;
                   a.known = true;
                   return a;
                 });
  // The model takes locks at once: a lock wait's bound changes nothing.
  p.emplace_back(R"(^\s*SET\s+LOCK_TIMEOUT\s+-?\d+\s*$)", [](vyr::testing::SqlModel&, const std::string&, const Values&) {
    ScriptedAnswer a;
    a.known = true;
    return a;
  });
  // A column given another type (a text widened): its declared type in the table's
  // definition, which the catalogue's lengths read; the rows keep their values, as SQLite
  // stores them by value. Its NULL rule stays as made (above).
  p.emplace_back(
      R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+ALTER\s+COLUMN\s+\[?\w+\]?\s+\w+(\s*\(\s*(\d+|max)\s*\))?(\s+(NOT\s+)?NULL)?\s*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
        return model_column_retyped(m, text);
      });
  // A table made: under a bare name the session's user's (its default schema); its named
  // key and unique constraints are its unique indexes of their names.
  p.emplace_back(R"(^\s*CREATE\s+TABLE\s+[\w.\[\]]+\s*\([\s\S]*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   static const std::regex head(R"(^\s*CREATE\s+TABLE\s+([\w.\[\]]+)\s*\()", std::regex::icase);
                   static const std::regex inline_key(
                       R"(,\s*CONSTRAINT\s+\[?(\w+)\]?\s+(PRIMARY\s+KEY|UNIQUE)\s*(NON)?(CLUSTERED)?\s*\(([^)]*)\)(\s*WITH\s+FILLFACTOR\s*=\s*\d+)?)",
                       std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, head, std::regex_constants::match_continuous);
                   std::string name = m.rewritten(g[1].str());
                   name.erase(std::remove(name.begin(), name.end(), '['), name.end());
                   name.erase(std::remove(name.begin(), name.end(), ']'), name.end());
                   if (name.find('.') == std::string::npos) name = m.user() + "." + name;
                   std::string body = g.suffix().str();
                   // Each pattern below is read only where its word is: the standard
                   // library's engine over a long definition cost more than the statement.
                   const std::string lower = vyr::testing::lower_text(body);
                   std::vector<std::smatch> keys;
                   std::string kept = body;
                   if (lower.find("constraint") != std::string::npos) {
                     for (auto it = std::sregex_iterator(body.begin(), body.end(), inline_key); it != std::sregex_iterator();
                          ++it)
                       keys.push_back(*it);
                     kept = std::regex_replace(body, inline_key, "");
                   }
                   // An identity column takes the next number when a row comes without one:
                   // nullable for SQLite, which checks NOT NULL before any trigger runs.
                   static const std::regex identity(
                       R"(\[?(\w+)\]?\s+(INT|INTEGER|BIGINT)(\s+NOT\s+NULL)?\s+IDENTITY(\s*\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\))?(\s+NOT\s+NULL)?)",
                       std::regex::icase);
                   std::vector<std::vector<std::string>> numbered;  // column, seed, step
                   if (lower.find("identity") != std::string::npos) {
                     for (auto it = std::sregex_iterator(kept.begin(), kept.end(), identity); it != std::sregex_iterator();
                          ++it)
                       numbered.push_back({(*it)[1].str(), (*it)[4].matched ? (*it)[5].str() : "1",
                                           (*it)[4].matched ? (*it)[6].str() : "1"});
                     kept = std::regex_replace(kept, identity, "$1 $2 IDENTITY");
                   }
                   // A TIMESTAMP column is the row's version, which the DBMS writes.
                   static const std::regex version(R"(\bTIMESTAMP(\s+NOT\s+NULL)?\b)", std::regex::icase);
                   if (lower.find("timestamp") != std::string::npos)
                     kept = std::regex_replace(kept, version, "ROWVERSION NOT NULL DEFAULT (randomblob(8))");
                   // The filegroup a table is made on is kept apart: SQLite has none.
                   static const std::regex filegroup(R"(\)\s*ON\s+\[?(\w+)\]?\s*$)", std::regex::icase);
                   std::smatch on;
                   std::string group;
                   if (std::regex_search(kept, on, filegroup)) {
                     group = on[1].str();
                     kept = on.prefix().str() + ")";
                   }
                   ScriptedAnswer r = m.answer(m.rewritten("CREATE TABLE " + name + " (" + kept), v);
                   if (!r.known || r.fails) return r;
                   const size_t dot = name.find('.');
                   if (ScriptedAnswer kept_storage = keep_storage(m, name.substr(0, dot), name.substr(dot + 1), group);
                       !kept_storage.known || kept_storage.fails)
                     return kept_storage;
                   for (const std::vector<std::string>& k : numbered) {
                     // The last number given is kept apart, as the DBMS keeps it: a number
                     // of a deleted row is not given again. A row bringing a larger number
                     // of its own moves it on (identity_current below), as the DBMS's does;
                     // NULL until a row is in (the seed comes first). A row's own number
                     // is refused while IDENTITY_INSERT is off (`insert_on` 0), as the
                     // DBMS refuses it (544).
                     const std::string schema = name.substr(0, dot), table = name.substr(dot + 1), col = k[0];
                     const std::string key = "'" + table + "'", none = "(" + k[1] + " - " + k[2] + ")";
                     for (const std::string& step :
                          {"CREATE TABLE IF NOT EXISTS " + schema +
                               ".vyr_model_identity (name TEXT PRIMARY KEY COLLATE NOCASE, last INTEGER, col TEXT, "
                               "seed INTEGER, step INTEGER, insert_on INTEGER NOT NULL DEFAULT 0)",
                           "DELETE FROM " + schema + ".vyr_model_identity WHERE name = " + key,
                           "INSERT INTO " + schema + ".vyr_model_identity (name, last, col, seed, step) VALUES (" + key +
                               ", NULL, '" + col + "', " + k[1] + ", " + k[2] + ")",
                           "CREATE TRIGGER " + schema + ".vyr_identity_own_" + table + " BEFORE INSERT ON " + table +
                               " WHEN NEW." + col + " IS NOT NULL AND (SELECT insert_on FROM vyr_model_identity WHERE name = " +
                               key + ") = 0 BEGIN SELECT RAISE(ABORT, '" + mss_identity_insert_refusal(table) + "'); END",
                           "CREATE TRIGGER " + schema + ".vyr_identity_" + table + " AFTER INSERT ON " + table +
                               " WHEN NEW." + col + " IS NULL BEGIN UPDATE vyr_model_identity SET last = MAX(IFNULL(last, " +
                               none + "), (SELECT IFNULL(MAX(" + col + "), " + none + ") FROM " + table + ")) + " + k[2] +
                               " WHERE name = " + key +
                               "; UPDATE " + table + " SET " + col + " = (SELECT last FROM vyr_model_identity WHERE name = " +
                               key + ") WHERE rowid = NEW.rowid; END"}) {
                       ScriptedAnswer t = m.answer(step, {}, false);
                       if (!t.known || t.fails) return t;
                     }
                   }
                   for (const std::smatch& k : keys)
                     if (ScriptedAnswer c = add_constraint(m, name, k[1].str(), k[2].str(), k[5].str(), "",
                                                           k[4].matched && !k[3].matched);
                         !c.known || c.fails)
                       return c;
                   return r;
                 });
  // SET IDENTITY_INSERT of a table: ON lets a row bring its own number, OFF refuses it
  // again; a table without an identity column is refused (8106). The setting belongs to
  // no transaction.
  p.emplace_back(R"(^\s*set\s+identity_insert\s+[\w.\[\]]+\s+(on|off)\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex form(R"(^\s*set\s+identity_insert\s+([\w.\[\]]+)\s+(on|off)\s*$)",
                                                std::regex::icase);
                   std::smatch g;
                   std::regex_match(text, g, form);
                   IdentityRow row;
                   if (ScriptedAnswer refused = identity_row(m, g[1].str(), &row); !refused.known || refused.fails)
                     return refused;
                   if (!row.numbered)
                     return mss_identity_refusal(8106, "Table '" + row.table +
                                                           "' does not have the identity property. Cannot perform SET "
                                                           "operation.");
                   const bool on = vyr::testing::lower_text(g[2].str()) == "on";
                   ScriptedAnswer a;
                   m.untracked([&] {
                     a = m.answer("UPDATE " + row.schema + ".vyr_model_identity SET insert_on = " + (on ? "1" : "0") +
                                      " WHERE name = '" + row.table + "'",
                                  {}, false);
                   });
                   return a;
                 });
  // A table's identity as IDENT_SEED, IDENT_INCR, IDENT_CURRENT and sys.identity_columns'
  // last_value give it: NULLs for a table without one.
  p.emplace_back(
      kIdentityRead,
      [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
        IdentityRow row;
        ScriptedAnswer found = identity_row(m, v.empty() ? "" : v[0].bytes, &row);
        const bool known = found.known && !found.fails && row.numbered;
        return m.answer(known ? "SELECT CAST(seed AS BIGINT), CAST(step AS BIGINT), CAST(IFNULL(last, seed) AS BIGINT), "
                                "CAST(last AS BIGINT) FROM (" + identity_current(row) + ")"
                              : "SELECT CAST(NULL AS BIGINT), CAST(NULL AS BIGINT), CAST(NULL AS BIGINT), "
                                "CAST(NULL AS BIGINT)",
                        {}, false);
      });
  // DBCC CHECKIDENT (name, RESEED, n): the identity's current value becomes n, the next
  // row's n plus the increment; on a table that never held a row the next row takes n.
  p.emplace_back(R"(^\s*DBCC\s+CHECKIDENT\s*\(\s*N?'([^']|'')*'\s*,\s*RESEED\s*,\s*-?\d+\s*\)\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex form(
                       R"(^\s*DBCC\s+CHECKIDENT\s*\(\s*N?'((?:[^']|'')*)'\s*,\s*RESEED\s*,\s*(-?\d+)\s*\)\s*$)",
                       std::regex::icase);
                   std::smatch g;
                   std::regex_match(text, g, form);
                   IdentityRow row;
                   if (ScriptedAnswer refused = identity_row(m, g[1].str(), &row); !refused.known || refused.fails)
                     return refused;
                   if (!row.numbered) return mss_identity_refusal(7997, "'" + row.table + "' does not contain an identity column.");
                   // Identity values belong to no transaction: the reseed holds at once.
                   ScriptedAnswer a;
                   m.untracked([&] {
                     a = m.answer("UPDATE " + row.schema + ".vyr_model_identity SET last = CASE WHEN (SELECT last FROM (" +
                                      identity_current(row) + ")) IS NULL THEN " + g[2].str() + " - step ELSE " +
                                      g[2].str() + " END WHERE name = '" + row.table + "'",
                                  {}, false);
                   });
                   return a;
                 });
  // A row inserted with its identity column's number as the result (the model numbers
  // that column after the row is in, where SQLite's RETURNING no longer sees it).
  p.emplace_back(
      R"(^\s*INSERT\s+INTO\s+[\w.\[\]]+\s*\([^)]*\)\s*OUTPUT\s+INSERTED\.\w+\s+VALUES\s*\([\s\S]*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
        static const std::regex insert(
            R"(^\s*INSERT\s+INTO\s+([\w.\[\]]+)\s*(\([^)]*\))\s*OUTPUT\s+INSERTED\.(\w+)\s+(VALUES\s*\([\s\S]*)$)",
            std::regex::icase);
        std::smatch g;
        std::regex_search(text, g, insert, std::regex_constants::match_continuous);
        const std::string table = m.rewritten(g[1].str());
        ScriptedAnswer r = m.answer(m.rewritten("INSERT INTO " + g[1].str() + " " + g[2].str() + " " + g[4].str()), v);
        if (!r.known || r.fails) return r;
        return m.answer("SELECT " + g[3].str() + " FROM " + table + " WHERE rowid = last_insert_rowid()", {});
      });
  // XML schema collections: made in an existing schema of the database (the bare name in
  // the user's), documents added to one that exists, dropped when it exists; the DBMS's
  // refusals otherwise. The model reads no schema document: a collection is its name.
  p.emplace_back(R"(^\s*(CREATE|ALTER|DROP)\s+XML\s+SCHEMA\s+COLLECTION\s[\s\S]*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex head(
                       R"(^\s*(CREATE|ALTER|DROP)\s+XML\s+SCHEMA\s+COLLECTION\s+((?:\[(?:[^\]]|\]\])*\]|[\w]+)(?:\.(?:\[(?:[^\]]|\]\])*\]|\w+))?))",
                       std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, head, std::regex_constants::match_continuous);
                   std::string verb = g[1].str();
                   for (char& ch : verb) ch = char(std::toupper(static_cast<unsigned char>(ch)));
                   std::vector<std::string> parts;
                   const std::string name = g[2].str();
                   for (size_t at = 0; at < name.size();) {
                     std::string part;
                     if (name[at] == '[') {
                       for (++at; at < name.size(); ++at) {
                         if (name[at] == ']' && at + 1 < name.size() && name[at + 1] == ']') part += ']', ++at;
                         else if (name[at] == ']') break;
                         else part += name[at];
                       }
                       ++at;
                     } else {
                       while (at < name.size() && name[at] != '.') part += name[at++];
                     }
                     parts.push_back(part);
                     if (at < name.size() && name[at] == '.') ++at;
                   }
                   const std::string schema = parts.size() > 1 ? parts[0] : m.user(), collection = parts.back();
                   Values v(2);
                   v[0].bytes = schema;
                   v[1].bytes = collection;
                   ScriptedAnswer a;
                   a.known = true;
                   auto refuse = [&](const char* state, int native, const std::string& message) {
                     a.fails = true, a.sqlstate = state, a.native = native, a.message = message;
                     return a;
                   };
                   bool none = true;
                   first_value(m, v, "SELECT 1 FROM vyr_model_xml_schemas WHERE schema_name_ = ?1 AND name = ?2", &none);
                   if (verb == "CREATE") {
                     bool no_schema = true;
                     first_value(m, v, "SELECT 1 FROM vyr_sys_schemas WHERE name = ?1", &no_schema);
                     if (no_schema)
                       return refuse("42000", 2760, "The specified schema name \"" + schema +
                                                        "\" either does not exist or you do not have permission to use it.");
                     if (!none)
                       return refuse("42S01", 2714, "There is already an object named '" + collection + "' in the database.");
                     return m.answer("INSERT INTO vyr_model_xml_schemas (schema_name_, name) VALUES (?1, ?2)", v, false);
                   }
                   if (none)
                     return refuse("42000", 15151, "Cannot find the XML schema collection '" + collection +
                                                       "', because it does not exist or you do not have permission.");
                   if (verb == "DROP")
                     return m.answer("DELETE FROM vyr_model_xml_schemas WHERE schema_name_ = ?1 AND name = ?2", v, false);
                   return a;
                 });
  // A view of a bare name: the session's user's, as a table is.
  p.emplace_back(R"(^\s*CREATE\s+VIEW\s+\[?[A-Za-z_]\w*\]?\s+AS\s[\s\S]*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   static const std::regex head(R"(^\s*CREATE\s+VIEW\s+\[?(\w+)\]?\s+AS\s)", std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, head, std::regex_constants::match_continuous);
                   return m.answer(m.rewritten("CREATE VIEW " + m.user() + "." + g[1].str() + " AS " + g.suffix().str()),
                                   v);
                 });
  // An index on a table (of a bare name: the session's user's, or the first schema's
  // holding it): in that table's schema.
  p.emplace_back(
      R"(^\s*CREATE\s+(UNIQUE\s+)?((NON)?CLUSTERED\s+)?INDEX\s+\[?\w+\]?\s+ON\s+(\[?\w+\]?\.){0,2}\[?[A-Za-z_]\w*\]?\s*\([\s\S]*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
        static const std::regex head(
            R"(^\s*CREATE\s+(UNIQUE\s+)?((NON)?CLUSTERED\s+)?INDEX\s+\[?(\w+)\]?\s+ON\s+((?:\[?\w+\]?\.){0,2}\[?[A-Za-z_]\w*\]?)\s*\()",
            std::regex::icase);
        std::smatch g;
        std::regex_search(text, g, head, std::regex_constants::match_continuous);
        const std::string table = model_table(m, g[5].str());
        const size_t dot = table.rfind('.');
        const std::string schema = dot == std::string::npos ? "" : table.substr(0, dot + 1);
        ScriptedAnswer made = m.answer(m.rewritten("CREATE " + g[1].str() + "INDEX " + schema + g[4].str() + " ON " +
                                                   table.substr(dot + 1) + " (" + g.suffix().str()),
                                       v);
        if (!made.known || made.fails) return made;
        // The index's fill factor, which the catalogue shows.
        static const std::regex fill(R"(\bWITH\s+FILLFACTOR\s*=\s*(\d+))", std::regex::icase);
        std::smatch f;
        const std::string rest = g.suffix().str();
        if (ScriptedAnswer kept = keep_storage(m, table.substr(0, dot), g[4].str(),
                                               std::regex_search(rest, f, fill) ? f[1].str() : std::string());
            !kept.known || kept.fails)
          return kept;
        // The clustered mark, as the model has kept it, for the index of a bare name only.
        if (!g[2].matched || g[3].matched || g[5].str().find('.') != std::string::npos) return made;
        ScriptedAnswer marked = mark_clustered(m, table.substr(0, dot), g[4].str());
        return !marked.known || marked.fails ? marked : made;
      });
  // An XML index: the model's index on its column, in its table's schema, and its kind
  // kept (a secondary one's letter and the primary one it is built on).
  p.emplace_back(
      R"(^\s*CREATE\s+(PRIMARY\s+)?XML\s+INDEX\s+\[?\w+\]?\s+ON\s+[\w.\[\]]+\s*\([\s\S]*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
        static const std::regex form(
            R"(^\s*CREATE\s+(PRIMARY\s+)?XML\s+INDEX\s+\[?(\w+)\]?\s+ON\s+([\w.\[\]]+)\s*\(\s*\[?(\w+)\]?\s*\))"
            R"((?:\s*USING\s+XML\s+INDEX\s+\[?(\w+)\]?\s+FOR\s+(PATH|VALUE|PROPERTY))?\s*$)",
            std::regex::icase);
        std::smatch g;
        if (!std::regex_match(text, g, form) || g[1].matched == g[5].matched) {
          ScriptedAnswer a;
          a.why = "an XML index the model does not read: " + text;
          return a;
        }
        const std::string table = model_table(m, g[3].str());
        const size_t dot = table.rfind('.');
        const std::string schema = dot == std::string::npos ? m.user() : table.substr(0, dot);
        const std::string bare = table.substr(dot == std::string::npos ? 0 : dot + 1);
        ScriptedAnswer made =
            m.answer("CREATE INDEX " + schema + "." + g[2].str() + " ON " + bare + " (\"" + g[4].str() + "\")", {}, false);
        if (!made.known || made.fails) return made;
        Values v(5);
        v[0].bytes = schema;
        v[1].bytes = g[2].str();
        v[2].bytes = bare;
        if (g[1].matched) {
          v[3].null = v[4].null = true;
        } else {
          const std::string kind = vyr::testing::lower_text(g[6].str());
          v[3].bytes = kind == "path" ? "P" : kind == "value" ? "V" : "R";
          v[4].bytes = g[5].str();
        }
        ScriptedAnswer kept = m.answer("INSERT OR REPLACE INTO vyr_model_xml_indexes VALUES (?1, ?2, ?3, ?4, ?5)", v);
        return !kept.known || kept.fails ? kept : made;
      });
  // An index dropped; a primary XML index takes the secondary ones built on it along, as
  // the DBMS drops them with it.
  p.emplace_back(
      R"(^\s*DROP\s+INDEX\s+\[?\w+\]?\s+ON\s+[\w.\[\]]+\s*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
        static const std::regex form(R"(^\s*DROP\s+INDEX\s+\[?(\w+)\]?\s+ON\s+([\w.\[\]]+)\s*$)", std::regex::icase);
        std::smatch g;
        std::regex_match(text, g, form);
        const std::string table = model_table(m, g[2].str());
        const size_t dot = table.rfind('.');
        Values v(3);
        v[0].bytes = dot == std::string::npos ? m.user() : table.substr(0, dot);
        v[1].bytes = table.substr(dot == std::string::npos ? 0 : dot + 1);
        v[2].bytes = g[1].str();
        const ScriptedAnswer built_on = m.answer(
            "SELECT name FROM vyr_model_xml_indexes WHERE schema_name_ = ?1 AND table_name = ?2 AND primary_name = ?3",
            v, false);
        ScriptedAnswer dropped = m.answer(m.rewritten(text), {}, false);
        if (!dropped.known || dropped.fails) return dropped;
        for (const auto& row : built_on.rows)
          if (ScriptedAnswer r = m.answer("DROP INDEX IF EXISTS " + v[0].bytes + "." + row[0], {}, false);
              !r.known || r.fails)
            return r;
        ScriptedAnswer forgot = m.answer(
            "DELETE FROM vyr_model_xml_indexes WHERE schema_name_ = ?1 AND (name = ?3 OR (table_name = ?2 AND "
            "primary_name = ?3))",
            v, false);
        return !forgot.known || forgot.fails ? forgot : dropped;
      });
  for (auto& t : raster_column_triggers()) p.push_back(std::move(t));
  // A constraint added to a table, and one dropped.
  p.emplace_back(
      R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+(?:WITH\s+(?:NO)?CHECK\s+)?ADD\s+CONSTRAINT\s+\[?\w+\]?\s+(PRIMARY\s+KEY|UNIQUE|FOREIGN\s+KEY|CHECK|DEFAULT)\b[\s\S]*$)",
      [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
        static const std::regex add(
            R"(^\s*ALTER\s+TABLE\s+([\w.\[\]]+)\s+(?:WITH\s+(?:NO)?CHECK\s+)?ADD\s+CONSTRAINT\s+\[?(\w+)\]?\s+(PRIMARY\s+KEY|UNIQUE|FOREIGN\s+KEY|CHECK|DEFAULT)\s*(NON)?(CLUSTERED)?\s*)",
            std::regex::icase);
        std::smatch g;
        std::regex_search(text, g, add, std::regex_constants::match_continuous);
        std::string kind = g[3].str();
        for (char& ch : kind) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        static const std::regex blanks(R"(\s+)");
        kind = std::regex_replace(kind, blanks, " ");
        ScriptedAnswer a;
        a.known = true;
        if (kind == "DEFAULT") return a;
        const std::string rest = g.suffix().str();
        // The columns (or a check's clause) in the parentheses that follow.
        std::string inside;
        int depth = 0;
        for (char ch : rest) {
          if (ch == '(' && depth++ == 0) continue;
          if (ch == ')' && --depth == 0) break;
          if (depth > 0) inside += ch;
        }
        const bool check = kind == "CHECK";
        const std::string table = model_table(m, g[1].str());
        // WITH NOCHECK leaves the rows there unchecked.
        static const std::regex unchecked(R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+WITH\s+NOCHECK\b)", std::regex::icase);
        if (check)
          if (ScriptedAnswer held = hold_check(m, table, g[2].str(), inside, !std::regex_search(text, unchecked));
              !held.known || held.fails)
            return held;
        return add_constraint(m, table, g[2].str(), kind, check ? "" : inside, check ? "(" + inside + ")" : "",
                              g[5].matched && !g[4].matched);
      });
  // A check added without a name: the DBMS names it after the table and a number of its own.
  p.emplace_back(R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+(?:WITH\s+(?:NO)?CHECK\s+)?ADD\s+CHECK\s*\([\s\S]*\)\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex add(
                       R"(^\s*ALTER\s+TABLE\s+([\w.\[\]]+)\s+(WITH\s+NOCHECK\s+)?(?:WITH\s+CHECK\s+)?ADD\s+CHECK\s*\(([\s\S]*)\)\s*$)",
                       std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, add);
                   const std::string table = model_table(m, g[1].str()), clause = g[3].str();
                   char number[16];
                   std::snprintf(number, sizeof number, "%08X", unsigned(std::hash<std::string>{}(table + clause)));
                   const std::string name = "CK__" + table.substr(table.find('.') + 1, 9) + "__" + number;
                   if (ScriptedAnswer held = hold_check(m, table, name, clause, !g[2].matched); !held.known || held.fails)
                     return held;
                   return add_constraint(m, table, name, "CHECK", "", "(" + clause + ")");
                 });
  p.emplace_back(R"(^\s*ALTER\s+TABLE\s+[\w.\[\]]+\s+DROP\s+CONSTRAINT\s+\[?\w+\]?\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex drop(R"(^\s*ALTER\s+TABLE\s+([\w.\[\]]+)\s+DROP\s+CONSTRAINT\s+\[?(\w+)\]?)",
                                                std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, drop, std::regex_constants::match_continuous);
                   return drop_constraints(m, model_table(m, g[1].str()), g[2].str());
                 });
  // A table dropped takes its constraints along.
  p.emplace_back(R"(^\s*DROP\s+TABLE\s+[\w.\[\]]+\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   static const std::regex drop(R"(^\s*DROP\s+TABLE\s+([\w.\[\]]+))", std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, drop, std::regex_constants::match_continuous);
                   const std::string table = model_table(m, g[1].str());
                   ScriptedAnswer r = m.answer(m.rewritten(text), v);
                   if (!r.known || r.fails) return r;
                   if (ScriptedAnswer c = drop_constraints(m, table, ""); !c.known || c.fails) return c;
                   return r;
                 });
  // A catalogue row whose id is its table's identity column: the call's return value.
  auto with_identity = [](const std::string& name, const std::string& table, const std::string& id,
                          const std::string& columns, int params) {
    std::string call = R"(\{\s*\?\s*=\s*call\s+gisdb\.vyr\.)" + name + R"(\s*\(\s*\?)";
    std::string markers = "?2";
    for (int i = 1; i < params; ++i) {
      call += R"(\s*,\s*\?)";
      markers += ", ?" + std::to_string(i + 2);
    }
    call += R"(\s*\)\s*\})";
    return std::pair<std::string, vyr::testing::SqlDialect::Procedure>(
        call, [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
          ScriptedAnswer r =
              m.answer("INSERT INTO vyr." + table + " (" + columns + ") VALUES (" + markers + ")", v, false);
          if (!r.known || r.fails) return r;
          ScriptedAnswer a;
          a.known = true;
          a.outputs[1] = first_value(m, {}, "SELECT " + id + " FROM vyr." + table + " WHERE rowid = last_insert_rowid()");
          return a;
        });
  };
  p.push_back(with_identity("VYR_xml_indexes_def_insert", "VYR_xml_indexes", "index_id",
                            "owner, index_name, index_type, description", 4));
  p.push_back(with_identity("VYR_xml_index_tags_def_insert", "VYR_xml_index_tags", "tag_id",
                            "index_id, tag_name, data_type, tag_alias, description, is_excluded", 6));
  p.push_back(with_identity("VYR_xml_columns_def_insert", "VYR_xml_columns", "column_id",
                            "registration_id, column_name, index_id, minimum_id, config_keyword, xflags", 6));
  // The column's index always; its other settings only with a minimum id.
  p.push_back(procedure("VYR_xml_columns_def_update", 5,
                        {"UPDATE vyr.VYR_xml_columns SET index_id = ?2, minimum_id = CASE WHEN ?3 IS NULL THEN "
                         "minimum_id ELSE ?3 END, config_keyword = CASE WHEN ?3 IS NULL THEN config_keyword ELSE ?4 "
                         "END, xflags = CASE WHEN ?3 IS NULL THEN xflags ELSE ?5 END WHERE column_id = ?1"}));
  // Every connection of the model is alive while its process row is there: nothing to purge.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_purge_processes\s*\})",
                 [](vyr::testing::SqlModel&, const std::string&, const Values&) {
                   ScriptedAnswer a;
                   a.known = true;
                   return a;
                 });
  // A catalogue table's change stamp: the time given, or a second past the one kept. The
  // times are compared by whole seconds, as DATEDIFF(second, ...) does: compared as texts,
  // "hh:mm:ss.000" passed the "hh:mm:ss" a bump had stored within the same second, and the
  // stamp did not move.
  p.emplace_back(R"(\{\s*call\s+gisdb\.vyr\.VYR_last_modified_def_update\s*\(\?,\s*\?\)\s*\})",
                 [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                   ScriptedAnswer a;
                   a.known = true;
                   const std::string next = first_value(
                       m, v,
                       "SELECT CASE WHEN c.t IS NULL OR CAST(strftime('%s', ?2) AS INTEGER) > CAST(strftime('%s', c.t) "
                       "AS INTEGER) THEN ?2 ELSE datetime(c.t, '+1 second') END FROM "
                       "(SELECT (SELECT time_last_modified FROM vyr.VYR_tables_modified WHERE table_name = ?1) AS t) c");
                   Values w = v;
                   w[1].null = false;
                   w[1].bytes = next;
                   if (ScriptedAnswer u = m.answer(
                           "INSERT INTO vyr.VYR_tables_modified (table_name, time_last_modified) VALUES (?1, ?2) "
                           "ON CONFLICT (table_name) DO UPDATE SET time_last_modified = ?2",
                           w, false);
                       !u.known || u.fails)
                     return u;
                   a.outputs[2] = next;
                   return a;
                 });
  return p;
}

// A resource text (sql/<subsystem>/<name>.sql) as a pattern of the statement made of it:
// comments gone, blanks collapsed, each {placeholder} a word, the same word wherever it
// comes again.
inline std::string resource_pattern(const std::string& path, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot read " + path;
    return "$^";
  }
  std::string text, line;
  while (std::getline(in, line))
    if (trimmed(line).rfind("--", 0) != 0) text += line + " ";
  // Read by hand: the standard library's engine over a whole resource, instrumented, was
  // most of the dialect's making.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::string collapsed;
  for (char c : text) {
    if (!blank(c)) collapsed += c;
    else if (collapsed.empty() || collapsed.back() != ' ') collapsed += ' ';
  }
  text = trimmed(collapsed);
  std::string pattern;
  std::vector<std::string> seen;
  auto literal = [&](const std::string& t) {
    for (char c : t) {
      if (c == ' ') pattern += "\\s+";
      else if (std::strchr(".^$|()[]{}*+?\\", c)) pattern += std::string("\\") + c;
      else pattern += c;
    }
  };
  size_t at = 0;
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t k = open + 1;
    while (k < text.size() && vyr::testing::word_char(text[k])) ++k;
    if (k == open + 1 || k == text.size() || text[k] != '}') continue;
    const std::string name = text.substr(open + 1, k - open - 1);
    literal(text.substr(at, open - at));
    const auto known = std::find(seen.begin(), seen.end(), name);
    if (known == seen.end()) {
      seen.push_back(name);
      pattern += "(\\S+?)";
    } else {
      pattern += "\\" + std::to_string(known - seen.begin() + 1);
    }
    at = k + 1;
    open = k;
  }
  literal(text.substr(at));
  return "^\\s*" + pattern + "\\s*$";
}

// The id generators of registrations (owner.iN, its procedures iN_get_ids and
// iN_return_ids): a procedure is made from the engine's own text (generators/) and runs
// as that text says; a call of one not made is refused as the DBMS refuses it (2812).
inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> generator_procedures(
    const std::string& sql_dir) {
  std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> p;
  std::string why;
  // Compiled on first use (a case that makes no generator pays nothing), once a process.
  auto texts = std::make_shared<std::map<std::string, std::string>>();
  for (const char* kind : {"get", "return"})
    (*texts)[kind] = resource_pattern(sql_dir + "/generators/i_" + kind + "_ids.sql", &why);
  // The owner and generator ("iN") of a procedure named in one, two or three parts.
  static const std::string name = R"((?:\[?\w+\]?\.)?\[?(\w+)\]?\.\[?(i\d+)_(get|return)_ids\]?)";
  p.emplace_back(
      R"(^\s*(CREATE|ALTER)\s+PROCEDURE\s+)" + name + R"(\s[\s\S]*$)",
      [texts, why](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
        ScriptedAnswer a;
        static const std::regex head(R"(^\s*(CREATE|ALTER)\s+PROCEDURE\s+)" + name, std::regex::icase);
        std::smatch g;
        std::regex_search(text, g, head, std::regex_constants::match_continuous);
        if (!why.empty() || !vyr::testing::compiled_pattern(texts->at(g[4].str()))->match(text)) {
          a.why = why.empty() ? "not the text of generators/i_" + g[4].str() + "_ids.sql" : why;
          return a;
        }
        Values v(2);
        v[0].bytes = g[2].str();
        v[1].bytes = g[3].str() + "_" + g[4].str() + "_ids";
        bool none = true;
        first_value(m, v, "SELECT 1 FROM vyr_model_procedures WHERE schema_name_ = ?1 AND name = ?2", &none);
        const bool create = vyr::testing::lower_text(g[1].str()) == "create";
        if (create != none) {
          a.known = a.fails = true;
          a.sqlstate = create ? "42S01" : "42000";
          a.native = create ? 2714 : 208;
          a.message = create ? "There is already an object named '" + v[1].bytes + "' in the database."
                             : "Invalid object name '" + v[1].bytes + "'.";
          return a;
        }
        if (!create) {
          a.known = true;
          return a;
        }
        return m.answer("INSERT INTO vyr_model_procedures VALUES (?1, ?2)", v);
      });
  p.emplace_back(R"(^\s*DROP\s+PROCEDURE\s+)" + name + R"(\s*$)",
                 [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                   static const std::regex drop(R"(^\s*DROP\s+PROCEDURE\s+)" + name, std::regex::icase);
                   std::smatch g;
                   std::regex_search(text, g, drop, std::regex_constants::match_continuous);
                   Values v(2);
                   v[0].bytes = g[1].str();
                   v[1].bytes = g[2].str() + "_" + g[3].str() + "_ids";
                   ScriptedAnswer r =
                       m.answer("DELETE FROM vyr_model_procedures WHERE schema_name_ = ?1 AND name = ?2", v);
                   if (!r.known || r.fails || r.row_count > 0) return r;
                   r.fails = true;
                   r.sqlstate = "42S02";
                   r.native = 3701;
                   r.message = "Cannot drop the procedure '" + v[1].bytes + "', because it does not exist.";
                   return r;
                 });
  // The procedure's table and whether the procedure is made: else the call's refusal.
  auto generator = [](vyr::testing::SqlModel& m, const std::string& text, std::string* table, ScriptedAnswer* refusal) {
    static const std::regex call(R"(\{\s*call\s+)" + name, std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, call);
    Values v(2);
    v[0].bytes = g[1].str();
    v[1].bytes = g[2].str() + "_" + g[3].str() + "_ids";
    *table = g[1].str() + "." + g[2].str();
    bool none = true;
    first_value(m, v, "SELECT 1 FROM vyr_model_procedures WHERE schema_name_ = ?1 AND name = ?2", &none);
    if (!none) return true;
    refusal->known = refusal->fails = true;
    refusal->sqlstate = "42000";
    refusal->native = 2812;
    refusal->message = "Could not find stored procedure '" + v[1].bytes + "'.";
    return false;
  };
  // A generator's procedure reads and writes its owner's table in its owner's name (an
  // ownership chain): a user granted the procedure needs no right on the table.
  auto owned = [](vyr::testing::SqlDialect::Procedure run) {
    return [run](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
      static const std::regex call(R"(\{\s*call\s+)" + name, std::regex::icase);
      std::smatch g;
      if (!std::regex_search(text, g, call)) return run(m, text, v);
      // The caller's right to run it: its owner's, or one granted.
      const std::string procedure = g[2].str() + "_" + g[3].str() + "_ids";
      if (std::string e = m.access_check_of({{g[1].str(), procedure, "EXECUTE", ""}}); !e.empty()) {
        ScriptedAnswer a;
        a.known = a.fails = true;
        a.sqlstate = "42000";
        a.native = 229;
        a.message = e;
        return a;
      }
      return m.as_user(g[1].str(), [&] { return run(m, text, v); });
    };
  };
  // 1 type, 2 ids asked (below 0: the base moves back by them and the fragments go),
  // 3 the first id's output, 4 the count's: a fragment first, else the base row's ids.
  p.emplace_back(
      R"(\{\s*call\s+)" + name + R"(\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*\?\s*\)\s*\})",
      owned([generator](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
        ScriptedAnswer a;
        std::string t;
        if (!generator(m, text, &t, &a)) return a;
        a.known = true;
        a.outputs[3] = a.outputs[4] = "<null>";
        const int64_t asked = std::stoll(arg(v, 2).empty() ? "0" : arg(v, 2));
        if (asked < 0) {
          ScriptedAnswer r =
              run_steps(m, v, {"UPDATE " + t + " SET base_id = base_id + ?2 WHERE id_type = ?1 AND num_ids = -1",
                               "DELETE FROM " + t + " WHERE id_type = ?1 AND num_ids <> -1"});
          return !r.known || r.fails ? r : a;
        }
        ScriptedAnswer row = m.answer("SELECT base_id, num_ids FROM " + t + " WHERE id_type = ?1" +
                                          (asked > 0 ? " ORDER BY num_ids DESC" : " AND num_ids = -1") + " LIMIT 1",
                                      v, false);
        if (!row.known || row.fails) return row;
        if (row.rows.empty()) {
          if (asked == 0) a.outputs[4] = "0";
          return a;
        }
        const std::string base = row.rows[0][0], held = row.rows[0][1];
        a.outputs[3] = base;
        Values w = v;
        w.resize(4);
        w[2] = ScriptedValue{};
        w[2].bytes = base;
        w[3] = ScriptedValue{};
        w[3].bytes = held;
        const std::string current = " WHERE id_type = ?1 AND base_id = ?3 AND num_ids = ?4";
        std::string step;
        if (asked == 0) {
          a.outputs[4] = "0";
        } else if (held == "-1") {
          a.outputs[4] = std::to_string(asked);
          step = "UPDATE " + t + " SET base_id = base_id + ?2, last_id = ?3" + current;
        } else if (asked == 1 && std::stoll(held) > 1) {
          a.outputs[4] = "1";
          step = "UPDATE " + t + " SET base_id = base_id + 1, num_ids = num_ids - 1" + current;
        } else {
          a.outputs[4] = held;
          step = "DELETE FROM " + t + current;
        }
        if (!step.empty())
          if (ScriptedAnswer r = m.answer(step, w, false); !r.known || r.fails) return r;
        return a;
      }));
  // 1 type, 2 the block's first id, 3 its count: the base moves back when the block is the
  // tail of the last one handed out, else the block is kept as a fragment.
  p.emplace_back(R"(\{\s*call\s+)" + name + R"(\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*\)\s*\})",
                 owned([generator](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                   ScriptedAnswer a;
                   std::string t;
                   if (!generator(m, text, &t, &a)) return a;
                   bool none = true;
                   first_value(m, v,
                               "SELECT 1 FROM " + t + " WHERE id_type = ?1 AND num_ids = -1 AND last_id < ?2 AND ?2 + "
                               "?3 = base_id",
                               &none);
                   return run_steps(m, v,
                                    {none ? "INSERT INTO " + t + " (base_id, num_ids, id_type) VALUES (?2, ?3, ?1)"
                                          : "UPDATE " + t + " SET base_id = ?2 WHERE id_type = ?1 AND num_ids = -1"});
                 }));
  return p;
}

// The schemas of the model's database and their ids.
inline const std::vector<std::pair<std::string, int>>& model_schemas() {
  static const std::vector<std::pair<std::string, int>> s = {{"dbo", 1}, {"vyr", 5}, {"editor1", 6}, {"editor2", 7}};
  return s;
}

// The DBMS's catalogue views over the model's tables: sys.objects, sys.columns and
// sys.types, with the type ids and lengths SQL Server gives.
inline std::vector<std::string> catalogue_views() {
  std::vector<std::string> v;
  v.push_back(
      "CREATE TEMP TABLE vyr_sys_types (user_type_id INT, system_type_id INT, name VARCHAR(64) COLLATE NOCASE, "
      "max_length INT, precision INT, scale INT, schema_name_ VARCHAR(64) COLLATE NOCASE DEFAULT 'sys', "
      "is_user_defined INT DEFAULT 0)");
  v.push_back(
      "INSERT INTO vyr_sys_types (user_type_id, system_type_id, name, max_length, precision, scale) VALUES (34, 34, 'image', 16, 0, 0), (35, 35, 'text', 16, 0, 0), "
      "(36, 36, 'uniqueidentifier', 16, 0, 0), (40, 40, 'date', 3, 10, 0), (42, 42, 'datetime2', 8, 27, 7), "
      "(48, 48, 'tinyint', 1, 3, 0), (52, 52, 'smallint', 2, 5, 0), (56, 56, 'int', 4, 10, 0), "
      "(59, 59, 'real', 4, 24, 0), (61, 61, 'datetime', 8, 23, 3), (62, 62, 'float', 8, 53, 0), "
      "(99, 99, 'ntext', 16, 0, 0), (104, 104, 'bit', 1, 1, 0), (106, 106, 'decimal', 9, 18, 0), "
      "(108, 108, 'numeric', 9, 18, 0), (127, 127, 'bigint', 8, 19, 0), (165, 165, 'varbinary', 8000, 0, 0), "
      "(167, 167, 'varchar', 8000, 0, 0), (173, 173, 'binary', 8000, 0, 0), (175, 175, 'char', 8000, 0, 0), "
      "(231, 231, 'nvarchar', 8000, 0, 0), (239, 239, 'nchar', 8000, 0, 0), (241, 241, 'xml', -1, 0, 0), "
      "(189, 189, 'timestamp', 8, 0, 0), "
      "(129, 240, 'geometry', -1, 0, 0), (130, 240, 'geography', -1, 0, 0), (256, 231, 'sysname', 256, 0, 0), "
      // The engine's raster type, a user-defined type of its library.
      "(257, 240, 'ST_Raster', -1, 0, 0)");
  // Installed in the administrator's schema.
  v.push_back("UPDATE vyr_sys_types SET schema_name_ = 'vyr', is_user_defined = 1 WHERE name = 'ST_Raster'");
  // The declared types of the model's columns, by the names SQL Server gives them: the
  // bed's own timestamp (written as for PostgreSQL) is a moment, the back-end's a row version.
  v.push_back("CREATE TEMP TABLE vyr_type_names (decl VARCHAR(64) COLLATE NOCASE, name VARCHAR(64))");
  v.push_back(
      "INSERT INTO vyr_type_names SELECT name, name FROM vyr_sys_types WHERE name <> 'timestamp' UNION ALL VALUES "
      "('integer', 'int'), ('double precision', 'float'), ('double', 'float'), ('blob', 'varbinary'), ('boolean', "
      "'bit'), ('timestamp', 'datetime2'), ('rowversion', 'timestamp')");
  // The named constraints of the model's tables (SQLite keeps no names of its own): a key
  // or unique one is also the table's unique index of that name, the others are not
  // enforced. Their columns in order, a check's clause.
  v.push_back("CREATE TEMP TABLE vyr_model_clustered (schema_name_ VARCHAR(128) COLLATE NOCASE, name VARCHAR(128) "
              "COLLATE NOCASE)");
  // The index rebuilds run: a table's schema and name, the index ("ALL" for every one).
  v.push_back("CREATE TEMP TABLE vyr_model_index_builds (schema_name_ VARCHAR(128) COLLATE NOCASE, table_name "
              "VARCHAR(128) COLLATE NOCASE, index_name VARCHAR(128) COLLATE NOCASE)");
  v.push_back(
      "CREATE TEMP TABLE vyr_constraints (table_schema VARCHAR(128) COLLATE NOCASE, table_name VARCHAR(128) COLLATE "
      "NOCASE, name VARCHAR(128) COLLATE NOCASE, type VARCHAR(16), check_clause TEXT)");
  v.push_back(
      "CREATE TEMP TABLE vyr_constraint_columns (table_schema VARCHAR(128) COLLATE NOCASE, table_name VARCHAR(128) "
      "COLLATE NOCASE, name VARCHAR(128) COLLATE NOCASE, column_name VARCHAR(128) COLLATE NOCASE, position INT)");
  v.push_back(
      "CREATE TEMP VIEW vyr_information_table_constraints AS SELECT 'gisdb' COLLATE NOCASE AS CONSTRAINT_CATALOG, "
      "table_schema AS CONSTRAINT_SCHEMA, name AS CONSTRAINT_NAME, 'gisdb' COLLATE NOCASE AS TABLE_CATALOG, "
      "table_schema AS TABLE_SCHEMA, table_name AS TABLE_NAME, type AS CONSTRAINT_TYPE, 'NO' AS IS_DEFERRABLE, 'NO' "
      "AS INITIALLY_DEFERRED FROM vyr_constraints");
  v.push_back(
      "CREATE TEMP VIEW vyr_information_check_constraints AS SELECT 'gisdb' COLLATE NOCASE AS CONSTRAINT_CATALOG, "
      "table_schema AS CONSTRAINT_SCHEMA, name AS CONSTRAINT_NAME, check_clause AS CHECK_CLAUSE FROM vyr_constraints "
      "WHERE type = 'CHECK'");
  v.push_back(
      "CREATE TEMP VIEW vyr_information_referential_constraints AS SELECT 'gisdb' COLLATE NOCASE AS "
      "CONSTRAINT_CATALOG, table_schema AS CONSTRAINT_SCHEMA, name AS CONSTRAINT_NAME FROM vyr_constraints WHERE "
      "type = 'FOREIGN KEY'");
  v.push_back(
      "CREATE TEMP VIEW vyr_information_constraint_column_usage AS SELECT 'gisdb' COLLATE NOCASE AS TABLE_CATALOG, "
      "table_schema AS TABLE_SCHEMA, table_name AS TABLE_NAME, column_name AS COLUMN_NAME, 'gisdb' COLLATE NOCASE AS "
      "CONSTRAINT_CATALOG, table_schema AS CONSTRAINT_SCHEMA, name AS CONSTRAINT_NAME FROM vyr_constraint_columns");
  v.push_back("CREATE TEMP TABLE vyr_sys_schemas (schema_id INT, name VARCHAR(64) COLLATE NOCASE)");
  // XML schema collections, one namespace each (the model reads no schema document).
  v.push_back("CREATE TEMP TABLE vyr_model_xml_schemas (xml_collection_id INTEGER PRIMARY KEY, schema_name_ "
              "VARCHAR(128) COLLATE NOCASE, name VARCHAR(1001) COLLATE NOCASE)");
  v.push_back("CREATE TEMP VIEW vyr_sys_xml_schema_collections AS SELECT x.xml_collection_id, (SELECT s.schema_id FROM "
              "vyr_sys_schemas s WHERE s.name = x.schema_name_) AS schema_id, x.schema_name_, x.name FROM "
              "vyr_model_xml_schemas x");
  v.push_back("CREATE TEMP VIEW vyr_sys_xml_schema_namespaces AS SELECT xml_collection_id, '' AS name FROM "
              "vyr_model_xml_schemas");
  for (const auto& [schema, id] : model_schemas())
    v.push_back("INSERT INTO vyr_sys_schemas VALUES (" + std::to_string(id) + ", '" + schema + "')");
  std::string objects = "CREATE TEMP VIEW vyr_sys_objects AS ";
  bool first = true;
  for (const auto& [schema, id] : model_schemas()) {
    objects += std::string(first ? "" : " UNION ALL ") + "SELECT " + std::to_string(id) +
               " * 1000000 + m.rowid AS object_id, m.name COLLATE NOCASE AS name, " + std::to_string(id) +
               " AS schema_id, '" + schema + "' COLLATE NOCASE AS schema_name_, CASE m.type WHEN 'table' THEN 'U' "
               "ELSE 'V' END AS type, m.type AS type_desc, NULL AS principal_id FROM " + schema +
               ".sqlite_master m WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
    first = false;
  }
  v.push_back(objects);
  // The bed's own checks, written as for PostgreSQL, find views in its catalogue.
  v.push_back("CREATE TEMP VIEW pg_views AS SELECT schema_name_ AS schemaname, name AS viewname FROM vyr_sys_objects "
              "WHERE type = 'V'");
  for (const char* kind : {"tables", "views", "all_views"})
    v.push_back(std::string("CREATE TEMP VIEW vyr_sys_") + kind +
                " AS SELECT object_id, name, schema_id, schema_name_, type FROM vyr_sys_objects WHERE type = '" +
                (kind[0] == 't' ? "U" : "V") + "'");
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_sysobjects AS SELECT object_id AS id, name, schema_id AS uid, schema_name_, "
      "type || ' ' AS xtype FROM vyr_sys_objects");
  // The columns of the model's tables: declared type name, size (-1 for max) and
  // scale as written, default as SQLite keeps it.
  v.push_back(
      "CREATE TEMP VIEW vyr_model_columns AS SELECT c.*, t.user_type_id, t.system_type_id, t.name AS type_name, "
      "t.max_length AS type_length, t.precision AS type_precision, t.scale AS type_scale FROM (SELECT o.object_id, "
      "o.schema_name_, o.name AS table_name, p.name COLLATE NOCASE AS name, p.cid + 1 AS column_id, NOT "
      "p.\"notnull\" AS is_nullable, p.dflt_value, instr(upper(p.type), 'IDENTITY') > 0 AS is_identity, trim(replace(lower(CASE WHEN instr(p.type, '(') THEN substr(p.type, 1, "
      "instr(p.type, '(') - 1) ELSE p.type END), 'identity', '')) AS decl, CASE WHEN instr(upper(p.type), 'IDENTITY') THEN NULL WHEN instr(p.type, '(') THEN NULLIF(CAST(substr(p.type, "
      "instr(p.type, '(') + 1) AS INT), 2147483647) END AS size, CASE WHEN instr(upper(p.type), 'IDENTITY') THEN NULL WHEN "
      "instr(p.type, ',') THEN CAST(substr(p.type, instr(p.type, ',') + 1) AS INT) END AS size_scale FROM vyr_sys_objects o, pragma_table_info(o.name, "
      "o.schema_name_) p) c LEFT JOIN vyr_type_names n ON n.decl = c.decl LEFT JOIN vyr_sys_types t ON t.name = "
      "n.name");
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_columns AS SELECT object_id, name, column_id, user_type_id, system_type_id, "
      "is_nullable, is_identity, 0 AS is_computed, CASE WHEN size IS NULL THEN CASE WHEN type_name IN ('varchar', 'nvarchar', 'varbinary') THEN -1 "
      "ELSE type_length END WHEN size = -1 THEN -1 WHEN type_name IN ('nvarchar', 'nchar') THEN 2 * size ELSE size "
      "END AS max_length, type_precision AS precision, type_scale AS scale FROM vyr_model_columns");
  // The old catalogue's columns; the model keeps no default constraints (cdefault 0),
  // nor does the new one list any.
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_default_constraints AS SELECT 0 AS object_id, '' AS name, 0 AS parent_object_id, 0 "
      "AS parent_column_id, '' AS definition WHERE 0");
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_syscolumns AS SELECT object_id AS id, name, column_id AS colid, 0 AS cdefault, "
      "user_type_id AS xusertype, max_length AS length, precision AS prec, scale FROM vyr_sys_columns");
  v.push_back("CREATE TEMP VIEW vyr_sys_systypes AS SELECT user_type_id AS xusertype, name FROM vyr_sys_types");
  // The same as INFORMATION_SCHEMA.COLUMNS gives them: lengths in characters, the
  // precision and scale of numbers, text columns in the default collation, defaults
  // in parentheses.
  v.push_back(
      "CREATE TEMP VIEW vyr_information_columns AS SELECT 'gisdb' COLLATE NOCASE AS TABLE_CATALOG, schema_name_ AS TABLE_SCHEMA, "
      "table_name COLLATE NOCASE AS TABLE_NAME, name AS COLUMN_NAME, column_id AS ORDINAL_POSITION, "
      "CASE WHEN dflt_value IS NULL THEN NULL ELSE '(' || dflt_value || ')' END AS COLUMN_DEFAULT, "
      "CASE WHEN is_nullable THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, type_name AS DATA_TYPE, "
      "CASE WHEN type_name IN ('char', 'nchar', 'varchar', 'nvarchar', 'binary', 'varbinary') THEN "
      "CASE WHEN size IS NULL AND type_name IN ('char', 'nchar', 'binary') THEN 1 WHEN size IS NULL THEN -1 ELSE size END "
      "WHEN type_name IN ('xml', 'geometry', 'geography') THEN -1 WHEN type_name IN ('text', 'image') THEN 2147483647 "
      "WHEN type_name = 'ntext' THEN 1073741823 END AS CHARACTER_MAXIMUM_LENGTH, "
      "CASE WHEN type_name IN ('decimal', 'numeric') THEN IFNULL(size, 18) WHEN type_name IN ('tinyint', "
      "'smallint', 'int', 'bigint', 'real', 'float') THEN type_precision END AS NUMERIC_PRECISION, "
      "CASE WHEN type_name IN ('decimal', 'numeric') THEN IFNULL(size_scale, 0) WHEN type_name IN ('tinyint', "
      "'smallint', 'int', 'bigint') THEN 0 END AS NUMERIC_SCALE, "
      "CASE WHEN type_name IN ('char', 'nchar', 'varchar', 'nvarchar', 'text', 'ntext') THEN "
      "'SQL_Latin1_General_CP1_CI_AS' END AS COLLATION_NAME, CAST(NULL AS NVARCHAR(128)) AS DOMAIN_NAME "
      "FROM vyr_model_columns");
  // The XML indexes made: each is an index of the model's on its column (of its name, in
  // its table's schema), its kind kept here (a secondary one's letter and the primary one
  // it is built on; none for a primary one).
  v.push_back(
      "CREATE TEMP TABLE vyr_model_xml_indexes (schema_name_ VARCHAR(128) COLLATE NOCASE, name VARCHAR(128) COLLATE "
      "NOCASE, table_name VARCHAR(128) COLLATE NOCASE, secondary_type VARCHAR(1), primary_name VARCHAR(128) COLLATE "
      "NOCASE, PRIMARY KEY (schema_name_, name))");
  // A table's indexes and their key columns (non-clustered unless made clustered; one
  // on a shape column is the spatial index the model keeps as a plain one).
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_indexes AS SELECT o.object_id, l.name COLLATE NOCASE AS name, l.seq + 1 AS index_id, "
      "l.\"unique\" AS is_unique, CASE WHEN EXISTS (SELECT 1 FROM pragma_index_info(l.name, o.schema_name_) x JOIN "
      "pragma_table_info(o.name, o.schema_name_) t ON t.cid = x.cid WHERE lower(t.type) IN ('geometry', 'geography')) "
      "THEN 4 WHEN c.name IS NULL THEN 2 ELSE 1 END AS type, CASE WHEN EXISTS (SELECT 1 FROM "
      "pragma_index_info(l.name, o.schema_name_) x JOIN pragma_table_info(o.name, o.schema_name_) t ON t.cid = x.cid "
      "WHERE lower(t.type) IN ('geometry', 'geography')) THEN 'SPATIAL' WHEN c.name IS NULL THEN "
      "'NONCLUSTERED' ELSE 'CLUSTERED' END AS type_desc, 0 AS is_hypothetical, l.origin = 'pk' "
      "AS is_primary_key, l.origin = 'u' AS is_unique_constraint, 1 AS data_space_id, 1 AS allow_page_locks, 1 AS allow_row_locks, 0 AS "
      "ignore_dup_key, 0 AS fill_factor, 0 AS is_padded, NULL AS filter_definition FROM vyr_sys_objects o "
      "CROSS JOIN pragma_index_list(o.name, o.schema_name_) l LEFT JOIN vyr_model_clustered c ON c.schema_name_ = "
      "o.schema_name_ AND c.name = l.name WHERE o.type = 'U'");
  // The table-valued pragmas in the order written (CROSS JOIN): a plan that read an
  // index's columns before its index had no index name to read them by.
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_index_columns AS SELECT o.object_id, l.seq + 1 AS index_id, x.cid + 1 AS column_id, "
      // A spatial index's column is no key column of it (ordinal 0), as the DBMS lists it.
      "CASE WHEN lower(t.type) IN ('geometry', 'geography') THEN 0 ELSE x.seqno + 1 END AS key_ordinal, "
      "x.\"desc\" AS is_descending_key, 0 AS is_included_column, 0 AS partition_ordinal "
      "FROM vyr_sys_objects o CROSS JOIN "
      "pragma_index_list(o.name, o.schema_name_) l CROSS JOIN pragma_index_xinfo(l.name, o.schema_name_) x "
      "CROSS JOIN pragma_table_info(o.name, o.schema_name_) t WHERE "
      "o.type = 'U' AND x.key = 1 AND x.cid >= 0 AND t.cid = x.cid");
  // The XML indexes among a table's indexes, while their index is there; a secondary one
  // names the id of the primary one it uses.
  v.push_back(
      "CREATE TEMP VIEW vyr_sys_xml_indexes AS SELECT o.object_id, l.name COLLATE NOCASE AS name, l.seq + 1 AS "
      "index_id, 3 AS type, 'XML' AS type_desc, (SELECT p.seq + 1 FROM pragma_index_list(o.name, o.schema_name_) p "
      "WHERE p.name = x.primary_name COLLATE NOCASE) AS using_xml_index_id, x.secondary_type, CASE x.secondary_type "
      "WHEN 'P' THEN 'PATH' WHEN 'V' THEN 'VALUE' WHEN 'R' THEN 'PROPERTY' END AS secondary_type_desc, 1 AS "
      "allow_page_locks, 1 AS allow_row_locks, 0 AS fill_factor, 0 AS is_padded FROM vyr_sys_objects o CROSS JOIN "
      "pragma_index_list(o.name, o.schema_name_) l CROSS JOIN vyr_model_xml_indexes x WHERE o.type = 'U' AND "
      "x.schema_name_ = o.schema_name_ AND x.table_name = o.name AND x.name = l.name");
  return v;
}

// The DBMS's spatial-index catalogue (sys.spatial_indexes and its tessellations) and its
// data spaces: the model keeps no grids of a spatial index, and every index is in PRIMARY.
inline std::vector<std::string> spatial_index_views() {
  return {
      "CREATE TEMP VIEW vyr_sys_spatial_indexes AS SELECT 0 AS object_id, '' AS name, 0 AS index_id, 4 AS type, "
      "'' AS type_desc, '' AS tessellation_scheme, 1 AS data_space_id, 0 AS allow_page_locks, 0 AS "
      "allow_row_locks, 0 AS fill_factor, 0 AS is_padded WHERE 0",
      "CREATE TEMP VIEW vyr_sys_spatial_index_tessellations AS SELECT 0 AS object_id, 0 AS index_id, '' AS "
      "tessellation_scheme, CAST(0 AS FLOAT) AS bounding_box_xmin, CAST(0 AS FLOAT) AS bounding_box_ymin, CAST(0 AS "
      "FLOAT) AS bounding_box_xmax, CAST(0 AS FLOAT) AS bounding_box_ymax, '' AS level_1_grid_desc, '' AS "
      "level_2_grid_desc, '' AS level_3_grid_desc, '' AS level_4_grid_desc, 0 AS cells_per_object WHERE 0",
      "CREATE TEMP VIEW vyr_sys_data_spaces AS SELECT 'PRIMARY' AS name, 1 AS data_space_id, 'FG' AS type, "
      "'ROWS_FILEGROUP' AS type_desc, 1 AS is_default",
  };
}

// Spatial-index DDL: the model keeps a spatial index as a plain index on its column, so
// that the catalogue lists it by name and a drop finds it; its grid clauses go.
inline std::pair<std::string, std::string> spatial_index_ddl() {
  return {R"(^\s*CREATE\s+SPATIAL\s+INDEX\s+(\[?\w+\]?)\s+ON\s+([\w.\[\]]+)\s*\(\s*(\[?\w+\]?)\s*\)[\s\S]*$)",
          "CREATE INDEX $1 ON $2 ($3)"};
}

// Columns of the DBMS's XML type. The DBMS refuses a document that is not well formed
// (error 9400, "XML parsing: ...") and keeps no XML declaration; a column of an XML
// schema collection is left as it was.
// Columns of a varchar of a width (vyr::testing::text_width_ddl): the DBMS refuses a
// longer text (8152, "String or binary data would be truncated.").
inline std::string text_truncated(const std::string&) { return "String or binary data would be truncated."; }

inline std::vector<std::pair<std::string, std::string>> xml_column_ddl() {
  return {{R"(([(,]\s*|\bADD\s+)(\[?\w+\]?)(\s+xml)\b(?!\s*\())", "$1$2$3 CHECK (vyr_xml_well_formed($2))"}};
}
inline std::string xml_refusal(const std::string& document) {
  if (document.empty()) return "";
  DB_XML_TAG_VALUE_LIST values{};
  char encoding[DB_XML_ENCODING_LEN] = {};
  const int32_t rc =
      DB_xml_parse_doc(nullptr, document.data(), document.size(), nullptr, 1, &values, nullptr, nullptr, nullptr, encoding);
  DB_xml_free_tag_values(values.first, values.count);
  return rc == 0 ? "" : "XML parsing: the document is not well formed";
}
inline std::string xml_fetched(const std::string& stored) {
  std::string text = stored;
  if (text.rfind("<?xml", 0) == 0)
    if (const size_t end = text.find("?>"); end != std::string::npos) text.erase(0, end + 2);
  return text;  // the driver hands the text over as UTF-16
}

// The names of those views, as the statements write them.
inline std::vector<std::pair<std::string, std::string>> spatial_index_names() {
  return {{R"(\bsys\.(spatial_indexes|spatial_index_tessellations|data_spaces)\b)", "vyr_sys_$1"}};
}

// The bed's own reads of coordinate systems, written as for PostgreSQL. SQL Server keeps
// no table of them: the systems the instance holds are its spatial references by their
// authority's code, and the DBMS's definition of a code is the projection library's
// text, as the back-end's connection gives it (SQL Server's catalogue lists geographic
// systems only), made when a read asks for it. The codes the cases name: 4326 and 3395.
inline std::vector<std::pair<std::string, std::string>> coordinate_system_reads() {
  return {{R"(\bvyr\.vyr_coordinate_systems\b)",
           "(SELECT auth_srid AS id, auth_name AS organization, srtext AS definition FROM vyr.VYR_spatial_references "
           "WHERE auth_srid IS NOT NULL)"},
          {R"(\bpublic\.spatial_ref_sys\b)",
           "(SELECT column1 AS srid, CAST(vyr_system_text(column1) AS TEXT) AS srtext FROM (VALUES (4326), (3395)))"}};
}
// The projection library's text of a code given as its digits; "" (an error) for none.
inline std::string system_text(const std::string& digits, int64_t) {
  RqObject* cs = rq_factory_coordsys(std::atoi(digits.c_str()));
  if (!cs) return "";
  std::string text(4096, '\0');
  if (rq_coordsys_to_string(cs, text.data(), text.size()) < 0) text.clear();
  rq_coordsys_del(cs);
  return text.substr(0, std::strlen(text.c_str()));
}

// The bed's own checks, written as for PostgreSQL: a column cast with "::".
inline std::pair<std::string, std::string> postgres_column_cast() {
  return {R"(\b(\w+(?:\.\w+)?)::(integer|int|bigint|text|float8|numeric)\b)", "CAST($1 AS $2)"};
}
// ... and a function's value cast so (its arguments without parentheses of their own).
inline std::pair<std::string, std::string> postgres_call_cast() {
  return {R"(\b(\w+\s*\([^()]*\))::(integer|int|bigint|text|float8|numeric)\b)", "CAST($1 AS $2)"};
}

// An object named by a national literal (OBJECT_ID(N'...')), read as one named by a
// plain literal: ahead of the rules that find an object by its name.
inline std::pair<std::string, std::string> national_object_name() {
  return {R"(\bobject_id\s*\(\s*N')", "object_id('"};
}

// Joins nested without parentheses ("A JOIN B JOIN C ON b-c ON a-b": each ON closes the
// latest JOIN still open), which SQLite reads only in them: "A JOIN (B JOIN C ON b-c) ON
// a-b". Quotes, brackets and comments are passed over.
inline std::string nested_joins(const std::string& sql) {
  if (vyr::testing::lower_text(sql).find("join") == std::string::npos) return sql;
  struct Open {
    size_t item;  // where the joined item starts
    bool inner;   // a JOIN came after it before its ON
  };
  std::vector<std::vector<Open>> levels(1);
  std::vector<std::pair<size_t, size_t>> wraps;  // item start, ON start
  std::string previous;
  auto upper = [](std::string w) {
    for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
    return w;
  };
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t j = sql.find(close, i + 1);
      i = j == std::string::npos ? sql.size() : j + 1;
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      i = j == std::string::npos ? sql.size() : j + 2;
      continue;
    }
    if (c == '(') {
      levels.emplace_back();
      ++i;
      continue;
    }
    if (c == ')') {
      if (levels.size() > 1) levels.pop_back();
      ++i;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
    const std::string word = upper(sql.substr(i, j - i));
    std::vector<Open>& open = levels.back();
    if (word == "JOIN" && previous != "CROSS") {
      if (!open.empty()) open.back().inner = true;
      open.push_back({sql.find_first_not_of(" \t\r\n", j), false});
    } else if (word == "ON" && !open.empty()) {
      if (open.back().inner) wraps.emplace_back(open.back().item, i);
      open.pop_back();
    } else if (word == "WHERE" || word == "UNION" || word == "GROUP" || word == "ORDER" || word == "SELECT") {
      open.clear();
    }
    previous = word;
    i = j;
  }
  if (wraps.empty()) return sql;
  // Each wrap's parentheses, inserted from the end so that earlier places stay.
  std::vector<std::pair<size_t, char>> marks;
  for (const auto& [item, on] : wraps) {
    marks.emplace_back(item, '(');
    marks.emplace_back(on, ')');
  }
  std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out = sql;
  for (const auto& [at, mark] : marks) out.insert(at, mark == ')' ? ") " : "(");
  return out;
}

// How the back-end's statements read on the model.
// A shape in SQL Server's own serialised form as WKB, read apart from the shape library
// that writes it: points, lines and polygons and their collections in two dimensions
// (a Z or an M is dropped). "" for a value not of that form.
inline std::string native_shape_to_wkb(const std::string& b) {
  size_t at = 0;
  auto take = [&](size_t n) { return at + n <= b.size() ? (at += n, true) : false; };
  auto i32 = [&](size_t off) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + off, 4);
    return int64_t(v);
  };
  auto f64 = [&](size_t off) {
    double v = 0;
    std::memcpy(&v, b.data() + off, 8);
    return v;
  };
  std::string out;
  auto put32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put64 = [&](double v) { out.append(reinterpret_cast<const char*>(&v), 8); };
  auto head = [&](uint32_t type) {
    out += '\x01';
    put32(type);
  };
  if (!take(6) || (b[4] != 1 && b[4] != 2)) return "";
  const unsigned props = static_cast<unsigned char>(b[5]);
  const size_t per_point = 16, extra = ((props & 1) ? 8 : 0) + ((props & 2) ? 8 : 0);
  if (props & 0x08) {  // one point
    if (!take(per_point + extra)) return "";
    head(1);
    put64(f64(6));
    put64(f64(14));
    return out;
  }
  if (props & 0x10) {  // one line of two points
    if (!take(2 * (per_point + extra))) return "";
    head(2);
    put32(2);
    for (size_t p = 0; p < 2; ++p) {
      put64(f64(6 + p * 16));
      put64(f64(14 + p * 16));
    }
    return out;
  }
  if (!take(4)) return "";
  const int64_t points = i32(6);
  const size_t xy = at;
  if (points < 0 || !take(size_t(points) * (per_point + extra))) return "";
  const size_t nfig_at = at;
  if (!take(4)) return "";
  const int64_t figures = i32(nfig_at);
  const size_t fig = at;
  if (figures < 0 || !take(size_t(figures) * 5)) return "";
  const size_t nshape_at = at;
  if (!take(4)) return "";
  const int64_t shapes = i32(nshape_at);
  const size_t shp = at;
  if (shapes < 1 || !take(size_t(shapes) * 9)) return "";
  auto figure_points = [&](int64_t f, int64_t* first, int64_t* count) {
    *first = i32(fig + size_t(f) * 5 + 1);
    const int64_t end = f + 1 < figures ? i32(fig + size_t(f + 1) * 5 + 1) : points;
    *count = end - *first;
    return *first >= 0 && *count >= 0 && end <= points;
  };
  auto shape_figures = [&](int64_t sh, int64_t* first, int64_t* count) {
    *first = i32(shp + size_t(sh) * 9 + 4);
    int64_t end = figures;
    for (int64_t n = sh + 1; n < shapes; ++n)
      if (int64_t f = i32(shp + size_t(n) * 9 + 4); f >= 0) {
        end = f;
        break;
      }
    *count = *first < 0 ? 0 : end - *first;
    return *count >= 0 && end <= figures;
  };
  auto ring = [&](int64_t f) {
    int64_t first = 0, count = 0;
    if (!figure_points(f, &first, &count)) return false;
    put32(uint32_t(count));
    for (int64_t p = first; p < first + count; ++p) {
      put64(f64(xy + size_t(p) * 16));
      put64(f64(xy + size_t(p) * 16 + 8));
    }
    return true;
  };
  // One shape and, for a collection, the shapes whose parent it is.
  std::function<bool(int64_t)> shape = [&](int64_t sh) {
    const int type = static_cast<unsigned char>(b[shp + size_t(sh) * 9 + 8]);
    int64_t first = 0, count = 0;
    if (!shape_figures(sh, &first, &count)) return false;
    if (type == 1 || type == 2) {
      head(uint32_t(type));
      if (type == 2) return count == 1 && ring(first);
      if (count != 1) return false;
      int64_t p = 0, n = 0;
      if (!figure_points(first, &p, &n) || n != 1) return false;
      put64(f64(xy + size_t(p) * 16));
      put64(f64(xy + size_t(p) * 16 + 8));
      return true;
    }
    if (type == 3) {
      head(3);
      put32(uint32_t(count));
      for (int64_t f = first; f < first + count; ++f)
        if (!ring(f)) return false;
      return true;
    }
    if (type < 4 || type > 7) return false;
    std::vector<int64_t> parts;
    for (int64_t n = sh + 1; n < shapes; ++n)
      if (i32(shp + size_t(n) * 9) == sh) parts.push_back(n);
    head(uint32_t(type));
    put32(uint32_t(parts.size()));
    for (int64_t n : parts)
      if (!shape(n)) return false;
    return true;
  };
  return shape(0) ? out : "";
}

// A shape of two-dimensional WKB (little-endian, as the model's shape library writes it)
// in SQL Server's own serialised form of a reference, as the DBMS keeps a geometry value:
// one point or a line of two points in their short forms, else its points, figures
// (outer rings 2, inner rings 0, points and lines 1) and shapes with their parents. ""
// for WKB of any other kind.
inline std::string native_shape_from_wkb(const std::string& wkb, int64_t srid) {
  struct Shape {
    int parent;
    int figure;  // first figure, -1 for an empty shape
    uint8_t type;
  };
  std::vector<double> xy;
  std::vector<std::pair<uint8_t, int32_t>> figures;  // attribute, first point
  std::vector<Shape> shapes;
  size_t at = 0;
  auto u32 = [&](uint32_t* v) {
    if (at + 4 > wkb.size()) return false;
    std::memcpy(v, wkb.data() + at, 4);
    at += 4;
    return true;
  };
  auto points = [&](uint8_t attribute, uint32_t count) {
    if (at + size_t(count) * 16 > wkb.size()) return false;
    figures.push_back({attribute, int32_t(xy.size() / 2)});
    for (uint32_t i = 0; i < 2 * count; ++i, at += 8) {
      double v = 0;
      std::memcpy(&v, wkb.data() + at, 8);
      xy.push_back(v);
    }
    return true;
  };
  std::function<bool(int)> shape = [&](int parent) {
    uint32_t type = 0, count = 0;
    if (at >= wkb.size() || wkb[at++] != 1 || !u32(&type) || type < 1 || type > 7) return false;
    shapes.push_back({parent, int(figures.size()), uint8_t(type)});
    const int self = int(shapes.size()) - 1;
    if (type == 1) {
      double x = 0;
      if (at + 16 > wkb.size()) return false;
      std::memcpy(&x, wkb.data() + at, 8);
      if (x != x) {  // POINT EMPTY is written as NaNs
        at += 16;
        shapes[size_t(self)].figure = -1;
        return true;
      }
      return points(1, 1);
    }
    if (!u32(&count)) return false;
    if (count == 0) shapes[size_t(self)].figure = -1;
    if (type == 2) return count == 0 || points(1, count);
    for (uint32_t i = 0; i < count; ++i) {
      if (type == 3) {
        uint32_t n = 0;
        if (!u32(&n) || !points(i == 0 ? 2 : 0, n)) return false;
      } else if (!shape(self)) {
        return false;
      }
    }
    return true;
  };
  if (!shape(-1) || at != wkb.size()) return "";
  std::string out;
  auto put32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put_xy = [&](size_t from, size_t count) {
    out.append(reinterpret_cast<const char*>(xy.data() + from), count * 16);
  };
  put32(uint32_t(srid));
  out += '\x01';
  const size_t n = xy.size() / 2;
  if (shapes.size() == 1 && shapes[0].type == 1 && n == 1) {
    out += '\x0C';  // valid, one point
    put_xy(0, 1);
    return out;
  }
  if (shapes.size() == 1 && shapes[0].type == 2 && n == 2) {
    out += '\x14';  // valid, one line of two points
    put_xy(0, 2);
    return out;
  }
  out += '\x04';  // valid
  put32(uint32_t(n));
  put_xy(0, n);
  put32(uint32_t(figures.size()));
  for (const auto& [attribute, first] : figures) {
    out += char(attribute);
    put32(uint32_t(first));
  }
  put32(uint32_t(shapes.size()));
  for (const Shape& sh : shapes) {
    put32(uint32_t(sh.parent));
    put32(uint32_t(sh.figure));
    out += char(sh.type);
  }
  return out;
}

// A read or write the statement's user holds no right to (vyr/testing/sql_model_access.h),
// refused as the DBMS refuses it (229).
inline std::string access_refusal(vyr::testing::SqlModel& m, const std::vector<vyr::testing::SqlAccess>& made) {
  const std::optional<vyr::testing::SqlAccess> a = vyr::testing::model_refused_access(m, made);
  if (!a) return "";
  return "The " + a->right + " permission was denied on the object '" + a->table + "', database 'gisdb', schema '" +
         a->schema + "'.";
}

// The name the DBMS gives a column's unnamed check: CK__, the table's first 9 and the
// column's first 5 characters, each followed by __, and a number of its own.
inline std::string mss_unnamed_check_prefix(const std::string& table, const std::string& column) {
  return "CK__" + table.substr(0, 9) + "__" + column.substr(0, 5) + "__";
}

// A check's refusal as the DBMS words it, from SQLite's ("CHECK constraint failed: descr
// <> 'bad'") and the refused statement: the statement's kind, the check's name, the
// database, the statement's table (owner.table, as the catalogue keeps the names) and
// the check's column.
inline std::string mss_check_refusal(vyr::testing::SqlModel& m, const std::string& message,
                                     const std::string& statement) {
  static const std::regex target(R"(^\s*(INSERT\s+INTO|UPDATE)\s+([\w.\[\]"]+))", std::regex::icase);
  static const std::regex column(R"(^CHECK constraint failed: \s*([A-Za-z_]\w*))");
  std::smatch t, c;
  if (!std::regex_search(statement, t, target) || !std::regex_search(message, c, column)) return message;
  std::vector<std::string> parts;
  std::string part;
  for (char ch : t[2].str() + ".") {
    if (ch == '[' || ch == ']' || ch == '"') continue;
    if (ch != '.') {
      part += ch;
      continue;
    }
    parts.push_back(part);
    part.clear();
  }
  std::string owner = parts.size() > 1 ? parts[parts.size() - 2] : "dbo";
  Values v(2);
  v[0].bytes = owner;
  v[1].bytes = parts.back();
  bool none = true;
  const std::string stored = first_value(
      m, v, "SELECT TABLE_SCHEMA || '.' || TABLE_NAME FROM vyr_information_tables WHERE TABLE_SCHEMA = ?1 AND "
            "TABLE_NAME = ?2 AND TABLE_TYPE = 'BASE TABLE'",
      &none);
  std::string table = parts.back();
  if (!none && stored.find('.') != std::string::npos) {
    owner = stored.substr(0, stored.find('.'));
    table = stored.substr(stored.find('.') + 1);
  }
  const std::string col = c[1].str();
  const bool insert = std::toupper(static_cast<unsigned char>(t[1].str()[0])) == 'I';
  // A check added by name (hold_check) is named as the DBMS names it.
  Values named(3);
  named[0].bytes = owner;
  named[1].bytes = table;
  named[2].bytes = col;
  bool unnamed = true;
  first_value(m, named, "SELECT 1 FROM vyr_constraints WHERE table_schema = ?1 AND table_name = ?2 AND name = ?3 AND "
                        "type = 'CHECK'", &unnamed);
  if (!unnamed)
    return std::string("The ") + (insert ? "INSERT" : "UPDATE") + " statement conflicted with the CHECK constraint \"" +
           col + "\". The conflict occurred in database \"gisdb\", table \"" + owner + "." + table + "\".";
  char number[16];
  std::snprintf(number, sizeof number, "%08X", unsigned(std::hash<std::string>{}(owner + "." + table + "." + col)));
  return std::string("The ") + (insert ? "INSERT" : "UPDATE") + " statement conflicted with the CHECK constraint \"" +
         mss_unnamed_check_prefix(table, col) + number + "\". The conflict occurred in database \"gisdb\", table \"" +
         owner + "." + table + "\", column '" + col + "'.";
}

inline vyr::testing::SqlDialect build_dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "SQL Server";
  d.schemas = {"vyr", "editor1", "editor2", "dbo"};
  d.names_upper = false;
  d.text_nocase = true;
  d.expression_types = true;
  d.integer_type = "INTEGER";
  d.text_type = "NVARCHAR(64)";
  d.shape_type = "GEOMETRY";
  d.bytes_type = "VARBINARY(max)";
  d.longest_size = 2147483647;
  d.delete_cascades = true;
  d.shape_to_wkb = native_shape_to_wkb;
  d.shape_of_reference = native_shape_from_wkb;
  d.value_functions = {{"vyr_geometry_from_wkb", native_shape_from_wkb}, {"vyr_system_text", system_text}};
  // An ST_Raster value's raster id: its first four bytes, low byte first.
  d.number_functions = {{"vyr_st_raster_id", [](const std::string& v) -> int64_t {
                           if (v.size() < 4) return 0;
                           uint32_t id = 0;
                           for (int i = 3; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(v[size_t(i)]);
                           return int32_t(id);
                         }}};
  d.shape_from_wkb = [srid = d.srid](const std::string& wkb) { return native_shape_from_wkb(wkb, srid); };
  d.types = {{"DATETIME", 93}, {"DATETIME2", 93}, {"NVARCHAR", -9}, {"NCHAR", -8}, {"CHAR", 1},
             {"UNIQUEIDENTIFIER", -11}, {"VARBINARY", -3}, {"ROWVERSION", -2}, {"IMAGE", -4}, {"NTEXT", -10},
             // The install's DOUBLE PRECISION columns (a reference's origins and units, a
             // layer's extent) are SQL Server's float.
             {"DOUBLE PRECISION", 8},
             // Identity columns, their declared type and its seed and step.
             {"INT IDENTITY", 4}, {"BIGINT IDENTITY", -5},
             // The DBMS's shape types are user-defined types, described by their names.
             {"GEOMETRY", -151}, {"GEOGRAPHY", -151}, {"ST_RASTER", -151}, {"XML", -152}};
  d.check_functions["vyr_xml_well_formed"] = xml_refusal;
  d.check_functions["vyr_text_truncated"] = text_truncated;
  d.fetched_forms[-152] = xml_fetched;
  d.named_types = {"GEOMETRY", "GEOGRAPHY", "ST_RASTER"};
  d.natives = {{"42S02", 208}, {"42S22", 207}, {"42S01", 2714}, {"23000", 2627}, {"42S12", 3701}};
  // A NULL where none may go is 515; a key's or unique constraint's duplicate 2627, a
  // unique index's 2601.
  d.native_of = [](vyr::testing::SqlModel& m, const std::string&, const std::string& message) {
    if (message.rfind("NOT NULL constraint failed", 0) == 0) return 515;
    if (message.rfind("Cannot insert explicit value for identity column", 0) == 0) return 544;
    if (message.rfind("CHECK constraint failed", 0) == 0) return 547;
    if (message.rfind("XML parsing:", 0) == 0) return 9400;
    if (message.rfind("String or binary data would be truncated", 0) == 0) return 8152;
    // A column dropped while an index is on it.
    if (message.rfind("error in index ", 0) == 0 && message.find(" after drop column: ") != std::string::npos) return 5074;
    static const std::regex unique(R"(^UNIQUE constraint failed: (\w+)\.\w+)");
    std::smatch g;
    if (!std::regex_search(message, g, unique, std::regex_constants::match_continuous)) return 0;
    // The columns as SQLite lists them, "table.column, table.column".
    std::string columns;
    static const std::regex column(R"((\w+)\.(\w+))");
    const std::string list = message.substr(message.find(':') + 2);
    for (auto it = std::sregex_iterator(list.begin(), list.end(), column); it != std::sregex_iterator(); ++it)
      columns += (columns.empty() ? "" : ",") + (*it)[2].str();
    Values v(2);
    v[0].bytes = g[1].str();
    v[1].bytes = columns;
    bool none = true;
    first_value(m, v,
                "SELECT 1 FROM (SELECT name, group_concat(column_name, ',') AS columns FROM (SELECT * FROM "
                "vyr_constraint_columns WHERE table_name = ?1 ORDER BY name, position) GROUP BY name) k JOIN "
                "vyr_constraints c ON c.table_name = ?1 AND c.name = k.name AND c.type IN ('PRIMARY KEY', 'UNIQUE') "
                "WHERE lower(k.columns) = lower(?2)",
                &none);
    // A key declared with its column ("id integer PRIMARY KEY") is SQLite's own key.
    if (none) first_value(m, v,
                          "SELECT 1 FROM (SELECT group_concat(name, ',') AS columns FROM (SELECT name FROM "
                          "pragma_table_info(?1) WHERE pk > 0 ORDER BY pk)) WHERE lower(columns) = lower(?2)",
                          &none);
    return none ? 2601 : 2627;
  };
  // A duplicate key in the DBMS's words, naming the table SQLite names; a check's
  // refusal names the check as the DBMS names an unnamed one, and the statement's table
  // and the check's column.
  d.message_of = [](vyr::testing::SqlModel& m, int native, const std::string& message, const std::string& statement) {
    if (native == 547) return mss_check_refusal(m, message, statement);
    if (native == 5074) {
      static const std::regex dependent(R"(^error in index (\w+) after drop column: no such column: (\w+))");
      std::smatch d;
      if (std::regex_search(message, d, dependent))
        return "The index '" + d[1].str() + "' is dependent on column '" + d[2].str() + "'.";
      return message;
    }
    static const std::regex unique(R"(^UNIQUE constraint failed: (\w+)\.)");
    std::smatch g;
    if ((native != 2601 && native != 2627) || !std::regex_search(message, g, unique, std::regex_constants::match_continuous)) return message;
    // The columns as SQLite lists them, "table.column, table.column".
    std::string columns;
    static const std::regex column(R"((\w+)\.(\w+))");
    const std::string list = message.substr(message.find(':') + 2);
    for (auto it = std::sregex_iterator(list.begin(), list.end(), column); it != std::sregex_iterator(); ++it)
      columns += (columns.empty() ? "" : ",") + (*it)[2].str();
    Values v(2);
    v[0].bytes = g[1].str();
    v[1].bytes = columns;
    if (native == 2627) {
      // A key declared with its column ("id integer PRIMARY KEY") is SQLite's own key.
      bool other = true;
      first_value(m, v,
                  "SELECT 1 FROM (SELECT group_concat(name, ',') AS columns FROM (SELECT name FROM "
                  "pragma_table_info(?1) WHERE pk > 0 ORDER BY pk)) WHERE lower(columns) = lower(?2)",
                  &other);
      if (!other) return "Violation of PRIMARY KEY constraint. Cannot insert duplicate key in object '" + g[1].str() + "'.";
      return "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object '" + g[1].str() + "'.";
    }
    // A unique index is named, as the DBMS names it: callers tell indexes apart by name.
    bool none = true;
    const std::string index = first_value(
        m, v,
        "SELECT il.name FROM pragma_index_list(?1) il WHERE il.\"unique\" = 1 AND lower((SELECT group_concat(ii.name, "
        "',') FROM (SELECT name FROM pragma_index_info(il.name) ORDER BY seqno) ii)) = lower(?2)",
        &none);
    return "Cannot insert duplicate key row in object '" + g[1].str() + "' with unique index" +
           (none ? std::string() : " '" + index + "'") + ".";
  };
  d.seed = catalogue_views();
  for (std::string& view : spatial_index_views()) d.seed.push_back(std::move(view));
  d.seed.insert(d.seed.begin(), {
      "CREATE TABLE dbo.SYSOBJECTS (name NVARCHAR(128))",
      // The procedures made by the back-end after the install (the id generators').
      "CREATE TEMP TABLE vyr_model_procedures (schema_name_ VARCHAR(128) COLLATE NOCASE, name VARCHAR(128) COLLATE "
      "NOCASE)",
      // The tables and views of the database, as its INFORMATION_SCHEMA lists them.
      "CREATE TEMP VIEW vyr_information_tables AS "
      "SELECT 'gisdb' COLLATE NOCASE AS TABLE_CATALOG, 'vyr' COLLATE NOCASE AS TABLE_SCHEMA, name COLLATE NOCASE AS TABLE_NAME, "
      "CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE FROM vyr.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\' UNION ALL "
      "SELECT 'gisdb', 'editor1', name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END FROM editor1.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\' UNION ALL "
      "SELECT 'gisdb', 'editor2', name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END FROM editor2.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\' UNION ALL "
      "SELECT 'gisdb', 'dbo', name, CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END FROM dbo.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'",
      // The storage tables and indexes were made with (keep_storage).
      "CREATE TEMP TABLE vyr_model_storage (schema_name_ VARCHAR(128) COLLATE NOCASE, name VARCHAR(128) COLLATE "
      "NOCASE, storage TEXT)",
      // The rights granted on the users' tables (grant_rewrites), and as the catalogue
      // lists them.
      vyr::testing::model_grants_table(),
      "CREATE TEMP VIEW vyr_information_table_privileges AS SELECT CAST(schema_name_ AS NVARCHAR(128)) AS GRANTOR, "
      "CAST(grantee AS NVARCHAR(128)) AS GRANTEE, CAST('gisdb' AS NVARCHAR(128)) AS TABLE_CATALOG, "
      "CAST(schema_name_ AS NVARCHAR(128)) AS TABLE_SCHEMA, CAST(table_name AS NVARCHAR(128)) AS TABLE_NAME, "
      "CAST(privilege AS VARCHAR(10)) AS PRIVILEGE_TYPE, CAST(CASE WHEN grantable = 1 THEN 'YES' ELSE 'NO' END AS "
      "VARCHAR(3)) AS IS_GRANTABLE FROM vyr_model_grants",
  });
  // The model's clock is the machine's local time: a case that sets the database's zone
  // sets the process's to the same.
  // The model keeps no full-text indexes: their DDL is answered with nothing.
  d.session_settings = {R"(SET NOCOUNT (ON|OFF))", R"((GRANT|REVOKE) (?![\s\S]*\sON\s)[\s\S]*)",
                        // A schema's rights (the bed's PostgreSQL-shaped set-up among them).
                        R"((GRANT|REVOKE) [\s\S]*\sON\s+SCHEMA\b[\s\S]*)",
                        R"(\s*(CREATE|DROP|ALTER)\s+FULLTEXT\s+INDEX\b[\s\S]*)",
                        // Nor the triggers of tables: the checks they make are not the
                        // model's (but a raster column's, which raster_column_triggers
                        // plays). A view's INSTEAD OF triggers are kept (view_write).
                        R"(\s*(CREATE|ALTER)\s+TRIGGER\s+(?!(\[?\w+\]?\.)?\[?(INSERT_)?RASTER_LAYER_\d+\b)(?![\s\S]*\sINSTEAD\s+OF\s)[\s\S]*)",
                        // Statistics change nothing a case reads (an index rebuild is counted).
                        R"(\s*UPDATE\s+STATISTICS\s+[\w.\[\]]+(\s+\[?\w+\]?)?\s*)",
                        // Nor does where long values are kept.
                        R"(sp_tableoption \?,'large value types out of row','[01]')",
                        R"(SET TRANSACTION ISOLATION LEVEL .*)", R"(ALTER DATABASE \w+ SET timezone = '[^']*')"};
  d.rewrites = {
      // Bytes as hex digits without a prefix (style 2).
      {R"(\bCONVERT\s*\(\s*varchar\s*\(\s*(max|\d+)\s*\)\s*,\s*([\w.\[\]]+)\s*,\s*2\s*\))", "hex($2)"},
      // The session set-up's questions, as the bed's DBMS answers them.
      {R"(^select distinct user_name\(role_principal_id\) from sys\.database_role_members[\s\S]*$)",
       "SELECT CAST(NULL AS NVARCHAR(128)) AS role WHERE 0"},
      {R"(\bUSER_NAME\(\))", "vyr_current_user()"},
      {R"(\bIS_SRVROLEMEMBER\('sysadmin'\))", "0"},
      // The bed's users hold no database role beyond their own: the administrator owns.
      {R"(\bIS_MEMBER\('db_owner'\))", "(vyr_current_user() = 'vyr')"},
      {R"(CONVERT\(VARCHAR\(128\),SERVERPROPERTY\('ProductVersion'\)\))", "'11.0.2100.60'"},
      {R"(^select database_id from sys\.databases where\s+name = '\w+'$)", "SELECT 5"},
      // A table has an identity column when a column's declaration says IDENTITY; NULL
      // for no such table.
      {R"(\bOBJECTPROPERTY\(\s*OBJECT_ID\(\?\)\s*,\s*'TableHasIdentity'\s*\))",
       "(SELECT MAX(instr(upper(p.type), 'IDENTITY') > 0) FROM vyr_sys_objects o, pragma_table_info(o.name, "
       "o.schema_name_) p WHERE lower(replace(replace(?, '[', ''), ']', '')) IN (lower(o.name), "
       "lower(o.schema_name_ || '.' || o.name), lower('gisdb.' || o.schema_name_ || '.' || o.name)))"},
      // A column is an identity column when its declaration says IDENTITY; NULL when the
      // table (of one, two or three parts, bracketed or not) has no such column.
      {R"(^SELECT COLUMNPROPERTY\(\s*OBJECT_ID\(\?\)\s*,\s*\?\s*,\s*'IsIdentity'\s*\)$)",
       "SELECT (SELECT instr(upper(p.type), 'IDENTITY') > 0 FROM vyr_sys_objects o, pragma_table_info(o.name, "
       "o.schema_name_) p WHERE lower(replace(replace(?1, '[', ''), ']', '')) IN (lower(o.name), "
       "lower(o.schema_name_ || '.' || o.name), lower('gisdb.' || o.schema_name_ || '.' || o.name)) AND p.name = ?2 "
       "COLLATE NOCASE)"},
      {R"(CONVERT\(int,LOGINPROPERTY\('\w+','DaysUntilExpiration'\)\))", "NULL"},
      {R"(CONVERT\(NVARCHAR\(128\),DATABASEPROPERTYEX\('\w+', 'Updateability'\)\))", "'READ_WRITE'"},
      // Three-part names: the database is the model's.
      {R"(\[?\bgisdb\]?\.(\[?\w+\]?)\.)", "$1."},
      // The state a versioned table's view shows: the model's sessions set no version of
      // their own, so it is always DEFAULT's.
      {R"(\bvyr\.VYR_get_view_state\s*\(\s*\))",
       "(SELECT state_id FROM vyr.VYR_versions WHERE name = 'DEFAULT' AND owner = 'vyr')"},
      {R"(\bINFORMATION_SCHEMA\.TABLES\b)", "vyr_information_tables"},
      {R"(\bINFORMATION_SCHEMA\.TABLE_PRIVILEGES\b)", "vyr_information_table_privileges"},
      {R"(\bINFORMATION_SCHEMA\.(COLUMNS|TABLE_CONSTRAINTS|CHECK_CONSTRAINTS|REFERENTIAL_CONSTRAINTS|CONSTRAINT_COLUMN_USAGE)\b)",
       "vyr_information_$1"},
      // A column of the largest size (a size of 2^31 - 1 on the model); the default
      // collation, which compares without case.
      // A table's full-text settings: the model keeps no full-text indexes, so neither
      // change tracking nor background updates are on; the table is found in the old
      // catalogue by name and schema.
      {R"(\bOBJECTPROPERTY\(\s*id\s*,\s*'TableFullText(ChangeTrackingOn|BackgroundUpdateIndexOn)'\s*\))", "0"},
      {R"(\bdbo\.sysobjects(\s+WHERE\s+name\s*=\s*\?\s+AND\s+uid\b))", "vyr_sys_sysobjects$1"},
      // A full-text search of one word: the word among the text's blank-separated words,
      // without case.
      {R"re(\bCONTAINS\s*\(\s*([\w.\[\]]+)\s*,\s*'"([^"']*)"'\s*\))re",
       "((' ' || lower($1) || ' ') LIKE ('% ' || lower('$2') || ' %'))"},
      {R"(\(\s*max\s*\))", "(2147483647)"},
      // A column of the engine's raster type named by the type's schema: the model's
      // column is declared by the type's name.
      {R"(\[?\w+\]?\.ST_Raster(?=\s+(NULL|NOT)\b|\s*[,)]))", "ST_Raster"},
      {R"(\bCOLLATE\s+SQL_Latin1_General_CP1_CI_AS\b)", "COLLATE NOCASE"},
      {R"(\bsys\.xml_schema_(collections|namespaces)\b)", "vyr_sys_xml_schema_$1"},
      // An ORDER BY name that is a column of the select list: the DBMS takes it for that
      // column before the joined tables' own columns of the name.
      {R"(^(\s*SELECT\s+xi\.index_id\s*,[\s\S]*\bORDER\s+BY\s+c\.name\s*,\s*)index_id\s*$)", "$1xi.index_id"},
      // Each user owns the schema of its name; an object has no owner of its own (its
      // principal_id is NULL), as the model makes them.
      {R"(\bsys\.schemas\b)", "(SELECT schema_id, name, schema_id AS principal_id FROM vyr_sys_schemas)"},
      {R"(\bsys\.(objects|columns|types|sysobjects|syscolumns|systypes|tables|views|all_views|indexes|index_columns|xml_indexes|default_constraints)\b)",
       "vyr_sys_$1"},
      // The old catalogue named without its schema.
      {R"(\b(FROM|JOIN)\s+(sysobjects|syscolumns|systypes)\b)", "$1 vyr_sys_$2"},
      // A moment's literal as a DATETIME2 (ISO, or month first as the session's default
      // date format reads it): the model's text of the moment, as bound moments are kept.
      {R"(\bCONVERT\s*\(\s*datetime2\s*,\s*'(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)(?:\.0*)?'\s*\))", "'$1'"},
      {R"(\bCONVERT\s*\(\s*datetime2\s*,\s*'(\d\d)-(\d\d)-(\d{4}) (\d\d:\d\d:\d\d)(?:\.0*)?'\s*\))", "'$3-$1-$2 $4'"},
      // The DBMS's clock in UTC, as a DATETIME2: its milliseconds kept, so that moments
      // read one after another within a second stay apart.
      {R"(\bCONVERT\s*\(\s*DATETIME2\s*,\s*GETUTCDATE\(\)\s*\))",
       "vyr_timestamp(strftime('%Y-%m-%d %H:%M:%f', 'now'))"},
      // Its milliseconds kept: edits a millisecond apart are read apart.
      {R"(\bGETUTCDATE\(\))", "vyr_timestamp(strftime('%Y-%m-%d %H:%M:%f', 'now'))"},
      // The first and last moments of an archive difference query are dates, as the
      // DBMS types an aggregate of a date column.
      {R"(\b(MIN|MAX)\s*\(\s*(\[?\w+\]?)\s*\)\s+(MIN_FROM_DATE|MAX_TO_DATE)\b)", "vyr_timestamp($1($2)) $3"},
      // The session's right on a column of an object: its right on the object, as the
      // model keeps rights.
      {R"(\bhas_perms_by_name\s*\(\s*\?\s*,\s*'OBJECT'\s*,\s*'(\w+)'\s*,\s*[\w.]+\s*,\s*'COLUMN'\s*\))",
       "(SELECT COUNT(*) > 0 FROM vyr_sys_objects o WHERE lower(replace(replace(?, '[', ''), ']', '')) IN "
       "(lower(o.name), lower(o.schema_name_ || '.' || o.name), lower('gisdb.' || o.schema_name_ || '.' || o.name)) "
       "AND (o.schema_name_ = vyr_current_user() OR vyr_current_user() = 'vyr' OR EXISTS (SELECT 1 FROM "
       "vyr_model_grants g WHERE g.schema_name_ = o.schema_name_ AND g.table_name = o.name AND g.privilege = '$1' "
       "AND g.grantee IN (vyr_current_user(), 'public'))))"},
      // The session's right on an object of the catalogue's rows, named by its schema
      // and name: as the model keeps rights.
      {R"(\bhas_perms_by_name\s*\(\s*QUOTENAME\s*\(\s*SCHEMA_NAME\s*\(\s*(\w+)\.schema_id\s*\)\s*\)\s*\+\s*'\.'\s*\+\s*\1\.name\s*,\s*)"
       R"('OBJECT'\s*,\s*'(\w+)'\s*\))",
       "($1.schema_name_ = vyr_current_user() OR vyr_current_user() = 'vyr' OR EXISTS (SELECT 1 FROM "
       "vyr_model_grants g WHERE g.schema_name_ = $1.schema_name_ AND g.table_name = $1.name AND g.privilege = '$2' "
       "AND g.grantee IN (vyr_current_user(), 'public')))"},
      // A name joined of two with '+'.
      {R"(\b(\w+)\s*\+\s*'\.'\s*\+\s*(\w+)\b)", "$1 || '.' || $2"},
      // A name in double quotes joined with '+'; the catalogue's collation is the default.
      {R"('"'\s*\+\s*(\w+\.\w+)\s*\+\s*'"')", "'\"' || $1 || '\"'"},
      {R"(\bCOLLATE\s+CATALOG_DEFAULT\b)", "COLLATE NOCASE"},
      // The session's rights on each object of a derived table, as rows beside it.
      {R"(\)\s*(\w+)\s+cross\s+apply\s+fn_my_permissions\s*\(\s*(\w+)\s*,\s*'OBJECT'\s*\))",
       ") $1 JOIN (SELECT 'SELECT' AS permission_name, '' AS subentity_name UNION ALL SELECT 'INSERT', '' UNION ALL "
       "SELECT 'DELETE', '' UNION ALL SELECT 'UPDATE', '') vyr_p ON EXISTS (SELECT 1 FROM vyr_sys_objects o WHERE "
       "lower(replace(replace($1.$2, '[', ''), ']', '')) IN (lower(o.name), lower(o.schema_name_ || '.' || o.name), "
       "lower('gisdb.' || o.schema_name_ || '.' || o.name)) AND (o.schema_name_ = vyr_current_user() OR "
       "vyr_current_user() = 'vyr' OR EXISTS (SELECT 1 FROM vyr_model_grants g WHERE g.schema_name_ = o.schema_name_ "
       "AND g.table_name = o.name AND g.privilege = vyr_p.permission_name AND g.grantee IN (vyr_current_user(), "
       "'public'))))"},
      // The session's rights on an object: all four when it owns the object or is the
      // administrator, else those granted to it or to PUBLIC.
      {R"(\bfn_my_permissions\s*\(\s*\?\s*,\s*'OBJECT'\s*\))",
       "(SELECT column1 AS permission_name, '' AS subentity_name FROM (VALUES ('SELECT'), ('INSERT'), ('DELETE'), "
       "('UPDATE')) r WHERE EXISTS (SELECT 1 FROM vyr_sys_objects o WHERE lower(replace(replace(?, '[', ''), ']', '')) "
       "IN (lower(o.name), lower(o.schema_name_ || '.' || o.name), lower('gisdb.' || o.schema_name_ || '.' || o.name)) "
       "AND (o.schema_name_ = vyr_current_user() OR vyr_current_user() = 'vyr' OR EXISTS (SELECT 1 FROM "
       "vyr_model_grants g WHERE g.schema_name_ = o.schema_name_ AND g.table_name = o.name AND g.privilege = r.column1 "
       "AND g.grantee IN (vyr_current_user(), 'public')))))"},
      // The object of a name of one, two or three parts, bracketed or not; of one type
      // when the call names it.
      {R"(\bobject_id\s*\(\s*\?\s*,\s*N?'(\w+)'\s*\))",
       "(SELECT object_id FROM vyr_sys_objects WHERE lower(replace(replace(?, '[', ''), ']', '')) IN (lower(name), "
       "lower(schema_name_ || '.' || name), lower('gisdb.' || schema_name_ || '.' || name)) AND type = upper('$1'))"},
      {R"(\bobject_id\s*\(\s*\?\s*\))",
       "(SELECT object_id FROM vyr_sys_objects WHERE lower(replace(replace(?, '[', ''), ']', '')) IN (lower(name), "
       "lower(schema_name_ || '.' || name), lower('gisdb.' || schema_name_ || '.' || name)))"},
      {R"(\bobject_id\s*\(\s*('[^']*')\s*\))",
       "(SELECT object_id FROM vyr_sys_objects WHERE lower(replace(replace($1, '[', ''), ']', '')) IN (lower(name), "
       "lower(schema_name_ || '.' || name), lower('gisdb.' || schema_name_ || '.' || name)))"},
      {R"(\bSCHEMA_NAME\(\))", "vyr_current_user()"},
      // An object's name by its id; the user of a schema by its id (each user owns the
      // schema of its name).
      {R"(\bobject_name\s*\(\s*([\w.]+)\s*\))", "(SELECT name FROM vyr_sys_objects WHERE object_id = $1)"},
      {R"(\bUSER_NAME\s*\(\s*([\w.]+)\s*\))", "(SELECT name FROM vyr_sys_schemas WHERE schema_id = $1)"},
      {R"(\bSCHEMA_ID\s*\(\s*\))", "(SELECT schema_id FROM vyr_sys_schemas WHERE name = vyr_current_user())"},
      {R"(\bSCHEMA_ID\s*\(([^()]*)\))", "(SELECT schema_id FROM vyr_sys_schemas WHERE name = $1)"},
      {R"(\bTYPE_NAME\(([\w.]+)\))", "(SELECT name FROM vyr_sys_types WHERE user_type_id = $1)"},
      {R"(\bISNULL\s*\()", "IFNULL("},
      // The corners of a shape's envelope (its first point the least, its third the
      // greatest).
      {R"(\(\(\s*((?:\[?\w+\]?\.)?\[?\w+\]?)\.STEnvelope\(\)\s*\)\.STPointN\(\s*1\s*\)\s*\)\.STX\b)", "vyr_envelope_bound($1, 0)"},
      {R"(\(\(\s*((?:\[?\w+\]?\.)?\[?\w+\]?)\.STEnvelope\(\)\s*\)\.STPointN\(\s*1\s*\)\s*\)\.STY\b)", "vyr_envelope_bound($1, 1)"},
      {R"(\(\(\s*((?:\[?\w+\]?\.)?\[?\w+\]?)\.STEnvelope\(\)\s*\)\.STPointN\(\s*3\s*\)\s*\)\.STX\b)", "vyr_envelope_bound($1, 2)"},
      {R"(\(\(\s*((?:\[?\w+\]?\.)?\[?\w+\]?)\.STEnvelope\(\)\s*\)\.STPointN\(\s*3\s*\)\s*\)\.STY\b)", "vyr_envelope_bound($1, 3)"},
      // A shape's reference by its method.
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STSrid\b)", "ST_SRID($1$2)"},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STNumPoints\(\s*\))", "ST_NPoints($1$2)"},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STAsText\(\s*\))", "ST_AsText($1$2)"},
      // A search shape of WKB and an SRID, and the relations of a spatial filter's text.
      {R"(\bgeometry::STGeomFromWKB\s*\()", "vyr_geometry_from_wkb("},
      {R"(\bgeometry::STGeomFromText\s*\()", "ST_GeomFromText("},
      // The raster id property of an ST_Raster column (not a raster table's own column).
      {R"(((?:\w+|\[\w+\])\.)?\[(?![Vv][Yy][Rr]_ras_)(\w+)\]\.raster_id\b)", "vyr_st_raster_id($1$2)"},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STEnvelope\(\s*\)\.STIntersects\s*\()", "vyr_envelopes_meet($1$2, "},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.ST(Intersects|Touches|Overlaps|Crosses|Within|Contains)\s*\()", "ST_$3($1$2, "},
      // The primary filter over no spatial index: the shapes that meet the search shape.
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.Filter\s*\(\s*\?\s*\))", "ST_Intersects($1$2, ?)"},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STX\b)", "ST_X($1$2)"},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STY\b)", "ST_Y($1$2)"},
      {R"((\[?\w+\]?\.)?\[?(\w+)\]?\.STGeometryType\(\s*\))",
       "CASE GeometryType($1$2) WHEN 'POINT' THEN 'Point' WHEN 'LINESTRING' THEN 'LineString' WHEN 'POLYGON' THEN "
       "'Polygon' WHEN 'MULTIPOINT' THEN 'MultiPoint' WHEN 'MULTILINESTRING' THEN 'MultiLineString' WHEN "
       "'MULTIPOLYGON' THEN 'MultiPolygon' WHEN 'GEOMCOLLECTION' THEN 'GeometryCollection' END"},
      // The model keeps shapes in two dimensions: no point has a Z or an M.
      {R"((\[?\w+\]?\.)?\[?\w+\]?\.STPointN\(\s*\d+\s*\)\.[ZM]\b)", "CAST(NULL AS FLOAT)"},
      {R"(\bcount_big\s*\()", "count("},
      // A number as text of a width and decimals, right-aligned.
      {R"(\bSTR\s*\(\s*([^,]+?)\s*,\s*(\d+)\s*,\s*(\d+)\s*\))", "printf('%$2.$3f', $1)"},
      // A delete through its target's alias: SQLite's alias on the target.
      {R"(^\s*DELETE\s+(\w+)\s+FROM\s+([\w.\[\]]+)\s+\1\s+WHERE\b)", "DELETE FROM $2 AS $1 WHERE"},
      {R"(^\s*TRUNCATE\s+TABLE\b)", "DELETE FROM"},
      {R"(\bschema_name\((\w+\.)?(schema_id|uid)\))", "$1schema_name_"},
      // The bed's own SQL, written as for PostgreSQL: its types and grants.
      {R"(\b(public\.)?geometry\s*\(\s*\w+\s*(,\s*\d+\s*)?\))", "geometry"},
      // A shape's text of a reference, which PostgreSQL takes for a shape where a column
      // wants one: the DBMS's value of that shape.
      {R"('SRID=(\d+);([^']*)')", "ST_GeomFromText('$2', $1)"},
      {R"(\bbytea\b)", "varbinary"},
      {R"(\b(LOCALTIMESTAMP|now\(\)))", "vyr_timestamp(datetime('now', 'localtime'))"},
      {R"(\bREFERENCES\s+\[?\w+\]?\.)", "REFERENCES "},
      {R"(^\s*DROP\s+INDEX\s+(\[?\w+\]?)\s+ON\s+(\[?\w+\]?)\.(\[?\w+\]?)\s*$)", "DROP INDEX $2.$1"},
      // A table named alone is the session's own schema's: its index is found by name.
      {R"(^\s*DROP\s+INDEX\s+(\[?\w+\]?)\s+ON\s+(\[?\w+\]?)\s*$)", "DROP INDEX $1"},
      // An index is named in its table's schema.
      {R"(^\s*CREATE\s+(UNIQUE\s+)?(?:(?:NON)?CLUSTERED\s+)?INDEX\s+(\[?\w+\]?)\s+ON\s+(\[?\w+\]?)\.(\[?\w+\]?))",
       "CREATE $1INDEX $3.$2 ON $4"},
      // DDL clauses SQLite has no use for.
      // (Not inside a literal: a DBTUNE row may hold that text.)
      {R"(([^'\s])\s*WITH\s+FILLFACTOR\s*=\s*\d+)", "$1"},
      // The clause, not a quoted kind of index ('CLUSTERED' in sys.indexes).
      {R"((^|[^'\w])(?:NON)?CLUSTERED\b(?!'))", "$1"},
      {R"((\w+\s+)SYSNAME\b)", "$1NVARCHAR(128)"},
      // The server's local time, as getdate() answers it (SQLite's CURRENT_TIMESTAMP is UTC).
      {R"(\bDEFAULT\s+getdate\(\))", "DEFAULT (datetime('now', 'localtime'))"},
      {R"(,\s*CONSTRAINT\s+\w+\s+CHECK\s*\(database_name = DB_NAME\(\)\))", ""},
      // Temporary tables, the session's and the global ones.
      {R"((^|[\s(,])(##?\w+))", "$1temp.\"$2\""},
      // Join hints and table hints, and literals.
      {R"(\b(INNER|LEFT|RIGHT|FULL)(\s+OUTER)?\s+(HASH|LOOP|MERGE|REMOTE)\s+JOIN\b)", "$1$2 JOIN"},
      {R"(\s+WITH\s*\((READCOMMITTED|NOLOCK|HOLDLOCK|SERIALIZABLE|TABLOCKX?|UPDLOCK|ROWLOCK|XLOCK)(\s*,\s*\w+)*\))", ""},
      // A national literal's prefix, not a quoted N ('N' of a flag column).
      {R"((^|[^'\w])N')", "$1'"},
      // The DBMS's clock, a DATETIME.
      {R"(\bgetdate\(\))", "vyr_timestamp(datetime('now', 'localtime'))"},
      // A new uniqueidentifier for every row: randomblob() is drawn again per row.
      {R"(\bnewid\(\))",
       "(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || "
       "hex(randomblob(2)) || '-' || hex(randomblob(6)))"},
      {R"(^\s*SELECT\s+TOP\s+(\d+)\s+([\s\S]*)$)", "SELECT $2 LIMIT $1"},
      // An update through its target's alias alone: SQLite's alias on the target.
      {R"(^\s*UPDATE\s+(\w+)\s+SET\s+([\s\S]*?)\s+FROM\s+([\w.\[\]]+)\s+\1\s+WHERE\s+([\s\S]*)$)",
       "UPDATE $3 AS $1 SET $2 WHERE $4"},
      // An update whose FROM lists its target again, before the other tables: the target
      // is the row updated, as SQLite's UPDATE ... FROM reads the others.
      {R"(^\s*UPDATE\s+([\w.\[\]]+)\s+SET\s+([\s\S]*?)\s+FROM\s+\1\s*,\s*([\s\S]*)$)", "UPDATE $1 SET $2 FROM $3"},
      // An update of one column through its target's alias and a list of tables.
      {R"(^\s*UPDATE\s+(\w+)\s+SET\s+\1\.(\w+)\s*=\s*([^,]*?)\s+FROM\s+([\w.\[\]]+)\s+\1\s*,\s*([\s\S]*)$)",
       "UPDATE $4 AS $1 SET $2 = $3 FROM $5"},
      // An update through a join on its target's alias: SQLite's UPDATE ... FROM. The last
      // join's condition is plain, or a key pair followed by further terms.
      {R"(^\s*UPDATE\s+(\w+)\s+SET\s+([\s\S]*?)\s+FROM\s+([\w.\[\]]+)\s+\1\s+INNER\s+JOIN\s+([\s\S]*)\s+ON\s+([^()]*|\w+\.[\w\[\]]+\s*=\s*\w+\.[\w\[\]]+\s+AND\s+[\s\S]*)$)",
       "UPDATE $3 AS $1 SET $2 FROM $4 WHERE $5"},
      // A delete through a join on its target's alias: the target's rows the join meets.
      {R"(^\s*DELETE\s+(\w+)\s+FROM\s+([\w.\[\]]+)\s+\1\s+INNER\s+JOIN\s+([\s\S]*)\s+ON\s+([^()]*)$)",
       "DELETE FROM $2 AS $1 WHERE EXISTS (SELECT 1 FROM $3 WHERE $4)"},
  };
  for (auto& names : spatial_index_names()) d.rewrites.push_back(std::move(names));
  // Ahead of the rule that names an index in its table's schema.
  d.rewrites.insert(d.rewrites.begin(), spatial_index_ddl());
  for (auto& ddl : xml_column_ddl()) d.rewrites.push_back(std::move(ddl));
  d.rewrites.push_back(vyr::testing::text_width_ddl());
  d.rewrites.insert(d.rewrites.begin(), national_object_name());
  d.rewrites.push_back(postgres_call_cast());
  // The bed's own ordered aggregate of texts, written as for PostgreSQL.
  d.rewrites.push_back(vyr::testing::ordered_text_aggregate());
  d.rewrites.push_back(postgres_column_cast());
  for (auto& read : coordinate_system_reads()) d.rewrites.push_back(std::move(read));
  for (auto& grant : vyr::testing::grant_rewrites()) d.rewrites.push_back(std::move(grant));
  // A binary literal.
  d.rewrites.push_back({R"((^|[^\w'])0x((?:[0-9A-Fa-f]{2})+)\b)", "$1X'$2'"});
  d.natives["42000"] = 229;
  d.natives["21S01"] = 213;
  d.access_check = access_refusal;
  d.rewrite_text = nested_joins;
  d.procedures = procedures();
  {
    std::vector<vyr::odbc::ScriptedColumnDesc> values;
    for (const char* name : {"seed", "incr", "current", "last"}) values.push_back({name, -5, 19, 0, true, ""});
    d.procedure_results.emplace_back(kIdentityRead, values);
  }
  // A view's INSTEAD OF triggers: kept, dropped with their view, and run in place of a
  // write through it.
  d.seed.push_back(
      "CREATE TEMP TABLE vyr_model_triggers (schema_name_ VARCHAR(128) COLLATE NOCASE, name VARCHAR(128) COLLATE "
      "NOCASE, view_schema VARCHAR(128) COLLATE NOCASE, view_name VARCHAR(128) COLLATE NOCASE, event VARCHAR(8), "
      "body TEXT)");
  d.seed.push_back(
      "CREATE TEMP VIEW vyr_sys_triggers AS SELECT 2000000000 + t.rowid AS object_id, t.name COLLATE NOCASE AS name, "
      "o.object_id AS parent_id, 1 AS parent_class, 0 AS is_disabled, 1 AS is_instead_of_trigger FROM "
      "vyr_model_triggers t JOIN vyr_sys_objects o ON o.schema_name_ = t.view_schema AND o.name = t.view_name");
  d.rewrites.push_back({R"(\bsys\.triggers\b)", "vyr_sys_triggers"});
  d.procedures.emplace_back(R"(^\s*CREATE\s+TRIGGER\s[\s\S]*\sINSTEAD\s+OF\s[\s\S]*$)", trig::create_trigger);
  d.procedures.emplace_back(R"(^\s*DROP\s+TRIGGER\s+[\w.\[\]]+\s*$)", trig::drop_trigger);
  d.procedures.emplace_back(R"(^\s*DROP\s+VIEW\s+[\w.\[\]]+\s*$)", trig::drop_view);
  d.view_write = trig::view_write;
  for (auto& made : generator_procedures(vyr_test_path(VYR_MSS_SQL_DIR))) d.procedures.push_back(std::move(made));
  for (auto& plain : resource_procedures(vyr_test_path(VYR_MSS_SQL_DIR))) d.procedures.push_back(std::move(plain));
  return d;
}

// Built once per program (it reads and rewrites every procedure of the resources), and
// each bed takes a copy.
inline vyr::testing::SqlDialect dialect() {
  static const vyr::testing::SqlDialect built = build_dialect();
  return built;
}

}  // namespace mssbed
