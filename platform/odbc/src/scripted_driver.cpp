// The scripted ODBC driver (a test asset): the driver side of vyr/odbc/scripted.h.
// The driver manager calls the SQL* entry points; the test writes the script through
// the vyr_scripted_* entry points of the same loaded library.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/odbc/scripted_model.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Diag {
  std::string sqlstate;
  int native = 0;
  std::string message;
};

// A described result column.
struct Column {
  std::string name;
  int sql_type = SQL_VARCHAR;
  SQLULEN size = 0;
  int digits = 0;
  bool nullable = true;
  std::string type_name;  // a model's SQL_DESC_LOCAL_TYPE_NAME; empty: the script's by name
};

struct Expectation {
  std::string sql;
  std::vector<Column> columns;  // empty: as many VARCHAR columns as a row has values
  SQLLEN row_count = -1;        // what SQLRowCount answers
  std::vector<SQLLEN> later_counts;  // row counts of the executions after the first, in order
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<bool>> nulls;
  bool fails = false;
  bool fails_prepare = false;
  bool no_data = false;
  Diag diag;
  int fail_at = 0;     // above 0: only that execution of the statement fails
  int executions = 0;  // of the statement prepared from this expectation
  // Output parameters: their values, written when SQLMoreResults reaches the end of the
  // results (as SQL Server returns them after the last result); further results before it.
  std::map<int, std::string> outputs;
  int more_results = 0;
  // What SQLNumParams and SQLDescribeParam answer: SQL type, size, digits per marker.
  std::vector<Column> described_params;
  // Answered whenever its text comes, any number of times (none too), outside the order.
  bool standing = false;
  // The values each execution (each row of a parameter array) must bind, in order, as
  // "<n>=<value>;" lines; a standing statement's executions each bind one of them.
  std::vector<std::string> binds;
  size_t binds_used = 0;
  // Above 0: the connection (numbered in connect order) the statement must run on.
  int connection = 0;
  // Above 0: the row of a parameter array that fails; the rows after it are never run,
  // unless the array goes on past it (array_goes_on).
  int fail_row = 0;
  // The failing row's array goes on, as SQL Server's driver runs one: the other rows run,
  // the row's status is SQL_PARAM_ERROR and the execution answers SQL_SUCCESS_WITH_INFO.
  bool array_goes_on = false;
  // The answers of the executions after the first, in order (the last one repeats):
  // rows, outputs, a failure, no data, the row count.
  std::vector<Expectation> later_runs;
  // What SQLGetCursorNameW answers for the statement (empty: "SQLCUR1").
  std::string cursor_name;
};

struct Script {
  std::recursive_mutex mu;
  bool connect_fails = false;
  Diag connect_diag;
  std::map<int, std::string> infos;
  std::map<int, long> info_numbers;  // 32-bit answers of items a driver defines
  std::deque<Expectation> expected;
  std::vector<Expectation> standing;  // taken out of `expected` once described
  bool end_tran_fails = false;
  Diag end_tran_diag;
  bool autocommit_fails = false;
  Diag autocommit_diag;
  int counts[9] = {};
  std::string connect_string, user, password, dsn;
  std::string last_bind;  // "<column size>/<buffer length>/<indicator>" of the last parameter
  std::string params_log;  // per execution a line of "<n>=<value>;" per marker, "<null>" for NULL
  std::string faults;
  bool dead = false;  // what SQL_ATTR_CONNECTION_DEAD answers
  // Connections lost by number: every execution, fetch and transaction end on one fails
  // with its diagnostic, and it answers dead.
  std::map<int, Diag> broken;
  int connections = 0;  // numbers given to connections, never reset
  std::string ends;     // "commit <n>;" or "rollback <n>;" per transaction end
  // A statement that binds values its script entry does not name is a fault (the test's
  // program decides; a reset keeps it).
  bool binds_checked = false;
  vyr::odbc::ScriptedModel* model = nullptr;  // answers what the script does not hold
};

Script& script() {
  static Script* s = new Script;  // lives as long as the process: the manager may call late
  return *s;
}

// A test's thread servers call the driver at once: one lock over every entry keeps the
// script, its logs and the model whole.
struct DriverLock {
  std::lock_guard<std::recursive_mutex> hold{script().mu};
};

// Standing answers leave the ordered ones once the next expectation (or a statement)
// comes: until then the calls that describe the last expected statement describe them.
void settle_standing(Script& s) {
  for (auto e = s.expected.begin(); e != s.expected.end();) {
    if (!e->standing) {
      ++e;
      continue;
    }
    s.standing.push_back(*e);
    e = s.expected.erase(e);
  }
}

enum Count { kConnect, kDriverConnect, kDisconnect, kCommit, kRollback, kAutoOn, kAutoOff, kExecute, kExecDirect };

struct Handle {
  SQLSMALLINT type;
  std::vector<Diag> diags;
};

struct Env : Handle {};
// What a server session holds that a new connection does not inherit.
struct SessionModel {
  std::string database;
  int execute_as = 0;       // EXECUTE AS depth
  bool autocommit = true;
  unsigned long isolation = 0;
  std::string context_info;
  std::vector<std::string> global_temps;  // "##" tables the session made
};
struct Dbc : Handle {
  bool connected = false;
  int number = 0;  // in connect order
  std::string user;  // its login: the model answers its statements as that user's
  SessionModel session;
  // The connection's own attribute, kept across its connects: with it off, the model
  // keeps the connection's changes for its commit.
  bool autocommit = true;
};

// The model's calls for a statement's connection: its changes are that connection's
// while the call runs (the test's own statements are connection 0's).
struct ModelConnection {
  ModelConnection(vyr::odbc::ScriptedModel* m, const Dbc* d) : model(m) {
    if (model && d) model->connection(d->number, !d->autocommit);
  }
  ~ModelConnection() {
    if (model) model->connection(0, false);
  }
  ModelConnection(const ModelConnection&) = delete;
  ModelConnection& operator=(const ModelConnection&) = delete;
  vyr::odbc::ScriptedModel* model;
};

// A connection's transaction ends on the model too: its refusal of a commit, if any.
vyr::odbc::ScriptedAnswer end_on_model(const Dbc* d, bool commit) {
  if (script().model && d && d->number > 0) return script().model->end_transaction(d->number, commit);
  return {};
}

struct Bound {
  SQLSMALLINT c_type = 0;
  SQLPOINTER buffer = nullptr;
  SQLLEN length = 0;
  SQLLEN* indicator = nullptr;
  SQLSMALLINT io_type = SQL_PARAM_INPUT;
};

std::string utf8(const SQLWCHAR* s, SQLINTEGER n);

struct Stmt : Handle {
  Dbc* dbc = nullptr;
  std::string sql;
  int markers = 0;
  std::map<int, Bound> params;
  std::map<int, Bound> cols;
  bool have = false;
  Expectation current;
  int executions = 0;  // of the current prepare
  size_t next_row = 0;
  size_t rowset_start = 0;  // the current rowset's first row
  bool open = false;
  // Data at execution: the markers still to be sent, the one being sent and what came.
  std::deque<int> pending;
  int putting = 0;
  std::map<int, std::string> put;
  // SQLGetData: how far each column of the current row has been read.
  std::map<int, size_t> read_offsets;
  // Parameter arrays and rowsets (statement attributes).
  SQLULEN paramset_size = 1;
  SQLULEN param_bind_type = SQL_PARAM_BIND_BY_COLUMN;  // row-wise: bytes per row
  SQLULEN* params_processed = nullptr;
  SQLUSMALLINT* param_status = nullptr;  // SQL_ATTR_PARAM_STATUS_PTR: one status per row
  SQLULEN* param_offset = nullptr;  // SQL_ATTR_PARAM_BIND_OFFSET_PTR: bytes added to every address
  SQLULEN row_array_size = 1;
  SQLULEN* rows_fetched = nullptr;
  int more_left = 0;  // results SQLMoreResults still has before the end
  bool modelled = false;  // the current statement is the model's
  // The model's last execution of it, for a positioned update of its rows: the values
  // (the rowset fetched last starts at rowset_start).
  std::vector<vyr::odbc::ScriptedValue> model_values;
  // A select of the model's FOR UPDATE: the model's keys of its rows, as it opened.
  bool keyed = false;
  std::vector<std::string> row_keys;
  // A positioned update of the model's: the cursor its WHERE CURRENT OF names.
  std::string positioned_on;
};

// The statements allocated and not yet freed, where a positioned update finds its cursor.
std::vector<Stmt*>& live_statements() {
  static std::vector<Stmt*> all;
  return all;
}

// The name SQLGetCursorNameW answers for a statement's cursor.
std::string cursor_name_of(const Stmt* st) { return st->current.cursor_name.empty() ? "SQLCUR1" : st->current.cursor_name; }

// Cursor names as the DBMS compares ordinary identifiers: without case.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The words of statement texts, read by hand: every statement goes through these, and a
// case-blind std::regex costs more per statement under the sanitizers than the model's
// own answer.
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// `word` (upper case) at sql[at...], whatever the case.
bool word_at(const std::string& sql, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > sql.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
  return true;
}

// "... WHERE CURRENT OF <cursor>" at a statement's end (\bWHERE\s+CURRENT\s+OF\s+<name>\s*$,
// the name [A-Za-z_][A-Za-z0-9_]*): the cursor's name, else "", and where WHERE stands.
std::string current_of(const std::string& sql, size_t* where = nullptr) {
  size_t end = sql.size();
  while (end > 0 && is_space_char(sql[end - 1])) --end;
  size_t name = end;
  while (name > 0 && is_word_char(sql[name - 1])) --name;
  if (name == end || std::isdigit(static_cast<unsigned char>(sql[name]))) return "";
  size_t at = name;
  // Each word before the next, from the end: "OF", "CURRENT", "WHERE", after a space.
  for (const char* word : {"OF", "CURRENT", "WHERE"}) {
    if (at == 0 || !is_space_char(sql[at - 1])) return "";
    while (at > 0 && is_space_char(sql[at - 1])) --at;
    const size_t n = std::strlen(word);
    if (at < n || !word_at(sql, at - n, word)) return "";
    at -= n;
  }
  if (at > 0 && is_word_char(sql[at - 1])) return "";
  if (where) *where = at;
  return sql.substr(name, end - name);
}

