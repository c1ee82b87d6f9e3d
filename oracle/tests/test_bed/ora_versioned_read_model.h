// The road's model answering the back-end's versioned reads: a query whose FROM list
// reads a multiversioned table through its state's view (the derived table V__<n> the
// version query generation writes, of every difference kind) runs as it was sent on an
// embedded SQL engine that holds the model's rows at that moment: each owner's tables in
// a schema of its name, the lineages as VYR.STATE_LINEAGES, and the session user's own
// tables under their bare names, as Oracle resolves an unqualified name. So every kind's
// text is read by its own joins and conditions, never matched against a case's list;
// the values bound go in by marker name. A text the engine cannot read is the model's
// fault, with the engine's reason.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The least and greatest x and y of a text's numbers taken as pairs.
inline bool sdo_numbers_envelope(const std::string& text, double box[4]) {
  static const vyr::testing::TextPattern number(R"(-?[0-9]+(?:\.[0-9]+)?(?:e[+-]?[0-9]+)?)", vyr::testing::TextCase::kept);
  box[0] = box[1] = 1e300, box[2] = box[3] = -1e300;
  int k = 0;
  for (auto it = vyr::testing::TextMatches(text.begin(), text.end(), number); it != vyr::testing::TextMatches(); ++it, ++k) {
    const double v = std::stod(it->str());
    box[k % 2] = std::min(box[k % 2], v), box[2 + k % 2] = std::max(box[2 + k % 2], v);
  }
  return k >= 2 && k % 2 == 0;
}
// The envelope of an SDO_GEOMETRY value as the model keeps its text: its point's x and
// y (its z left out), else its ordinates'.
inline bool sdo_shape_envelope(const std::string& v, double box[4]) {
  const size_t point = v.find("SDO_POINT_TYPE("), ordinates = v.find("SDO_ORDINATE_ARRAY(");
  std::string coordinates;
  if (point != std::string::npos) {
    const std::string inside = v.substr(point + 15, v.find(')', point) - point - 15);
    coordinates = inside.substr(0, inside.rfind(','));
  } else if (ordinates != std::string::npos) {
    coordinates = v.substr(ordinates + 19, v.find(')', ordinates) - ordinates - 19);
  }
  return sdo_numbers_envelope(coordinates, box);
}

struct VersionedReadModel {
  // Whether the text is a read the back-end's version query generation wrote: a query
  // over a derived table V__<n> that reads a registration's adds table, or over the
  // log file's or keyset's rows of one.
  static bool is_versioned_read(const MvRoadModel& road, const std::string& sql) {
    if (sql.rfind("SELECT ", 0) != 0 || !names_state_view(sql)) return false;
    const std::string text = upper_text(sql);
    for (const auto& [id, r] : road.registry)
      if (names_upper_table(text, MvRoadModel::adds_of(r))) return true;
    return false;
  }
  // Whether a value is a decimal number with a point ("-?[0-9]*\.[0-9]+([eE][-+]?[0-9]+)?"),
  // read by hand: a load asks of every value of a real column.
  static bool decimal_text(const std::string& v) {
    const auto digits = [&](size_t* at) {
      const size_t from = *at;
      while (*at < v.size() && v[*at] >= '0' && v[*at] <= '9') ++*at;
      return *at > from;
    };
    size_t at = 0;
    if (at < v.size() && v[at] == '-') ++at;
    digits(&at);
    if (at == v.size() || v[at] != '.') return false;
    ++at;
    if (!digits(&at)) return false;
    if (at < v.size() && (v[at] == 'e' || v[at] == 'E')) {
      ++at;
      if (at < v.size() && (v[at] == '-' || v[at] == '+')) ++at;
      if (!digits(&at)) return false;
    }
    return at == v.size();
  }
  // Whether the text reads a state's view ("...) V__<n>"). Every statement of a case asks:
  // the words are looked for before the pattern runs.
  static bool names_state_view(const std::string& sql) {
    static const vyr::testing::TextPattern view(R"(\) V__\d+\b)", vyr::testing::TextCase::kept);
    return sql.find(") V__") != std::string::npos && vyr::testing::text_search(sql, view);
  }
  // Whether the text names the table "OWNER.NAME" as a whole name, in any case.
  static bool names_table(const std::string& sql, const std::string& table) {
    return names_upper_table(upper_text(sql), table);
  }
  // The same, of a text already in upper case.
  static bool names_upper_table(const std::string& text, const std::string& table) {
    const std::string name = upper_text(table);
    const auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.'; };
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
      if ((at == 0 || !word(text[at - 1])) && (at + name.size() == text.size() || !word(text[at + name.size()])))
        return true;
    return false;
  }

