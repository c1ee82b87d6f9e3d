/*
 * Builds and runs the SQL that reads and changes a versioned table through its base, adds and
 * deletes tables. db_delta_names turns a registration into checked and quoted names, and
 * statements are then put together in a DeltaSql, which carries the text and its 64-bit parameters
 * side by side. db_delta_prepare binds those parameters in order, and the exec and select
 * functions all go through it. Lineage conditions that arrive as text are matched against a narrow
 * grammar, or parsed to numbers, before they join a statement.
 */
#include "versioning/pg_delta_sql.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// Null becomes an empty string, which delta_plain_identifier then rejects.
std::string narrow_delta_text(const VYRWCHAR* w) {
  std::string s;
  if (w) s = vyr::core::narrow(w);
  return s;
}

// Accepts 1 to 63 characters: letters and '_' anywhere, digits and '$' only after the first, so
// "a12" passes and "12a" does not.
bool delta_plain_identifier(const std::string& s) {
  if (s.empty() || s.size() > 63) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool ok = std::isalpha(c) || c == '_' || (i > 0 && (std::isdigit(c) || c == '$'));
    if (!ok) return false;
  }
  return true;
}

std::string fold_delta_name(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The engine's own lineage subquery: a fixed head over the lineage table aliased l,
// conditions on l's columns compared with markers or integers, nothing else.
bool engine_lineage_text(const std::string& t) {
  static const char* head = "SELECT l.lineage_id FROM ";
  if (t.compare(0, std::char_traits<char>::length(head), head) != 0) return false;
  // With quotes, parentheses, semicolons, '-' and '/' refused, the text can hold no literal, call,
  // nested query, comment or second statement.
  for (char c : t)
    if (c == ';' || c == '\'' || c == '"' || c == '-' || c == '/' || c == '(' || c == ')') return false;
  size_t l = t.find(" l WHERE ");
  if (l == std::string::npos) return false;
  // Table name: schema.vyr_state_lineages with identifier parts.
  std::string table = t.substr(std::char_traits<char>::length(head), l - std::char_traits<char>::length(head));
  size_t dot = table.find('.');
  if (dot == std::string::npos || !delta_plain_identifier(table.substr(0, dot)) ||
      table.substr(dot + 1) != "vyr_state_lineages")
    return false;
  // The conditions: words from a small vocabulary only.
  std::string rest = t.substr(l + 9), word;
  // Accepts the listed words, plain integers such as "17" and markers such as "$2"; a lone "$"
  // fails. Empty words come from runs of blanks and are ignored.
  auto allowed = [](const std::string& w) {
    if (w.empty()) return true;
    static const char* words[] = {"l.lineage_name", "l.lineage_id", "AND", "=", "<=", ">=", "<", ">"};
    for (const char* a : words)
      if (w == a) return true;
    size_t i = w[0] == '$' ? 1 : 0;
    if (i == 0 && w[0] == '-' ) i = 1;
    if (i >= w.size()) return false;
    for (; i < w.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
    return true;
  };
  // The added blank makes the loop check the last word too.
  for (char c : rest + " ") {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!allowed(word)) return false;
      word.clear();
    } else {
      word += c;
    }
  }
  return true;
}

}  // namespace

