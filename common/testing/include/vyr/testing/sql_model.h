// A small model of a DBMS for the scripted beds: an in-memory SQLite database that holds
// the tables a case makes (its plain SQL through the bed) and the catalogue rows a
// back-end reads, and answers every statement the case's script does not hold
// (vyr/odbc/scripted_model.h). A back-end's dialect says how its statement forms read
// as SQLite's: text rewrites in order, statements that only set up a session, its type
// codes, its schemas and catalogue rows. Geometry values are WKB; the spatial functions
// run on GEOS. A statement the model cannot read is a fault of the case, never an answer.
#pragma once

#include <geos_c.h>
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <strings.h>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted_model.h"

// The hook a transaction's log is kept by: in the system's library (built with it), its
// declarations behind the option the library was built with.
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
extern "C" {
void* sqlite3_preupdate_hook(sqlite3*, void (*)(void*, sqlite3*, int, const char*, const char*, sqlite3_int64, sqlite3_int64),
                             void*);
int sqlite3_preupdate_old(sqlite3*, int, sqlite3_value**);
int sqlite3_preupdate_count(sqlite3*);
int sqlite3_preupdate_new(sqlite3*, int, sqlite3_value**);
}
#endif

namespace vyr::testing {

class SqlModel;

// A table a statement reads or writes: its schema (an attached one, "main" or "temp"),
// its name, the right it takes ("SELECT", "INSERT", "UPDATE", "DELETE") and the view it
// is read through ("" for none).
struct SqlAccess {
  std::string schema, table, right, view;
};

struct SqlDialect {
  std::string dbms;
  // Schemas the model attaches (users' and the catalogue's); unqualified names find the
  // first schema holding them.
  std::vector<std::string> schemas;
  // Catalogue tables and rows, made at each case start.
  std::vector<std::string> seed;
  // ECMAScript patterns (case ignored) and their replacements, applied in order to every
  // statement text, the bed's plain SQL too.
  std::vector<std::pair<std::string, std::string>> rewrites;
  // A rewrite no pattern makes (a nesting, say): run on every text after the patterns.
  std::function<std::string(const std::string&)> rewrite_text;
  // Statements that only set up a session: answered with nothing.
  std::vector<std::string> session_settings;
  // Declared type names (upper case, no size) and the ODBC SQL type their columns
  // describe as; names not listed take the common ones.
  std::map<std::string, int> types;
  // Columns describe their declared type as their local type name.
  bool local_type_names = false;
  // Declared types (upper case, no size) whose columns describe that name as their
  // type's name, as a DBMS names the user-defined type of a column.
  std::set<std::string> named_types;
  // A result column of no declared type (COUNT(*), a CASE) describes as its first value's
  // kind, numbers as INTEGER (BIGINT past 32 bits) or DOUBLE, a value of vyr_timestamp()
  // (which a rewrite wraps around the DBMS's date functions) as TIMESTAMP, as the DBMS
  // types them; else every such column is text.
  bool expression_types = false;
  // The type names a bed's "integer", "text", "shape" and "bytes" columns are made with.
  std::string integer_type = "INTEGER", text_type = "VARCHAR(64)", shape_type = "GEOMETRY", bytes_type = "BLOB";
  // Functions of no argument answering a constant (ST_VERSION, say).
  std::map<std::string, std::string> constants;
  // A view created under an unqualified name belongs to the session's user, in the
  // user's schema (else SQLite's main one holds it).
  bool views_owned_by_user = false;
  // Shapes the bed makes are kept as WKT (the DBMS fetches them as text), else as WKB.
  bool shapes_as_text = false;
  // A DBMS that keeps shapes in a binary form of its own: its values from WKB and back
  // ("" for a value not of that form). The bed's rows are made in it; the spatial
  // functions read both.
  std::function<std::string(const std::string&)> shape_from_wkb, shape_to_wkb;
  // A DBMS whose own form carries the shape's SRID: its value of WKB of a reference. The
  // shapes made from text (the bed's literals among them) are made in it.
  std::function<std::string(const std::string&, int64_t srid)> shape_of_reference;
  // The catalogue rows the DBMS keeps of a table the model made (schema and table as the
  // statement named them, each column's name and declared type): statements to run.
  std::function<std::vector<std::string>(const std::string& schema, const std::string& table,
                                         const std::vector<std::pair<std::string, std::string>>& columns)>
      catalogue_of_table;
  // Functions of the DBMS on a value and an optional number (an SRID, say), such as a
  // conversion into its shape form: name, then the bytes it makes of them.
  using ValueFunction = std::function<std::string(const std::string&, int64_t)>;
  std::map<std::string, ValueFunction> value_functions;
  // Functions of the DBMS reading a number out of a value's bytes (a property of a
  // user-defined type, say): name, then the number; NULL for NULL.
  using NumberFunction = std::function<int64_t(const std::string&)>;
  std::map<std::string, NumberFunction> number_functions;
  // Checks the DBMS makes of a value it stores (a document of its XML type well formed):
  // name, then "" for a sound value, else the DBMS's refusal, which fails the statement.
  using CheckFunction = std::function<std::string(const std::string&)>;
  std::map<std::string, CheckFunction> check_functions;
  // A value of a column described as a SQL type as the DBMS's driver hands it over (its
  // XML type as UTF-16 text): type, then the value made of the stored bytes.
  std::map<int, std::function<std::string(const std::string&)>> fetched_forms;
  // A binary value bound to a statement as the DBMS stores it (a shape bound in the form
  // its driver hands one out, which the DBMS reads back in); unset keeps the bytes.
  std::function<std::string(const std::string&)> bound_binary_form;
  // What ST_SRID answers for every shape.
  int64_t srid = 4326;
  // The declared size a rewrite gives the DBMS's longest columns (its "max"): such a
  // column describes a size of 0, as the DBMS's driver reports one, so that it is read
  // as a long value. 0: none.
  long longest_size = 0;
  // A foreign key's ON DELETE CASCADE holds (the model keeps no other checks of keys): a
  // table made with one has its rows go with the row they refer to.
  bool delete_cascades = false;
  // Result columns described in upper case, as unquoted names fold.
  bool names_upper = true;
  // Text columns compare without case, as the DBMS's default collation does.
  bool text_nocase = false;
  // Native codes of the refusals by SQLSTATE (0 otherwise), or by the refusal itself
  // (SQLite's message) where the DBMS tells its kinds apart: 0 keeps the SQLSTATE's.
  std::map<std::string, int> natives;
  std::function<int(SqlModel&, const std::string& sqlstate, const std::string& message)> native_of;
  // The refusal's message as the DBMS words it, by its native code, SQLite's message and
  // the refused statement (as the model ran it); none keeps SQLite's.
  std::function<std::string(SqlModel&, int native, const std::string& message, const std::string& statement)>
      message_of;
  // Procedures of the DBMS the model runs in place of their bodies: a pattern of the
  // call's whole text (case ignored), then what a call (its text) does with the values
  // bound, in marker order (an output marker's too), its output values in the answer.
  using Procedure = std::function<vyr::odbc::ScriptedAnswer(SqlModel&, const std::string&,
                                                            const std::vector<vyr::odbc::ScriptedValue>&)>;
  std::vector<std::pair<std::string, Procedure>> procedures;
  // Whether the statement's user (SqlModel::user) may make the accesses a statement
  // makes: "" or the DBMS's refusal, which fails the statement (its native code
  // by `natives`, the state `access_sqlstate`). Unset, every user reads and writes every table.
  std::function<std::string(SqlModel&, const std::vector<SqlAccess>&)> access_check;
  std::string access_sqlstate = "42000";
  // The native code of a refusal access_check gave, where the DBMS's code names the
  // right refused (0: the code `natives` gives the state).
  std::function<int(const std::string& refusal)> access_native;
  // A write through a view, which SQLite refuses: the DBMS's answer (its INSTEAD OF
  // triggers run in its place), the statement's text as sent and its values. Unset, the
  // write is refused as SQLite refuses it.
  std::function<vyr::odbc::ScriptedAnswer(SqlModel&, const std::string&, const std::vector<vyr::odbc::ScriptedValue>&)>
      view_write;
  // The result a procedure of a call's text (a pattern of the whole text, case ignored)
  // describes at prepare, as a DBMS describes a query the model answers in a
  // procedure's place; a procedure not named here describes none until it runs.
  std::vector<std::pair<std::string, std::vector<vyr::odbc::ScriptedColumnDesc>>> procedure_results;
  // The DBMS's types of result columns SQLite keeps none of (a call of a function whose
  // result the DBMS declares): the statement's text as sent and the columns as the model
  // described them, retyped in place. Unset, the model's description stands.
  std::function<void(const std::string&, std::vector<vyr::odbc::ScriptedColumnDesc>*)> result_types;
};

// The OGC spatial catalogue of a DBMS that keeps one (its tables in `schema`): the
// spatial references, 4326 among them under its own number, and the geometry columns
// (names compared as the DBMS compares unquoted names). With `units` a reference also
// keeps its origins and units (4326's the system's defaults). `type_column` names the
// geometry type's column.
inline std::vector<std::string> ogc_spatial_catalogue(const std::string& schema, bool units = false,
                                                      const std::string& type_column = "geometry_type") {
  return {
      "CREATE TABLE " + schema + ".SPATIAL_REF_SYS (srid INTEGER, auth_name VARCHAR(256), auth_srid INTEGER, " +
          "srtext VARCHAR(2048)" +
          (units ? ", falsex DOUBLE, falsey DOUBLE, xyunits DOUBLE, falsez DOUBLE, zunits DOUBLE, falsem DOUBLE, "
                   "munits DOUBLE)"
                 : ")"),
      "INSERT INTO " + schema + ".SPATIAL_REF_SYS VALUES (4326, 'EPSG', 4326, 'GEOGCS[\"GCS_WGS_1984\","
      "DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
      "UNIT[\"Degree\",0.0174532925199433]]'" +
          (units ? ", -400, -400, 1000000000, -100000, 10000, -100000, 10000)" : ")"),
      "CREATE TABLE " + schema + ".GEOMETRY_COLUMNS (f_table_catalog VARCHAR(128) COLLATE NOCASE, "
      "f_table_schema VARCHAR(128) COLLATE NOCASE, f_table_name VARCHAR(128) COLLATE NOCASE, "
      "f_geometry_column VARCHAR(128) COLLATE NOCASE, " + type_column + " INTEGER, coord_dimension INTEGER, "
      "srid INTEGER)",
  };
}

// A table updated under a correlation name written without AS (UPDATE t B SET), as DB2
// and Informix take it, which SQLite takes only with AS.
inline std::pair<std::string, std::string> update_correlation_name() {
  return {R"(^(\s*UPDATE\s+[\w."]+)\s+(?!SET\b)(\w+)\s+SET\b)", "$1 AS $2 SET"};
}

// The beds' own ordered aggregate of texts, written as for PostgreSQL (string_agg with
// ORDER BY), which SQLite before 3.44 does not take: it aggregates the rows of a
// subquery in that subquery's order.
inline std::pair<std::string, std::string> ordered_text_aggregate() {
  return {R"(^\s*SELECT\s+string_agg\s*\(([\s\S]+?),\s*('[^']*')\s+ORDER\s+BY\s+([^)]+)\)\s+FROM\s+([\s\S]+)$)",
          "SELECT group_concat($1, $2) FROM (SELECT * FROM $4 ORDER BY $3)"};
}

// A derived table named with its columns after AS (( SELECT ... ) AS t ( c1, c2 )), whose
// query need not name them: SQLite takes no column list there, and names a compound's
// columns by its first query, so the list becomes a first query of no rows:
// ( SELECT NULL AS c1, NULL AS c2 WHERE 0 UNION ALL SELECT * FROM ( SELECT ... ) ) AS t,
// as DB2 and Informix write one. Literals and quoted names are left as they are; for a
// dialect's rewrite_text.
inline std::string derived_table_column_lists(std::string sql) {
  static const std::regex named(R"(^\)\s*AS\s+(\w+)\s*\(\s*(\w+(?:\s*,\s*\w+)*)\s*\))", std::regex::icase);
  static const std::regex comma(R"(\s*,\s*)");
  for (int round = 0; round < 16; ++round) {
    std::vector<size_t> stack;
    size_t open = std::string::npos, close = std::string::npos, length = 0;
    std::string name, columns;
    for (size_t i = 0; i < sql.size() && close == std::string::npos; ++i) {
      const char c = sql[i];
      if (c == '\'' || c == '"') {
        const size_t end = sql.find(c, i + 1);
        if (end == std::string::npos) return sql;
        i = end;
      } else if (c == '(') {
        stack.push_back(i);
      } else if (c == ')') {
        if (stack.empty()) return sql;
        const size_t at = stack.back();
        stack.pop_back();
        size_t first = at + 1;
        while (first < i && std::isspace(static_cast<unsigned char>(sql[first]))) ++first;
        std::string word = sql.substr(first, 6);
        for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        std::smatch m;
        const std::string rest = sql.substr(i);
        if (word == "SELECT" && std::regex_search(rest, m, named)) {
          open = at, close = i, length = size_t(m[0].length()), name = m[1].str(), columns = m[2].str();
        }
      }
    }
    if (close == std::string::npos) return sql;
    std::string head = "( SELECT ";
    bool later = false;
    for (std::sregex_token_iterator it(columns.begin(), columns.end(), comma, -1), end; it != end; ++it) {
      head += std::string(later ? ", " : "") + "NULL AS " + it->str();
      later = true;
    }
    head += " WHERE 0 UNION ALL SELECT * FROM " + sql.substr(open, close + 1 - open) + " ) AS " + name;
    sql = sql.substr(0, open) + head + sql.substr(close + length);
  }
  return sql;
}

// The longest word a text must hold for `pattern` to match anywhere in it (lower case),
// or "" when none can be told: a word outside groups and classes, not escaped and not
// made optional by a quantifier. A pattern with an alternative at its top level names
// none; an alternative inside a group leaves the words outside it required. The model
// looks for it before running the regular expression, which costs far more.
inline std::string required_word(const std::string& pattern) {
  std::string best, run;
  int depth = 0;
  bool in_class = false;
  auto end_run = [&](bool optional_last) {
    if (optional_last && !run.empty()) run.pop_back();
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      end_run(false);
      // \b, \s, \( and the like; a numbered or coded escape is not worth reading
      if (i + 1 < pattern.size() && std::strchr("xuc0123456789", pattern[i + 1])) return "";
      ++i;
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      continue;
    }
    if (c == '{') {  // a counted repeat: its numbers are not the text's
      end_run(true);
      while (i < pattern.size() && pattern[i] != '}') ++i;
      continue;
    }
    if (c == '[') {
      end_run(false);
      in_class = true;
    } else if (c == '(') {
      end_run(false);
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '|' && depth == 0) {
      return "";
    } else if (depth == 0 && (std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
      run += char(std::tolower(static_cast<unsigned char>(c)));
    } else {
      end_run(c == '?' || c == '*');
    }
  }
  end_run(false);
  return best;
}