  // The text as the engine reads it: comments (the optimizer's hints) left out, each
  // number table bound as the rows of its values, and Oracle's outer-join marks
  // ("x = d.c(+)") as the LEFT JOIN of that FROM item on all its marked conditions.
  // A number table bound (":numtab", "VYR.VYRNUMTAB(1,2)") is read as the rows of its
  // values; at a describe, as no rows. A last "WHERE ROWNUM = 1" is the engine's LIMIT 1.
  // Oracle Text's CONTAINS(text, query) as the model finds words: 1 when the text holds
  // a term of the query (terms joined by OR) as whole words, without regard to case.
  static void text_contains(sqlite3_context* ctx, int, sqlite3_value** v) {
    const unsigned char* text = sqlite3_value_text(v[0]);
    const unsigned char* query = sqlite3_value_text(v[1]);
    if (!text || !query) return sqlite3_result_int(ctx, 0);
    const std::string t(reinterpret_cast<const char*>(text));
    std::string q(reinterpret_cast<const char*>(query));
    static const vyr::testing::TextPattern or_word(R"(\s+OR\s+)", vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern special(R"([.^$|()\[\]{}*+?\\])", vyr::testing::TextCase::kept);
    std::vector<std::string> terms;
    size_t from = 0;
    for (vyr::testing::TextMatches it(q.begin(), q.end(), or_word), end; it != end; ++it) {
      terms.push_back(q.substr(from, size_t(it->position()) - from));
      from = size_t(it->position() + it->length());
    }
    terms.push_back(q.substr(from));
    for (const std::string& part : terms) {
      const std::string term = trimmed(part);
      if (term.empty()) continue;
      const vyr::testing::TextPattern whole("\\b" + vyr::testing::text_replace(term, special, "\\$&") + "\\b", vyr::testing::TextCase::ignored);
      if (vyr::testing::text_search(t, whole)) return sqlite3_result_int(ctx, 1);
    }
    sqlite3_result_int(ctx, 0);
  }

  // The window filter: 'TRUE' when the envelope of the shape (the value's text as the
  // model keeps it) meets the window's (its ordinates' text); a NULL shape meets none.
  // The window constructor gives its ordinates, the viewport transform its window.
  static void sdo_window(sqlite3_context* ctx, int, sqlite3_value** v) {
    const unsigned char* ordinates = sqlite3_value_text(v[4]);
    if (!ordinates) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(ordinates), -1, SQLITE_TRANSIENT);
  }
  static void sdo_viewport(sqlite3_context* ctx, int, sqlite3_value** v) { sqlite3_result_value(ctx, v[0]); }
  static void sdo_filter(sqlite3_context* ctx, int, sqlite3_value** v) {
    const unsigned char* shape = sqlite3_value_text(v[0]);
    const unsigned char* window = sqlite3_value_text(v[1]);
    double box[4], w[4];
    const bool meets = shape && window && sdo_shape_envelope(reinterpret_cast<const char*>(shape), box) &&
                       sdo_numbers_envelope(reinterpret_cast<const char*>(window), w) && box[0] <= w[2] &&
                       box[2] >= w[0] && box[1] <= w[3] && box[3] >= w[1];
    sqlite3_result_text(ctx, meets ? "TRUE" : "FALSE", -1, SQLITE_STATIC);
  }