// \bFOR\s+UPDATE\b anywhere in the statement, whatever the case.
bool for_update(const std::string& sql) {
  for (size_t at = sql.find_first_of("Ff"); at != std::string::npos; at = sql.find_first_of("Ff", at + 1)) {
    if ((at > 0 && is_word_char(sql[at - 1])) || !word_at(sql, at, "FOR")) continue;
    size_t next = at + 3;
    if (next >= sql.size() || !is_space_char(sql[next])) continue;
    while (next < sql.size() && is_space_char(sql[next])) ++next;
    if (word_at(sql, next, "UPDATE") && (next + 6 == sql.size() || !is_word_char(sql[next + 6]))) return true;
  }
  return false;
}

// A parameter array's row r of a bound marker: row-wise, the addresses move by the row
// size; column-wise, by the buffer length (indicators by one).
Bound bound_row(const Bound& b, size_t r, SQLULEN bind_type) {
  if (r == 0) return b;
  Bound out = b;
  if (bind_type != SQL_PARAM_BIND_BY_COLUMN) {
    if (out.buffer) out.buffer = static_cast<char*>(out.buffer) + r * bind_type;
    if (out.indicator) out.indicator = reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(out.indicator) + r * bind_type);
  } else {
    // A fixed-size C type moves by its own size, whatever buffer length came with it.
    size_t step = size_t(b.length);
    switch (b.c_type) {
      case SQL_C_SLONG: case SQL_C_LONG: case SQL_C_ULONG: step = sizeof(SQLINTEGER); break;
      case SQL_C_SBIGINT: case SQL_C_UBIGINT: step = sizeof(SQLBIGINT); break;
      case SQL_C_SSHORT: case SQL_C_SHORT: case SQL_C_USHORT: step = sizeof(SQLSMALLINT); break;
      case SQL_C_DOUBLE: step = sizeof(double); break;
      case SQL_C_FLOAT: step = sizeof(float); break;
      default: break;
    }
    if (out.buffer) out.buffer = static_cast<char*>(out.buffer) + r * step;
    if (out.indicator) out.indicator += r;
  }
  return out;
}

// Row r of a bound marker, at the statement's bind offset (a row sent alone).
Bound param_row(const Stmt& st, const Bound& b, size_t r) {
  Bound at = b;
  if (st.param_offset && *st.param_offset) {
    if (at.buffer) at.buffer = static_cast<char*>(at.buffer) + *st.param_offset;
    if (at.indicator) at.indicator = reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(at.indicator) + *st.param_offset);
  }
  return bound_row(at, r, st.param_bind_type);
}

}  // namespace

DRIVER_EXPORT SQLRETURN vyr_scripted_set_stmt_attr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length);
static void check_binds_left(Stmt* st);

namespace {

// The key of a value sent at execution: the marker, and the array row above it.
int put_key(size_t row, int marker) { return static_cast<int>(row) * 65536 + marker; }

bool at_exec(const Bound& b) {
  return b.indicator && (*b.indicator == SQL_DATA_AT_EXEC || *b.indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

std::string typed_param_text(const Bound& b);

std::string bound_text(const Bound& b);

// A bound marker's value as text ("<null>" for NULL).
std::string param_text(const Stmt& st, int n, size_t row = 0) {
  auto it = st.params.find(n);
  if (it == st.params.end()) return "<unbound>";
  const Bound b = param_row(st, it->second, row);
  if (b.io_type == SQL_PARAM_OUTPUT) return "<out>";
  if (at_exec(b)) {
    auto p = st.put.find(put_key(row, n));
    return p == st.put.end() ? std::string() : p->second;
  }
  return bound_text(b);
}

// A bound value as text ("<null>" for NULL).
std::string bound_text(const Bound& b) {
  if (b.indicator && *b.indicator == SQL_NULL_DATA) return "<null>";
  const SQLLEN n_bytes = b.indicator ? *b.indicator : b.length;
  switch (b.c_type) {
    case SQL_C_WCHAR: {
      if (n_bytes == SQL_NTS) return utf8(static_cast<const SQLWCHAR*>(b.buffer), SQL_NTS);
      return utf8(static_cast<const SQLWCHAR*>(b.buffer), SQLINTEGER(n_bytes / 2));
    }
    case SQL_C_CHAR:
    case SQL_C_BINARY:
      if (n_bytes == SQL_NTS) return std::string(static_cast<const char*>(b.buffer));
      return std::string(static_cast<const char*>(b.buffer), size_t(n_bytes));
    case SQL_C_SLONG:
    case SQL_C_LONG: return std::to_string(*static_cast<const SQLINTEGER*>(b.buffer));
    case SQL_C_SBIGINT: return std::to_string(*static_cast<const SQLBIGINT*>(b.buffer));
    case SQL_C_UBIGINT: return std::to_string(*static_cast<const SQLUBIGINT*>(b.buffer));
    case SQL_C_DOUBLE: {
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", *static_cast<const double*>(b.buffer));
      return text;
    }
    default: return typed_param_text(b);
  }
}

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide text is UTF-16");

std::string utf8(const SQLWCHAR* s, SQLINTEGER n) {
  if (!s || (n < 0 && n != SQL_NTS)) return std::string();
  const auto* w = reinterpret_cast<const char16_t*>(s);
  return vyr::core::narrow(n == SQL_NTS ? std::u16string_view(w) : std::u16string_view(w, size_t(n)));
}

// The length in units, as the driver manager expects; the copy is cut to the capacity.
SQLSMALLINT put_wide(const std::string& in, SQLWCHAR* out, SQLLEN cap_chars) {
  const std::u16string w = vyr::core::widen(in);
  if (out && cap_chars > 0) vyr::core::wcopy(reinterpret_cast<char16_t*>(out), size_t(cap_chars), w);
  return static_cast<SQLSMALLINT>(w.size());
}

SQLRETURN fail(Handle* h, const Diag& d) {
  h->diags.clear();  // the manager reads the diagnostics of the failing call only
  h->diags.push_back(d);
  return SQL_ERROR;
}

void fault(const std::string& f) {
  Script& s = script();
  s.faults += f;
  s.faults += '\n';
}

int count_markers(const std::string& sql) {
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      ++n;
    }
  }
  return n;
}

// Attribute "key=value" pairs of a connect string, braces honoured.
std::map<std::string, std::string> parse_connect_string(const std::string& s) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t eq = s.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = s.substr(i, eq - i);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string value;
    size_t j = eq + 1;
    if (j < s.size() && s[j] == '{') {
      ++j;
      while (j < s.size()) {
        if (s[j] == '}') {
          if (j + 1 < s.size() && s[j + 1] == '}') {
            value += '}';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        value += s[j++];
      }
      while (j < s.size() && s[j] != ';') ++j;
    } else {
      while (j < s.size() && s[j] != ';') value += s[j++];
    }
    out[key] = value;
    i = j + 1;
  }
  return out;
}

bool write_typed_value(const Bound& b, const std::string& v);

// A text read into an integer: the driver converts one that reads as a number (its
// fraction cut, blanks around it left out) and refuses any other, as a DBMS's does.
bool converts_to_integer(int c_type, const std::string& v) {
  if (c_type != SQL_C_SBIGINT && c_type != SQL_C_SLONG && c_type != SQL_C_LONG && c_type != SQL_C_SSHORT &&
      c_type != SQL_C_SHORT)
    return true;
  const char* text = v.c_str();
  char* end = nullptr;
  (void)std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ') ++end;
  return *end == 0;
}

void write_value(const Bound& b, const std::string& v, bool null) {
  if (null) {
    if (b.indicator) *b.indicator = SQL_NULL_DATA;
    return;
  }
  switch (b.c_type) {
    case SQL_C_WCHAR: {
      SQLLEN n = put_wide(v, static_cast<SQLWCHAR*>(b.buffer), b.length / 2);
      if (b.indicator) *b.indicator = n * 2;
      break;
    }
    case SQL_C_CHAR: {
      char* out = static_cast<char*>(b.buffer);
      if (b.length > 0) {
        std::strncpy(out, v.c_str(), b.length - 1);
        out[b.length - 1] = 0;
      }
      if (b.indicator) *b.indicator = static_cast<SQLLEN>(v.size());
      break;
    }
    case SQL_C_BINARY: {
      // Bytes as they are, cut at the buffer; the indicator says how many there were.
      const size_t n = b.length > 0 && v.size() > size_t(b.length) ? size_t(b.length) : v.size();
      if (n && b.buffer && b.length > 0) std::memcpy(b.buffer, v.data(), n);
      if (b.indicator) *b.indicator = static_cast<SQLLEN>(v.size());
      break;
    }
    case SQL_C_SLONG:
    case SQL_C_LONG:
      *static_cast<SQLINTEGER*>(b.buffer) = static_cast<SQLINTEGER>(std::strtol(v.c_str(), nullptr, 10));
      if (b.indicator) *b.indicator = sizeof(SQLINTEGER);
      break;
    case SQL_C_SBIGINT:
      *static_cast<SQLBIGINT*>(b.buffer) = std::strtoll(v.c_str(), nullptr, 10);
      if (b.indicator) *b.indicator = sizeof(SQLBIGINT);
      break;
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts{};
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
      std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
      // The fraction of a second, as nanoseconds ("12:00:05.25" is 250,000,000).
      if (const size_t dot = v.find('.', v.find(':')); v.find(':') != std::string::npos && dot != std::string::npos) {
        SQLUINTEGER nanos = 0;
        int digits = 0;
        for (size_t i = dot + 1; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && digits < 9; ++i, ++digits)
          nanos = nanos * 10 + SQLUINTEGER(v[i] - '0');
        for (; digits < 9; ++digits) nanos *= 10;
        ts.fraction = nanos;
      }
      ts.year = static_cast<SQLSMALLINT>(y);
      ts.month = static_cast<SQLUSMALLINT>(mo);
      ts.day = static_cast<SQLUSMALLINT>(d);
      ts.hour = static_cast<SQLUSMALLINT>(h);
      ts.minute = static_cast<SQLUSMALLINT>(mi);
      ts.second = static_cast<SQLUSMALLINT>(se);
      std::memcpy(b.buffer, &ts, sizeof ts);
      if (b.indicator) *b.indicator = sizeof ts;
      break;
    }
    default:
      if (!write_typed_value(b, v)) fault("column bound with unsupported C type " + std::to_string(b.c_type));
      break;
  }
}

}  // namespace