// A character of an SQL word (a name or a number): a letter, a digit or '_'.
inline bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A text as an SQL literal: in single quotes, each quote doubled.
inline std::string text_literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}
inline std::string lower_text(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether a pattern reads letters without case (a dialect's texts) or as written (a
// bed's statement forms, where a keyword's case is part of the form).
enum class TextCase { ignored, kept };

class TextPattern;

// What a match of a TextPattern holds, read as std::smatch is read: the whole match and
// each group (a group that took no part is unmatched), their places, and the text before
// and after the match. It shares its own copy of the subject, so it outlives the subject;
// the text before and after is cut from that copy when first read, as copying it with
// each match made stepping over a long text's matches cost the square of its length.
class TextMatch {
 public:
  struct Group {
    bool matched = false;
    std::string text;
    std::string str() const { return text; }
    std::ptrdiff_t length() const { return std::ptrdiff_t(text.size()); }
    operator std::string() const { return text; }
    int compare(const std::string& other) const { return text.compare(other); }
    friend bool operator==(const Group& g, const std::string& s) { return g.text == s; }
    friend bool operator==(const Group& g, const char* s) { return g.text == s; }
    friend bool operator!=(const Group& g, const std::string& s) { return g.text != s; }
    friend bool operator!=(const Group& g, const char* s) { return g.text != s; }
  };

  bool empty() const { return groups_.empty(); }
  size_t size() const { return groups_.size(); }
  bool ready() const { return true; }
  const Group& operator[](size_t n) const { return n < groups_.size() ? groups_[n] : none(); }
  std::string str(size_t n = 0) const { return (*this)[n].text; }
  std::ptrdiff_t position(size_t n = 0) const { return n < at_.size() ? std::ptrdiff_t(at_[n]) : -1; }
  std::ptrdiff_t length(size_t n = 0) const { return (*this)[n].length(); }
  const Group& prefix() const {
    if (!prefix_) prefix_ = subject_ ? Group{true, subject_->substr(before_, at_[0] - before_)} : Group{};
    return *prefix_;
  }
  const Group& suffix() const {
    if (!suffix_) suffix_ = subject_ ? Group{true, subject_->substr(at_[0] + groups_[0].text.size())} : Group{};
    return *suffix_;
  }

 private:
  friend class TextPattern;
  static const Group& none() {
    static const Group unmatched;
    return unmatched;
  }
  // groups: begin and end of the match, then of each group (npos: none); the prefix runs
  // from `before` (where the search started, for a match after another).
  void fill(const std::shared_ptr<const std::string>& subject, const std::vector<size_t>& groups, size_t before) {
    const std::string& text = *subject;
    groups_.clear();
    at_.clear();
    for (size_t i = 0; i + 1 < groups.size(); i += 2) {
      Group g;
      g.matched = groups[i] != std::string::npos;
      if (g.matched) g.text.assign(text, groups[i], groups[i + 1] - groups[i]);
      at_.push_back(g.matched ? groups[i] : std::string::npos);
      groups_.push_back(std::move(g));
    }
    subject_ = subject;
    before_ = before;
    prefix_.reset();
    suffix_.reset();
  }
  void clear() {
    groups_.clear();
    at_.clear();
    subject_.reset();
    before_ = 0;
    prefix_.reset();
    suffix_.reset();
  }

  std::vector<Group> groups_;
  std::vector<size_t> at_;
  std::shared_ptr<const std::string> subject_;
  size_t before_ = 0;
  mutable std::optional<Group> prefix_, suffix_;
};

// A pattern (the standard library's ECMAScript syntax, with or without case) matched by
// PCRE2's compiled matcher: the standard library's engine, instrumented, was most of a
// model suite's time, and quadratic over a long run of word characters. A pattern PCRE2
// does not take, or a match its matcher gives up on, is done by std::regex, so a text is
// always read as the pattern's author wrote it. As in ECMAScript, '$' holds only at the
// end and '.' takes neither CR nor LF. Replacements take ECMAScript's format: $&, $1 to
// $99, $` and $', $$.
class TextPattern {
 public:
  explicit TextPattern(const std::string& pattern, TextCase letters = TextCase::ignored)
      : pattern_(pattern), letters_(letters) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (context) pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          (letters == TextCase::ignored ? PCRE2_CASELESS : 0u) | PCRE2_DOLLAR_ENDONLY, &error,
                          &offset, context);
    if (context) pcre2_compile_context_free(context);
    if (code_) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    uint32_t captures = 0;
    if (code_ && pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures) == 0) pairs_ = captures + 1;
  }
  ~TextPattern() {
    if (code_) pcre2_code_free(code_);
  }
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  bool search(const std::string& text, TextMatch* m) const {
    if (!code_) return standard_match(text, m, false);
    const Found f = find(text, 0, 0);
    if (f.gave_up) return standard_match(text, m, false);
    if (f.found) m->fill(std::make_shared<const std::string>(text), f.groups, 0);
    else m->clear();
    return f.found;
  }
  bool match(const std::string& text, TextMatch* m) const {
    if (!code_) return standard_match(text, m, true);
    const Found f = find(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    if (f.gave_up) return standard_match(text, m, true);
    if (f.found) m->fill(std::make_shared<const std::string>(text), f.groups, 0);
    else m->clear();
    return f.found;
  }
  // The next match at or after `from`, as std::regex_iterator steps: after an empty match
  // (`after_empty`), a longer one at the same place first, else one from the next
  // character on. False when there is none. The match shares `subject`.
  bool next(const std::shared_ptr<const std::string>& subject, size_t from, bool after_empty, size_t before,
            TextMatch* m) const {
    if (!code_) return standard_next(subject, from, after_empty, before, m);
    const std::string& text = *subject;
    if (after_empty) {
      const Found longer = find(text, from, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
      if (longer.gave_up) return standard_next(subject, from, after_empty, before, m);
      if (longer.found) return m->fill(subject, longer.groups, before), true;
      if (from >= text.size()) return false;
      ++from;
    }
    if (from > text.size()) return false;
    const Found f = find(text, from, 0);
    if (f.gave_up) return standard_next(subject, from, false, before, m);
    if (f.found) m->fill(subject, f.groups, before);
    return f.found;
  }
  bool search(const std::string& text) const {
    if (!code_) return std::regex_search(text, standard());
    const Found f = find(text, 0, 0);
    if (f.gave_up) return std::regex_search(text, standard());
    return f.found;
  }
  bool match(const std::string& text) const {
    if (!code_) return std::regex_match(text, standard());
    const Found f = find(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
    if (f.gave_up) return std::regex_match(text, standard());
    return f.found;
  }
  std::string replace(const std::string& text, const std::string& format) const {
    if (!code_) return std::regex_replace(text, standard(), format);
    std::string out;
    size_t at = 0, copied = 0;
    while (at <= text.size()) {
      Found f = find(text, at, 0);
      if (f.gave_up) return std::regex_replace(text, standard(), format);
      if (!f.found) break;
      if (f.groups[1] == f.groups[0]) {
        // An empty match: a longer one at the same place first, else the next character.
        Found longer = find(text, f.groups[0], PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
        if (longer.gave_up) return std::regex_replace(text, standard(), format);
        if (longer.found) f = longer;
      }
      out.append(text, copied, f.groups[0] - copied);
      expand(text, f, format, &out);
      copied = f.groups[1];
      if (f.groups[1] > f.groups[0]) {
        at = f.groups[1];
      } else {
        if (f.groups[0] >= text.size()) break;
        at = f.groups[0] + 1;
      }
    }
    out.append(text, copied, std::string::npos);
    return out;
  }

 private:
  struct Found {
    bool found = false;
    bool gave_up = false;
    std::vector<size_t> groups;  // begin and end of the match, then of each group (npos: none)
  };
  Found find(const std::string& text, size_t from, uint32_t options) const {
    Found f;
    pcre2_match_data* data = thread_match_data(pairs_);
    if (!data) return f.gave_up = true, f;
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, options, data,
                               nullptr);
    if (rc > 0) {
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
      for (uint32_t i = 0; i < pairs_; ++i) {
        const bool set = i < uint32_t(rc) && v[2 * i] != PCRE2_UNSET;
        f.groups.push_back(set ? v[2 * i] : std::string::npos);
        f.groups.push_back(set ? v[2 * i + 1] : std::string::npos);
      }
      f.found = true;
    } else if (rc != PCRE2_ERROR_NOMATCH) {
      f.gave_up = true;  // a limit of the matcher (its stack, say): the standard engine reads it
    }
    return f;
  }
  // The thread's match data, with room for `pairs` pairs, kept from one match to the
  // next: PCRE2 keeps its backtracking frames in it (an anchored match does not take the
  // JIT code), and a new one per match had the sanitizer's allocator hand out fresh memory
  // for those frames each time (BatchedInsertOnInformix's dearest case 5.7 s of processor
  // time to 4.9). One per thread: the cases' servers run in threads, and a match calls
  // nothing that matches again.
  static pcre2_match_data* thread_match_data(uint32_t pairs) {
    struct Kept {
      pcre2_match_data* data = nullptr;
      uint32_t pairs = 0;
      ~Kept() {
        if (data) pcre2_match_data_free(data);
      }
    };
    static thread_local Kept kept;
    if (!kept.data || kept.pairs < pairs) {
      if (kept.data) pcre2_match_data_free(kept.data);
      kept.data = pcre2_match_data_create(std::max<uint32_t>(pairs, 16), nullptr);
      kept.pairs = kept.data ? std::max<uint32_t>(pairs, 16) : 0;
    }
    return kept.data;
  }
  void expand(const std::string& text, const Found& f, const std::string& format, std::string* out) const {
    const auto group = [&](size_t n) {
      if (2 * n + 1 >= f.groups.size() || f.groups[2 * n] == std::string::npos) return;
      out->append(text, f.groups[2 * n], f.groups[2 * n + 1] - f.groups[2 * n]);
    };
    for (size_t i = 0; i < format.size(); ++i) {
      const char c = format[i];
      if (c != '$' || i + 1 == format.size()) {
        *out += c;
        continue;
      }
      const char next = format[i + 1];
      if (next == '$') {
        *out += '$';
        ++i;
      } else if (next == '&') {
        group(0);
        ++i;
      } else if (next == '`') {
        out->append(text, 0, f.groups[0]);
        ++i;
      } else if (next == '\'') {
        out->append(text, f.groups[1], std::string::npos);
        ++i;
      } else if (std::isdigit(static_cast<unsigned char>(next))) {
        size_t n = size_t(next - '0');
        ++i;
        if (i + 1 < format.size() && std::isdigit(static_cast<unsigned char>(format[i + 1]))) {
          n = n * 10 + size_t(format[i + 1] - '0');
          ++i;
        }
        group(n);
      } else {
        *out += c;
      }
    }
  }
  const std::regex& standard() const {
    std::call_once(standard_once_, [this] {
      standard_ = letters_ == TextCase::ignored ? std::regex(pattern_, std::regex::icase) : std::regex(pattern_);
    });
    return standard_;
  }
  static std::vector<size_t> standard_groups(const std::smatch& sm, size_t from) {
    std::vector<size_t> groups;
    for (size_t i = 0; i < sm.size(); ++i) {
      groups.push_back(sm[i].matched ? from + size_t(sm.position(i)) : std::string::npos);
      groups.push_back(sm[i].matched ? from + size_t(sm.position(i) + sm.length(i)) : std::string::npos);
    }
    return groups;
  }
  bool standard_match(const std::string& text, TextMatch* m, bool whole) const {
    std::smatch sm;
    const bool found = whole ? std::regex_match(text, sm, standard()) : std::regex_search(text, sm, standard());
    if (found) m->fill(std::make_shared<const std::string>(text), standard_groups(sm, 0), 0);
    else m->clear();
    return found;
  }
  bool standard_next(const std::shared_ptr<const std::string>& subject, size_t from, bool after_empty, size_t before,
                     TextMatch* m) const {
    const std::string& text = *subject;
    std::smatch sm;
    const auto start = text.begin() + std::ptrdiff_t(from);
    const auto flags = from > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
    if (after_empty) {
      if (std::regex_search(start, text.end(), sm, standard(),
                            flags | std::regex_constants::match_not_null | std::regex_constants::match_continuous))
        return m->fill(subject, standard_groups(sm, from), before), true;
      if (from >= text.size()) return false;
      return standard_next(subject, from + 1, false, before, m);
    }
    if (!std::regex_search(start, text.end(), sm, standard(), flags)) return false;
    return m->fill(subject, standard_groups(sm, from), before), true;
  }

  std::string pattern_;
  TextCase letters_ = TextCase::ignored;
  pcre2_code* code_ = nullptr;
  uint32_t pairs_ = 1;  // the whole match and each group
  mutable std::once_flag standard_once_;
  mutable std::regex standard_;
};

// A pattern compiled once a process: every case's model takes the same dialect, and
// compiling its patterns again per case cost as much as a small case. A compiled
// pattern is only read, so models on several threads share it.
inline std::shared_ptr<const TextPattern> compiled_pattern(const std::string& pattern) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::shared_ptr<const TextPattern>> kept;
  std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<const TextPattern>& re = kept[pattern];
  if (!re) re = std::make_shared<const TextPattern>(pattern);
  return re;
}

// The matches of a pattern over a text, one after another, read as std::sregex_iterator
// is read (a default one is the end).
class TextMatches {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = TextMatch;
  using difference_type = std::ptrdiff_t;
  using pointer = const TextMatch*;
  using reference = const TextMatch&;

  TextMatches() = default;
  template <class Iterator>
  TextMatches(Iterator first, Iterator last, const TextPattern& pattern)
      : text_(std::make_shared<const std::string>(first, last)), pattern_(&pattern) {
    if (!pattern_->next(text_, 0, false, 0, &match_)) end();
  }
  const TextMatch& operator*() const { return match_; }
  const TextMatch* operator->() const { return &match_; }
  TextMatches& operator++() {
    const size_t from = size_t(match_.position(0) + match_.length(0));
    if (!pattern_->next(text_, from, match_.length(0) == 0, from, &match_)) end();
    return *this;
  }
  TextMatches operator++(int) {
    TextMatches was = *this;
    ++*this;
    return was;
  }
  friend bool operator==(const TextMatches& a, const TextMatches& b) {
    if (!a.pattern_ || !b.pattern_) return a.pattern_ == b.pattern_;
    return a.text_ == b.text_ && a.match_.position(0) == b.match_.position(0) &&
           a.match_.length(0) == b.match_.length(0);
  }
  friend bool operator!=(const TextMatches& a, const TextMatches& b) { return !(a == b); }

 private:
  void end() {
    text_.reset();
    pattern_ = nullptr;
    match_ = TextMatch();
  }
  std::shared_ptr<const std::string> text_;
  const TextPattern* pattern_ = nullptr;
  TextMatch match_;
};

// std::regex_match, std::regex_search and std::regex_replace over a TextPattern.
inline bool text_match(const std::string& text, TextMatch& m, const TextPattern& pattern) {
  return pattern.match(text, &m);
}
inline bool text_match(const std::string& text, const TextPattern& pattern) { return pattern.match(text); }
inline bool text_search(const std::string& text, TextMatch& m, const TextPattern& pattern) {
  return pattern.search(text, &m);
}
inline bool text_search(const std::string& text, const TextPattern& pattern) { return pattern.search(text); }
inline std::string text_replace(const std::string& text, const TextPattern& pattern, const std::string& format) {
  return pattern.replace(text, format);
}

// ---- views across schemas ----
// The model keeps each schema in an attached database of its own, and SQLite refuses a
// view that names another database's tables, where a DBMS's view may read any schema (a
// versioned table's view reads the engine's state tables). Each table of another schema
// that a view names is read through a proxy in the view's own schema: a read-only
// virtual table over it, named vyr_model_ref__<schema>__<table> so that the catalogue's
// lists (which leave out vyr_model_ names) never show it.
namespace schema_proxy {

inline const char* module_name() { return "vyr_schema_ref"; }
inline std::string proxy_name(const std::string& schema, const std::string& table) {
  return "vyr_model_ref__" + lower_text(schema) + "__" + lower_text(table);
}
inline std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

struct Table : sqlite3_vtab {
  sqlite3* db = nullptr;
  std::string select;  // the source's columns, in the declared order
};
struct Cursor : sqlite3_vtab_cursor {
  sqlite3_stmt* st = nullptr;
  sqlite3_int64 row = 0;
  bool eof = true;
};

inline void set_error(char** out, const std::string& e) { *out = sqlite3_mprintf("%s", e.c_str()); }

// Declares the source's columns, their declared types and collations, as the proxy's.
inline int connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  if (argc != 5) {
    set_error(err, "a schema proxy takes a schema and a table");
    return SQLITE_ERROR;
  }
  const std::string schema = argv[3], table = argv[4];
  sqlite3_stmt* st = nullptr;
  const std::string info = "PRAGMA " + quoted(schema) + ".table_info(" + quoted(table) + ")";
  if (sqlite3_prepare_v2(db, info.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    set_error(err, sqlite3_errmsg(db));
    return SQLITE_ERROR;
  }
  std::string declared, columns;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const unsigned char* type = sqlite3_column_text(st, 2);
    const char* collation = nullptr;
    sqlite3_table_column_metadata(db, schema.c_str(), table.c_str(), name.c_str(), nullptr, &collation, nullptr,
                                  nullptr, nullptr);
    declared += (declared.empty() ? "" : ", ") + quoted(name);
    if (type && *type) declared += std::string(" ") + reinterpret_cast<const char*>(type);
    if (collation && sqlite3_stricmp(collation, "BINARY") != 0) declared += std::string(" COLLATE ") + collation;
    columns += (columns.empty() ? "" : ", ") + quoted(name);
  }
  sqlite3_finalize(st);
  if (columns.empty()) {
    set_error(err, "no such table: " + schema + "." + table);
    return SQLITE_ERROR;
  }
  if (const int rc = sqlite3_declare_vtab(db, ("CREATE TABLE x(" + declared + ")").c_str()); rc != SQLITE_OK) {
    set_error(err, sqlite3_errmsg(db));
    return rc;
  }
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  auto* t = new Table();
  t->db = db;
  t->select = "SELECT " + columns + " FROM " + quoted(schema) + "." + quoted(table);
  *out = t;
  return SQLITE_OK;
}
inline int disconnect(sqlite3_vtab* v) {
  delete static_cast<Table*>(v);
  return SQLITE_OK;
}
// Every read is a scan of the source: the model's tables are small.
inline int best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}
inline int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = new Cursor();
  return SQLITE_OK;
}
inline int close(sqlite3_vtab_cursor* c) {
  auto* k = static_cast<Cursor*>(c);
  sqlite3_finalize(k->st);
  delete k;
  return SQLITE_OK;
}
inline int step(Cursor* k) {
  const int rc = sqlite3_step(k->st);
  k->eof = rc != SQLITE_ROW;
  ++k->row;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return SQLITE_OK;
  Table* t = static_cast<Table*>(k->pVtab);
  sqlite3_free(t->zErrMsg);
  t->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->db));
  return rc;
}
inline int filter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
  auto* k = static_cast<Cursor*>(c);
  Table* t = static_cast<Table*>(k->pVtab);
  sqlite3_finalize(k->st);
  k->st = nullptr;
  k->row = 0;
  if (sqlite3_prepare_v2(t->db, t->select.c_str(), -1, &k->st, nullptr) != SQLITE_OK) {
    sqlite3_free(t->zErrMsg);
    t->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->db));
    k->eof = true;
    return SQLITE_ERROR;
  }
  return step(k);
}
inline int next(sqlite3_vtab_cursor* c) { return step(static_cast<Cursor*>(c)); }
inline int eof(sqlite3_vtab_cursor* c) { return static_cast<Cursor*>(c)->eof; }
inline int column(sqlite3_vtab_cursor* c, sqlite3_context* out, int n) {
  sqlite3_result_value(out, sqlite3_column_value(static_cast<Cursor*>(c)->st, n));
  return SQLITE_OK;
}
inline int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
  *out = static_cast<Cursor*>(c)->row;
  return SQLITE_OK;
}
// A create of its own (not the connect): the module is no eponymous table.
inline int create(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  return connect(db, aux, argc, argv, out, err);
}