  // The place of the parenthesis closing the one at `open`, npos when none.
  static size_t closing(const std::string& t, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < t.size(); ++i) {
      if (t[i] == '\'') quoted = !quoted;
      if (quoted) continue;
      if (t[i] == '(') ++depth;
      if (t[i] == ')' && --depth == 0) return i;
    }
    return std::string::npos;
  }
  // A set of rows as Oracle writes it, "((q1) INTERSECT ((q2) UNION ALL (q3)))", as the
  // engine takes it: no parentheses around the whole, each operand a SELECT of its own
  // (the engine reads "x IN ((SELECT ...))" as the subquery's first row only).
  static std::string set_query(std::string t) {
    t = trimmed(t);
    while (t.size() > 1 && t[0] == '(' && closing(t, 0) == t.size() - 1) t = trimmed(t.substr(1, t.size() - 2));
    std::vector<std::string> parts, ops;
    int depth = 0;
    bool quoted = false;
    size_t from = 0;
    const std::string upper = upper_text(t);
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\'') quoted = !quoted;
      if (quoted) continue;
      if (t[i] == '(') ++depth;
      if (t[i] == ')') --depth;
      if (depth != 0 || (i > 0 && t[i - 1] != ' ' && t[i - 1] != ')')) continue;
      for (const char* op : {"INTERSECT", "UNION ALL", "UNION", "MINUS"}) {
        const size_t n = std::strlen(op);
        if (upper.compare(i, n, op) != 0 || (i + n < t.size() && t[i + n] != ' ' && t[i + n] != '(')) continue;
        parts.push_back(t.substr(from, i - from));
        ops.push_back(std::string(op) == "MINUS" ? "EXCEPT" : op);
        from = i + n;
        i = from - 1;
        break;
      }
    }
    if (parts.empty()) return t;
    parts.push_back(t.substr(from));
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k)
      out += (k ? " " + ops[k - 1] + " " : "") + "SELECT * FROM (" + set_query(parts[k]) + ")";
    return out;
  }
  static std::string engine_sets(std::string sql) {
    const std::string upper = upper_text(sql);
    std::string out;
    size_t done = 0;
    for (size_t at = upper.find(" IN "); at != std::string::npos; at = upper.find(" IN ", at + 1)) {
      const size_t open = upper.find_first_not_of(' ', at + 4);
      if (open == std::string::npos || sql[open] != '(' || open < done) continue;
      const size_t close = closing(sql, open);
      if (close == std::string::npos) continue;
      const std::string inner = trimmed(sql.substr(open + 1, close - open - 1));
      const std::string bare = upper_text(set_query(inner));
      if (bare.rfind("SELECT", 0) != 0) continue;
      out += sql.substr(done, open - done) + "(" + engine_sets(set_query(inner)) + ")";
      done = close + 1;
    }
    return out + sql.substr(done);
  }

  static std::string engine_text(std::string sql, const vyr::oci::ScriptedCall* c) {
    // A national text literal is a text to the engine.
    // Each pattern below runs only where its words are: the standard library's engine
    // over every statement, instrumented, was a tenth of a suite.
    static const vyr::testing::TextPattern national(R"(([^A-Za-z0-9_'])N')", vyr::testing::TextCase::kept);
    if (sql.find("N'") != std::string::npos) sql = vyr::testing::text_replace(sql, national, "$1'");
    for (size_t at = sql.find("/*"); at != std::string::npos; at = sql.find("/*", at)) {
      const size_t end = sql.find("*/", at + 2);
      if (end == std::string::npos) break;
      sql.replace(at, end + 2 - at, " ");
    }
    static const vyr::testing::TextPattern numtab(R"(table \(CAST \(:(\w+) as \w+\.vyrnumtab\)\))", vyr::testing::TextCase::ignored);
    for (vyr::testing::TextMatch m; upper_text(sql).find("VYRNUMTAB") != std::string::npos && vyr::testing::text_search(sql, m, numtab);) {
      std::string key = ":" + m[1].str(), rows;
      for (char& ch : key) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      const std::string list = c ? c->value(key.c_str()) : "";
      const size_t open = list.find('('), close = list.rfind(')');
      if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        const std::string values = list.substr(open + 1, close - open - 1) + ",";
        for (size_t at = 0; at < values.size();) {
          const size_t comma = values.find(',', at);
          const std::string v = values.substr(at, comma - at);
          if (v.find_first_not_of("-0123456789 ") == std::string::npos && !v.empty())
            rows += (rows.empty() ? "SELECT " : " UNION ALL SELECT ") + v + " AS column_value";
          at = comma + 1;
        }
      }
      if (rows.empty()) rows = "SELECT NULL AS column_value WHERE 0";
      sql = m.prefix().str() + "(" + rows + ")" + m.suffix().str();
    }
    // Oracle Spatial's window filter in a state's branches, as the engine's functions.
    if (sql.find("sdo_filter(") != std::string::npos) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"mdsys.sdo_filter(", "SDO_FILTER("},
                                     {"MDSYS.SDO_CS.VIEWPORT_TRANSFORM(", "SDO_VIEWPORT("},
                                     {"MDSYS.SDO_GEOMETRY(", "SDO_WINDOW("}})
        for (size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
          sql.replace(at, from.size(), to);
    }
    // A probe of the first row: the engine's LIMIT.
    static const vyr::testing::TextPattern first_row(R"( WHERE ROWNUM = 1\s*$)", vyr::testing::TextCase::kept);
    if (sql.find(" WHERE ROWNUM = 1") != std::string::npos) sql = vyr::testing::text_replace(sql, first_row, " LIMIT 1");
    return outer_joins(engine_sets(sql));
  }

 private:
  static std::string upper_text(std::string t) {
    for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  }
  static std::string trimmed(const std::string& t) {
    const size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') + 1 - a);
  }
  // The places of a word at depth 0 of the text (outside parentheses and quotes).
  static std::vector<size_t> at_depth_zero(const std::string& text, const std::string& word) {
    std::vector<size_t> out;
    const std::string up = upper_text(text);
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      if (ch == '\'') quoted = !quoted;
      if (quoted) continue;
      if (ch == '(') ++depth;
      else if (ch == ')') --depth;
      else if (depth == 0 && up.compare(i, word.size(), word) == 0) out.push_back(i);
    }
    return out;
  }
  static std::vector<std::string> split_depth_zero(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at : at_depth_zero(text, word)) {
      out.push_back(text.substr(from, at - from));
      from = at + word.size();
    }
    out.push_back(text.substr(from));
    return out;
  }
  // Every parenthesized query inside the text done first, then this level's blocks.
  static std::string outer_joins(const std::string& text) {
    std::string out;
    int depth = 0;
    size_t open = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char ch = text[i];
      if (ch == '\'') quoted = !quoted;
      if (!quoted && ch == '(' && depth++ == 0) {
        open = i;
        continue;
      }
      if (!quoted && ch == ')' && --depth == 0) {
        const std::string inner = text.substr(open + 1, i - open - 1);
        out += "(" + (trimmed(upper_text(inner)).rfind("SELECT", 0) == 0 ? outer_joins(inner) : inner) + ")";
        continue;
      }
      if (depth == 0) out += ch;
    }
    if (out.find("(+)") == std::string::npos) return out;
    std::string done;
    const std::vector<std::string> parts = split_depth_zero(out, " UNION ALL ");
    for (size_t i = 0; i < parts.size(); ++i) done += (i ? " UNION ALL " : "") + block_outer_joins(parts[i]);
    return done;
  }
  // One SELECT block: FROM items whose columns a condition marks (+) become LEFT JOINs
  // on those conditions.
  static std::string block_outer_joins(const std::string& block) {
    if (block.find("(+)") == std::string::npos) return block;
    const std::vector<size_t> froms = at_depth_zero(block, " FROM "), wheres = at_depth_zero(block, " WHERE ");
    if (froms.size() != 1 || wheres.size() != 1 || wheres[0] < froms[0]) return block;
    const std::string head = block.substr(0, froms[0]);
    const std::vector<std::string> items = split_depth_zero(block.substr(froms[0] + 6, wheres[0] - froms[0] - 6), ",");
    std::string where = block.substr(wheres[0] + 7), tail;
    for (const char* end : {" GROUP BY ", " ORDER BY "})
      if (const auto at = at_depth_zero(where, end); !at.empty()) {
        tail = where.substr(at[0]) + tail;
        where = where.substr(0, at[0]);
      }
    std::map<std::string, std::vector<std::string>> on;  // alias: its marked conditions
    std::vector<std::string> kept;
    static const vyr::testing::TextPattern marked(R"((\w+)\.\w+\(\+\))", vyr::testing::TextCase::kept);
    for (const std::string& term : split_depth_zero(where, " AND ")) {
      vyr::testing::TextMatch m;
      if (!vyr::testing::text_search(term, m, marked)) {
        kept.push_back(term);
        continue;
      }
      on[upper_text(m[1])].push_back(vyr::testing::text_replace(term, vyr::testing::TextPattern(R"(\(\+\))", vyr::testing::TextCase::kept), ""));
    }
    std::string from, joins;
    for (const std::string& item : items) {
      const std::string t = trimmed(item);
      const size_t blank = t.find_last_of(' ');
      // A table without an alias is named by its bare name.
      const std::string alias =
          upper_text(blank == std::string::npos ? t.substr(t.rfind('.') == std::string::npos ? 0 : t.rfind('.') + 1)
                                                : t.substr(blank + 1));
      if (const auto found = on.find(alias); found != on.end()) {
        joins += " LEFT JOIN " + t + " ON ";
        for (size_t k = 0; k < found->second.size(); ++k) joins += (k ? " AND " : "") + found->second[k];
      } else {
        from += (from.empty() ? "" : ", ") + t;
      }
    }
    std::string rest;
    for (const std::string& term : kept) rest += (rest.empty() ? "" : " AND ") + term;
    return head + " FROM " + from + joins + (rest.empty() ? "" : " WHERE " + rest) + tail;
  }

 public:
  // Runs the read: its columns (with the types the model's tables give them) and, with a
  // call, its rows. False with the reason in *why when the engine cannot read it.
  // Tables loaded beside the model's own: the admin schema's as a case's plain SQL
  // names them, by "OWNER.NAME" with their columns and rows.
  struct Table {
    std::vector<std::string> columns;
    std::vector<MadeTables::Row> rows;
  };
  // With `names_without_case` texts compare without case (a case's own reads, which
  // name what it made in its own case). With `writes` the text is a change (INSERT,
  // UPDATE, DELETE): the model's tables take the rows it leaves, the call its row count.
  static bool answer(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                     vyr::oci::ScriptedCall* c, std::string* why, const std::map<std::string, Table>& extra = {},
                     bool names_without_case = false, bool writes = false) {
    vyr::testing::SqlDialect dialect;
    dialect.dbms = "Oracle";
    std::set<std::string> owners = {"VYR"};
    for (const auto& [name, rows] : road.made->rows) owners.insert(name.substr(0, name.find('.')));
    for (const auto& [name, list] : road.columns) owners.insert(name.substr(0, name.find('.')));
    for (const auto& [name, table] : extra) owners.insert(name.substr(0, name.find('.')));
    dialect.schemas.assign(owners.begin(), owners.end());
    vyr::testing::SqlModel engine(dialect);
    if (std::string e = engine.reset(); !e.empty()) return *why = e, false;
    sqlite3* db = engine.db();
    sqlite3_create_function(db, "CONTAINS", 2, SQLITE_UTF8, nullptr, &text_contains, nullptr, nullptr);
    sqlite3_create_function(db, "SDO_FILTER", 3, SQLITE_UTF8, nullptr, &sdo_filter, nullptr, nullptr);
    sqlite3_create_function(db, "SDO_WINDOW", 5, SQLITE_UTF8, nullptr, &sdo_window, nullptr, nullptr);
    sqlite3_create_function(db, "SDO_VIEWPORT", 2, SQLITE_UTF8, nullptr, &sdo_viewport, nullptr, nullptr);
    const std::string user = road.tree->session_user();
    // Every table the model keeps, its columns as its rows or its definition name them.
    std::set<std::string> names;
    for (const auto& [name, rows] : road.made->rows) names.insert(name);
    for (const auto& [name, list] : road.columns) names.insert(name);
    std::set<std::string> loaded;
    // Only the tables the text names (by a substring of its bare name, so that a view or
    // an alias over it counts too): a model of many tables loads few per statement.
    std::string named_in = sql;
    for (const auto& [name, table] : extra) named_in += " " + name;
    for (char& ch : named_in) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const auto named = [&named_in](const std::string& table) {
      std::string bare = table.substr(table.find('.') + 1);
      for (char& ch : bare) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      return named_in.find(bare) != std::string::npos;
    };
    for (const std::string& name : names) {
      if (!named(name)) continue;
      std::vector<std::string> columns;
      std::set<std::string> reals;
      if (const auto defined = road.columns.find(name); defined != road.columns.end())
        for (const MvRoadModel::Column& col : defined->second) {
          columns.push_back(col.name);
          const std::string type = upper_text(col.type);
          if (type.rfind("NUMBER", 0) == 0 || type.find("DOUBLE") != std::string::npos ||
              type.find("FLOAT") != std::string::npos)
            reals.insert(col.name);
        }
      if (const auto rows = road.made->rows.find(name); rows != road.made->rows.end()) {
        std::set<std::string> seen(columns.begin(), columns.end());
        for (const auto& row : rows->second)
          for (const auto& [column, value] : row)
            if (seen.insert(column).second) columns.push_back(column);
      }
      if (columns.empty()) continue;
      loaded.insert(name);
      if (!load(db, name, columns, road.made->rows[name], why, names_without_case, reals)) return false;
      if (name.rfind(user + ".", 0) == 0 &&
          !exec(db, "CREATE TEMP VIEW \"" + name.substr(user.size() + 1) + "\" AS SELECT * FROM " + name, why))
        return false;
    }
    // A registration's adds and deletes tables, made by its DDL: their columns as the
    // back-end makes them.
    for (const auto& [id, r] : road.registry) {
      const auto base = road.columns.find(r.owner + "." + r.table);
      if (base == road.columns.end()) continue;
      std::vector<std::string> adds;
      for (const MvRoadModel::Column& col : base->second) adds.push_back(col.name);
      adds.push_back("VYR_STATE_ID");
      for (const auto& [name, columns] : {std::make_pair(MvRoadModel::adds_of(r), adds),
                                          std::make_pair(MvRoadModel::deletes_of(r),
                                                         std::vector<std::string>{"DELETED_AT", "VYR_DELETES_ROW_ID",
                                                                                  "VYR_STATE_ID"})}) {
        if (loaded.count(name) || !named(name) || !road.made->tables.count({r.owner, name.substr(name.find('.') + 1)}))
          continue;
        if (!load(db, name, columns, road.made->rows[name], why, names_without_case)) return false;
        if (r.owner == user && !exec(db, "CREATE TEMP VIEW \"" + name.substr(user.size() + 1) + "\" AS SELECT * FROM " + name, why))
          return false;
      }
    }
    // The registry as its table.
    if (!loaded.count("VYR.TABLE_REGISTRY")) {
      std::vector<MadeTables::Row> registry;
      for (const auto& [id, r] : road.registry)
        registry.push_back({{"REGISTRATION_ID", std::to_string(id)}, {"TABLE_NAME", r.table}, {"OWNER", r.owner},
                            {"ROWID_COLUMN", r.rowid}, {"OBJECT_FLAGS", std::to_string(r.flags)},
                            {"CONFIG_KEYWORD", r.keyword}, {"MINIMUM_ID", r.minimum}, {"IMV_VIEW_NAME", r.imv_view}});
      if (!load(db, "VYR.TABLE_REGISTRY",
                {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "OBJECT_FLAGS", "CONFIG_KEYWORD",
                 "MINIMUM_ID", "IMV_VIEW_NAME"},
                registry, why, names_without_case))
        return false;
    }
    std::vector<MadeTables::Row> lineages;
    for (const auto& [lineage, states] : road.tree->lineages)
      for (int64_t state : states)
        lineages.push_back({{"LINEAGE_NAME", std::to_string(lineage)}, {"LINEAGE_ID", std::to_string(state)}});
    if (!loaded.count("VYR.STATE_LINEAGES") &&
        !load(db, "VYR.STATE_LINEAGES", {"LINEAGE_NAME", "LINEAGE_ID"}, lineages, why))
      return false;
    loaded.insert("VYR.STATE_LINEAGES");
    for (const auto& [name, table] : extra)
      if (!loaded.count(name) && !load(db, name, table.columns, table.rows, why)) return false;

    const std::string text = engine_text(sql, c);
    if (std::getenv("VYR_ORA_ROAD_TRACE")) std::fprintf(stderr, "ENGINE %s\n", text.c_str());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      *why = std::string(sqlite3_errmsg(db)) + " in \"" + text + "\"";
      return false;
    }
    cols->clear();
    // A column takes the type of the table column it reads (under a name of its own too).
    // An expression's name goes without its blanks ("COUNT (X)" reads COUNT(X)), as
    // the client's describe gives it.
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const char* origin = sqlite3_column_origin_name(st, i);
      std::string name = sqlite3_column_name(st, i);
      std::erase(name, ' ');
      std::string column = described(road, sql, origin ? std::string(origin) : name);
      column = upper_text(name) + column.substr(column.find(' '));
      cols->push_back(column);
    }
    bool ok = true;
    if (c && !c->describe_only) {
      for (int i = 1; ok && i <= sqlite3_bind_parameter_count(st); ++i) {
        // A marker by name, or "?" by its place.
        const char* marker = sqlite3_bind_parameter_name(st, i);
        std::string key = marker ? marker : "#" + std::to_string(i);
        for (char& ch : key) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const auto value = c->bound.find(key);
        if (value == c->bound.end()) {
          *why = "no value bound to " + key;
          ok = false;
        } else {
          bind(st, i, value->second);
        }
      }
      int rc = SQLITE_ROW;
      while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
          // A fetched LOB's bytes as they are.
          row.push_back(sqlite3_column_type(st, i) == SQLITE_NULL ? "<null>"
                        : sqlite3_column_type(st, i) == SQLITE_BLOB
                            ? std::string(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                          size_t(sqlite3_column_bytes(st, i)))
                            : reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        if (std::getenv("VYR_ORA_ROAD_TRACE")) {
          std::string shown;
          for (const std::string& v : row) shown += v + "|";
          std::fprintf(stderr, "ROW %s\n", shown.c_str());
        }
        c->rows.push_back(row);
      }
      if (ok && rc != SQLITE_DONE) *why = sqlite3_errmsg(db), ok = false;
      if (ok && writes) c->row_count = sqlite3_changes(db);
    }
    sqlite3_finalize(st);
    if (ok && writes && c && !c->describe_only)
      for (const std::string& name : loaded)
        if (!read_back(db, name, &road.made->rows[name], why)) return false;
    return ok;
  }

 private:
  static bool exec(sqlite3* db, const std::string& sql, std::string* why) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
    *why = (err ? err : "refused") + std::string(" in \"") + sql + "\"";
    sqlite3_free(err);
    return false;
  }
  // The rows a table holds after a change, each value as text.
  static bool read_back(sqlite3* db, const std::string& name, std::vector<MadeTables::Row>* rows, std::string* why) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT * FROM " + name).c_str(), -1, &st, nullptr) != SQLITE_OK) {
      *why = sqlite3_errmsg(db);
      return false;
    }
    rows->clear();
    while (sqlite3_step(st) == SQLITE_ROW) {
      MadeTables::Row row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) row[sqlite3_column_name(st, i)] = kept_value(st, i);
      rows->push_back(row);
    }
    sqlite3_finalize(st);
    return true;
  }
  // A whole number goes in as a number, so that it compares as the DBMS's NUMBER does.
  // Bytes ("x'<hex>'", as the client binds them and the model's rows keep them) go in as
  // bytes.
  // (By hand, not by pattern: every value of every table loaded passes here.)
  static bool whole_number(const std::string& v, int64_t* n) {
    const size_t digits = v.size() > 0 && v[0] == '-' ? 1 : 0;
    if (v.size() == digits || v.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    errno = 0;
    char* end = nullptr;
    *n = std::strtoll(v.c_str(), &end, 10);
    return errno == 0 && end == v.c_str() + v.size();
  }
  static bool bytes_text(const std::string& v) {
    return v.size() >= 3 && v[0] == 'x' && v[1] == '\'' && v.back() == '\'' &&
           v.find_first_not_of("0123456789abcdefABCDEF", 2) == v.size() - 1;
  }
  static void bind(sqlite3_stmt* st, int i, const std::string& value) {
    int64_t number = 0;
    if (value == "<null>") {
      sqlite3_bind_null(st, i);
    } else if (whole_number(value, &number)) {
      sqlite3_bind_int64(st, i, number);
    } else if (bytes_text(value)) {
      // Digit by digit: every statement loads the tables it names, shapes and all.
      const auto digit = [](char ch) { return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10; };
      std::string raw((value.size() - 3) / 2, '\0');
      for (size_t k = 0; k < raw.size(); ++k) raw[k] = char(digit(value[2 + 2 * k]) * 16 + digit(value[3 + 2 * k]));
      sqlite3_bind_blob(st, i, raw.data(), int(raw.size()), SQLITE_TRANSIENT);
    } else if (value.rfind("SYS.XMLTYPE(", 0) == 0 && value.back() == ')') {
      // An XMLTYPE object is kept as its document's text.
      sqlite3_bind_text(st, i, value.data() + 12, int(value.size()) - 13, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(st, i, value.data(), int(value.size()), SQLITE_TRANSIENT);
    }
  }
  // A value as the model's rows keep it: bytes as "x'<hex>'".
  static std::string kept_value(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_NULL: return "<null>";
      case SQLITE_BLOB: {
        const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
        std::string hex = "x'";
        char two[3];
        for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) {
          std::snprintf(two, sizeof two, "%02x", b[k]);
          hex += two;
        }
        return hex + "'";
      }
      default: return reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    }
  }
  // Columns of `reals` (numbers) take their decimal texts as numbers.
  static bool load(sqlite3* db, const std::string& name, const std::vector<std::string>& columns,
                   const std::vector<MadeTables::Row>& rows, std::string* why, bool names_without_case = false,
                   const std::set<std::string>& reals = {}) {
    std::string create = "CREATE TABLE " + name + " (", insert = "INSERT INTO " + name + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
      create += (i ? ", \"" : "\"") + columns[i] + "\"" + (names_without_case ? " COLLATE NOCASE" : "");
      insert += i ? ", ?" : "?";
    }
    if (!exec(db, create + ")", why)) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) != SQLITE_OK) {
      *why = sqlite3_errmsg(db);
      return false;
    }
    // Which columns are numbers, asked once a load rather than once a value.
    std::vector<bool> real(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) real[i] = reals.count(columns[i]) > 0;
    for (const auto& row : rows) {
      sqlite3_reset(st);
      for (size_t i = 0; i < columns.size(); ++i) {
        const auto value = row.find(columns[i]);
        if (value == row.end())
          sqlite3_bind_null(st, int(i) + 1);
        else if (real[i] && decimal_text(value->second))
          sqlite3_bind_double(st, int(i) + 1, std::stod(value->second));
        else
          bind(st, int(i) + 1, value->second);
      }
      if (sqlite3_step(st) != SQLITE_DONE) {
        *why = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return false;
      }
    }
    sqlite3_finalize(st);
    return true;
  }
  // A result column as the DBMS describes it: its type in the first table the text
  // names that has a column of its name, NUMBER for an expression.
  static std::string described(const MvRoadModel& road, const std::string& sql, std::string name) {
    const auto lower = [](std::string t) {
      for (char& ch : t) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      return t;
    };
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    // Quoted names as the dictionary holds them.
    std::string text = lower(sql);
    std::erase(text, '"');
    // The tables by name, a registration's adds table with its base table's columns.
    std::map<std::string, std::vector<MvRoadModel::Column>> tables = road.columns;
    for (const auto& [id, r] : road.registry)
      if (const auto base = road.columns.find(r.owner + "." + r.table); base != road.columns.end()) {
        std::vector<MvRoadModel::Column> adds = base->second;
        adds.push_back({"VYR_STATE_ID", "NUMBER(38,0) NOT NULL"});
        tables.emplace(MvRoadModel::adds_of(r), adds);
        tables.emplace(MvRoadModel::deletes_of(r), std::vector<MvRoadModel::Column>{
                                                       {"DELETED_AT", "NUMBER(38,0) NOT NULL"},
                                                       {"VYR_DELETES_ROW_ID", "NUMBER(38,0) NOT NULL"},
                                                       {"VYR_STATE_ID", "NUMBER(38,0) NOT NULL"}});
      }
    for (const auto& [table, list] : tables) {
      const std::string key = lower(table), bare = key.substr(key.find('.') + 1);
      // A FROM item: its name behind a blank, ending the text or before a blank or comma.
      const auto named = [&](const std::string& n) {
        for (size_t at = text.find(" " + n); at != std::string::npos; at = text.find(" " + n, at + 1)) {
          const size_t end = at + 1 + n.size();
          if (end == text.size() || text[end] == ' ' || text[end] == ',') return true;
        }
        return false;
      };
      if (!named(key) && !named(bare)) continue;
      for (const MvRoadModel::Column& col : list)
        if (col.name == name) return name + " " + col.type;  // NOT NULL described as the table has it
    }
    return name + " NUMBER";
  }
};