namespace {

// ---- connections that fail in turn, connection attributes, statements and sessions ----
// What a test of a back-end with several connections per instance reads: the attributes
// each connection was given, every statement text prepared, and the session the last
// touched connection holds (a reconnect starts a new, empty one).

struct Extras {
  int connect_failures_left = 0;
  Diag connect_failure;
  int end_tran_failures_left = 0;
  Diag end_tran_failure;
  int autocommit_failures_left = 0;
  Diag autocommit_failure;
  std::string attrs_log;   // "<attribute>=<value>;" per SQLSetConnectAttr
  std::string statements;  // every text prepared, one a line
  std::string seen;        // the same, kept over a reset: the grammar check reads it
  std::string session;     // the last touched connection's session
  // The DBMS's logins by user: a connect naming one of them with another password is
  // refused with its diagnostic. Kept over resets, as a DBMS keeps its logins.
  std::map<std::string, std::pair<std::string, Diag>> logins;
};

Extras& extras() {
  static Extras* e = new Extras;
  return *e;
}

std::string session_text(const SessionModel& m) {
  std::string t = "database=" + m.database + ";autocommit=" + (m.autocommit ? "1" : "0") +
                  ";isolation=" + std::to_string(m.isolation) + ";execute_as=" + std::to_string(m.execute_as) +
                  ";context_info=" + m.context_info + ";temps=";
  for (const std::string& n : m.global_temps) t += n + ",";
  return t;
}

void note_session(const Dbc* d) { extras().session = session_text(d->session); }

void note_connect_attr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) {
  auto* d = static_cast<Dbc*>(h);
  // Integers come with a fixed-size length (the manager passes its cached ones as 4);
  // a text attribute (an old password, say) is never logged.
  const bool integer = length == 0 || length == 4 || length == 8 || length <= SQL_IS_POINTER;
  std::string v = integer ? std::to_string(reinterpret_cast<uintptr_t>(value)) : "<text>";
  extras().attrs_log += std::to_string(attr) + "=" + v + ";";
  if (attr == SQL_ATTR_AUTOCOMMIT) d->session.autocommit = reinterpret_cast<uintptr_t>(value) == SQL_AUTOCOMMIT_ON;
  if (attr == SQL_ATTR_TXN_ISOLATION) d->session.isolation = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value));
  note_session(d);
}

// A connect of a known login with another password: true with the DBMS's refusal set.
bool login_refused(Dbc* d, const std::string& password, SQLRETURN* rc) {
  const Extras& e = extras();
  const auto known = e.logins.find(d->user);
  if (known == e.logins.end() || known->second.first == password) return false;
  *rc = fail(d, known->second.second);
  return true;
}

// A connect the test made fail in turn: true with the diagnostic set.
bool connect_fails_in_turn(Dbc* d, SQLRETURN* rc) {
  Extras& e = extras();
  if (e.connect_failures_left <= 0) return false;
  --e.connect_failures_left;
  *rc = fail(d, e.connect_failure);
  return true;
}

// A commit or rollback the test made fail in turn: true with the diagnostic set.
bool end_tran_fails_in_turn(Handle* h, SQLRETURN* rc) {
  Extras& e = extras();
  if (e.end_tran_failures_left <= 0) return false;
  --e.end_tran_failures_left;
  *rc = fail(h, e.end_tran_failure);
  return true;
}

// A switch of autocommit the test made fail in turn: true with the diagnostic set.
bool autocommit_fails_in_turn(Dbc* d, SQLRETURN* rc) {
  Extras& e = extras();
  if (e.autocommit_failures_left <= 0) return false;
  --e.autocommit_failures_left;
  *rc = fail(d, e.autocommit_failure);
  return true;
}

// A new session: the connect string's database, nothing else of an earlier one.
void start_session(Dbc* d, const std::map<std::string, std::string>& attrs) {
  d->session = SessionModel{};
  auto it = attrs.find("DATABASE");
  if (it != attrs.end()) d->session.database = it->second;
  note_session(d);
}

std::string upper_text(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The session statements a SQL Server session keeps the effect of.
void apply_session_statement(Dbc* d, const std::string& sql) {
  if (!d) return;
  const std::string u = upper_text(sql);
  if (u.rfind("USE ", 0) == 0) {
    std::string name = sql.substr(4);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    d->session.database = name;
  } else if (u.rfind("EXECUTE AS ", 0) == 0) {
    ++d->session.execute_as;
  } else if (u == "REVERT") {
    if (d->session.execute_as > 0) --d->session.execute_as;
  } else if (u.rfind("SET CONTEXT_INFO ", 0) == 0) {
    d->session.context_info = sql.substr(17);
  } else if (u.rfind("CREATE TABLE ##", 0) == 0) {
    std::string name = sql.substr(13);
    d->session.global_temps.push_back(name.substr(0, name.find_first_of(" (")));
  } else {
    return;
  }
  note_session(d);
}

}  // namespace

DRIVER_EXPORT void vyr_scripted_connect_fails_next(int count, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  extras().connect_failures_left = count;
  extras().connect_failure = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_login(const char* user, const char* password, const char* state, int native,
                                      const char* message) {
  const DriverLock driver_lock;
  extras().logins[user] = {password, Diag{state, native, message}};
}

DRIVER_EXPORT void vyr_scripted_end_tran_fails_next(int count, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  extras().end_tran_failures_left = count;
  extras().end_tran_failure = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_autocommit_fails_next(int count, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  extras().autocommit_failures_left = count;
  extras().autocommit_failure = Diag{state, native, message};
}

DRIVER_EXPORT const char* vyr_scripted_extra(const char* what) {
  const DriverLock driver_lock;
  Extras& e = extras();
  if (!std::strcmp(what, "attrs")) return e.attrs_log.c_str();
  if (!std::strcmp(what, "statements")) return e.statements.c_str();
  if (!std::strcmp(what, "seen")) return e.seen.c_str();
  if (!std::strcmp(what, "session")) return e.session.c_str();
  return "";
}

DRIVER_EXPORT void vyr_scripted_extra_reset() {
  const DriverLock driver_lock;
  Extras& e = extras();
  e.connect_failures_left = 0;
  e.end_tran_failures_left = 0;
  e.autocommit_failures_left = 0;
  e.attrs_log.clear();
  e.statements.clear();
  e.session.clear();
}

// ---- the test's side -------------------------------------------------------------------

DRIVER_EXPORT void vyr_scripted_reset() {
  const DriverLock driver_lock;
  Script& s = script();
  s.connect_fails = s.end_tran_fails = s.autocommit_fails = false;
  s.infos.clear();
  s.info_numbers.clear();
  s.expected.clear();
  s.standing.clear();
  std::memset(s.counts, 0, sizeof s.counts);
  s.connect_string.clear();
  s.user.clear();
  s.password.clear();
  s.dsn.clear();
  s.faults.clear();
  s.params_log.clear();
  s.dead = false;
  s.broken.clear();
  s.ends.clear();
  s.model = nullptr;
  vyr_scripted_extra_reset();
}

// A new test: the statements seen before are gone too.
DRIVER_EXPORT void vyr_scripted_forget_seen() {
  const DriverLock driver_lock;
  extras().seen.clear();
}

DRIVER_EXPORT void vyr_scripted_check_binds(int on) {
  const DriverLock driver_lock;
  script().binds_checked = on != 0;
}

// The values one execution of the last expected statement binds, as a params_log line
// of `length` bytes (bytes values may hold zero bytes, as a shape's do).
DRIVER_EXPORT void vyr_scripted_binds(const char* line, size_t length) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("bound values without an expected statement");
  script().expected.back().binds.emplace_back(line, length);
}

DRIVER_EXPORT void vyr_scripted_connect_fails(const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  script().connect_fails = true;
  script().connect_diag = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_info(int type, const char* value) {
  const DriverLock driver_lock;
  script().infos[type] = value;
}

DRIVER_EXPORT void vyr_scripted_info_number(int type, long value) {
  const DriverLock driver_lock;
  script().info_numbers[type] = value;
}

DRIVER_EXPORT void vyr_scripted_expect(const char* sql) {
  const DriverLock driver_lock;
  settle_standing(script());
  Expectation e;
  e.sql = sql;
  script().expected.push_back(e);
}

DRIVER_EXPORT void vyr_scripted_standing(const char* sql) {
  const DriverLock driver_lock;
  vyr_scripted_expect(sql);
  script().expected.back().standing = true;
}

// Where the answers being written go: the last expected statement's, or its last later
// execution's once one was begun.
static Expectation& answering() {
  Expectation& e = script().expected.back();
  return e.later_runs.empty() ? e : e.later_runs.back();
}

DRIVER_EXPORT void vyr_scripted_next_execution() {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("an execution without an expected statement");
  script().expected.back().later_runs.emplace_back();
}

DRIVER_EXPORT void vyr_scripted_on_connection(int n) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("a connection without an expected statement");
  script().expected.back().connection = n;
}

DRIVER_EXPORT void vyr_scripted_fail_array_row(int row, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("failure without an expected statement");
  Expectation& e = answering();
  e.fails = true;
  e.fail_row = row;
  e.array_goes_on = false;
  e.diag = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_fail_array_row_going_on(int row, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("failure without an expected statement");
  Expectation& e = answering();
  e.fails = true;
  e.fail_row = row;
  e.array_goes_on = true;
  e.diag = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_break_connection(int n, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  script().broken[n] = Diag{state, native, message};
  // The DBMS undoes what a lost session left uncommitted.
  if (script().model) (void)script().model->end_transaction(n, false);
}

DRIVER_EXPORT int vyr_scripted_last_connection() {
  const DriverLock driver_lock;
  return script().connections;
}

DRIVER_EXPORT const char* vyr_scripted_transactions() {
  const DriverLock driver_lock;
  return script().ends.c_str();
}

// Values of the given byte lengths (null lengths: C strings), so a row can carry bytes.
DRIVER_EXPORT void vyr_scripted_row_bytes(const char* const* values, const long* lengths, int count) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("row without an expected statement");
  std::vector<std::string> row;
  std::vector<bool> nulls;
  for (int i = 0; i < count; ++i) {
    row.push_back(!values[i] ? "" : lengths ? std::string(values[i], size_t(lengths[i])) : values[i]);
    nulls.push_back(values[i] == nullptr);
  }
  answering().rows.push_back(row);
  answering().nulls.push_back(nulls);
}

DRIVER_EXPORT void vyr_scripted_row(const char* const* values, int count) {
  const DriverLock driver_lock;
  vyr_scripted_row_bytes(values, nullptr, count);
}

DRIVER_EXPORT void vyr_scripted_fail(const char* state, int native, const char* message, int at_prepare) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("failure without an expected statement");
  Expectation& e = at_prepare ? script().expected.back() : answering();
  (at_prepare ? e.fails_prepare : e.fails) = true;
  e.diag = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_fail_execution(int n, const char* state, int native, const char* message) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("failure without an expected statement");
  Expectation& e = script().expected.back();
  e.fails = true;
  e.fail_at = n;
  e.diag = Diag{state, native, message};
}

DRIVER_EXPORT void vyr_scripted_column(const char* name, int sql_type, long size, int digits, int nullable) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("column without an expected statement");
  script().expected.back().columns.push_back(Column{name, sql_type, SQLULEN(size), digits, nullable != 0, {}});
}