inline const sqlite3_module* module() {
  static const sqlite3_module m = [] {
    sqlite3_module k{};
    k.iVersion = 0;
    k.xCreate = create;
    k.xConnect = connect;
    k.xBestIndex = best_index;
    k.xDisconnect = disconnect;
    k.xDestroy = disconnect;
    k.xOpen = open;
    k.xClose = close;
    k.xFilter = filter;
    k.xNext = next;
    k.xEof = eof;
    k.xColumn = column;
    k.xRowid = rowid;
    return k;
  }();
  return &m;
}

// A name of SQL at `at` (plain, "quoted", [bracketed] or `quoted`): its length (0 for
// none) and the name without its quotes.
inline size_t name_at(const std::string& sql, size_t at, std::string* name) {
  if (at >= sql.size()) return 0;
  const char c = sql[at];
  const char close = c == '"' ? '"' : c == '[' ? ']' : c == '`' ? '`' : 0;
  if (close) {
    const size_t end = sql.find(close, at + 1);
    if (end == std::string::npos) return 0;
    *name = sql.substr(at + 1, end - at - 1);
    return end + 1 - at;
  }
  if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') return 0;
  size_t end = at;
  while (end < sql.size() && (word_char(sql[end]) || sql[end] == '$')) ++end;
  *name = sql.substr(at, end - at);
  return end - at;
}

// A CREATE VIEW of an unqualified name made in `schema` (the view's owner), as a DBMS
// that names objects by their owner makes it; any other text comes back as it is.
inline std::string owned_view(const std::string& sql, const std::string& schema) {
  size_t at = 0;
  auto word = [&](const char* w) {
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
    const size_t n = std::strlen(w);
    if (sql.size() < at + n + 1 || sqlite3_strnicmp(sql.c_str() + at, w, int(n)) != 0 ||
        !std::isspace(static_cast<unsigned char>(sql[at + n])))
      return false;
    at += n;
    return true;
  };
  if (schema.empty() || !word("create") || !word("view")) return sql;
  while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
  std::string name;
  const size_t n = name_at(sql, at, &name);
  if (!n || (at + n < sql.size() && sql[at + n] == '.')) return sql;
  return sql.substr(0, at) + schema + "." + sql.substr(at);
}

// The text of a CREATE VIEW (not a temporary one) with each table of another of
// `schemas` named through its proxy in the view's schema; the proxies it needs, as
// (schema, table), in `sources`. Any other text comes back as it is.
inline std::string proxied_view(const std::string& sql, const std::vector<std::string>& schemas,
                                std::string* view_schema, std::vector<std::pair<std::string, std::string>>* sources) {
  sources->clear();
  // Read by hand: every statement the model compiles comes here.
  size_t at = 0;
  auto word = [&](const char* w) {
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
    const size_t n = std::strlen(w);
    if (sql.size() < at + n + 1 || sqlite3_strnicmp(sql.c_str() + at, w, int(n)) != 0 ||
        !std::isspace(static_cast<unsigned char>(sql[at + n])))
      return false;
    at += n;
    return true;
  };
  if (!word("create") || !word("view")) return sql;
  if (const size_t back = at; !(word("if") && word("not") && word("exists"))) at = back;
  while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
  std::string first, second;
  const size_t n = name_at(sql, at, &first);
  if (!n) return sql;
  at += n;
  *view_schema = "main";
  if (at < sql.size() && sql[at] == '.') {
    const size_t m = name_at(sql, at + 1, &second);
    if (!m) return sql;
    *view_schema = lower_text(first);
    at += 1 + m;
  }
  std::set<std::string> others;
  for (const std::string& s : schemas)
    if (lower_text(s) != *view_schema) others.insert(lower_text(s));
  if (*view_schema != "main") others.insert("main");
  std::string out = sql.substr(0, at);
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == '\'') {  // a literal, its doubled quotes within
      size_t end = at + 1;
      for (; end < sql.size(); ++end)
        if (sql[end] == '\'') {
          if (end + 1 < sql.size() && sql[end + 1] == '\'') ++end;
          else break;
        }
      out.append(sql, at, std::min(end + 1, sql.size()) - at);
      at = end + 1;
      continue;
    }
    std::string schema, table;
    const bool after_dot = !out.empty() && out.back() == '.';
    const size_t n1 = after_dot || (at > 0 && word_char(sql[at - 1])) ? 0 : name_at(sql, at, &schema);
    if (!n1) {
      out += c;
      ++at;
      continue;
    }
    const size_t dot = at + n1;
    const size_t n2 = dot < sql.size() && sql[dot] == '.' ? name_at(sql, dot + 1, &table) : 0;
    size_t after = dot + 1 + n2;
    while (after < sql.size() && std::isspace(static_cast<unsigned char>(sql[after]))) ++after;
    const bool call = after < sql.size() && sql[after] == '(';
    const bool plain = !table.empty() && std::all_of(table.begin(), table.end(), word_char);
    if (n2 && !call && plain && others.count(lower_text(schema))) {
      out += quoted(proxy_name(schema, table));
      sources->emplace_back(lower_text(schema), table);
      at = dot + 1 + n2;
      continue;
    }
    out.append(sql, at, n1);
    at += n1;
  }
  return out;
}

}  // namespace schema_proxy

class SqlModel : public vyr::odbc::ScriptedModel {
 public:
  explicit SqlModel(SqlDialect d) : d_(std::move(d)) {
    geos_ = GEOS_init_r();
    // What the rewrites of a text depend on: texts rewritten under the same dialect are
    // kept for every model of the process (a suite's cases run in one).
    dialect_key_ = d_.dbms + (d_.rewrite_text ? "\x01" : "\x02") + (d_.text_nocase ? "\x01" : "\x02");
    for (const auto& [from, to] : d_.rewrites) {
      rewrites_.push_back({compiled_pattern(from), to, required_word(from)});
      dialect_key_ += from + '\x03' + to + '\x03';
    }
    for (const std::string& s : d_.session_settings) settings_.push_back(compiled_pattern(s));
    for (const auto& [call, run] : d_.procedures) {
      procedures_.push_back({compiled_pattern(call), run, required_word(call)});
      dialect_key_ += call + '\x03';
    }
    dialect_key_ = std::to_string(std::hash<std::string>()(dialect_key_)) + '\x04';
  }
  ~SqlModel() override {
    open_.clear();
    forget_kept();
    if (db_) sqlite3_close(db_);
    GEOS_finish_r(geos_);
  }
  SqlModel(const SqlModel&) = delete;
  SqlModel& operator=(const SqlModel&) = delete;