// A row a state added, changed in place by its row id and state: an edit of a row the
// same state added ("UPDATE OWNER.A<n> SET C = :a1, ... WHERE R = :row_id AND
// VYR_STATE_ID = :row_state"), one execution a row.
inline bool adds_row_update_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                 vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern update(R"(UPDATE (\S+) SET (.+) WHERE (\w+) = :row_id AND VYR_STATE_ID = :row_state)", vyr::testing::TextCase::kept);
  // The pattern's own words first: most statements have none of them.
  if (sql.rfind("UPDATE ", 0) != 0 || sql.find(" AND VYR_STATE_ID = :row_state") == std::string::npos) return false;
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, update)) return false;
  const MvRoadModel::Registration* r = nullptr;
  for (const auto& [id, reg] : road.registry)
    if (MvRoadModel::adds_of(reg) == m[1].str()) r = &reg;
  if (!r || MvRoadModel::upper(m[3]) != MvRoadModel::upper(r->rowid)) return false;
  std::vector<std::pair<std::string, std::string>> sets;  // column, marker
  static const vyr::testing::TextPattern set(R"((\w+) = (:\w+))", vyr::testing::TextCase::kept);
  const std::string list = m[2];
  for (auto it = vyr::testing::TextMatches(list.begin(), list.end(), set); it != vyr::testing::TextMatches(); ++it)
    sets.emplace_back(MvRoadModel::upper((*it)[1]), MvRoadModel::upper((*it)[2]));
  cols->clear();
  if (!c) return true;
  std::map<std::string, std::string> want = {{":ROW_ID", "#int"}, {":ROW_STATE", "#int"}};
  for (const auto& [column, marker] : sets) want[marker] = MvRoadModel::kind_of(marker);
  if (!road.binds(*c, want)) return true;
  long n = 0;
  for (auto& row : road.made->rows[m[1].str()]) {
    if (row[MvRoadModel::upper(r->rowid)] != c->value(":ROW_ID") || row["VYR_STATE_ID"] != c->value(":ROW_STATE"))
      continue;
    for (const auto& [column, marker] : sets) row[column] = c->value(marker.c_str());
    ++n;
  }
  c->row_count = n;
  return true;
}