// The delta tables are named by registration id: registration 12 has "a12" and "d12" in the
// owner's schema. `out` is filled only after all names passed, and an absent row-id column has its
// own error code.
int db_delta_names(const DB_REGINFO* r, DeltaNames* out) {
  if (!r || !out) return QO_INVALID_POINTER;
  std::string owner = fold_delta_name(narrow_delta_text(r->owner)), table = fold_delta_name(narrow_delta_text(r->table_name));
  std::string rowid = fold_delta_name(narrow_delta_text(r->rowid_column));
  if (!delta_plain_identifier(owner) || !delta_plain_identifier(table)) return QO_INVALID_NAME;
  if (rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  if (!delta_plain_identifier(rowid)) return QO_INVALID_NAME;
  out->schema = owner;
  out->adds_bare = "a" + std::to_string(r->registration_id);
  out->deletes_bare = "d" + std::to_string(r->registration_id);
  out->base = db_quote_identifier(owner) + "." + db_quote_identifier(table);
  out->adds = db_quote_identifier(owner) + "." + db_quote_identifier(out->adds_bare);
  out->deletes = db_quote_identifier(owner) + "." + db_quote_identifier(out->deletes_bare);
  out->rowid = db_quote_identifier(rowid);
  return 0;
}

int db_delta_state_ids(const VYRWCHAR* text, std::vector<int64_t>* out) {
  if (!text || !out) return QO_INVALID_POINTER;
  std::string t = narrow_delta_text(text), item;
  std::vector<int64_t> ids;
  for (size_t i = 0; i <= t.size(); ++i) {
    // A comma is supplied past the end so that the last item is stored like the others: "5, 12"
    // gives 5 and 12.
    char c = i < t.size() ? t[i] : ',';
    if (c == ' ' || c == '\t') continue;
    if (c != ',') {
      if (!(std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && item.empty()))) return QO_SQL_SYNTAX_ERROR;
      item += c;
      continue;
    }
    // from_chars, not stoll: a 19-digit item past the 64-bit range is bad input, not a throw.
    int64_t id = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
    // Rejects an empty item, as in "5,,6" or an empty text, a lone "-", and values outside 64
    // bits. `out` is left unchanged then.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size()) return QO_SQL_SYNTAX_ERROR;
    ids.push_back(id);
    item.clear();
  }
  *out = std::move(ids);
  return 0;
}

// Writes the list anew from the parsed numbers, so none of the caller's own characters reach the
// SQL: " 5, 12" becomes "5,12".
int db_delta_state_list(const VYRWCHAR* text, std::string* out) {
  if (!text || !out) return QO_INVALID_POINTER;
  std::vector<int64_t> ids;
  if (int rc = db_delta_state_ids(text, &ids)) return rc;
  std::string list;
  for (size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
  *out = list;
  return 0;
}

int DeltaSql::lineage(const DB_LINEAGE_SUBQUERY* q) {
  if (!q || !q->text) return QO_INVALID_POINTER;
  std::string t = narrow_delta_text(q->text);
  if (!q->bind) {
    // Unbound: the lineage subquery with its numbers inline, or a plain list of state ids.
    if (t.compare(0, 7, "SELECT ") == 0) {
      // A marker here would have no value bound to it, so an unbound subquery containing '$' is
      // refused.
      if (!engine_lineage_text(t) || t.find('$') != std::string::npos) return QO_SQL_SYNTAX_ERROR;
      text += t;
      return 0;
    }
    std::string list;
    if (int rc = db_delta_state_list(q->text, &list)) return rc;
    text += list;
    return 0;
  }
  if (!engine_lineage_text(t)) return QO_SQL_SYNTAX_ERROR;
  // Copies the text and replaces each marker by a call to bind, because the subquery's own numbers
  // 1 to 3 need not fit its place in the larger statement. A marker that appears twice is bound
  // twice.
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '$') {
      text += t[i];
      continue;
    }
    size_t j = i + 1;
    int k = 0;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) k = k * 10 + (t[j++] - '0');
    switch (k) {
      case 1: bind(q->lineage_name); break;
      case 2: bind(q->high_id); break;
      case 3: bind(q->low_id); break;
      default: return QO_SQL_SYNTAX_ERROR;
    }
    // Continues after the marker's digits, once the loop has added its one.
    i = j - 1;
  }
  return 0;
}

// Each parameter is an 8-byte integer; params[0] is bound as number 1, so the order of bind calls
// must follow the markers in the text.
int db_delta_prepare(DB_INSTANCE* inst, DBCursor& cur, const DeltaSql& sql) {
  std::vector<PgParamDef> defs(sql.params.size(), PgParamDef{PG_CT_INT64, 8});
  std::u16string w = from_utf8(sql.text);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), int(defs.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < sql.params.size(); ++i) rc = cur.setInt64(int(i) + 1, 0, sql.params[i]);
  return rc;
}

int db_delta_exec(DB_INSTANCE* inst, const DeltaSql& sql, int32_t* rows, bool savepoint) {
  DBCursor cur;
  int32_t n = 0;
  if (!savepoint) cur.disableSavepoint();
  int rc = db_delta_prepare(inst, cur, sql);
  if (rc == 0) rc = cur.executeCount(&n);
  // A statement that touches no rows is a success with count 0.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rows) *rows = n;
  cur.close();
  return rc;
}