  // A fresh database: the schemas attached, the catalogue made. "" or the reason.
  std::string reset() {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    open_.clear();
    refused_.clear();
    parked_ = false;
    forget_kept();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) return "no model database";
    sqlite3_preupdate_hook(db_, &SqlModel::note_change, this);
    sqlite3_create_module(db_, schema_proxy::module_name(), schema_proxy::module(), nullptr);
    for (const std::string& s : d_.schemas)
      if (std::string e = exec("ATTACH DATABASE ':memory:' AS " + s); !e.empty()) return e;
    register_functions();
    sqlite3_set_authorizer(db_, &SqlModel::note_access, this);
    for (const std::string& s : d_.seed)
      if (std::string e = exec(rewrite(s)); !e.empty()) return "catalogue: " + e;
    return "";
  }

  // The database as it stands: every schema's pages, and the session's temporary objects
  // (the catalogue's own among them), their texts in the order they were made and the
  // rows of their tables. A bed that makes the same start for every case (an install's
  // transcript) takes it once and starts the next cases from it.
  struct Snapshot {
    std::vector<std::pair<std::string, std::string>> schemas;  // name, serialized pages
    std::vector<std::tuple<std::string, std::string, std::string>> temps;  // type, name, text
    std::string temp_rows;  // serialized pages: a table of each temporary table's rows
  };
  std::string snapshot(Snapshot* out) {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    *out = Snapshot{};
    std::vector<std::string> names = {"main"};
    names.insert(names.end(), d_.schemas.begin(), d_.schemas.end());
    for (const std::string& name : names) {
      std::string pages;
      if (std::string e = serialized(name, &pages); !e.empty()) return e;
      out->schemas.emplace_back(name, std::move(pages));
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT type, name, sql FROM temp.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
                           "'sqlite!_%' ESCAPE '!' ORDER BY rowid",
                           -1, &st, nullptr) != SQLITE_OK)
      return sqlite3_errmsg(db_);
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto text = [&](int c) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
      out->temps.emplace_back(text(0), text(1), text(2));
    }
    sqlite3_finalize(st);
    if (std::string e = exec("ATTACH DATABASE ':memory:' AS vyr_snapshot"); !e.empty()) return e;
    std::string e;
    for (const auto& [type, name, text] : out->temps)
      if (type == "table" && e.empty())
        e = exec("CREATE TABLE vyr_snapshot.\"" + name + "\" AS SELECT * FROM temp.\"" + name + "\"");
    if (e.empty()) e = serialized("vyr_snapshot", &out->temp_rows);
    const std::string detached = exec("DETACH DATABASE vyr_snapshot");
    return e.empty() ? detached : e;
  }
  // A fresh database holding what the snapshot held. "" or the reason.
  std::string restore(const Snapshot& from) {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    if (std::string e = reset(); !e.empty()) return e;
    for (const auto& [name, pages] : from.schemas)
      if (std::string e = deserialized(name, pages); !e.empty()) return e;
    // The temporary objects the catalogue's seed did not make again, in their order.
    std::set<std::pair<std::string, std::string>> made;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT type, name FROM temp.sqlite_master", -1, &st, nullptr) != SQLITE_OK)
      return sqlite3_errmsg(db_);
    while (sqlite3_step(st) == SQLITE_ROW)
      made.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                   reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    static const std::regex object(R"(^CREATE\s+(UNIQUE\s+)?(TABLE|VIEW|TRIGGER|INDEX)\s+)", std::regex::icase);
    for (const auto& [type, name, text] : from.temps) {
      if (made.count({type, name})) continue;
      // The master table keeps a temporary object's text without its TEMP.
      const std::string again = type == "index" ? std::regex_replace(text, object, "CREATE $1INDEX temp.")
                                                : std::regex_replace(text, object, "CREATE TEMP $2 ");
      if (std::string e = exec(again); !e.empty()) return "temporary " + name + ": " + e;
    }
    if (from.temp_rows.empty()) return "";
    if (std::string e = exec("ATTACH DATABASE ':memory:' AS vyr_snapshot"); !e.empty()) return e;
    std::string e = deserialized("vyr_snapshot", from.temp_rows);
    for (const auto& [type, name, text] : from.temps)
      if (type == "table" && e.empty())
        e = exec("DELETE FROM temp.\"" + name + "\"; INSERT INTO temp.\"" + name + "\" SELECT * FROM vyr_snapshot.\"" +
                 name + "\"");
    const std::string detached = exec("DETACH DATABASE vyr_snapshot");
    return e.empty() ? detached : e;
  }

  // Plain SQL of a bed as `user`, statements separated by ';': the first value of the
  // last answer, "" when there is none, "ERROR: ..." when refused.
  std::string run(const std::string& text, const std::string& user) {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    settle();
    user_ = user;
    std::string first;
    for (const std::string& one : statements_of(text)) {
      if (is_setting(one)) continue;
      // A statement the dialect runs in place of SQLite (a constraint dropped, say) runs
      // so for the bed as for the back-end.
      if (const SqlDialect::Procedure* p = procedure(one)) {
        const vyr::odbc::ScriptedAnswer a = (*p)(*this, one, {});
        if (!a.known) return "ERROR: " + a.why;
        if (a.fails) return "ERROR: " + a.message;
        first = a.rows.empty() || a.rows[0].empty() || (!a.nulls.empty() && a.nulls[0][0]) ? "" : a.rows[0][0];
        continue;
      }
      if (std::string e = run_one(rewrite(one), &first); !e.empty()) {
        if (!d_.view_write || !view_refused(e)) return e;
        const vyr::odbc::ScriptedAnswer a = d_.view_write(*this, one, {});
        if (!a.known) return "ERROR: " + a.why;
        if (a.fails) return "ERROR: " + a.message;
        first.clear();
      }
    }
    return first;
  }
  // The statements of a text, split at the semicolons outside quotes.
  static std::vector<std::string> statements_of(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (char ch : text) {
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '\'' || ch == '"') {
        quote = ch;
      } else if (ch == ';') {
        out.push_back(cur);
        cur.clear();
        continue;
      }
      cur += ch;
    }
    out.push_back(cur);
    std::erase_if(out, [](const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; });
    for (std::string& s : out) s.erase(0, s.find_first_not_of(" \t\r\n"));
    return out;
  }
  std::string run_one(const std::string& text, std::string* last_first) {
    std::string sql;
    if (std::string e = across_schemas(text, &sql); !e.empty()) return "ERROR: " + e;
    std::string& first = *last_first;
    const char* tail = sql.c_str();
    while (tail && *tail) {
      sqlite3_stmt* st = nullptr;
      const char* next = nullptr;
      std::vector<SqlAccess> made;
      const int prepared = noting(&made, [&] { return sqlite3_prepare_v2(db_, tail, -1, &st, &next); });
      if (prepared != SQLITE_OK) return "ERROR: " + std::string(sqlite3_errmsg(db_));
      tail = next;
      if (!st) continue;
      if (std::string e = refused_access(&made); !e.empty()) {
        sqlite3_finalize(st);
        return "ERROR: " + e;
      }
      first.clear();
      int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      while (rc == SQLITE_ROW) rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) {
        std::string e = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return "ERROR: " + e;
      }
      sqlite3_finalize(st);
    }
    return "";
  }
  // A table of the bed: its columns' types ("integer", "text", "shape") in the dialect's
  // names. "" or the refusal.
  std::string make_table(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns) {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    std::string sql = "CREATE TABLE " + name + " (";
    for (size_t i = 0; i < columns.size(); ++i)
      sql += (i ? ", " : "") + columns[i].first + " " + type_of(columns[i].second);
    return run(sql + ")", "");
  }
  // A row with a shape from its WKT, and its bytes where the table has a fourth column
  // (`doc`: NULL when there are none); "" or the refusal.
  std::string insert_shape_row(const std::string& table, int32_t id, const std::string& name, const std::string& wkt,
                               const std::string* doc = nullptr) {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    settle();
    sqlite3_stmt* st = nullptr;
    const std::string sql = "INSERT INTO " + table + " VALUES (?, ?, ?" + (doc ? ", ?)" : ")");
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db_);
    const std::string wkb = wkb_of_text(wkt);
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    const std::string value = d_.shape_from_wkb ? d_.shape_from_wkb(wkb) : wkb;
    if (d_.shapes_as_text)
      sqlite3_bind_text(st, 3, wkt.c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_blob(st, 3, value.data(), int(value.size()), SQLITE_TRANSIENT);
    if (doc && !doc->empty()) sqlite3_bind_blob(st, 4, doc->data(), int(doc->size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  }
  std::string type_of(const std::string& kind) const {
    return kind == "integer" ? d_.integer_type
           : kind == "shape" ? d_.shape_type
           : kind == "bytes" ? d_.bytes_type
                             : d_.text_type;
  }

  vyr::odbc::ScriptedAnswer prepare(const std::string& text) override {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    settle();
    vyr::odbc::ScriptedAnswer a;
    if (is_setting(text) || procedure(text)) {
      a.known = true;
      for (const auto& [pattern, columns] : d_.procedure_results)
        if (compiled_pattern(pattern)->match(text)) a.columns = columns;
      return a;
    }
    const std::string sql = rewrite(text);
    sqlite3_stmt* st = nullptr;
    // Kept as answer() keeps it: the execute that follows the prepare compiles it no more.
    Kept* kept = nullptr;
    if (!compile_kept(sql, &st, &a, &kept)) return a;
    a.known = true;
    describe(st, &a);
    // A result column of no declared type (COUNT(*)) is typed by the DBMS at prepare
    // already: its value's kind in a first row read with every marker NULL.
    // A minimum or maximum that row leaves NULL (its markers filter every row out) is of
    // its column's type, as the DBMS types the aggregate from its argument.
    if (d_.expression_types && sqlite3_stmt_readonly(st) && sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        if (!sqlite3_column_decltype(st, c)) {
          type_by_value(st, c, &a);
          if (sqlite3_column_type(st, c) == SQLITE_NULL) type_by_argument(sql, sqlite3_column_name(st, c), &a.columns[size_t(c)]);
        }
    if (d_.result_types) d_.result_types(text, &a.columns);
    release(st, kept);
    return a;
  }

  vyr::odbc::ScriptedAnswer execute(const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& values,
                                    const std::string& user) override {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    settle();
    if (std::getenv("VYR_MODEL_TRACE") && conn_)
      std::fprintf(stderr, "model: connection %d%s runs %s\n", conn_, in_transaction_ ? " (in a transaction)" : "",
                   text.substr(0, 160).c_str());
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    if (is_setting(text)) return a;
    user_ = user;
    if (const SqlDialect::Procedure* p = procedure(text)) {
      a = (*p)(*this, text, values);
      if (d_.delete_cascades && a.known && !a.fails) untracked([&] { cascade(rewrite(text)); });
      return a;
    }
    const std::string sql = rewrite(text);
    a = answer(sql, values);
    if (!a.known && d_.view_write && view_refused(a.why)) return d_.view_write(*this, text, values);
    if (a.known && d_.result_types) d_.result_types(text, &a.columns);
    if (a.known && !a.fails && a.columns.empty()) {
      // As the statement was sent: a procedure the model runs as a DELETE answers no
      // "no data".
      const std::string head = first_word(text);
      a.no_data = a.row_count == 0 && (head == "UPDATE" || head == "DELETE");
      // The DBMS's catalogue of a table made stays with the table: the model keeps no
      // transactions of definitions.
      untracked([&] {
        if (first_word(sql) == "CREATE") catalogue_rows(sql, &a);
        if (d_.delete_cascades && !a.fails) cascade(sql);
      });
    }
    return a;
  }

  // A row of a cursor written back: found again by the select's own condition, its
  // values and its place among the rows, then the given columns of its table set. A
  // select of one table only.
  vyr::odbc::ScriptedAnswer update_row(const std::string& select, const std::vector<vyr::odbc::ScriptedValue>& select_values,
                                       size_t row, const std::map<int, vyr::odbc::ScriptedValue>& columns,
                                       const std::string& user) override {
    settle();
    vyr::odbc::ScriptedAnswer a;
    user_ = user;
    const std::string sql = rewrite(select);
    const size_t head = sql.find_first_not_of(" \t\n");
    if (head == std::string::npos || lower_text(sql.substr(head, 7)) != "select ") {
      a.why = "a positioned update of no select";
      return a;
    }
    sqlite3_stmt* st = nullptr;
    if (!compile(sql, &st, &a)) return a;
    std::string schema, table, set;
    std::vector<vyr::odbc::ScriptedValue> values;
    for (const auto& [n, v] : columns) {
      const char* t = n >= 1 && n <= sqlite3_column_count(st) ? sqlite3_column_table_name(st, n - 1) : nullptr;
      const char* c = t ? sqlite3_column_origin_name(st, n - 1) : nullptr;
      const char* d = t ? sqlite3_column_database_name(st, n - 1) : nullptr;
      if (!t || !c || !d || (!table.empty() && (table != t || schema != d))) {
        sqlite3_finalize(st);
        a.why = "a positioned update of a column that is no one table's";
        return a;
      }
      schema = d, table = t;
      set += (set.empty() ? "" : ", ") + std::string("\"") + c + "\" = ?";
      values.push_back(v);
    }
    sqlite3_finalize(st);
    if (set.empty()) {
      a.known = true;
      return a;
    }
    const vyr::odbc::ScriptedAnswer found = answer("SELECT rowid, " + sql.substr(head + 7), select_values);
    if (!found.known || found.fails) return found;
    if (row >= found.rows.size()) {
      a.why = "a positioned update of row " + std::to_string(row) + " of " + std::to_string(found.rows.size());
      return a;
    }
    return answer("UPDATE \"" + schema + "\".\"" + table + "\" SET " + set + " WHERE rowid = " + found.rows[row][0], values);
  }

  // The rows a cursor's select answers, each named by its table (schema and name) and
  // its rowid there as the cursor opens: a select of one table's columns only (its first
  // column that table's), else none.
  std::vector<std::string> row_keys(const std::string& select,
                                    const std::vector<vyr::odbc::ScriptedValue>& values) override {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    settle();
    const std::string sql = rewrite(select);
    const size_t head = sql.find_first_not_of(" \t\n");
    if (head == std::string::npos || lower_text(sql.substr(head, 7)) != "select ") return {};
    vyr::odbc::ScriptedAnswer a;
    sqlite3_stmt* st = nullptr;
    if (!compile(sql, &st, &a)) return {};
    const char* t = sqlite3_column_count(st) > 0 ? sqlite3_column_table_name(st, 0) : nullptr;
    const char* d = t ? sqlite3_column_database_name(st, 0) : nullptr;
    const std::string table = t ? t : "", schema = d ? d : "";
    sqlite3_finalize(st);
    if (table.empty() || schema.empty()) return {};
    const vyr::odbc::ScriptedAnswer found = answer("SELECT rowid, " + sql.substr(head + 7), values);
    if (!found.known || found.fails) return {};
    std::vector<std::string> keys;
    for (const auto& row : found.rows) keys.push_back(schema + '\x1f' + table + '\x1f' + row[0]);
    return keys;
  }

  // An UPDATE ... WHERE CURRENT OF a cursor: the row `key` names (row_keys) takes its SET,
  // when the statement updates that row's table.
  vyr::odbc::ScriptedAnswer update_current(const std::string& update, const std::vector<vyr::odbc::ScriptedValue>& values,
                                           const std::string& key, const std::string& user) override {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    vyr::odbc::ScriptedAnswer a;
    const size_t one = key.find('\x1f'), two = one == std::string::npos ? one : key.find('\x1f', one + 1);
    if (two == std::string::npos) {
      a.why = "a positioned update of no row of a cursor";
      return a;
    }
    const std::string schema = key.substr(0, one), table = key.substr(one + 1, two - one - 1), rowid = key.substr(two + 1);
    static const std::regex current(R"(\s+WHERE\s+CURRENT\s+OF\s+[A-Za-z_][A-Za-z0-9_]*\s*$)", std::regex::icase);
    if (!std::regex_search(update, current)) {
      a.why = "a positioned update without its cursor";
      return a;
    }
    const std::string text = std::regex_replace(update, current, " WHERE rowid = " + rowid);
    static const std::regex target(R"(^\s*UPDATE\s+((?:"[^"]*"|[^\s."]+)(?:\s*\.\s*(?:"[^"]*"|[^\s."]+))*)\s+SET\s)",
                                   std::regex::icase);
    const std::string sql = rewrite(text);
    std::smatch m;
    std::vector<std::string> parts;
    if (std::regex_search(sql, m, target)) {
      std::string part;
      bool quoted = false;
      for (char c : m[1].str()) {
        if (c == '"') quoted = !quoted;
        else if (c == '.' && !quoted) parts.push_back(part), part.clear();
        else if (quoted || !std::isspace(static_cast<unsigned char>(c))) part += c;
      }
      parts.push_back(part);
    }
    if (parts.empty() || lower_text(parts.back()) != lower_text(table) ||
        (parts.size() > 1 && lower_text(parts[parts.size() - 2]) != lower_text(schema))) {
      a.why = "a positioned update of another table than its cursor's";
      return a;
    }
    return execute(text, values, user);
  }

  // A table made with a key that cascades deletes gets a trigger doing it; a table
  // dropped takes its trigger along (its parent's deletes would find no table).
  void cascade(const std::string& sql) {
    // Read by hand up to the key: a regular expression over a long text (a procedure's
    // body) would recurse past the stack.
    const std::string lower = lower_text(sql.substr(0, 64));
    const size_t at = lower.find_first_not_of(" \t\n");
    if (at == std::string::npos) return;
    const bool drop = lower.compare(at, 11, "drop table ") == 0, create = lower.compare(at, 13, "create table ") == 0;
    if (!drop && !create) return;
    auto plain = [](const std::string& name) {
      std::string out;
      for (char c : name)
        if (c != '[' && c != ']' && c != '"') out += c;
      return out;
    };
    auto trigger = [&](const std::string& child) {
      std::string t = "vyr_cascade_";
      for (char c : lower_text(plain(child))) t += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return t;
    };
    size_t name_at = sql.find_first_not_of(" \t\n", at + (drop ? 11 : 13));
    if (drop && name_at != std::string::npos && lower_text(sql.substr(name_at, 10)) == "if exists ")
      name_at = sql.find_first_not_of(" \t\n", name_at + 10);
    if (name_at == std::string::npos) return;
    const size_t name_end = sql.find_first_of(" \t\n(;", name_at);
    const std::string child = plain(sql.substr(name_at, name_end == std::string::npos ? std::string::npos : name_end - name_at));
    if (drop) {
      exec("DROP TRIGGER IF EXISTS temp." + trigger(child));
      return;
    }
    const size_t key = lower_text(sql).find("foreign key");
    if (key == std::string::npos) return;
    static const std::regex cascading(
        R"re(^foreign\s+key\s*\(\s*\[?(\w+)\]?\s*\)\s*references\s+([\w."\[\]]+)\s*\(\s*\[?(\w+)\]?\s*\)\s*on\s+delete\s+cascade)re",
        std::regex::icase);
    const std::string clause = sql.substr(key, 300);
    std::smatch m;
    if (!std::regex_search(clause, m, cascading)) return;
    const std::string parent_name = plain(m[2].str());
    // The parent sits in the child's schema, unless named with its own.
    const size_t dot = child.rfind('.');
    const std::string parent =
        parent_name.find('.') != std::string::npos || dot == std::string::npos ? parent_name
                                                                                : child.substr(0, dot + 1) + parent_name;
    // A trigger's statements name their tables unqualified: the child's name is found
    // among the schemas in turn.
    exec("CREATE TEMP TRIGGER " + trigger(child) + " AFTER DELETE ON " + parent + " BEGIN DELETE FROM " +
         child.substr(dot == std::string::npos ? 0 : dot + 1) + " WHERE " + m[1].str() + " = OLD." + m[3].str() +
         "; END");
  }

  // One statement in the model's own SQL, with the values bound in marker order: its
  // rows, or its changes' count.
  // With `exact` false the text names the markers it takes (?N for marker N), the values
  // past the last it names left out: a procedure's statements.
  vyr::odbc::ScriptedAnswer answer(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                                   bool exact = true) {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    vyr::odbc::ScriptedAnswer a;
    sqlite3_stmt* st = nullptr;
    Kept* kept = nullptr;
    if (!compile_kept(sql, &st, &a, &kept)) return a;
    a.known = true;
    const int markers = sqlite3_bind_parameter_count(st);
    if (exact ? markers != int(values.size()) : markers > int(values.size())) {
      a.known = false;
      a.why = "the rewritten text has " + std::to_string(sqlite3_bind_parameter_count(st)) + " markers, " +
              std::to_string(values.size()) + " values came";
      release(st, kept);
      return a;
    }
    for (int i = 0; i < markers; ++i) bind(st, i + 1, values[size_t(i)]);
    describe(st, &a);
    const int changes_before = sqlite3_total_changes(db_);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<std::string> row;
      std::vector<bool> nulls;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        nulls.push_back(sqlite3_column_type(st, c) == SQLITE_NULL);
        row.push_back(value_text(st, c));
        if (const auto form = d_.fetched_forms.find(a.columns[size_t(c)].sql_type);
            !nulls.back() && form != d_.fetched_forms.end())
          row.back() = form->second(row.back());
        if (d_.expression_types && a.rows.empty() && !sqlite3_column_decltype(st, c)) type_by_value(st, c, &a);
      }
      a.rows.push_back(row);
      a.nulls.push_back(nulls);
    }
    if (rc != SQLITE_DONE) refuse(&a, sql);
    const bool change = sqlite3_column_count(st) == 0;
    release(st, kept);
    if (!a.fails && change) a.row_count = sqlite3_total_changes(db_) - changes_before;
    if (a.fails && std::getenv("VYR_MODEL_TRACE")) std::fprintf(stderr, "model refuses %s: %s\n", sql.c_str(), a.message.c_str());
    return a;
  }
  // ---- transactions ----
  // Each connection's changes made with autocommit off are kept in its log until its
  // transaction ends: a commit forgets them, a rollback (or the session's end) undoes
  // them, newest first. Connections read one another's changes as they are made (the
  // engine's own reads are uncommitted ones), and so do the test's own statements
  // unless it asks for committed rows only (reads_committed). Definitions (a table
  // made, its catalogue rows) are never undone, and the DBMS's id generators keep
  // counting, as SQL Server's identities do.
  void connection(int number, bool in_transaction) override {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    conn_ = number;
    in_transaction_ = in_transaction && keeps_transactions_;
  }
  // Whether the model keeps transactions at all (a bed asks for them); without, every
  // change stays as it is made.
  void keep_transactions(bool on) { keeps_transactions_ = on; }
  vyr::odbc::ScriptedAnswer end_transaction(int number, bool commit) override {
    std::lock_guard<std::recursive_mutex> serial(serial_);
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    auto it = open_.find(number);
    if (it == open_.end()) return a;
    // Every open change back in place first: the others' are set aside again when the
    // test's next statement comes.
    if (parked_) {
      for (auto& [n, t] : open_) replay(t.changes, false);
      parked_ = false;
    }
    if (std::getenv("VYR_MODEL_TRACE"))
      std::fprintf(stderr, "model: connection %d %s %zu changes\n", number, commit ? "commits" : "undoes",
                   it->second.changes.size());
    // A commit of rows into a table whose commits are refused: undone instead.
    for (const Change& c : it->second.changes)
      if (commit && c.op == SQLITE_INSERT && refused_.count({lower_text(c.schema), lower_text(c.table)})) {
        commit = false;
        a.fails = true;
        a.sqlstate = "40002";  // a commit refused by an integrity rule
        a.native = native(a.sqlstate);
        a.message = "the commit of rows into " + c.schema + "." + c.table + " is refused";
      }
    if (!commit) replay(it->second.changes, true);
    open_.erase(it);
    return a;
  }
  // A COMMIT inside a procedure the model runs in the body's place: the calling
  // connection's work so far kept, as the DBMS ends the caller's unit of work.
  vyr::odbc::ScriptedAnswer commit_in_procedure() {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    return conn_ && in_transaction_ ? end_transaction(conn_, true) : a;
  }
  // The commits of transactions that inserted rows into `schema`.`table` refused (their
  // work undone), or no longer.
  void refuse_commits_into(const std::string& schema, const std::string& table, bool refused) {
    if (refused)
      refused_.insert({lower_text(schema), lower_text(table)});
    else
      refused_.erase({lower_text(schema), lower_text(table)});
  }
  // A savepoint of the current connection's transaction, and the rollback to it (its
  // later changes undone, the transaction still open); nothing outside a transaction.
  void savepoint(const std::string& name) {
    if (!conn_ || !in_transaction_) return;
    Transaction& t = open_[conn_];
    t.savepoints.emplace_back(name, t.changes.size());
  }
  void rollback_to_savepoint(const std::string& name) {
    auto it = open_.find(conn_);
    if (it == open_.end()) return;
    Transaction& t = it->second;
    for (size_t i = t.savepoints.size(); i-- > 0;) {
      if (t.savepoints[i].first != name) continue;
      const size_t from = t.savepoints[i].second;
      std::vector<Change> later(std::make_move_iterator(t.changes.begin() + long(from)),
                                std::make_move_iterator(t.changes.end()));
      t.changes.resize(from);
      replay(later, true);
      t.savepoints.resize(i + 1);
      return;
    }
  }
  // Whether the test's own statements read committed rows only (the open changes set
  // aside while they run), or every row as the connections do.
  void reads_committed(bool on) {
    committed_reads_ = on;
    if (!on && parked_) {
      for (auto& [n, t] : open_) replay(t.changes, false);
      parked_ = false;
    }
  }
  // The connections whose transactions hold changes.
  size_t open_transactions() const { return open_.size(); }

  // A text of the DBMS as the model reads it.
  std::string rewritten(const std::string& text) const { return rewrite(text); }
  // Changes that belong to no transaction (the catalogue rows of a definition, a
  // trigger's own rows of the write it plays).
  template <class Run>
  void untracked(Run run) {
    const bool was = in_transaction_;
    in_transaction_ = false;
    run();
    in_transaction_ = was;
  }
  // Whether the statement's user may make these accesses: "" or the DBMS's refusal.
  std::string access_check_of(std::vector<SqlAccess> made) { return refused_access(&made); }
  // Statements run in another user's name (a trigger's body runs in its owner's).
  template <class Run>
  auto as_user(const std::string& user, Run run) {
    const std::string was = user_;
    user_ = user;
    auto r = run();
    user_ = was;
    return r;
  }
  // The login of the connection whose statement runs.
  const std::string& user() const { return user_; }

  sqlite3* db() { return db_; }
  std::string wkb_of_text(const std::string& wkt) {
    GEOSWKTReader* r = GEOSWKTReader_create_r(geos_);
    GEOSGeometry* g = GEOSWKTReader_read_r(geos_, r, wkt.c_str());
    GEOSWKTReader_destroy_r(geos_, r);
    std::string out = g ? wkb_of(g) : std::string();
    if (g) GEOSGeom_destroy_r(geos_, g);
    return out;
  }

 private:
  // A case's servers run on threads of their own and the bed reads the model from the
  // case's thread: each entry point holds the model alone, as one SQLite connection is
  // used by all of them (an error read after another thread's statement said "not an
  // error").
  mutable std::recursive_mutex serial_;
  // SQLite's refusal of a write whose target is a view.
  static bool view_refused(const std::string& e) {
    return e.find("cannot modify ") != std::string::npos && e.find(" because it is a view") != std::string::npos;
  }
  // A schema's pages ("" for a schema that holds nothing).
  std::string serialized(const std::string& schema, std::string* pages) const {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db_, schema.c_str(), &size, 0);
    pages->clear();
    if (!bytes) return size <= 0 ? "" : "no pages of schema " + schema;
    pages->assign(reinterpret_cast<const char*>(bytes), size_t(size));
    sqlite3_free(bytes);
    return "";
  }
  std::string deserialized(const std::string& schema, const std::string& pages) {
    if (pages.empty()) return "";
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(pages.size()));
    if (!copy) return "no memory for schema " + schema;
    std::memcpy(copy, pages.data(), pages.size());
    ++schema_generation_;  // a schema replaced whole, with no definition compiled
    if (sqlite3_deserialize(db_, schema.c_str(), copy, sqlite3_int64(pages.size()), sqlite3_int64(pages.size()),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
      return "schema " + schema + " not restored: " + sqlite3_errmsg(db_);
    return "";
  }
  std::string exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return "";
    std::string e = err ? err : "refused";
    sqlite3_free(err);
    return e;
  }
  // The same texts come again in every case (the install alone sends hundreds), and the
  // regular expressions cost most of a case: a text is rewritten once a process for its
  // dialect, and the memo starts again past a bound of its texts' size.
  struct RewriteMemo {
    std::mutex lock;
    std::unordered_map<std::string, std::string> texts;
    std::unordered_map<std::string, size_t> procedures;  // index, or npos for none
    size_t bytes = 0;
    void bound(size_t more) {
      bytes += more;
      if (bytes < (size_t(64) << 20)) return;
      texts.clear();
      procedures.clear();
      bytes = more;
    }
  };
  static RewriteMemo& memo() {
    static RewriteMemo kept;
    return kept;
  }
  std::string rewrite(const std::string& text) const {
    const std::string key = dialect_key_ + text;
    RewriteMemo& m = memo();
    {
      std::lock_guard<std::mutex> hold(m.lock);
      if (auto it = m.texts.find(key); it != m.texts.end()) return it->second;
    }
    std::string done = rewrite_afresh(text);
    std::lock_guard<std::mutex> hold(m.lock);
    m.bound(key.size() + done.size());
    m.texts.emplace(key, done);
    return done;
  }
  // Long literals (a tile's bytes, a document, a long shape's text) are set aside while the
  // rewrites run: a pattern that scans words is quadratic over a run of a thousand hex
  // digits, and no rewrite reads inside a literal. Each goes back where it was, in the
  // form the rewrites gave its place: a quoted text stays quoted, a binary literal's
  // digits stand for its own digits wherever the rewrites moved them.
  static constexpr size_t kLongLiteral = 48;
  static std::string literal_mark(size_t n) {
    char mark[32];
    std::snprintf(mark, sizeof mark, "f1e2d3c4%08zxc4d3e2f1", n);
    return mark;
  }
  static std::string literals_aside(const std::string& sql, std::vector<std::string>* kept) {
    std::string out;
    out.reserve(sql.size());
    for (size_t i = 0; i < sql.size();) {
      const char c = sql[i];
      if (c == '\'') {
        size_t end = i + 1;
        for (; end < sql.size(); ++end)
          if (sql[end] == '\'') {
            if (end + 1 < sql.size() && sql[end + 1] == '\'') ++end;  // a doubled quote
            else break;
          }
        if (end >= sql.size()) return sql;  // not closed: leave the text as it is
        if (end - i - 1 >= kLongLiteral) {
          out += "'\x01" + literal_mark(kept->size()) + "\x01'";
          kept->push_back(sql.substr(i + 1, end - i - 1));
        } else {
          out.append(sql, i, end + 1 - i);
        }
        i = end + 1;
        continue;
      }
      const bool word_before = i > 0 && (std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
      if (c == '0' && !word_before && i + 1 < sql.size() && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
        size_t end = i + 2;
        while (end < sql.size() && std::isxdigit(static_cast<unsigned char>(sql[end]))) ++end;
        const size_t digits = end - i - 2;
        const bool word_after = end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_');
        if (digits >= kLongLiteral && digits % 2 == 0 && !word_after) {
          out += sql.substr(i, 2) + literal_mark(kept->size());
          kept->push_back(sql.substr(i + 2, digits));
          i = end;
          continue;
        }
      }
      out += c;
      ++i;
    }
    return out;
  }
  static std::string literals_back(std::string sql, const std::vector<std::string>& kept) {
    for (size_t n = kept.size(); n-- > 0;) {
      // A rewrite may have copied a literal: every copy goes back.
      const std::string mark = literal_mark(n);
      for (const std::string& place : {"\x01" + mark + "\x01", mark})
        for (size_t at = sql.find(place); at != std::string::npos; at = sql.find(place, at + kept[n].size()))
          sql.replace(at, place.size(), kept[n]);
    }
    return sql;
  }
  std::string rewrite_afresh(std::string sql) const {
    std::vector<std::string> kept;
    sql = literals_aside(sql, &kept);
    std::string lower = lower_text(sql);
    for (const Rewrite& r : rewrites_) {
      if (!r.word.empty() && lower.find(r.word) == std::string::npos) continue;
      std::string before = sql;
      sql = r.re->replace(sql, r.to);
      if (sql != before) lower = lower_text(sql);
    }
    if (d_.rewrite_text) sql = d_.rewrite_text(sql);
    // A key column typed INTEGER would be SQLite's row id, which takes a NULL as the next
    // id: the model's tables keep NOT NULL as a DBMS keeps it.
    static const TextPattern create(R"(^\s*CREATE\s+TABLE\b)");
    static const TextPattern integer(R"(\bINTEGER\b)");
    if (create.search(sql)) {
      sql = integer.replace(sql, "INT");
      static const TextPattern text(R"(\b(N?VARCHAR|N?CHAR|N?TEXT)\b(\s*\(\s*\d+\s*\))?)");
      if (d_.text_nocase) sql = text.replace(sql, "$& COLLATE NOCASE");
    }
    return kept.empty() ? sql : literals_back(std::move(sql), kept);
  }
  const SqlDialect::Procedure* procedure(const std::string& text) const {
    const std::string key = dialect_key_ + text;
    RewriteMemo& m = memo();
    size_t found = std::string::npos;
    bool known = false;
    {
      std::lock_guard<std::mutex> hold(m.lock);
      if (auto it = m.procedures.find(key); it != m.procedures.end()) known = true, found = it->second;
    }
    if (!known) {
      const std::string lower = lower_text(text);
      for (size_t i = 0; i < procedures_.size() && found == std::string::npos; ++i) {
        const Procedure& p = procedures_[i];
        if ((p.word.empty() || lower.find(p.word) != std::string::npos) && p.re->match(text)) found = i;
      }
      std::lock_guard<std::mutex> hold(m.lock);
      m.bound(key.size() + sizeof(size_t));
      m.procedures.emplace(key, found);
    }
    return found == std::string::npos ? nullptr : &procedures_[found].run;
  }
  bool is_setting(const std::string& text) const {
    for (const auto& re : settings_)
      if (re->match(text)) return true;
    return false;
  }
  // A table made: the catalogue rows the DBMS keeps of it.
  void catalogue_rows(const std::string& sql, vyr::odbc::ScriptedAnswer* a) {
    static const std::regex made(R"(^\s*CREATE\s+TABLE\s+(\w+)\.(\w+))", std::regex::icase);
    std::smatch m;
    if (!d_.catalogue_of_table || !std::regex_search(sql, m, made)) return;
    std::vector<std::pair<std::string, std::string>> columns;
    sqlite3_stmt* st = nullptr;
    const std::string info = "PRAGMA " + m[1].str() + ".table_info(" + m[2].str() + ")";
    if (sqlite3_prepare_v2(db_, info.c_str(), -1, &st, nullptr) != SQLITE_OK) return;
    while (sqlite3_step(st) == SQLITE_ROW)
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    sqlite3_finalize(st);
    for (const std::string& s : d_.catalogue_of_table(m[1].str(), m[2].str(), columns))
      if (std::string e = exec(s); !e.empty()) {
        a->known = false;
        a->why = "the catalogue of " + m[2].str() + ": " + e;
      }
  }
  static std::string first_word(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n(");
    std::string w;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) w += char(std::toupper(sql[i++]));
    return w;
  }
  // The statements answer() ran, kept compiled by their text while no definition has
  // been compiled since (schema_generation_): a row of a parameter array, or the same
  // read again, is not compiled anew (SQLite's compile was a sixth to a fifth of a model
  // suite: the Informix server program 31 s of processor time to 27). A statement in use
  // (a text that runs itself again) is compiled apart; the access check runs at each use.
  struct Kept {
    sqlite3_stmt* st = nullptr;
    uint64_t generation = 0;
    std::vector<SqlAccess> made;  // what it reads and writes, checked at each use
    bool busy = false;
  };
  bool compile_kept(const std::string& sql, sqlite3_stmt** st, vyr::odbc::ScriptedAnswer* a, Kept** kept) {
    *kept = nullptr;
    if (const auto found = kept_.find(sql); found != kept_.end() && !found->second.busy) {
      if (found->second.generation == schema_generation_) {
        std::vector<SqlAccess> made = found->second.made;
        if (std::string e = refused_access(&made); !e.empty()) {
          a->known = true;
          a->fails = true;
          a->sqlstate = d_.access_sqlstate;
          a->native = native(a->sqlstate);
          if (d_.access_native)
            if (const int n = d_.access_native(e)) a->native = n;
          a->message = e;
          if (std::getenv("VYR_MODEL_TRACE")) std::fprintf(stderr, "model refuses %s: %s\n", sql.c_str(), e.c_str());
          return false;
        }
        *st = found->second.st;
        found->second.busy = true;
        *kept = &found->second;
        return true;
      }
      sqlite3_finalize(found->second.st);
      kept_.erase(found);
    }
    const uint64_t before = schema_generation_;
    std::vector<SqlAccess> made;
    if (!compile(sql, st, a, &made)) return false;
    // A definition, or a text whose compile made its proxies again, is not kept.
    if (schema_generation_ != before || kept_.count(sql) || (sqlite3_stmt_readonly(*st) == 0 && !is_row_change(sql)))
      return true;
    // Texts that carry their values are each used once: a bounded number kept.
    if (kept_.size() >= 512) {
      for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->second.busy) {
          ++it;
        } else {
          sqlite3_finalize(it->second.st);
          it = kept_.erase(it);
        }
      }
    }
    Kept& k = kept_[sql];
    k.st = *st;
    k.generation = schema_generation_;
    k.made = std::move(made);
    k.busy = true;
    *kept = &k;
    return true;
  }
  static bool is_row_change(const std::string& sql) {
    const std::string head = first_word(sql);
    return head == "INSERT" || head == "UPDATE" || head == "DELETE" || head == "REPLACE";
  }
  // A statement answer() is done with: back to the kept ones, ready for its next use, or
  // finalized when it is not kept.
  static void release(sqlite3_stmt* st, Kept* kept) {
    if (!kept) {
      sqlite3_finalize(st);
      return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    kept->busy = false;
  }
  void forget_kept() {
    for (auto& [text, k] : kept_) sqlite3_finalize(k.st);
    kept_.clear();
    ++schema_generation_;
  }

  // Compiles one statement; a text SQLite cannot read is unknown to the model, a missing
  // table or column, or a name in use, is the DBMS's refusal.
  bool compile(const std::string& text, sqlite3_stmt** st, vyr::odbc::ScriptedAnswer* a,
               std::vector<SqlAccess>* accessed = nullptr) {
    std::string sql;
    const std::string unproxied = across_schemas(text, &sql);
    const char* tail = nullptr;
    std::vector<SqlAccess> made;
    *st = nullptr;
    const int prepared =
        unproxied.empty() ? noting(&made, [&] { return sqlite3_prepare_v2(db_, sql.c_str(), -1, st, &tail); }) : SQLITE_ERROR;
    if (prepared != SQLITE_OK) {
      const std::string e = unproxied.empty() ? std::string(sqlite3_errmsg(db_)) : unproxied;
      // A view dropped that is not there, or a view dropped as a table, is a missing table
      // as the DBMS's refusals go.
      const bool missing = e.find("no such table") != std::string::npos || e.find("no such view") != std::string::npos ||
                           e.find("use DROP VIEW") != std::string::npos;
      // An insert of more or fewer values than the table has columns, as every DBMS
      // refuses it.
      const bool values_count = e.find(" values were supplied") != std::string::npos;
      // A column added that the table has already.
      const bool column_exists = e.find("duplicate column name") != std::string::npos;
      if (missing || e.find("no such column") != std::string::npos || e.find("no such index") != std::string::npos ||
          e.find("already exists") != std::string::npos || values_count || column_exists) {
        a->known = true;
        a->fails = true;
        a->sqlstate = missing                                         ? "42S02"
                      : e.find("no such column") != std::string::npos ? "42S22"
                      : e.find("no such index") != std::string::npos  ? "42S12"
                      : values_count                                  ? "21S01"
                      : column_exists                                 ? "42S21"
                                                                       : "42S01";
        a->native = native(a->sqlstate);
        a->message = e;
        if (std::getenv("VYR_MODEL_TRACE")) std::fprintf(stderr, "model refuses %s: %s\n", sql.c_str(), e.c_str());
        return false;
      }
      a->why = e + " in \"" + sql + "\"";
      return false;
    }
    if (!*st || (tail && std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos)) {
      if (*st) sqlite3_finalize(*st);
      *st = nullptr;
      a->why = "not one statement: \"" + sql + "\"";
      return false;
    }
    if (std::string e = refused_access(&made); !e.empty()) {
      sqlite3_finalize(*st);
      *st = nullptr;
      a->known = true;
      a->fails = true;
      a->sqlstate = d_.access_sqlstate;
      a->native = native(a->sqlstate);
      if (d_.access_native)
        if (const int n = d_.access_native(e)) a->native = n;
      a->message = e;
      if (std::getenv("VYR_MODEL_TRACE")) std::fprintf(stderr, "model refuses %s: %s\n", sql.c_str(), e.c_str());
      return false;
    }
    if (accessed) *accessed = std::move(made);
    return true;
  }
  // A view's text with the tables of other schemas it names read through their proxies
  // (schema_proxy), each proxy made again over its source's present columns: "" and the
  // text in `out`, or the refusal of a source that is not there (as the DBMS refuses a
  // view of no table, where SQLite would make it).
  std::string across_schemas(const std::string& sql, std::string* out) {
    std::string schema;
    std::vector<std::pair<std::string, std::string>> sources;
    const bool owned = d_.views_owned_by_user &&
                       std::any_of(d_.schemas.begin(), d_.schemas.end(),
                                   [&](const std::string& s) { return lower_text(s) == lower_text(user_); });
    *out = schema_proxy::proxied_view(owned ? schema_proxy::owned_view(sql, lower_text(user_)) : sql, d_.schemas,
                                      &schema, &sources);
    std::set<std::pair<std::string, std::string>> made;
    for (const auto& [from, table] : sources) {
      if (!made.insert({from, lower_text(table)}).second) continue;
      const std::string proxy = schema_proxy::quoted(schema) + "." + schema_proxy::quoted(schema_proxy::proxy_name(from, table));
      exec("DROP TABLE IF EXISTS " + proxy);
      if (std::string e = exec("CREATE VIRTUAL TABLE " + proxy + " USING " + schema_proxy::module_name() + "(" + from +
                               ", " + table + ")");
          !e.empty())
        return e;
    }
    return "";
  }
  // The tables a statement compiled just now reads and writes, as SQLite's authorizer
  // names them while it compiles (in the compiling thread: cases run servers in
  // threads); the dialect's check of them afterwards, when the connection may run
  // statements again.
  static std::vector<SqlAccess>*& noted() {
    static thread_local std::vector<SqlAccess>* list = nullptr;
    return list;
  }
  template <class Compile>
  static int noting(std::vector<SqlAccess>* made, Compile compile) {
    std::vector<SqlAccess>* outer = noted();
    noted() = made;
    const int rc = compile();
    noted() = outer;
    return rc;
  }
  static int note_access(void* self, int action, const char* a3, const char* a4, const char* db, const char* view) {
    // A definition compiled (a table, view, index or trigger made, changed or dropped, a
    // schema attached or detached, a definition written into the schema table and its
    // version moved): the kept statements' descriptions may no longer hold.
    if ((action >= SQLITE_CREATE_INDEX && action <= SQLITE_CREATE_VIEW) ||
        (action >= SQLITE_DROP_INDEX && action <= SQLITE_DROP_VIEW) ||
        (action >= SQLITE_ATTACH && action <= SQLITE_DROP_VTABLE) ||
        (action == SQLITE_PRAGMA && a3 && a4 && strcasecmp(a3, "schema_version") == 0))
      ++static_cast<SqlModel*>(self)->schema_generation_;
    std::vector<SqlAccess>* made = noted();
    if (!made || !a3 || !db || std::string_view(a3).rfind("sqlite_", 0) == 0) return SQLITE_OK;
    const char* right = action == SQLITE_READ     ? "SELECT"
                        : action == SQLITE_INSERT ? "INSERT"
                        : action == SQLITE_UPDATE ? "UPDATE"
                        : action == SQLITE_DELETE ? "DELETE"
                                                  : nullptr;
    if (right) made->push_back({db, a3, right, view ? view : ""});
    return SQLITE_OK;
  }
  std::string refused_access(std::vector<SqlAccess>* made) {
    if (!d_.access_check || made->empty()) return "";
    auto key = [](const SqlAccess& x) { return std::tie(x.schema, x.table, x.right, x.view); };
    std::sort(made->begin(), made->end(), [&](const SqlAccess& x, const SqlAccess& y) { return key(x) < key(y); });
    made->erase(std::unique(made->begin(), made->end(),
                            [&](const SqlAccess& x, const SqlAccess& y) { return key(x) == key(y); }),
                made->end());
    return d_.access_check(*this, *made);
  }
  int native(const std::string& sqlstate) const {
    auto it = d_.natives.find(sqlstate);
    return it == d_.natives.end() ? 0 : it->second;
  }
  void refuse(vyr::odbc::ScriptedAnswer* a, const std::string& statement) {
    const std::string e = sqlite3_errmsg(db_);
    const int code = sqlite3_extended_errcode(db_);
    a->fails = true;
    a->sqlstate = (code & 0xff) == SQLITE_CONSTRAINT ? "23000" : "HY000";
    a->native = native(a->sqlstate);
    if (d_.native_of)
      if (const int n = d_.native_of(*this, a->sqlstate, e)) a->native = n;
    a->message = d_.message_of ? d_.message_of(*this, a->native, e, statement) : e;
    a->rows.clear();
    a->nulls.clear();
  }
  // A column as the DBMS describes it: its declared type through the dialect's codes.
  void describe(sqlite3_stmt* st, vyr::odbc::ScriptedAnswer* a) const {
    a->columns.clear();
    const bool outer = has_outer_join(st);
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      vyr::odbc::ScriptedColumnDesc col;
      col.name = sqlite3_column_name(st, c);
      for (char& ch : col.name) ch = d_.names_upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
      describe_type(sqlite3_column_decltype(st, c), &col);
      col.nullable = !plain_not_null(st, c, outer);
      a->columns.push_back(col);
    }
  }
  // A result column that is a table's own column declared NOT NULL describes as not
  // nullable, as a DBMS describes it; an expression, a view's computed column or a column
  // an outer join may leave empty describes as nullable.
  bool plain_not_null(sqlite3_stmt* st, int c, bool outer) const {
    if (outer) return false;
    const char* schema = sqlite3_column_database_name(st, c);
    const char* table = sqlite3_column_table_name(st, c);
    const char* column = sqlite3_column_origin_name(st, c);
    if (!schema || !table || !column) return false;
    int not_null = 0;
    if (sqlite3_table_column_metadata(db_, schema, table, column, nullptr, nullptr, &not_null, nullptr, nullptr) !=
        SQLITE_OK)
      return false;
    return not_null != 0;
  }
  static bool has_outer_join(sqlite3_stmt* st) {
    const char* sql = sqlite3_sql(st);
    if (!sql) return false;
    std::string up(sql);
    for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return up.find("LEFT ") != std::string::npos || up.find("RIGHT ") != std::string::npos ||
           up.find("FULL ") != std::string::npos || up.find("OUTER ") != std::string::npos;
  }
  void describe_type(const char* decl, vyr::odbc::ScriptedColumnDesc* col) const {
    std::string t = decl ? decl : "";
    if (d_.local_type_names) col->type_name = t;
    long size = 0;
    if (size_t p = t.find('('); p != std::string::npos) {
      size = std::strtol(t.c_str() + p + 1, nullptr, 10);
      t.erase(p);
    }
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (d_.named_types.count(t)) col->type_name = t;
    col->sql_type = sql_type(t);
    col->size = size ? size : col->sql_type == 4 ? 10 : col->sql_type == -5 ? 19 : col->sql_type == 8 ? 15 : 255;
    if (d_.longest_size && size == d_.longest_size) col->size = 0;
  }
  // The type of "min (<column>)" or "max (<column>)", unaliased, in a SELECT of `sql`:
  // the column's own, read by describing the column over the statement's FROM.
  void type_by_argument(const std::string& sql, const char* name, vyr::odbc::ScriptedColumnDesc* col) const {
    static const std::regex aggregate(R"(^\s*(?:min|max)\s*\(\s*([A-Za-z_][A-Za-z_0-9]*(?:\.[A-Za-z_][A-Za-z_0-9]*)?)\s*\)\s*$)",
                                      std::regex::icase);
    std::cmatch m;
    if (!name || !std::regex_match(name, m, aggregate)) return;
    // The statement's own FROM: the first one outside parentheses and quotes.
    size_t from = std::string::npos;
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size() && from == std::string::npos; ++i) {
      const char ch = sql[i];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '\'' || ch == '"') {
        quote = ch;
      } else if (ch == '(') {
        ++depth;
      } else if (ch == ')') {
        --depth;
      } else if (depth == 0 && i > 0 && !std::isalnum(static_cast<unsigned char>(sql[i - 1])) && sql[i - 1] != '_' &&
                 sql.size() - i > 4 && strncasecmp(sql.c_str() + i, "from", 4) == 0 &&
                 !std::isalnum(static_cast<unsigned char>(sql[i + 4])) && sql[i + 4] != '_') {
        from = i;
      }
    }
    if (from == std::string::npos) return;
    sqlite3_stmt* probe = nullptr;
    const std::string text = "SELECT " + m[1].str() + " " + sql.substr(from);
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &probe, nullptr) == SQLITE_OK && sqlite3_column_count(probe) == 1)
      if (const char* decl = sqlite3_column_decltype(probe, 0)) {
        const std::string name_kept = col->name;
        describe_type(decl, col);
        col->name = name_kept;
      }
    sqlite3_finalize(probe);
  }
  static void type_by_value(sqlite3_stmt* st, int c, vyr::odbc::ScriptedAnswer* a) {
    vyr::odbc::ScriptedColumnDesc& col = a->columns[size_t(c)];
    if (sqlite3_column_type(st, c) == SQLITE_INTEGER) {
      const sqlite3_int64 v = sqlite3_column_int64(st, c);
      const bool wide = v > 2147483647LL || v < -2147483648LL;
      col.sql_type = wide ? -5 : 4;
      col.size = wide ? 19 : 10;
    } else if (sqlite3_column_type(st, c) == SQLITE_FLOAT) {
      col.sql_type = 8;
      col.size = 15;
    } else if (sqlite3_value_subtype(sqlite3_column_value(st, c)) == kTimestampSubtype) {
      col.sql_type = 93;  // SQL_TYPE_TIMESTAMP, to the millisecond
      col.size = 23;
      col.digits = 3;
    }
  }
  // The mark vyr_timestamp() leaves on its value: SQLite keeps no type of an expression.
  static constexpr unsigned kTimestampSubtype = 'T';
  int sql_type(const std::string& t) const {
    if (auto it = d_.types.find(t); it != d_.types.end()) return it->second;
    static const std::map<std::string, int> common = {
        {"INTEGER", 4},  {"INT", 4},   {"SMALLINT", 5}, {"BIGINT", -5},    {"DOUBLE", 8},   {"FLOAT", 8},
        {"REAL", 7},     {"DECIMAL", 3}, {"NUMERIC", 3}, {"VARCHAR", 12},  {"CHAR", 1},     {"TEXT", 12},
        {"NVARCHAR", -9}, {"BLOB", -4}, {"CLOB", -1},   {"TIMESTAMP", 93}, {"DATE", 91},    {"VARBINARY", -3},
    };
    if (auto it = common.find(t); it != common.end()) return it->second;
    return 12;
  }
  void bind(sqlite3_stmt* st, int n, const vyr::odbc::ScriptedValue& v) {
    if (v.null) {
      sqlite3_bind_null(st, n);
      return;
    }
    switch (v.c_type) {
      case 4: case -16: case -25: case 5: case -15: case -6: case -26: case -18: case -27: case -17:  // integers
        sqlite3_bind_int64(st, n, std::strtoll(v.bytes.c_str(), nullptr, 10));
        break;
      case 8: case 7:  // SQL_C_DOUBLE, SQL_C_FLOAT
        sqlite3_bind_double(st, n, std::strtod(v.bytes.c_str(), nullptr));
        break;
      case -2: {  // SQL_C_BINARY
        const std::string stored = d_.bound_binary_form ? d_.bound_binary_form(v.bytes) : v.bytes;
        sqlite3_bind_blob(st, n, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
        break;
      }
      case 93: {  // SQL_C_TYPE_TIMESTAMP: kept as a moment's text, so that moments compare as texts
        const std::string moment = moment_text(v.bytes);
        sqlite3_bind_text(st, n, moment.data(), int(moment.size()), SQLITE_TRANSIENT);
        break;
      }
      default:
        sqlite3_bind_text(st, n, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
  }
  // "YYYY-MM-DD HH:MM:SS", then the fraction's digits without trailing zeros past the
  // milliseconds: the driver writes a timestamp's fraction as its nanoseconds, unpadded
  // ("...:07.5000000" is 5 ms). The milliseconds stay whole, as the clock functions write
  // a moment, so that the same moment compares equal as text ("...:07.120", not "...:07.12",
  // which sorts before it); a whole second has no fraction.
  static std::string moment_text(const std::string& bound) {
    const size_t dot = bound.find('.', 10);
    if (dot == std::string::npos) return bound;
    std::string digits = bound.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return bound;
    digits.insert(0, 9 - digits.size(), '0');
    while (digits.size() > 3 && digits.back() == '0') digits.pop_back();
    if (digits == "000") digits.clear();
    return bound.substr(0, dot) + (digits.empty() ? "" : "." + digits);
  }
  static std::string value_text(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_NULL: return "";
      case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, c));
      case SQLITE_FLOAT: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(st, c));
        return text;
      }
      default: {
        const void* p = sqlite3_column_blob(st, c);
        return std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st, c)));
      }
    }
  }

  // ---- the functions the rewritten statements call ----
  // A shape of the model: WKB, or WKT where the DBMS fetches shapes as text.
  GEOSGeometry* geometry(sqlite3_value* v) const {
    if (sqlite3_value_type(v) == SQLITE_NULL) return nullptr;
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
      // WKT, or EWKT with its reference ahead ("SRID=4326;POINT (1 2)").
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      if (std::strncmp(text, "SRID=", 5) == 0 && std::strchr(text, ';')) text = std::strchr(text, ';') + 1;
      GEOSWKTReader* t = GEOSWKTReader_create_r(geos_);
      GEOSGeometry* g = GEOSWKTReader_read_r(geos_, t, text);
      GEOSWKTReader_destroy_r(geos_, t);
      return g;
    }
    std::string bytes(static_cast<const char*>(sqlite3_value_blob(v)), size_t(sqlite3_value_bytes(v)));
    if (d_.shape_to_wkb)
      if (std::string wkb = d_.shape_to_wkb(bytes); !wkb.empty()) bytes = wkb;
    GEOSWKBReader* r = GEOSWKBReader_create_r(geos_);
    GEOSGeometry* g = GEOSWKBReader_read_r(geos_, r, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    GEOSWKBReader_destroy_r(geos_, r);
    return g;
  }
  std::string wkb_of(const GEOSGeometry* g) const {
    GEOSWKBWriter* w = GEOSWKBWriter_create_r(geos_);
    GEOSWKBWriter_setByteOrder_r(geos_, w, GEOS_WKB_NDR);
    size_t n = 0;
    unsigned char* b = GEOSWKBWriter_write_r(geos_, w, g, &n);
    GEOSWKBWriter_destroy_r(geos_, w);
    std::string out(reinterpret_cast<const char*>(b), n);
    GEOSFree_r(geos_, b);
    return out;
  }
  static SqlModel* self(sqlite3_context* c) { return static_cast<SqlModel*>(sqlite3_user_data(c)); }
  // A point's coordinate; NULL for any other shape.
  static void point_coordinate(sqlite3_context* c, sqlite3_value* v, bool x) {
    GEOSGeometry* g = self(c)->geometry(v);
    double at = 0;
    if (g && GEOSGeomTypeId_r(self(c)->geos_, g) == GEOS_POINT &&
        (x ? GEOSGeomGetX_r(self(c)->geos_, g, &at) : GEOSGeomGetY_r(self(c)->geos_, g, &at)) == 1)
      sqlite3_result_double(c, at);
    else
      sqlite3_result_null(c);
    if (g) GEOSGeom_destroy_r(self(c)->geos_, g);
  }
  // A relation of two shapes as a GEOS predicate answers it; NULL for a value no shape.
  static void related(sqlite3_context* c, sqlite3_value** v,
                      char (*relation)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*)) {
    GEOSGeometry* a = self(c)->geometry(v[0]);
    GEOSGeometry* b = self(c)->geometry(v[1]);
    const char r = a && b ? relation(self(c)->geos_, a, b) : 2;
    if (r == 2)
      sqlite3_result_null(c);
    else
      sqlite3_result_int(c, r == 1);
    if (a) GEOSGeom_destroy_r(self(c)->geos_, a);
    if (b) GEOSGeom_destroy_r(self(c)->geos_, b);
  }
  // A spatial function under its SQL/MM name and its OGC one (ST_Intersects, Intersects).
  void add(const char* name, int args, void (*f)(sqlite3_context*, int, sqlite3_value**)) {
    sqlite3_create_function_v2(db_, name, args, SQLITE_UTF8, this, f, nullptr, nullptr, nullptr);
    if (std::strncmp(name, "ST_", 3) == 0)
      sqlite3_create_function_v2(db_, name + 3, args, SQLITE_UTF8, this, f, nullptr, nullptr, nullptr);
  }
  void register_functions() {
    // A date function's value, its text as it is, marked for the column's description.
    int marks = SQLITE_UTF8;
#ifdef SQLITE_RESULT_SUBTYPE
    marks |= SQLITE_RESULT_SUBTYPE;
#endif
    sqlite3_create_function_v2(db_, "vyr_timestamp", 1, marks, nullptr,
                               [](sqlite3_context* c, int, sqlite3_value** v) {
                                 sqlite3_result_value(c, v[0]);
                                 if (sqlite3_value_type(v[0]) != SQLITE_NULL) sqlite3_result_subtype(c, kTimestampSubtype);
                               },
                               nullptr, nullptr, nullptr);
    // The bed's accounts are named in lower case on every DBMS (quoted where names fold).
    add("vyr_current_user", 0, [](sqlite3_context* c, int, sqlite3_value**) {
      sqlite3_result_text(c, self(c)->user_.c_str(), -1, SQLITE_TRANSIENT);
    });
    for (const auto& [name, value] : d_.constants)
      sqlite3_create_function_v2(db_, name.c_str(), 0, SQLITE_UTF8, const_cast<std::string*>(&value),
                                 [](sqlite3_context* c, int, sqlite3_value**) {
                                   auto* v = static_cast<const std::string*>(sqlite3_user_data(c));
                                   sqlite3_result_text(c, v->c_str(), -1, SQLITE_TRANSIENT);
                                 },
                                 nullptr, nullptr, nullptr);
    // A shape given as WKB is the model's value as it is.
    auto same = [](sqlite3_context* c, int, sqlite3_value** v) { sqlite3_result_value(c, v[0]); };
    for (const auto& [name, fn] : d_.value_functions)
      for (int args : {1, 2})
        sqlite3_create_function_v2(
            db_, name.c_str(), args, SQLITE_UTF8, const_cast<SqlDialect::ValueFunction*>(&fn),
            [](sqlite3_context* c, int n, sqlite3_value** v) {
              if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
              auto* f = static_cast<const SqlDialect::ValueFunction*>(sqlite3_user_data(c));
              const std::string out = (*f)(std::string(static_cast<const char*>(sqlite3_value_blob(v[0])),
                                                       size_t(sqlite3_value_bytes(v[0]))),
                                           n > 1 ? sqlite3_value_int64(v[1]) : 0);
              if (out.empty()) return sqlite3_result_error(c, "not a value of this function", -1);
              sqlite3_result_blob(c, out.data(), int(out.size()), SQLITE_TRANSIENT);
            },
            nullptr, nullptr, nullptr);
    for (const auto& [name, fn] : d_.check_functions)
      sqlite3_create_function_v2(
          db_, name.c_str(), 1, SQLITE_UTF8, const_cast<SqlDialect::CheckFunction*>(&fn),
          [](sqlite3_context* c, int, sqlite3_value** v) {
            if (sqlite3_value_type(v[0]) != SQLITE_NULL) {
              auto* f = static_cast<const SqlDialect::CheckFunction*>(sqlite3_user_data(c));
              const std::string refusal = (*f)(std::string(static_cast<const char*>(sqlite3_value_blob(v[0])),
                                                           size_t(sqlite3_value_bytes(v[0]))));
              if (!refusal.empty()) return sqlite3_result_error(c, refusal.c_str(), int(refusal.size()));
            }
            sqlite3_result_int(c, 1);
          },
          nullptr, nullptr, nullptr);
    for (const auto& [name, fn] : d_.number_functions)
      sqlite3_create_function_v2(
          db_, name.c_str(), 1, SQLITE_UTF8, const_cast<SqlDialect::NumberFunction*>(&fn),
          [](sqlite3_context* c, int, sqlite3_value** v) {
            if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
            auto* f = static_cast<const SqlDialect::NumberFunction*>(sqlite3_user_data(c));
            sqlite3_result_int64(c, (*f)(std::string(static_cast<const char*>(sqlite3_value_blob(v[0])),
                                                     size_t(sqlite3_value_bytes(v[0])))));
          },
          nullptr, nullptr, nullptr);
    for (const char* n : {"ST_GeomFromWKB", "ST_AsBinary", "ST_GeometryFromWKB"}) {
      add(n, 1, same);
      add(n, 2, same);
    }
    auto from_text = [](sqlite3_context* c, int n, sqlite3_value** v) {
      if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
      std::string t = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
      const SqlDialect& d = self(c)->d_;
      int64_t srid = n > 1 ? sqlite3_value_int64(v[1]) : d.srid;
      if (t.rfind("SRID=", 0) == 0 && t.find(';') != std::string::npos) {
        srid = std::atoll(t.c_str() + 5);
        t.erase(0, t.find(';') + 1);
      }
      std::string wkb = self(c)->wkb_of_text(t);
      if (wkb.empty()) return sqlite3_result_error(c, "not a shape's text", -1);
      // Where the DBMS keeps its shapes as text, the model keeps the text.
      if (d.shapes_as_text) return sqlite3_result_text(c, t.c_str(), -1, SQLITE_TRANSIENT);
      if (d.shape_of_reference) wkb = d.shape_of_reference(wkb, srid);
      if (wkb.empty()) return sqlite3_result_error(c, "not a shape of the DBMS's form", -1);
      sqlite3_result_blob(c, wkb.data(), int(wkb.size()), SQLITE_TRANSIENT);
    };
    for (const char* n : {"ST_GeomFromText", "ST_GeomFromEWKT", "ST_GeometryFromText"}) {
      add(n, 1, from_text);
      add(n, 2, from_text);
    }
    add("ST_AsText", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSGeometry* g = self(c)->geometry(v[0]);
      if (!g) return sqlite3_result_null(c);
      GEOSWKTWriter* w = GEOSWKTWriter_create_r(self(c)->geos_);
      GEOSWKTWriter_setTrim_r(self(c)->geos_, w, 1);
      char* t = GEOSWKTWriter_write_r(self(c)->geos_, w, g);
      sqlite3_result_text(c, t, -1, SQLITE_TRANSIENT);
      GEOSFree_r(self(c)->geos_, t);
      GEOSWKTWriter_destroy_r(self(c)->geos_, w);
      GEOSGeom_destroy_r(self(c)->geos_, g);
    });
    // A corner coordinate of the shape's envelope: 0 the least x, 1 the least y, 2 the
    // greatest x, 3 the greatest y; NULL for an empty shape.
    add("vyr_envelope_bound", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSContextHandle_t h = self(c)->geos_;
      GEOSGeometry* g = self(c)->geometry(v[0]);
      double at = 0;
      const int which = sqlite3_value_int(v[1]);
      const int got = !g || GEOSisEmpty_r(h, g) == 1 ? 0
                      : which == 0                   ? GEOSGeom_getXMin_r(h, g, &at)
                      : which == 1                   ? GEOSGeom_getYMin_r(h, g, &at)
                      : which == 2                   ? GEOSGeom_getXMax_r(h, g, &at)
                                                     : GEOSGeom_getYMax_r(h, g, &at);
      if (got == 1)
        sqlite3_result_double(c, at);
      else
        sqlite3_result_null(c);
      if (g) GEOSGeom_destroy_r(h, g);
    });
    add("ST_X", 1, [](sqlite3_context* c, int, sqlite3_value** v) { point_coordinate(c, v[0], true); });
    add("ST_Y", 1, [](sqlite3_context* c, int, sqlite3_value** v) { point_coordinate(c, v[0], false); });
    add("ST_Intersects", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSGeometry* a = self(c)->geometry(v[0]);
      GEOSGeometry* b = self(c)->geometry(v[1]);
      if (!a || !b) sqlite3_result_null(c);
      else sqlite3_result_int(c, GEOSIntersects_r(self(c)->geos_, a, b) == 1);
      if (a) GEOSGeom_destroy_r(self(c)->geos_, a);
      if (b) GEOSGeom_destroy_r(self(c)->geos_, b);
    });
    // The other relations of two shapes, and two shapes whose envelopes meet.
    add("ST_Touches", 2, [](sqlite3_context* c, int, sqlite3_value** v) { related(c, v, GEOSTouches_r); });
    add("ST_Overlaps", 2, [](sqlite3_context* c, int, sqlite3_value** v) { related(c, v, GEOSOverlaps_r); });
    add("ST_Crosses", 2, [](sqlite3_context* c, int, sqlite3_value** v) { related(c, v, GEOSCrosses_r); });
    add("ST_Within", 2, [](sqlite3_context* c, int, sqlite3_value** v) { related(c, v, GEOSWithin_r); });
    add("ST_Contains", 2, [](sqlite3_context* c, int, sqlite3_value** v) { related(c, v, GEOSContains_r); });
    add("vyr_envelopes_meet", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
      related(c, v, [](GEOSContextHandle_t h, const GEOSGeometry* a, const GEOSGeometry* b) -> char {
        GEOSGeometry* ea = GEOSEnvelope_r(h, a);
        GEOSGeometry* eb = GEOSEnvelope_r(h, b);
        const char met = ea && eb ? GEOSIntersects_r(h, ea, eb) : 2;
        if (ea) GEOSGeom_destroy_r(h, ea);
        if (eb) GEOSGeom_destroy_r(h, eb);
        return met;
      });
    });
    // The shape meets the rectangle of two corner points.
    add("ST_IntersectsRect", 3, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSContextHandle_t h = self(c)->geos_;
      GEOSGeometry* g = self(c)->geometry(v[0]);
      GEOSGeometry* p = self(c)->geometry(v[1]);
      GEOSGeometry* q = self(c)->geometry(v[2]);
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (g && p && q && GEOSGeomGetX_r(h, p, &x1) && GEOSGeomGetY_r(h, p, &y1) && GEOSGeomGetX_r(h, q, &x2) &&
          GEOSGeomGetY_r(h, q, &y2)) {
        GEOSGeometry* r = GEOSGeom_createRectangle_r(h, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                                     std::max(y1, y2));
        sqlite3_result_int(c, GEOSIntersects_r(h, g, r) == 1);
        GEOSGeom_destroy_r(h, r);
      } else {
        sqlite3_result_null(c);
      }
      for (GEOSGeometry* x : {g, p, q})
        if (x) GEOSGeom_destroy_r(h, x);
    });
    add("ST_IsEmpty", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSGeometry* g = self(c)->geometry(v[0]);
      if (!g) return sqlite3_result_null(c);
      sqlite3_result_int(c, GEOSisEmpty_r(self(c)->geos_, g) == 1);
      GEOSGeom_destroy_r(self(c)->geos_, g);
    });
    // The shape's count of points, every part's.
    add("ST_NPoints", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSGeometry* g = self(c)->geometry(v[0]);
      if (!g) return sqlite3_result_null(c);
      sqlite3_result_int(c, GEOSGetNumCoordinates_r(self(c)->geos_, g));
      GEOSGeom_destroy_r(self(c)->geos_, g);
    });
    // The shape's area and its length (a surface's perimeter); NULL for NULL. Under their
    // own names alone: without the prefix they would be SQLite's length().
    auto measure = [](sqlite3_context* c, sqlite3_value* v, int (*of)(GEOSContextHandle_t, const GEOSGeometry*, double*)) {
      GEOSGeometry* g = self(c)->geometry(v);
      double at = 0;
      if (g && of(self(c)->geos_, g, &at) == 1) sqlite3_result_double(c, at);
      else sqlite3_result_null(c);
      if (g) GEOSGeom_destroy_r(self(c)->geos_, g);
    };
    static decltype(measure) measured = measure;
    sqlite3_create_function_v2(
        db_, "ST_Area", 1, SQLITE_UTF8, this,
        [](sqlite3_context* c, int, sqlite3_value** v) { measured(c, v[0], GEOSArea_r); }, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db_, "ST_Length", 1, SQLITE_UTF8, this,
        [](sqlite3_context* c, int, sqlite3_value** v) { measured(c, v[0], GEOSLength_r); }, nullptr, nullptr, nullptr);
    add("ST_IsValid", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
      GEOSGeometry* g = self(c)->geometry(v[0]);
      if (!g) return sqlite3_result_null(c);
      sqlite3_result_int(c, GEOSisValid_r(self(c)->geos_, g) == 1);
      GEOSGeom_destroy_r(self(c)->geos_, g);
    });
    add("ST_SRID", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
      if (sqlite3_value_type(v[0]) == SQLITE_NULL) return sqlite3_result_null(c);
      sqlite3_result_int64(c, self(c)->d_.srid);
    });
    // The type's name, with the ST_ prefix (SQL/MM) or without it (OGC's GeometryType).
    auto type_name = [](sqlite3_context* c, sqlite3_value* v, bool prefixed) {
      GEOSGeometry* g = self(c)->geometry(v);
      if (!g) return sqlite3_result_null(c);
      static const char* names[] = {"ST_POINT",      "ST_LINESTRING",      "ST_LINESTRING",    "ST_POLYGON",
                                    "ST_MULTIPOINT", "ST_MULTILINESTRING", "ST_MULTIPOLYGON", "ST_GEOMCOLLECTION"};
      const int t = GEOSGeomTypeId_r(self(c)->geos_, g);
      const char* name = t >= 0 && t < 8 ? names[t] : "ST_GEOMETRY";
      sqlite3_result_text(c, prefixed ? name : name + 3, -1, SQLITE_STATIC);
      GEOSGeom_destroy_r(self(c)->geos_, g);
    };
    static decltype(type_name) named = type_name;
    add("ST_GeometryType", 1, [](sqlite3_context* c, int, sqlite3_value** v) { named(c, v[0], true); });
    add("GeometryType", 1, [](sqlite3_context* c, int, sqlite3_value** v) { named(c, v[0], false); });
  }

  // ---- a transaction's log ----
  struct ValueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
  };
  using Value = std::unique_ptr<sqlite3_value, ValueFree>;
  struct Change {
    std::string schema, table;
    int op = 0;  // SQLITE_INSERT, SQLITE_DELETE or SQLITE_UPDATE
    sqlite3_int64 old_rowid = 0, new_rowid = 0;
    std::vector<Value> old_values, new_values;
  };
  struct Transaction {
    std::vector<Change> changes;
    std::vector<std::pair<std::string, size_t>> savepoints;  // name, changes before it
  };
  static void note_change(void* self, sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 old_rowid,
                          sqlite3_int64 new_rowid) {
    auto* m = static_cast<SqlModel*>(self);
    if (m->replaying_ || !m->conn_ || !m->in_transaction_ || !schema || !table ||
        std::string_view(table).rfind("sqlite_", 0) == 0)
      return;
    Change c;
    c.schema = schema, c.table = table, c.op = op, c.old_rowid = old_rowid, c.new_rowid = new_rowid;
    const int n = sqlite3_preupdate_count(db);
    for (int i = 0; i < n; ++i) {
      sqlite3_value* v = nullptr;
      if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, i, &v) == SQLITE_OK) c.old_values.emplace_back(sqlite3_value_dup(v));
      if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, i, &v) == SQLITE_OK) c.new_values.emplace_back(sqlite3_value_dup(v));
    }
    m->open_[m->conn_].changes.push_back(std::move(c));
  }
  // Changes undone (newest first) or made again (oldest first), unrecorded and without
  // the triggers that made their consequences (those are in the log too).
  void replay(const std::vector<Change>& changes, bool undo) {
    replaying_ = true;
    // The setting as it was (a negative value asks without changing it), then off.
    int triggers = 1;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    for (size_t k = 0; k < changes.size(); ++k) {
      const Change& c = changes[undo ? changes.size() - 1 - k : k];
      const bool remove = undo ? c.op == SQLITE_INSERT : c.op == SQLITE_DELETE;
      const bool add = undo ? c.op == SQLITE_DELETE : c.op == SQLITE_INSERT;
      const std::vector<Value>& values = undo ? c.old_values : c.new_values;
      const sqlite3_int64 at = undo ? c.new_rowid : c.old_rowid, to = undo ? c.old_rowid : c.new_rowid;
      const std::string table = "\"" + c.schema + "\".\"" + c.table + "\"";
      std::vector<std::string> columns;
      if (!remove) {
        sqlite3_stmt* info = nullptr;
        const std::string pragma = "PRAGMA \"" + c.schema + "\".table_info(\"" + c.table + "\")";
        if (sqlite3_prepare_v2(db_, pragma.c_str(), -1, &info, nullptr) == SQLITE_OK)
          while (sqlite3_step(info) == SQLITE_ROW)
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
        sqlite3_finalize(info);
        // A table dropped or changed since: nothing of it to put back.
        if (columns.size() != values.size()) continue;
      }
      std::string sql;
      if (remove) {
        sql = "DELETE FROM " + table + " WHERE rowid = " + std::to_string(at);
      } else if (add) {
        sql = "INSERT INTO " + table + " (rowid";
        for (const std::string& col : columns) sql += ", \"" + col + "\"";
        sql += ") VALUES (" + std::to_string(to);
        for (size_t i = 0; i < columns.size(); ++i) sql += ", ?";
        sql += ")";
      } else {
        sql = "UPDATE " + table + " SET rowid = " + std::to_string(to);
        for (const std::string& col : columns) sql += ", \"" + col + "\" = ?";
        sql += " WHERE rowid = " + std::to_string(at);
      }
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
      if (!remove)
        for (size_t i = 0; i < values.size(); ++i) sqlite3_bind_value(st, int(i + 1), values[i].get());
      sqlite3_step(st);
      sqlite3_finalize(st);
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers, nullptr);
    replaying_ = false;
  }
  // Before a call: the test's own statements read committed rows (the open changes set
  // aside), a connection's find every change made back in place.
  void settle() {
    if (conn_ == 0 && committed_reads_ && !parked_ && !open_.empty()) {
      for (auto it = open_.rbegin(); it != open_.rend(); ++it) replay(it->second.changes, true);
      parked_ = true;
    } else if (conn_ != 0 && parked_) {
      for (auto& [number, t] : open_) replay(t.changes, false);
      parked_ = false;
    }
  }

  SqlDialect d_;
  struct Rewrite {
    std::shared_ptr<const TextPattern> re;
    std::string to;
    std::string word;  // required_word of its pattern
  };
  struct Procedure {
    std::shared_ptr<const TextPattern> re;
    SqlDialect::Procedure run;
    std::string word;
  };
  std::vector<Rewrite> rewrites_;
  std::string dialect_key_;
  std::vector<std::shared_ptr<const TextPattern>> settings_;
  std::vector<Procedure> procedures_;
  GEOSContextHandle_t geos_ = nullptr;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Kept> kept_;
  uint64_t schema_generation_ = 0;
  std::string user_;
  int conn_ = 0;
  bool in_transaction_ = false, replaying_ = false, parked_ = false, committed_reads_ = false;
  bool keeps_transactions_ = false;
  std::map<int, Transaction> open_;
  std::set<std::pair<std::string, std::string>> refused_;  // schema, table (lower case)
};

}  // namespace vyr::testing