// Rows a state added, taken back by their row ids and states written into the text
// ("DELETE FROM OWNER.A<n> WHERE (R,VYR_STATE_ID) IN ((7,1),(8,1))").
inline bool adds_rows_delete_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                  vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern remove(R"(DELETE FROM (\S+) WHERE \((\w+),VYR_STATE_ID\) IN \(((?:\(-?\d+,-?\d+\),?)+)\))", vyr::testing::TextCase::kept);
  if (sql.rfind("DELETE FROM ", 0) != 0 || sql.find(",VYR_STATE_ID) IN (") == std::string::npos) return false;
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, remove)) return false;
  const MvRoadModel::Registration* r = nullptr;
  for (const auto& [id, reg] : road.registry)
    if (MvRoadModel::adds_of(reg) == m[1].str()) r = &reg;
  if (!r || MvRoadModel::upper(m[2]) != MvRoadModel::upper(r->rowid)) return false;
  std::set<std::pair<std::string, std::string>> gone;
  static const vyr::testing::TextPattern pair(R"(\((-?\d+),(-?\d+)\))", vyr::testing::TextCase::kept);
  const std::string list = m[3];
  for (auto it = vyr::testing::TextMatches(list.begin(), list.end(), pair); it != vyr::testing::TextMatches(); ++it)
    gone.emplace((*it)[1], (*it)[2]);
  cols->clear();
  if (!c) return true;
  road.binds(*c, {});
  const std::string id = MvRoadModel::upper(r->rowid);
  long n = 0;
  std::erase_if(road.made->rows[m[1].str()], [&](const MadeTables::Row& row) {
    const bool taken = gone.count({row.at(id), row.at("VYR_STATE_ID")}) > 0;
    n += taken;
    return taken;
  });
  c->row_count = n;
  return true;
}