DRIVER_EXPORT void vyr_scripted_row_count(long rows) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("row count without an expected statement");
  answering().row_count = rows;
}

DRIVER_EXPORT void vyr_scripted_row_counts(const long* rows, int count) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("row counts without an expected statement");
  if (count <= 0) return;
  Expectation& e = script().expected.back();
  e.row_count = rows[0];
  e.later_counts.assign(rows + 1, rows + count);
}

DRIVER_EXPORT void vyr_scripted_cursor_name(const char* name) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("cursor name without an expected statement");
  script().expected.back().cursor_name = name ? name : "";
}

DRIVER_EXPORT void vyr_scripted_no_data() {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("no-data without an expected statement");
  answering().no_data = true;
}

DRIVER_EXPORT void vyr_scripted_fail_connection_call(int which, const char* state, int native,
                                                     const char* message) {
  const DriverLock driver_lock;
  Script& s = script();
  if (which == 0) {
    s.end_tran_fails = true;
    s.end_tran_diag = Diag{state, native, message};
  } else {
    s.autocommit_fails = true;
    s.autocommit_diag = Diag{state, native, message};
  }
}

DRIVER_EXPORT void vyr_scripted_connection_dead(int dead) {
  const DriverLock driver_lock;
  script().dead = dead != 0;
}

DRIVER_EXPORT void vyr_scripted_model(vyr::odbc::ScriptedModel* m) {
  const DriverLock driver_lock;
  script().model = m;
}

DRIVER_EXPORT const int* vyr_scripted_counts() {
  const DriverLock driver_lock;
  return script().counts;
}

DRIVER_EXPORT const char* vyr_scripted_last(const char* what) {
  const DriverLock driver_lock;
  Script& s = script();
  if (!std::strcmp(what, "connect_string")) return s.connect_string.c_str();
  if (!std::strcmp(what, "uid")) return s.user.c_str();
  if (!std::strcmp(what, "pwd")) return s.password.c_str();
  if (!std::strcmp(what, "dsn")) return s.dsn.c_str();
  if (!std::strcmp(what, "bind")) return s.last_bind.c_str();
  if (!std::strcmp(what, "params")) return s.params_log.c_str();
  return "";
}

// The parameters' log whole: bytes values may hold zero bytes.
DRIVER_EXPORT const char* vyr_scripted_params_log(size_t* length) {
  const DriverLock driver_lock;
  *length = script().params_log.size();
  return script().params_log.data();
}

// Every fault whole, `*length` bytes: a fault that quotes a bound value may hold zero
// bytes, and the faults after it must still reach the test.
DRIVER_EXPORT const char* vyr_scripted_faults(size_t* length) {
  const DriverLock driver_lock;
  static std::string all;
  all = script().faults;
  settle_standing(script());
  for (const Expectation& e : script().expected) all += "expected statement never run: " + e.sql + "\n";
  *length = all.size();
  return all.data();
}

// ---- the driver manager's side -------------------------------------------------------------

DRIVER_EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* out) {
  const DriverLock driver_lock;
  switch (type) {
    case SQL_HANDLE_ENV: {
      auto* e = new Env;
      e->type = type;
      *out = e;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
      auto* d = new Dbc;
      d->type = type;
      *out = d;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      auto* s = new Stmt;
      s->type = type;
      s->dbc = static_cast<Dbc*>(input);
      live_statements().push_back(s);
      *out = s;
      return SQL_SUCCESS;
    }
    default:
      return SQL_ERROR;
  }
}

DRIVER_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
  const DriverLock driver_lock;
  switch (type) {
    case SQL_HANDLE_ENV: delete static_cast<Env*>(h); break;
    case SQL_HANDLE_DBC:
      if (static_cast<Dbc*>(h)->connected) (void)end_on_model(static_cast<Dbc*>(h), false);
      delete static_cast<Dbc*>(h);
      break;
    case SQL_HANDLE_STMT:
      check_binds_left(static_cast<Stmt*>(h));
      std::erase(live_statements(), static_cast<Stmt*>(h));
      delete static_cast<Stmt*>(h);
      break;
    default: return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) {
  const DriverLock driver_lock;
  return SQL_SUCCESS;
}
DRIVER_EXPORT SQLRETURN SQLGetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  const DriverLock driver_lock;
  if (value) *static_cast<SQLINTEGER*>(value) = SQL_OV_ODBC3;
  return SQL_SUCCESS;
}

static SQLRETURN set_connect_attr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value) {
  Script& s = script();
  if (attr != SQL_ATTR_AUTOCOMMIT) return SQL_SUCCESS;
  if (s.autocommit_fails) return fail(static_cast<Dbc*>(h), s.autocommit_diag);
  SQLRETURN in_turn = SQL_SUCCESS;
  if (autocommit_fails_in_turn(static_cast<Dbc*>(h), &in_turn)) return in_turn;
  auto* d = static_cast<Dbc*>(h);
  const bool on = reinterpret_cast<uintptr_t>(value) == SQL_AUTOCOMMIT_ON;
  ++s.counts[on ? kAutoOn : kAutoOff];
  // Autocommit turned on commits the transaction open.
  if (on && !d->autocommit && d->connected) (void)end_on_model(d, true);
  d->autocommit = on;
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLSetConnectAttrW(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) {
  const DriverLock driver_lock;
  note_connect_attr(h, attr, value, length);
  return set_connect_attr(h, attr, value);
}
DRIVER_EXPORT SQLRETURN SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) {
  const DriverLock driver_lock;
  note_connect_attr(h, attr, value, length);
  return set_connect_attr(h, attr, value);
}
DRIVER_EXPORT SQLRETURN SQLGetConnectAttrW(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
  const DriverLock driver_lock;
  const bool dead = script().dead || script().broken.count(static_cast<Dbc*>(h)->number) > 0;
  if (value) *static_cast<SQLUINTEGER*>(value) = attr == SQL_ATTR_CONNECTION_DEAD && dead ? SQL_CD_TRUE : 0;
  return SQL_SUCCESS;
}
DRIVER_EXPORT SQLRETURN SQLGetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER n, SQLINTEGER* len) {
  const DriverLock driver_lock;
  return SQLGetConnectAttrW(h, attr, value, n, len);
}

static SQLRETURN connect_common(Dbc* d) {
  Script& s = script();
  if (s.connect_fails) return fail(d, s.connect_diag);
  SQLRETURN in_turn = SQL_SUCCESS;
  if (connect_fails_in_turn(d, &in_turn)) return in_turn;
  if (login_refused(d, s.password, &in_turn)) return in_turn;
  d->connected = true;
  d->number = ++s.connections;
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLConnectW(SQLHDBC h, SQLWCHAR* dsn, SQLSMALLINT dn, SQLWCHAR* uid, SQLSMALLINT un,
                                    SQLWCHAR* pwd, SQLSMALLINT pn) {
  const DriverLock driver_lock;
  Script& s = script();
  ++s.counts[kConnect];
  s.dsn = utf8(dsn, dn);
  s.user = utf8(uid, un);
  s.password = utf8(pwd, pn);
  static_cast<Dbc*>(h)->user = s.user;
  return connect_common(static_cast<Dbc*>(h));
}

DRIVER_EXPORT SQLRETURN SQLDriverConnectW(SQLHDBC h, SQLHWND, SQLWCHAR* in, SQLSMALLINT in_len, SQLWCHAR* out,
                                          SQLSMALLINT out_cap, SQLSMALLINT* out_len, SQLUSMALLINT) {
  const DriverLock driver_lock;
  Script& s = script();
  ++s.counts[kDriverConnect];
  s.connect_string = utf8(in, in_len);
  auto attrs = parse_connect_string(s.connect_string);
  s.user = attrs["UID"];
  s.password = attrs["PWD"];
  s.dsn = attrs["DSN"];
  static_cast<Dbc*>(h)->user = s.user;
  if (out) put_wide(s.connect_string, out, out_cap);
  if (out_len) *out_len = static_cast<SQLSMALLINT>(s.connect_string.size());
  SQLRETURN rc = connect_common(static_cast<Dbc*>(h));
  if (SQL_SUCCEEDED(rc)) start_session(static_cast<Dbc*>(h), attrs);
  return rc;
}

DRIVER_EXPORT SQLRETURN SQLDisconnect(SQLHDBC h) {
  const DriverLock driver_lock;
  ++script().counts[kDisconnect];
  // The DBMS undoes what the session left uncommitted.
  if (static_cast<Dbc*>(h)->connected) (void)end_on_model(static_cast<Dbc*>(h), false);
  static_cast<Dbc*>(h)->connected = false;
  return SQL_SUCCESS;
}

static SQLRETURN get_info(SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT cap, SQLSMALLINT* len, bool wide) {
  switch (type) {
    case SQL_TXN_CAPABLE:
      *static_cast<SQLUSMALLINT*>(value) = SQL_TC_ALL;
      return SQL_SUCCESS;
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:  // the manager unprepares every statement otherwise
    case SQL_IDENTIFIER_CASE: {
      // A number a test may script (as text); cursors are kept over transaction ends and
      // plain names fold up otherwise.
      auto it = script().infos.find(type);
      const SQLUSMALLINT fixed = type == SQL_IDENTIFIER_CASE ? SQL_IC_UPPER : SQL_CB_PRESERVE;
      *static_cast<SQLUSMALLINT*>(value) =
          it != script().infos.end() ? static_cast<SQLUSMALLINT>(std::atoi(it->second.c_str())) : fixed;
      return SQL_SUCCESS;
    }
    case SQL_MAX_CONCURRENT_ACTIVITIES: {
      // A number a test may script (as text); no limit otherwise.
      auto it = script().infos.find(type);
      *static_cast<SQLUSMALLINT*>(value) =
          it != script().infos.end() ? static_cast<SQLUSMALLINT>(std::atoi(it->second.c_str())) : 0;
      return SQL_SUCCESS;
    }
    case SQL_GETDATA_EXTENSIONS:
    case SQL_ASYNC_MODE:
      if (value) *static_cast<SQLUINTEGER*>(value) = 0;
      return SQL_SUCCESS;
    default:
      break;
  }
  if (auto n = script().info_numbers.find(type); n != script().info_numbers.end()) {
    if (value) *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(n->second);
    if (len) *len = sizeof(SQLINTEGER);
    return SQL_SUCCESS;
  }
  std::string text;
  auto it = script().infos.find(type);
  if (it != script().infos.end())
    text = it->second;
  else if (type == SQL_DRIVER_ODBC_VER)
    text = "03.52";
  else if (type == SQL_DBMS_NAME)
    text = "Scripted";
  if (wide) {
    SQLSMALLINT n = put_wide(text, static_cast<SQLWCHAR*>(value), cap / 2);
    if (len) *len = static_cast<SQLSMALLINT>(n * 2);
  } else {
    if (value && cap > 0) {
      std::strncpy(static_cast<char*>(value), text.c_str(), cap - 1);
      static_cast<char*>(value)[cap - 1] = 0;
    }
    if (len) *len = static_cast<SQLSMALLINT>(text.size());
  }
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLGetInfoW(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT cap, SQLSMALLINT* len) {
  const DriverLock driver_lock;
  return get_info(type, value, cap, len, true);
}
DRIVER_EXPORT SQLRETURN SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT cap, SQLSMALLINT* len) {
  const DriverLock driver_lock;
  return get_info(type, value, cap, len, false);
}

DRIVER_EXPORT SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT kind) {
  const DriverLock driver_lock;
  Script& s = script();
  if (s.end_tran_fails) return fail(static_cast<Handle*>(h), s.end_tran_diag);
  SQLRETURN in_turn = SQL_SUCCESS;
  if (end_tran_fails_in_turn(static_cast<Handle*>(h), &in_turn)) return in_turn;
  const int number = type == SQL_HANDLE_DBC ? static_cast<Dbc*>(h)->number : 0;
  auto lost = s.broken.find(number);
  if (lost != s.broken.end()) return fail(static_cast<Handle*>(h), lost->second);
  s.ends += std::string(kind == SQL_COMMIT ? "commit " : "rollback ") + std::to_string(number) + ";";
  ++s.counts[kind == SQL_COMMIT ? kCommit : kRollback];
  if (type == SQL_HANDLE_DBC) {
    const vyr::odbc::ScriptedAnswer a = end_on_model(static_cast<Dbc*>(h), kind == SQL_COMMIT);
    if (a.fails) return fail(static_cast<Handle*>(h), Diag{a.sqlstate, a.native, a.message});
  }
  return SQL_SUCCESS;
}