// A NULL result is returned as 0; on failure `out` keeps its old value.
int db_delta_select_int64(DB_INSTANCE* inst, const DeltaSql& sql, int64_t* out) {
  DBCursor cur;
  int rc = db_delta_prepare(inst, cur, sql);
  if (rc == 0) rc = cur.executeRowset(1);
  if (rc == 0) {
    int ind = 0;
    int64_t v = 0;
    cur.getInt64(1, &ind, &v);
    *out = ind ? 0 : v;
  }
  cur.close();
  return rc;
}

// Calls `row` once for each row with an array of three values, valid only during that call. NULLs
// and columns beyond `columns` are 0.
int db_delta_select_rows(DB_INSTANCE* inst, const DeltaSql& sql, int columns,
                         const std::function<void(const int64_t*)>& row) {
  if (columns < 1 || columns > 3) return QO_INVALID_PARAM_VALUE;
  DBCursor cur;
  int rc = db_delta_prepare(inst, cur, sql);
  if (rc == 0) rc = cur.executeRowset(100);
  // executeRowset delivers the first row, so fetch runs only after a row was handled. Running out
  // of rows ends the loop and is turned into 0 below.
  for (; rc == 0; rc = cur.fetch()) {
    int64_t v[3] = {0, 0, 0};
    for (int c = 0; c < columns; ++c) {
      int ind = 0;
      int64_t x = 0;
      if ((rc = cur.getInt64(c + 1, &ind, &x)) != 0) break;
      v[c] = ind ? 0 : x;
    }
    if (rc != 0) break;
    row(v);
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::pg

#include "catalog/pg_systab_util.h"

namespace vyr::pg {

// Quotes the names in place, ready for db_delta_version_view, which inserts them as they stand.
int db_delta_columns(DB_INSTANCE* inst, const DeltaNames& n, std::vector<std::string>* out) {
  int rc = db_delta_column_names(inst, n, out);
  for (std::string& c : *out) c = db_quote_identifier(c);
  return rc;
}

int db_delta_column_names(DB_INSTANCE* inst, const DeltaNames& n, std::vector<std::string>* out) {
  DBCursor cur;
  // The statement is only prepared, not executed; its description supplies the column names in
  // table order.
  std::u16string sql = from_utf8("SELECT * FROM " + n.base + " WHERE 1 = 0");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (rc == 0) rc = cur.getColumnDefs(&count, &defs, nullptr, nullptr);
  out->clear();
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    std::string name;
    name = vyr::core::narrow(defs[i].name);
    out->push_back(name);
  }
  std::free(defs);
  cur.close();
  return rc;
}

// Appends a subquery named v that shows the table as of `state`: base rows, with state 0, and
// added rows of the lineage's states up to it, each without those deleted in these states. An
// added row is matched by row id and by its own state, so if row 5 was added in state 3 and
// replaced in state 7, a deletion that names state 3 hides only the older version.
void db_delta_version_view(DB_INSTANCE* inst, const DeltaNames& n, const std::vector<std::string>& columns,
                           int64_t lineage, int64_t state, DeltaSql* sql) {
  std::string list;
  for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + c;
  // Used three times, and each use binds lineage and state again, which makes six parameters in
  // all.
  auto lineage_ids = [&](DeltaSql& s) {
    s << "SELECT l.lineage_id FROM " << db_systab_name(inst, "vyr_state_lineages") << " l WHERE l.lineage_name = ";
    s.bind(lineage) << " AND l.lineage_id <= ";
    s.bind(state);
  };
  *sql << "(SELECT " << list << ", 0::bigint AS vyr_state_id FROM " << n.base << " b WHERE NOT EXISTS (SELECT 1 FROM "
       << n.deletes << " d WHERE d.vyr_deletes_row_id = b." << n.rowid << " AND d.deleted_at IN (";
  lineage_ids(*sql);
  *sql << ")) UNION ALL SELECT " << list << ", a.vyr_state_id FROM " << n.adds << " a WHERE a.vyr_state_id IN (";
  lineage_ids(*sql);
  *sql << ") AND NOT EXISTS (SELECT 1 FROM " << n.deletes << " d WHERE d.vyr_deletes_row_id = a." << n.rowid
       << " AND d.vyr_state_id = a.vyr_state_id AND d.deleted_at IN (";
  lineage_ids(*sql);
  *sql << "))) v";
}

}  // namespace vyr::pg