// The marks of kept copies an edit changed or removed in place: "DELETE FROM <deletes>
// WHERE VYR_STATE_ID = -1 AND (VYR_DELETES_ROW_ID,DELETED_AT) IN ((r,s),...)".
inline bool unpin_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                       vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern unpin(
      R"(DELETE FROM (\S+) WHERE VYR_STATE_ID = -1 AND \(VYR_DELETES_ROW_ID,DELETED_AT\) IN \(((?:\(-?\d+,-?\d+\),?)+)\))", vyr::testing::TextCase::kept);
  if (sql.rfind("DELETE FROM ", 0) != 0 ||
      sql.find(" WHERE VYR_STATE_ID = -1 AND (VYR_DELETES_ROW_ID,DELETED_AT) IN (") == std::string::npos)
    return false;
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, unpin)) return false;
  bool known = false;
  for (const auto& [id, reg] : road.registry) known = known || MvRoadModel::deletes_of(reg) == m[1].str();
  if (!known) return false;
  std::set<std::pair<std::string, std::string>> gone;
  static const vyr::testing::TextPattern pair(R"(\((-?\d+),(-?\d+)\))", vyr::testing::TextCase::kept);
  const std::string list = m[2];
  for (auto it = vyr::testing::TextMatches(list.begin(), list.end(), pair); it != vyr::testing::TextMatches(); ++it)
    gone.emplace((*it)[1], (*it)[2]);
  cols->clear();
  if (!c) return true;
  road.binds(*c, {});
  long n = 0;
  std::erase_if(road.made->rows[m[1].str()], [&](const MadeTables::Row& row) {
    const bool taken = row.at("VYR_STATE_ID") == "-1" && gone.count({row.at("VYR_DELETES_ROW_ID"), row.at("DELETED_AT")});
    n += taken;
    return taken;
  });
  c->row_count = n;
  return true;
}