// The answers of a model, as an expectation of the statement prepared.
static void take_answer(Expectation* e, const vyr::odbc::ScriptedAnswer& a) {
  if (!a.columns.empty()) {
    e->columns.clear();
    for (const auto& c : a.columns)
      e->columns.push_back(Column{c.name, c.sql_type, SQLULEN(c.size), c.digits, c.nullable, c.type_name});
  }
  e->rows = a.rows;
  e->nulls = a.nulls;
  e->nulls.resize(e->rows.size());
  for (size_t r = 0; r < e->rows.size(); ++r) e->nulls[r].resize(e->rows[r].size(), false);
  e->row_count = a.row_count;
  e->no_data = a.no_data;
  e->outputs = a.outputs;
}

// A statement the script does not hold, prepared on the model: one it does not know is
// a fault, as an unexpected statement is.
static SQLRETURN prepare_from_model(Stmt* st, Script& s) {
  const ModelConnection on(s.model, st->dbc);
  // A positioned update is read at prepare as an update of no row: its cursor's row is
  // known only when it runs.
  size_t where = 0;
  const std::string cursor = current_of(st->sql, &where);
  const vyr::odbc::ScriptedAnswer a =
      s.model->prepare(cursor.empty() ? st->sql : st->sql.substr(0, where) + "WHERE 1 = 0");
  if (!a.known) {
    fault("unexpected statement (the model: " + a.why + "): " + st->sql);
    return fail(st, Diag{"HY000", 0, "the script does not expect this statement"});
  }
  st->current = Expectation{};
  st->current.sql = st->sql;
  take_answer(&st->current, a);
  st->have = true;
  st->modelled = true;
  st->executions = 0;
  st->positioned_on = cursor;
  if (a.fails) return fail(st, Diag{a.sqlstate, a.native, a.message});
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLPrepareW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER n) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  Script& s = script();
  st->sql = utf8(text, n);
  // One text a line: line breaks inside a text (trigger bodies) become blanks, and a
  // comment to the line's end a block comment, so that it still ends there.
  // Literals, quoted and bracketed names hold no comment.
  std::string logged;
  logged.reserve(st->sql.size());
  char close = 0;
  bool in_comment = false;
  for (size_t i = 0; i < st->sql.size(); ++i) {
    const char c = st->sql[i];
    if (c == '\n' || c == '\r') {
      if (in_comment) logged += "*/";
      in_comment = false;
      logged += ' ';
    } else if (!close && !in_comment && c == '-' && i + 1 < st->sql.size() && st->sql[i + 1] == '-') {
      in_comment = true;
      logged += "/*";
      ++i;
    } else if (in_comment) {
      // Nothing in the comment may end it early.
      logged += c == '/' && !logged.empty() && logged.back() == '*' ? ' ' : c;
    } else {
      if (close == ']' && c == ']' && i + 1 < st->sql.size() && st->sql[i + 1] == ']') {
        logged += c;  // a bracket doubled inside a bracketed name: its second below
        ++i;
      } else if (close && c == close)
        close = 0;
      else if (!close && (c == '\'' || c == '"' || c == '['))
        close = c == '[' ? ']' : c;
      logged += c;
    }
  }
  if (in_comment) logged += "*/";
  extras().statements += logged + "\n";
  extras().seen += logged + "\n";
  st->markers = count_markers(st->sql);
  // Bindings belong to the statement handle and outlive a prepare, as in a real driver
  // (SQLFreeStmt with SQL_RESET_PARAMS drops them).
  check_binds_left(st);
  st->have = false;
  st->keyed = false;
  st->row_keys.clear();
  st->positioned_on.clear();
  settle_standing(s);
  if (!s.expected.empty() && s.expected.front().sql == st->sql) {
    st->current = s.expected.front();
    s.expected.pop_front();
  } else {
    auto e = std::find_if(s.standing.begin(), s.standing.end(), [&](const Expectation& x) { return x.sql == st->sql; });
    if (e == s.standing.end() && s.model) return prepare_from_model(st, s);
    if (e == s.standing.end()) {
      fault("unexpected statement: " + st->sql);
      return fail(st, Diag{"HY000", 0, "the script does not expect this statement"});
    }
    st->current = *e;
  }
  st->have = true;
  st->modelled = false;
  st->executions = 0;
  if (st->current.connection && (!st->dbc || st->dbc->number != st->current.connection))
    fault("statement on connection " + std::to_string(st->dbc ? st->dbc->number : 0) + ", not " +
          std::to_string(st->current.connection) + ": " + st->sql);
  if (st->current.fails_prepare) return fail(st, st->current.diag);
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLBindParameter(SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT io_type, SQLSMALLINT c_type,
                                         SQLSMALLINT, SQLULEN size, SQLSMALLINT, SQLPOINTER buffer, SQLLEN length,
                                         SQLLEN* indicator) {
  const DriverLock driver_lock;
  static_cast<Stmt*>(h)->params[n] = Bound{c_type, buffer, length, indicator, io_type};
  script().last_bind = std::to_string(size) + "/" + std::to_string(length) + "/" +
                       (indicator ? std::to_string(*indicator) : std::string("none"));
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLBindCol(SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT c_type, SQLPOINTER buffer, SQLLEN length,
                                   SQLLEN* indicator) {
  const DriverLock driver_lock;
  static_cast<Stmt*>(h)->cols[n] = Bound{c_type, buffer, length, indicator};
  return SQL_SUCCESS;
}

// Whether `value` is the local clock's time now, within a case's length: a timestamp
// "YYYY-MM-DD HH:MM:SS[.f]" in local time, or calendar seconds.
static bool near_now(const std::string& value) {
  constexpr long long kSlack = 30;
  long long when = 0;
  struct tm t = {};
  const char* rest = strptime(value.c_str(), "%Y-%m-%d %H:%M:%S", &t);
  if (rest && (*rest == 0 || *rest == '.')) {
    t.tm_isdst = -1;
    when = static_cast<long long>(mktime(&t));
  } else {
    char* end = nullptr;
    when = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end) return false;
  }
  const long long now = static_cast<long long>(time(nullptr));
  return when >= now - kSlack && when <= now + kSlack;
}

// An execution's values against a line its script entry names, where "<now>" stands for
// one value the clock gives (near_now): a stamp the DBMS clock's offset makes.
static bool binds_match(const std::string& want, const std::string& line) {
  static const std::string now = "<now>";
  size_t w = 0, l = 0;
  for (size_t at; (at = want.find(now, w)) != std::string::npos; w = at + now.size()) {
    if (line.compare(l, at - w, want, w, at - w) != 0) return false;
    l += at - w;
    const size_t end = line.find(';', l);
    if (end == std::string::npos || !near_now(line.substr(l, end - l))) return false;
    l = end;
  }
  return line.compare(l, std::string::npos, want, w, std::string::npos) == 0;
}

// An execution's values against those its script entry names.
static void check_binds(Stmt* st, const std::string& line) {
  Expectation& e = st->current;
  if (e.binds.empty()) {
    // One fault a prepare: a parameter array would repeat it row by row.
    if (script().binds_checked && e.binds_used++ == 0)
      fault("statement binds values its script entry does not name: " + st->sql + "\n  bound: " + line);
    return;
  }
  if (e.standing) {
    if (std::none_of(e.binds.begin(), e.binds.end(), [&](const std::string& w) { return binds_match(w, line); }))
      fault("standing statement bound other values: " + st->sql + "\n  bound: " + line);
    return;
  }
  if (e.binds_used >= e.binds.size()) {
    fault("statement bound more often than its script entry names: " + st->sql + "\n  bound: " + line);
    return;
  }
  const std::string& want = e.binds[e.binds_used++];
  if (!binds_match(want, line)) fault("statement bound other values: " + st->sql + "\n  expected: " + want + "\n  bound:    " + line);
}

// Values a statement's script entry names that no execution bound, once it is done.
static void check_binds_left(Stmt* st) {
  if (!st->have || st->current.standing || st->current.binds.empty()) return;
  for (size_t i = st->current.binds_used; i < st->current.binds.size(); ++i)
    fault("values never bound: " + st->sql + "\n  expected: " + st->current.binds[i]);
  st->current.binds_used = st->current.binds.size();
}

// An execution the model answers, row by row of a parameter array: the first refusal
// ends it; the row counts add up.
static SQLRETURN execute_on_model(Stmt* st) {
  Script& s = script();
  long total = 0;
  vyr::odbc::ScriptedAnswer a;
  for (size_t r = 0; r < st->paramset_size; ++r) {
    std::vector<vyr::odbc::ScriptedValue> values;
    for (int i = 1; i <= st->markers; ++i) {
      vyr::odbc::ScriptedValue v;
      auto it = st->params.find(i);
      if (it != st->params.end()) {
        const Bound b = param_row(*st, it->second, r);
        v.c_type = b.c_type;
        v.bytes = param_text(*st, i, r);
        v.null = at_exec(b) ? v.bytes == "<null>" : b.indicator && *b.indicator == SQL_NULL_DATA;
        if (v.null) v.bytes.clear();
      }
      values.push_back(v);
    }
    const ModelConnection on(s.model, st->dbc);
    const std::string& user = st->dbc && !st->dbc->user.empty() ? st->dbc->user : s.user;
    if (!st->positioned_on.empty()) {
      // The row the named cursor of the connection fetched last; one cursor of the name
      // only, as the DBMS names each open cursor once.
      std::vector<const Stmt*> cursors;
      for (const Stmt* c : live_statements())
        if (c != st && c->dbc == st->dbc && c->open && c->keyed &&
            same_name(cursor_name_of(c), st->positioned_on))
          cursors.push_back(c);
      if (cursors.size() != 1) return fail(st, Diag{"34000", -504, "the cursor " + st->positioned_on + " is not open"});
      const Stmt* c = cursors.front();
      if (c->next_row == 0 || c->rowset_start >= c->row_keys.size())
        return fail(st, Diag{"24504", -508, "the cursor " + st->positioned_on + " is not on a row"});
      a = s.model->update_current(st->sql, values, c->row_keys[c->rowset_start], user);
    } else {
      a = s.model->execute(st->sql, values, user);
    }
    st->model_values = values;
    if (!a.known) {
      fault("unexpected statement (the model: " + a.why + "): " + st->sql);
      return fail(st, Diag{"HY000", 0, "the script does not expect this statement"});
    }
    if (a.fails) return fail(st, Diag{a.sqlstate, a.native, a.message});
    if (a.row_count > 0) total += a.row_count;
  }
  take_answer(&st->current, a);
  st->current.row_count = st->paramset_size > 1 ? total : a.row_count;
  // A select the DBMS may update through: its rows' keys as it opens, for the positioned
  // updates that name its cursor.
  st->keyed = st->paramset_size == 1 && for_update(st->sql);
  st->row_keys.clear();
  if (st->keyed) {
    const ModelConnection on(s.model, st->dbc);
    st->row_keys = s.model->row_keys(st->sql, st->model_values);
  }
  apply_session_statement(st->dbc, st->sql);
  if (st->current.no_data) return SQL_NO_DATA;
  st->next_row = 0;
  st->read_offsets.clear();
  st->open = true;
  return SQL_SUCCESS;
}

// The execution proper, once every value is there.
static SQLRETURN finish_execute(Stmt* st) {
  // A statement prepared once and run again answers the next of its row counts.
  if (st->executions++ > 0 && !st->current.later_counts.empty()) {
    st->current.row_count = st->current.later_counts.front();
    st->current.later_counts.erase(st->current.later_counts.begin());
  }
  // A later execution plays its own answers.
  if (!st->modelled && st->current.executions >= 1 && !st->current.later_runs.empty()) {
    const size_t k = std::min(size_t(st->current.executions) - 1, st->current.later_runs.size() - 1);
    const Expectation& run = st->current.later_runs[k];
    st->current.rows = run.rows;
    st->current.nulls = run.nulls;
    st->current.outputs = run.outputs;
    st->current.more_results = run.more_results;
    st->current.fails = run.fails;
    st->current.fail_at = 0;
    st->current.fail_row = run.fail_row;
    st->current.array_goes_on = run.array_goes_on;
    st->current.diag = run.diag;
    st->current.no_data = run.no_data;
    st->current.row_count = run.row_count;
  }
  // A failing array row ends the array: the rows after it are never run.
  const bool row_fails = st->current.fails && st->current.fail_row > 0 && !st->modelled;
  const size_t rows = row_fails && !st->current.array_goes_on ? std::min(st->paramset_size, size_t(st->current.fail_row))
                                                              : st->paramset_size;
  if (st->param_status)
    for (size_t r = 0; r < st->paramset_size; ++r)
      st->param_status[r] = r >= rows                                        ? SQL_PARAM_UNUSED
                            : row_fails && r + 1 == size_t(st->current.fail_row) ? SQL_PARAM_ERROR
                                                                                : SQL_PARAM_SUCCESS;
  for (size_t r = 0; r < rows; ++r) {
    std::string params;
    bool binds = false;
    for (int i = 1; i <= st->markers; ++i) {
      const std::string v = param_text(*st, i, r);
      binds = binds || v != "<out>";
      params += std::to_string(i) + "=" + v + ";";
    }
    script().params_log += params + "\n";
    // The model answers from the values themselves; only a script entry names them.
    if (binds && !st->modelled) check_binds(st, params);
  }
  if (st->params_processed) *st->params_processed = rows;
  if (st->modelled) return execute_on_model(st);
  st->more_left = st->current.more_results;
  ++st->current.executions;
  const bool goes_on = row_fails && st->current.array_goes_on && size_t(st->current.fail_row) <= st->paramset_size;
  if (st->current.fails && !goes_on && (st->current.fail_at == 0 || st->current.fail_at == st->current.executions))
    return fail(st, st->current.diag);
  apply_session_statement(st->dbc, st->sql);
  if (goes_on) {
    // The failed row's diagnostic, the others' work done.
    st->diags.clear();
    st->diags.push_back(st->current.diag);
    return SQL_SUCCESS_WITH_INFO;
  }
  if (st->current.no_data) return SQL_NO_DATA;
  st->next_row = 0;
  st->read_offsets.clear();
  st->open = true;
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLExecute(SQLHSTMT h) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  ++script().counts[kExecute];
  if (!st->have) return fail(st, Diag{"HY010", 0, "nothing prepared"});
  // A lost connection: nothing reaches the DBMS.
  auto lost = script().broken.find(st->dbc ? st->dbc->number : 0);
  if (lost != script().broken.end()) return fail(st, lost->second);
  for (int i = 1; i <= st->markers; ++i)
    if (!st->params.count(i)) fault("marker " + std::to_string(i) + " left unbound: " + st->sql);
  st->pending.clear();
  st->put.clear();
  st->putting = 0;
  // Row by row, and in a row marker by marker, as a driver asks for them.
  for (size_t r = 0; r < st->paramset_size; ++r)
    for (auto& [n, b] : st->params)
      if (at_exec(param_row(*st, b, r))) st->pending.push_back(put_key(r, n));
  if (!st->pending.empty()) return SQL_NEED_DATA;
  return finish_execute(st);
}

DRIVER_EXPORT SQLRETURN SQLParamData(SQLHSTMT h, SQLPOINTER* token) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (st->putting) st->putting = 0;
  if (st->pending.empty()) return finish_execute(st);
  st->putting = st->pending.front();
  st->pending.pop_front();
  st->put[st->putting];  // a value with no piece put is empty, not missing
  // As psqlODBC does: the token is the marker's buffer address as bound, whatever the
  // row; the processed-rows counter names the row being sent.
  if (token) *token = st->params[st->putting % 65536].buffer;
  if (st->params_processed) *st->params_processed = SQLULEN(st->putting / 65536) + 1;
  return SQL_NEED_DATA;
}

DRIVER_EXPORT SQLRETURN SQLPutData(SQLHSTMT h, SQLPOINTER data, SQLLEN length) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (!st->putting) return fail(st, Diag{"HY010", 0, "no parameter is asking for data"});
  const Bound& b = st->params[st->putting % 65536];
  if (length == SQL_NULL_DATA) {
    st->put[st->putting] = "<null>";
    return SQL_SUCCESS;
  }
  if (b.c_type == SQL_C_WCHAR)
    st->put[st->putting] += utf8(static_cast<const SQLWCHAR*>(data), length == SQL_NTS ? SQL_NTS : SQLINTEGER(length / 2));
  else
    st->put[st->putting].append(static_cast<const char*>(data), length == SQL_NTS ? std::strlen(static_cast<const char*>(data)) : size_t(length));
  return SQL_SUCCESS;
}

static size_t column_count(const Stmt* st) {
  if (!st->current.columns.empty()) return st->current.columns.size();
  return st->current.rows.empty() ? 0 : st->current.rows.front().size();
}