// The marks of kept copies a trim's chain replaced: "DELETE FROM <deletes> m WHERE
// m.VYR_STATE_ID = -1 AND ...", the condition read by the engine with the values bound.
inline bool replaced_marks_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern marks(R"(DELETE FROM (\S+) m WHERE (m\.VYR_STATE_ID = -1 AND .*))", vyr::testing::TextCase::kept);
  if (sql.rfind("DELETE FROM ", 0) != 0 || sql.find(" m WHERE m.VYR_STATE_ID = -1 AND ") == std::string::npos)
    return false;
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, marks)) return false;
  bool known = false;
  for (const auto& [id, reg] : road.registry) known = known || MvRoadModel::deletes_of(reg) == m[1].str();
  if (!known) return false;
  cols->clear();
  if (!c) return true;
  vyr::oci::ScriptedCall read = *c;
  read.rows.clear();
  std::vector<std::string> described;
  std::string why;
  if (!VersionedReadModel::answer(road, "SELECT m.VYR_DELETES_ROW_ID, m.DELETED_AT FROM " + m[1].str() + " m WHERE " +
                                            m[2].str(),
                                  &described, &read, &why)) {
    road.faults += "the road's model reads no marks of \"" + sql + "\": " + why + "\n";
    return true;
  }
  std::set<std::pair<std::string, std::string>> gone;
  for (const auto& row : read.rows) gone.emplace(row[0], row[1]);
  long n = 0;
  std::erase_if(road.made->rows[m[1].str()], [&](const MadeTables::Row& row) {
    const bool taken = row.at("VYR_STATE_ID") == "-1" && gone.count({row.at("VYR_DELETES_ROW_ID"), row.at("DELETED_AT")});
    n += taken;
    return taken;
  });
  c->row_count = n;
  return true;
}