DRIVER_EXPORT SQLRETURN SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* n) {
  const DriverLock driver_lock;
  *n = static_cast<SQLSMALLINT>(column_count(static_cast<Stmt*>(h)));
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLDescribeColW(SQLHSTMT h, SQLUSMALLINT n, SQLWCHAR* name, SQLSMALLINT cap,
                                        SQLSMALLINT* name_length, SQLSMALLINT* sql_type, SQLULEN* size,
                                        SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (n < 1 || n > column_count(st)) return fail(st, Diag{"07009", 0, "no such column"});
  Column c;
  if (!st->current.columns.empty())
    c = st->current.columns[n - 1];
  else
    c.name = "C" + std::to_string(n);
  SQLSMALLINT len = put_wide(c.name, name, cap);
  if (name_length) *name_length = len;
  if (sql_type) *sql_type = static_cast<SQLSMALLINT>(c.sql_type);
  if (size) *size = c.size;
  if (digits) *digits = static_cast<SQLSMALLINT>(c.digits);
  if (nullable) *nullable = c.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLRowCount(SQLHSTMT h, SQLLEN* n) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  *n = st->current.row_count >= 0 ? st->current.row_count : 0;
  return SQL_SUCCESS;
}

// A text read into an integer target that is no number of it: refused, as a driver
// refuses it, rather than read as 0.
static Diag not_a_number() { return Diag{"22018", 0, "Invalid character value: the text is no number of the target type"}; }

// A value of the current row, read as a real driver reads it: fixed types whole, text
// and bytes in pieces from where the last read ended (SQL_NO_DATA once all was read).

DRIVER_EXPORT SQLRETURN SQLGetData(SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN cap,
                                   SQLLEN* indicator) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (!st->open || st->next_row == 0 || st->next_row > st->current.rows.size())
    return fail(st, Diag{"24000", 0, "no current row"});
  const auto& row = st->current.rows[st->next_row - 1];
  if (n < 1 || n > row.size()) return fail(st, Diag{"07009", 0, "no such column"});
  const std::string& v = row[n - 1];
  if (st->current.nulls[st->next_row - 1][n - 1]) {
    if (indicator) *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  if (c_type == SQL_C_SBIGINT || c_type == SQL_C_SLONG || c_type == SQL_C_LONG || c_type == SQL_C_DOUBLE ||
      c_type == SQL_C_TYPE_TIMESTAMP || c_type == SQL_C_SSHORT || c_type == SQL_C_SHORT || c_type == SQL_C_FLOAT) {
    if (c_type == SQL_C_DOUBLE) {
      *static_cast<double*>(value) = std::strtod(v.c_str(), nullptr);
      if (indicator) *indicator = sizeof(double);
      return SQL_SUCCESS;
    }
    if (!converts_to_integer(c_type, v)) return fail(st, not_a_number());
    write_value(Bound{c_type, value, cap, indicator}, v, false);
    return SQL_SUCCESS;
  }
  const bool wide = c_type == SQL_C_WCHAR;
  const std::u16string w = wide ? vyr::core::widen(v) : std::u16string();
  const size_t unit = wide ? 2 : 1;
  const size_t total = wide ? w.size() : v.size();
  size_t& off = st->read_offsets[n];
  if (off >= total && off > 0) return SQL_NO_DATA;
  const size_t terminator = c_type == SQL_C_BINARY ? 0 : 1;
  const size_t room = cap > 0 && size_t(cap) / unit > terminator ? size_t(cap) / unit - terminator : 0;
  const size_t rest = total - off;
  const size_t take = rest < room ? rest : room;
  if (value && take) std::memcpy(value, wide ? static_cast<const void*>(w.data() + off) : v.data() + off, take * unit);
  if (value && terminator && cap >= SQLLEN(unit)) std::memset(static_cast<char*>(value) + take * unit, 0, unit);
  if (indicator) *indicator = SQLLEN(rest * unit);
  off += take;
  if (take == 0 && rest == 0) off = total + 1;  // an empty value: the next read says no data
  return take < rest ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLFetchScroll(SQLHSTMT h, SQLSMALLINT, SQLLEN) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (!st->open) return fail(st, Diag{"24000", 0, "no open cursor"});
  if (st->rows_fetched) *st->rows_fetched = 0;
  auto lost = script().broken.find(st->dbc ? st->dbc->number : 0);
  if (lost != script().broken.end()) return fail(st, lost->second);
  if (st->next_row >= st->current.rows.size()) {
    // Past the last row: no row is current.
    st->rowset_start = st->current.rows.size();
    return SQL_NO_DATA;
  }
  // A rowset: up to the row array size rows, column-wise into the bound arrays.
  st->rowset_start = st->next_row;
  size_t r = 0;
  for (; r < st->row_array_size && st->next_row < st->current.rows.size(); ++r) {
    const auto& row = st->current.rows[st->next_row];
    const auto& nulls = st->current.nulls[st->next_row];
    ++st->next_row;
    for (auto& [n, b] : st->cols) {
      if (n < 1 || static_cast<size_t>(n) > row.size()) {
        fault("column " + std::to_string(n) + " bound beyond the row: " + st->sql);
        continue;
      }
      if (!nulls[n - 1] && !converts_to_integer(b.c_type, row[n - 1]))
        return fail(st, not_a_number());
      write_value(bound_row(b, r, SQL_PARAM_BIND_BY_COLUMN), row[n - 1], nulls[n - 1]);
    }
  }
  if (st->rows_fetched) *st->rows_fetched = r;
  st->read_offsets.clear();
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLFetch(SQLHSTMT h) {
  const DriverLock driver_lock;
  return SQLFetchScroll(h, SQL_FETCH_NEXT, 0);
}

// A positioned update writes a row of the rowset back from the bound column buffers: the
// parameter log gets "row <n>: <column>=<value>;..." for it; a query the model answered
// has the row written to the model.
DRIVER_EXPORT SQLRETURN SQLSetPos(SQLHSTMT h, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (!st->open) return fail(st, Diag{"24000", 0, "no open cursor"});
  if (operation != SQL_UPDATE) return SQL_SUCCESS;
  if (row < 1 || row > st->row_array_size) return fail(st, Diag{"HY107", 0, "row value out of range"});
  std::string line = "row " + std::to_string(row) + ":";
  for (auto& [n, b] : st->cols) line += " " + std::to_string(n) + "=" + bound_text(bound_row(b, row - 1, SQL_PARAM_BIND_BY_COLUMN)) + ";";
  script().params_log += line + "\n";
  Script& s = script();
  if (!st->modelled || !s.model) return SQL_SUCCESS;
  // The model's row takes the bound columns' values.
  std::map<int, vyr::odbc::ScriptedValue> columns;
  for (auto& [n, b] : st->cols) {
    const Bound at = bound_row(b, row - 1, SQL_PARAM_BIND_BY_COLUMN);
    vyr::odbc::ScriptedValue v;
    v.c_type = at.c_type;
    v.null = at.indicator && *at.indicator == SQL_NULL_DATA;
    if (!v.null) v.bytes = bound_text(at);
    columns[n] = v;
  }
  const ModelConnection on(s.model, st->dbc);
  const vyr::odbc::ScriptedAnswer a =
      s.model->update_row(st->sql, st->model_values, st->rowset_start + size_t(row) - 1, columns,
                          st->dbc && !st->dbc->user.empty() ? st->dbc->user : s.user);
  if (!a.known) {
    fault("positioned update the model cannot make (" + a.why + "): " + st->sql);
    return fail(st, Diag{"HY000", 0, "the script does not expect this update"});
  }
  if (a.fails) return fail(st, Diag{a.sqlstate, a.native, a.message});
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (option == SQL_CLOSE) st->open = false;
  if (option == SQL_UNBIND) st->cols.clear();
  if (option == SQL_RESET_PARAMS) st->params.clear();
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLCloseCursor(SQLHSTMT h) {
  const DriverLock driver_lock;
  return SQLFreeStmt(h, SQL_CLOSE);
}

DRIVER_EXPORT SQLRETURN SQLSetStmtAttrW(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) {
  const DriverLock driver_lock;
  return vyr_scripted_set_stmt_attr(h, attr, value, length);
}
DRIVER_EXPORT SQLRETURN SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER length) {
  const DriverLock driver_lock;
  return vyr_scripted_set_stmt_attr(h, attr, value, length);
}

DRIVER_EXPORT SQLRETURN SQLGetDiagRecW(SQLSMALLINT, SQLHANDLE h, SQLSMALLINT rec, SQLWCHAR* state, SQLINTEGER* native,
                                       SQLWCHAR* message, SQLSMALLINT cap, SQLSMALLINT* len) {
  const DriverLock driver_lock;
  auto* hd = static_cast<Handle*>(h);
  if (!hd || rec < 1 || static_cast<size_t>(rec) > hd->diags.size()) return SQL_NO_DATA;
  const Diag& d = hd->diags[rec - 1];
  if (state) put_wide(d.sqlstate, state, 6);
  if (native) *native = d.native;
  SQLSMALLINT n = put_wide(d.message, message, cap);
  if (len) *len = n;
  return message && n >= cap ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                                         SQLSMALLINT, SQLSMALLINT*) {
  const DriverLock driver_lock;
  auto* hd = static_cast<Handle*>(h);
  if (field == SQL_DIAG_NUMBER && rec == 0) {
    *static_cast<SQLINTEGER*>(value) = hd ? static_cast<SQLINTEGER>(hd->diags.size()) : 0;
    return SQL_SUCCESS;
  }
  if (field == SQL_DIAG_RETURNCODE && rec == 0) {
    *static_cast<SQLRETURN*>(value) = SQL_SUCCESS;
    return SQL_SUCCESS;
  }
  return SQL_NO_DATA;
}

// ---- the numeric, date and column-attribute answers of the query road ---------------------

namespace {

// Per column name and attribute: what SQLColAttribute answers (the character set, 17689,
// answers 0 for a column the script gave none).
std::map<std::pair<std::string, int>, SQLLEN>& column_attributes() {
  static auto* m = new std::map<std::pair<std::string, int>, SQLLEN>;
  return *m;
}

// Per column name: the DBMS type name (SQL_DESC_LOCAL_TYPE_NAME, and the UDT type name of
// the SQL Server and DB2 drivers); empty unless set.
std::map<std::string, std::string>& column_type_names() {
  static auto* m = new std::map<std::string, std::string>;
  return *m;
}

// Per column name and attribute: a text answer of SQLColAttribute for a field the switch
// below does not answer itself (the type name, 14, or Informix's extended type name, 1902).
std::map<std::pair<std::string, int>, std::string>& column_text_attributes() {
  static auto* m = new std::map<std::pair<std::string, int>, std::string>;
  return *m;
}

// Fixed-size values besides those of write_value: 16-bit integers, floats, doubles and
// the date and time structures.
bool write_typed_value(const Bound& b, const std::string& v) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  switch (b.c_type) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      *static_cast<SQLSMALLINT*>(b.buffer) = static_cast<SQLSMALLINT>(std::strtol(v.c_str(), nullptr, 10));
      if (b.indicator) *b.indicator = sizeof(SQLSMALLINT);
      return true;
    case SQL_C_FLOAT:
      *static_cast<float*>(b.buffer) = std::strtof(v.c_str(), nullptr);
      if (b.indicator) *b.indicator = sizeof(float);
      return true;
    case SQL_C_DOUBLE:
      *static_cast<double*>(b.buffer) = std::strtod(v.c_str(), nullptr);
      if (b.indicator) *b.indicator = sizeof(double);
      return true;
    case SQL_C_TYPE_DATE: {
      SQL_DATE_STRUCT ds{};
      std::sscanf(v.c_str(), "%d-%d-%d", &y, &mo, &d);
      ds.year = static_cast<SQLSMALLINT>(y);
      ds.month = static_cast<SQLUSMALLINT>(mo);
      ds.day = static_cast<SQLUSMALLINT>(d);
      std::memcpy(b.buffer, &ds, sizeof ds);
      if (b.indicator) *b.indicator = sizeof ds;
      return true;
    }
    case SQL_C_TYPE_TIME: {
      SQL_TIME_STRUCT ts{};
      std::sscanf(v.c_str(), "%d:%d:%d", &h, &mi, &se);
      ts.hour = static_cast<SQLUSMALLINT>(h);
      ts.minute = static_cast<SQLUSMALLINT>(mi);
      ts.second = static_cast<SQLUSMALLINT>(se);
      std::memcpy(b.buffer, &ts, sizeof ts);
      if (b.indicator) *b.indicator = sizeof ts;
      return true;
    }
    default: return false;
  }
}

// Parameter values besides those of param_text.
std::string typed_param_text(const Bound& b) {
  char text[64];
  switch (b.c_type) {
    case SQL_C_SHORT:
    case SQL_C_SSHORT: return std::to_string(*static_cast<const SQLSMALLINT*>(b.buffer));
    case SQL_C_FLOAT:
      std::snprintf(text, sizeof text, "%.9g", double(*static_cast<const float*>(b.buffer)));
      return text;
    case SQL_C_TYPE_TIMESTAMP: {
      const auto* t = static_cast<const SQL_TIMESTAMP_STRUCT*>(b.buffer);
      std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%u", int(t->year), unsigned(t->month),
                    unsigned(t->day), unsigned(t->hour), unsigned(t->minute), unsigned(t->second),
                    unsigned(t->fraction));
      return text;
    }
    default: return "<c type " + std::to_string(b.c_type) + ">";
  }
}

}  // namespace