// Rows copied into a table the model keeps from a query of its tables ("INSERT INTO
// OWNER.T [(C1,C2,...)] SELECT ..."), the query run as sent on the engine and its columns
// taken in the listed order, or the table's.
inline bool insert_select_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                               vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern insert(R"(INSERT INTO (\w+\.\w+) (?:\(([\w,]+)\) )?(SELECT .*))", vyr::testing::TextCase::kept);
  if (sql.rfind("INSERT INTO ", 0) != 0 || sql.find(" SELECT ") == std::string::npos) return false;
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, insert) || !road.made->rows.count(m[1].str())) return false;
  std::vector<std::string> into;
  if (m[2].matched) {
    const std::string list = m[2].str() + ",";
    for (size_t at = 0; at < list.size();) {
      const size_t comma = list.find(',', at);
      into.push_back(MvRoadModel::upper(list.substr(at, comma - at)));
      at = comma + 1;
    }
  } else if (const auto defined = road.columns.find(m[1].str()); defined != road.columns.end()) {
    // No list: the table's columns in their order.
    for (const MvRoadModel::Column& col : defined->second) into.push_back(col.name);
  } else {
    return false;
  }
  cols->clear();
  if (!c) return true;
  vyr::oci::ScriptedCall read = *c;
  read.rows.clear();
  std::vector<std::string> described;
  std::string why;
  // The states with their lineage names, for a copy that finds a state's descendants.
  std::map<std::string, VersionedReadModel::Table> extra;
  auto& states = extra["VYR.STATES"];
  states.columns = {"STATE_ID", "LINEAGE_NAME", "PARENT_STATE_ID"};
  for (const auto& [id, state] : road.tree->states)
    states.rows.push_back({{"STATE_ID", std::to_string(id)}, {"LINEAGE_NAME", std::to_string(state.lineage)},
                           {"PARENT_STATE_ID", std::to_string(state.parent)}});
  if (!VersionedReadModel::answer(road, m[3].str(), &described, &read, &why, extra)) {
    road.faults += "the road's model reads no copied rows: " + why + "\n";
    return true;
  }
  long n = 0;
  for (const auto& values : read.rows) {
    if (values.size() != into.size()) {
      road.faults += "the road's model: a copy of " + std::to_string(values.size()) + " values into " +
                     std::to_string(into.size()) + " columns\n";
      return true;
    }
    MadeTables::Row row;
    for (size_t k = 0; k < into.size(); ++k) row[into[k]] = values[k];
    road.made->rows[m[1].str()].push_back(row);
    ++n;
  }
  c->row_count = n;
  return true;
}

// Tables beside the model's own that the running case's versioned reads may join (a
// log file's ids, say); reset at each case's start.
inline std::function<std::map<std::string, VersionedReadModel::Table>()>& case_read_tables() {
  static std::function<std::map<std::string, VersionedReadModel::Table>()> tables;
  return tables;
}

inline bool versioned_read_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                vyr::oci::ScriptedCall* c) {
  if (adds_row_update_form(road, sql, cols, c) || adds_rows_delete_form(road, sql, cols, c) ||
      unpin_form(road, sql, cols, c) || replaced_marks_form(road, sql, cols, c) || insert_select_form(road, sql, cols, c))
    return true;
  if (!VersionedReadModel::is_versioned_read(road, sql)) return false;
  std::string why;
  const std::map<std::string, VersionedReadModel::Table> extra =
      case_read_tables() ? case_read_tables()() : std::map<std::string, VersionedReadModel::Table>();
  if (!VersionedReadModel::answer(road, sql, cols, c, &why, extra))
    road.faults += "the road's model reads no versioned read: " + why + "\n";
  return true;
}

// A query of the client's over tables the model keeps and no state's view (a stream in
// a state that changed nothing of them reads them as they are), run as sent; false for
// a text the engine cannot read or that names none of them.
inline bool model_table_read_form(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                                  vyr::oci::ScriptedCall* c) {
  // A client's own query may come in lower case.
  if ((sql.rfind("SELECT ", 0) != 0 || sql.find(" FROM ") == std::string::npos) &&
      (sql.rfind("select ", 0) != 0 || sql.find(" from ") == std::string::npos))
    return false;
  bool names = false;
  for (const auto& [table, list] : road.columns) names = names || VersionedReadModel::names_table(sql, table);
  for (const auto& [id, r] : road.registry)
    names = names || VersionedReadModel::names_table(sql, MvRoadModel::adds_of(r)) ||
            VersionedReadModel::names_table(sql, MvRoadModel::deletes_of(r));
  if (!names) return false;
  std::string why;
  std::vector<std::string> described;
  if (!VersionedReadModel::answer(road, sql, &described, nullptr, &why)) {
    // A column its table does not have: refused as Oracle refuses it.
    if (why.find("no such column") == std::string::npos) return false;
    cols->clear();
    if (c) {
      c->error = 904;
      c->error_message = "ORA-00904: invalid identifier";
    }
    return true;
  }
  if (!VersionedReadModel::answer(road, sql, cols, c, &why))
    road.faults += "the road's model reads no query: " + why + "\n";
  return true;
}

}  // namespace vyr::ora::testing