DRIVER_EXPORT void vyr_scripted_column_type_name(const char* name, const char* value) {
  const DriverLock driver_lock;
  if (name)
    column_type_names()[name] = value ? value : "";
  else
    column_type_names().clear();
}

DRIVER_EXPORT void vyr_scripted_column_text_attribute(const char* name, int field, const char* value) {
  const DriverLock driver_lock;
  if (name)
    column_text_attributes()[{name, field}] = value ? value : "";
  else
    column_text_attributes().clear();
}

DRIVER_EXPORT void vyr_scripted_column_attribute(const char* name, int field, long value) {
  const DriverLock driver_lock;
  if (name)
    column_attributes()[{name, field}] = value;
  else
    column_attributes().clear();
}

// Column attributes: the name (SQL_DESC_NAME), nullability (SQL_DESC_NULLABLE), the SQL
// type (SQL_DESC_TYPE, SQL_DESC_CONCISE_TYPE), the
// character set of a character column (17689, 0 unless the script set one) and any other
// numeric attribute the script set for the column.
DRIVER_EXPORT SQLRETURN SQLColAttributeW(SQLHSTMT h, SQLUSMALLINT n, SQLUSMALLINT field, SQLPOINTER text,
                                         SQLSMALLINT cap, SQLSMALLINT* length, SQLLEN* number) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (n < 1 || n > column_count(st)) return fail(st, Diag{"07009", 0, "no such column"});
  Column c;
  if (!st->current.columns.empty())
    c = st->current.columns[n - 1];
  else
    c.name = "C" + std::to_string(n);
  switch (field) {
    case SQL_DESC_NAME: {
      SQLSMALLINT len = put_wide(c.name, static_cast<SQLWCHAR*>(text), cap / 2);
      if (length) *length = static_cast<SQLSMALLINT>(len * 2);
      return SQL_SUCCESS;
    }
    case SQL_DESC_NULLABLE:
      if (number) *number = c.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
      return SQL_SUCCESS;
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE: {
      // The described SQL type, unless the script answers the field itself.
      auto it = column_attributes().find({c.name, field});
      if (number) *number = it != column_attributes().end() ? it->second : c.sql_type;
      return SQL_SUCCESS;
    }
    case SQL_DESC_LOCAL_TYPE_NAME:
    case 1205:    // the SQL Server drivers' UDT type name
    case 1250:    // DB2 for z/OS's
    case 1252: {  // DB2's
      auto it = column_type_names().find(c.name);
      SQLSMALLINT len = put_wide(!c.type_name.empty()                 ? c.type_name
                                 : it == column_type_names().end() ? std::string()
                                                                    : it->second,
                                 static_cast<SQLWCHAR*>(text), cap / 2);
      if (length) *length = static_cast<SQLSMALLINT>(len * 2);
      return SQL_SUCCESS;
    }
    case SQL_DESC_TYPE_NAME: {
      // The script's answer for the column, else the type name a model gave it.
      auto text_it = column_text_attributes().find({c.name, field});
      if (text_it == column_text_attributes().end() && c.type_name.empty())
        return fail(st, Diag{"HY091", 0, "descriptor field not answered by the script"});
      SQLSMALLINT len = put_wide(text_it != column_text_attributes().end() ? text_it->second : c.type_name,
                                 static_cast<SQLWCHAR*>(text), cap / 2);
      if (length) *length = static_cast<SQLSMALLINT>(len * 2);
      return SQL_SUCCESS;
    }
    default: {
      auto text_it = column_text_attributes().find({c.name, field});
      if (text_it != column_text_attributes().end()) {
        SQLSMALLINT len = put_wide(text_it->second, static_cast<SQLWCHAR*>(text), cap / 2);
        if (length) *length = static_cast<SQLSMALLINT>(len * 2);
        return SQL_SUCCESS;
      }
      auto it = column_attributes().find({c.name, field});
      if (it == column_attributes().end() && field != 17689)
        return fail(st, Diag{"HY091", 0, "descriptor field not answered by the script"});
      if (number) *number = it == column_attributes().end() ? 0 : it->second;
      return SQL_SUCCESS;
    }
  }
}

// ---- parameter arrays, rowsets, output parameters and described parameters --------------
// Row-wise parameter arrays (SQL_ATTR_PARAMSET_SIZE, SQL_ATTR_PARAM_BIND_TYPE; a row sent
// alone at SQL_ATTR_PARAM_BIND_OFFSET_PTR), rowsets fetched column-wise
// (SQL_ATTR_ROW_ARRAY_SIZE, SQL_ATTR_ROWS_FETCHED_PTR), output parameters written once
// SQLMoreResults has passed every result, and the parameters a statement describes.

namespace {

std::string& stmt_attrs_log() {
  static auto* log = new std::string;
  return *log;
}

// The output values of a statement, into its output and input-output markers.
void write_outputs(Stmt* st) {
  for (const auto& [n, v] : st->current.outputs) {
    auto it = st->params.find(n);
    if (it == st->params.end() || it->second.io_type == SQL_PARAM_INPUT) {
      fault("output value for marker " + std::to_string(n) + " not bound for output: " + st->sql);
      continue;
    }
    write_value(it->second, v, v == "<null>");
  }
}

}  // namespace

DRIVER_EXPORT SQLRETURN vyr_scripted_set_stmt_attr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  const auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value));
  switch (attr) {
    case SQL_ATTR_PARAMSET_SIZE: st->paramset_size = number ? number : 1; break;
    case SQL_ATTR_PARAM_BIND_TYPE: st->param_bind_type = number; break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: st->params_processed = static_cast<SQLULEN*>(value); return SQL_SUCCESS;
    case SQL_ATTR_PARAM_STATUS_PTR: st->param_status = static_cast<SQLUSMALLINT*>(value); return SQL_SUCCESS;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: st->param_offset = static_cast<SQLULEN*>(value); return SQL_SUCCESS;
    case SQL_ATTR_ROW_ARRAY_SIZE: st->row_array_size = number ? number : 1; break;
    case SQL_ATTR_ROWS_FETCHED_PTR: st->rows_fetched = static_cast<SQLULEN*>(value); return SQL_SUCCESS;
    default: break;
  }
  stmt_attrs_log() += std::to_string(attr) + "=" + std::to_string(number) + ";";
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLMoreResults(SQLHSTMT h) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (st->more_left > 0) {
    --st->more_left;
    st->open = false;
    return SQL_SUCCESS;
  }
  st->open = false;
  write_outputs(st);
  return SQL_NO_DATA;
}

DRIVER_EXPORT SQLRETURN SQLNumParams(SQLHSTMT h, SQLSMALLINT* count) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (count) *count = static_cast<SQLSMALLINT>(st->markers);
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLDescribeParam(SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT* sql_type, SQLULEN* size,
                                         SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  if (n < 1 || n > st->current.described_params.size()) return fail(st, Diag{"07009", 0, "parameter not described"});
  const Column& c = st->current.described_params[n - 1];
  if (sql_type) *sql_type = static_cast<SQLSMALLINT>(c.sql_type);
  if (size) *size = c.size;
  if (digits) *digits = static_cast<SQLSMALLINT>(c.digits);
  if (nullable) *nullable = c.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
  return SQL_SUCCESS;
}

DRIVER_EXPORT void vyr_scripted_output(int marker, const char* value, int more_results) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("output without an expected statement");
  Expectation& e = answering();
  if (value) e.outputs[marker] = value;
  if (more_results >= 0) e.more_results = more_results;
}

DRIVER_EXPORT void vyr_scripted_describe_param(int sql_type, long size, int digits) {
  const DriverLock driver_lock;
  if (script().expected.empty()) return fault("parameter without an expected statement");
  script().expected.back().described_params.push_back(Column{"", sql_type, SQLULEN(size), digits, true, {}});
}

DRIVER_EXPORT const char* vyr_scripted_stmt_attrs(int clear) {
  const DriverLock driver_lock;
  static std::string copy;
  copy = stmt_attrs_log();
  if (clear) stmt_attrs_log().clear();
  return copy.c_str();
}

// A text run at once: as a prepare followed by an execute.
DRIVER_EXPORT SQLRETURN SQLExecDirectW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER n) {
  const DriverLock driver_lock;
  ++script().counts[kExecDirect];
  SQLRETURN rc = SQLPrepareW(h, text, n);
  return SQL_SUCCEEDED(rc) ? SQLExecute(h) : rc;
}

// The type information of an SQL type: the script answers it as the statement
// "SQLGetTypeInfo(<type>)".
// The name of the statement's cursor, for a positioned update's WHERE CURRENT OF.
DRIVER_EXPORT SQLRETURN SQLGetCursorNameW(SQLHSTMT h, SQLWCHAR* name, SQLSMALLINT cap, SQLSMALLINT* length) {
  const DriverLock driver_lock;
  auto* st = static_cast<Stmt*>(h);
  const std::string answer = st->current.cursor_name.empty() ? "SQLCUR1" : st->current.cursor_name;
  const SQLSMALLINT n = put_wide(answer, name, cap);
  if (length) *length = n;
  return SQL_SUCCESS;
}

DRIVER_EXPORT SQLRETURN SQLGetTypeInfoW(SQLHSTMT h, SQLSMALLINT type) {
  const DriverLock driver_lock;
  const std::string text = "SQLGetTypeInfo(" + std::to_string(type) + ")";
  std::vector<SQLWCHAR> wide(text.begin(), text.end());
  wide.push_back(0);
  SQLRETURN rc = SQLPrepareW(h, wide.data(), SQL_NTS);
  return SQL_SUCCEEDED(rc) ? SQLExecute(h) : rc;
}
