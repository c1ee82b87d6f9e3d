/*
 * Builds DDL and DELETE text, runs it against a database instance, and reads table metadata back.
 * Names are pasted into the SQL rather than bound, so the entry points that take them from a
 * caller check them first. light_table_create_run, light_table_set_default_values and
 * light_table_add_unique_constraints paste from a DB_TABLE_METADATA without checking, so
 * light_check_table_description has to pass before them. Plain DDL goes through db_execute_ddlsql,
 * while deletes and statements with text parameters use a CliCursor that is closed before
 * returning.
 */
#include "vyr/light/odbc/light_table_ddl.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vyr/errors.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/column_def.h"
#include "vyr/common/state.h"
#include "vyr/light/odbc/names.h"

namespace {

// Bits of the privilege mask, which may be combined: 2 | 8 = 10 asks for SELECT and INSERT.
constexpr int32_t kSelect = 2, kUpdate = 4, kInsert = 8, kDelete = 16;

int run(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddlsql(inst, sql.c_str(), 0); }

// A column list "a, b,c": every entry must be a name.
int check_column_list(const VYRWCHAR* list) {
  // A missing list is a pointer error, but an empty entry, as in "a,,b" or after a trailing comma,
  // fails the name check instead. The split ignores quotes, so a quoted name that contains a comma
  // is cut in two and refused.
  if (!list || !list[0]) return QO_INVALID_POINTER;
  std::u16string all = list, part;
  size_t from = 0;
  for (;;) {
    size_t comma = all.find(u',', from);
    part = all.substr(from, comma == std::u16string::npos ? std::u16string::npos : comma - from);
    while (!part.empty() && part.front() == u' ') part.erase(part.begin());
    while (!part.empty() && part.back() == u' ') part.pop_back();
    if (int rc = light_check_sql_name(part.c_str())) return rc;
    if (comma == std::u16string::npos) return 0;
    from = comma + 1;
  }
}

// Walks the caller's order, not the bits, so the words come out in that sequence. Mask 12 with
// UPDATE before INSERT gives "UPDATE, INSERT". Bits without an entry are ignored, and an empty
// result means none matched.
std::u16string privilege_list(int32_t mask, std::initializer_list<std::pair<int32_t, const char16_t*>> order) {
  std::u16string out;
  for (const auto& [bit, word] : order)
    if (mask & bit) out += out.empty() ? std::u16string(word) : std::u16string(u", ") + word;
  return out;
}

// A text as the body of a quoted literal: its quotes doubled.
std::u16string quoted_literal(const VYRWCHAR* text) {
  // The caller adds the outer quotes and must pass a non-null text. O'Brien comes back as
  // O''Brien, so the quote inside cannot end the literal.
  std::u16string out;
  for (const VYRWCHAR* p = text; *p; ++p) {
    out += *p;
    if (*p == u'\'') out += u'\'';
  }
  return out;
}

}  // namespace

int light_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                             const VYRWCHAR* columns, int32_t unique, int32_t kind) {
  if (kind != 0) return QO_OPERATION_NOT_AVAILABLE;
  if (int rc = light_check_sql_names({table, index})) return rc;
  if (int rc = check_column_list(columns)) return rc;
  // Only the value 1 asks for a unique index; other values give a plain one. The column list is
  // pasted as the caller wrote it, which is why it was checked entry by entry above.
  std::u16string sql = unique == 1 ? u"CREATE UNIQUE INDEX " : u"CREATE  INDEX ";
  sql += std::u16string(index) + u" on " + table + u" (" + columns + u") ";
  return run(inst, sql);
}

int light_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                               int32_t kind) {
  if (kind != 0) return QO_OPERATION_NOT_AVAILABLE;
  if (count > 0 && !indexes) return QO_INVALID_POINTER;
  if (int rc = light_check_sql_names({table})) return rc;
  // The whole batch is checked before the first CREATE runs, so a bad name in the last entry is
  // found while there is still nothing to undo.
  for (int32_t i = 0; i < count; ++i) {
    if (indexes[i].column_count <= 0 || !indexes[i].column_names) return QO_INVALID_POINTER;
    if (int rc = light_check_sql_names({indexes[i].index_name})) return rc;
    for (int16_t c = 0; c < indexes[i].column_count; ++c)
      if (int rc = light_check_sql_names({indexes[i].column_names[c]})) return rc;
  }
  for (int32_t i = 0; i < count; ++i) {
    const DB_INDEX_DESC& d = indexes[i];
    std::u16string sql = d.unique == 1 ? u"CREATE UNIQUE INDEX " : u"CREATE  INDEX ";
    sql += std::u16string(d.index_name) + u" on " + table + u" ( ";
    for (int16_t c = 0; c < d.column_count; ++c) {
      sql += c ? u"," : u" ";
      sql += d.column_names[c];
    }
    sql += u")";
    if (int rc = run(inst, sql)) {
      // Undo only what this call made: the index that failed may be someone else's.
      for (int32_t j = i - 1; j >= 0; --j)
        run(inst, u"DROP INDEX " + std::u16string(indexes[j].index_name) + u" ON " + table);
      // The caller gets the code of the failed CREATE; the results of the drops are not looked at.
      // A failure at i = 2 drops index 1, then index 0.
      return rc;
    }
  }
  return 0;
}

int light_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                             const VYRWCHAR* grantee) {
  if (int rc = light_check_sql_names({table, grantee})) return rc;
  // Exactly the rights asked for: a grant never gives more than the caller named.
  const std::u16string rights =
      privilege_list(mask, {{kUpdate, u"UPDATE"}, {kInsert, u"INSERT"}, {kDelete, u"DELETE"}, {kSelect, u"SELECT"}});
  // A mask with none of the four bits would leave a GRANT without a privilege, so it is refused
  // before any SQL is built.
  if (rights.empty()) return QO_INVALID_PARAM_VALUE;
  std::u16string sql = u"GRANT " + rights + u" ON " + table + u" TO " + grantee;
  if (with_grant_option) sql += u" WITH GRANT OPTION";
  int rc = run(inst, sql);
  // Only the permission code is translated, so callers can tell a refused grant from other
  // failures, which pass through unchanged.
  return rc == QO_NO_PERMISSIONS ? QO_GRANT_REFUSED : rc;
}

int light_table_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
  // Exactly the rights asked for: a revoke that answers 0 has taken every one of them.
  if (!(mask & (kSelect | kUpdate | kInsert | kDelete))) return QO_NOTHING_TO_REVOKE;
  // The mask was tested before the names, so a mask without known bits answers
  // QO_NOTHING_TO_REVOKE even if a name is bad, and the list of rights below cannot be empty.
  if (int rc = light_check_sql_names({table, grantee})) return rc;
  const std::u16string rights =
      privilege_list(mask, {{kSelect, u"SELECT"}, {kUpdate, u"UPDATE"}, {kInsert, u"INSERT"}, {kDelete, u"DELETE"}});
  int rc = run(inst, u"REVOKE " + rights + u" ON " + table + u" FROM " + grantee);
  return rc == QO_NO_PERMISSIONS ? QO_GRANT_REFUSED : rc;
}

int light_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view, const VYRWCHAR* default_owner) {
  if (int rc = light_check_sql_names({view})) return rc;
  // Each buffer has one unit more than the longest name for the terminator.
  VYRWCHAR owner[LIGHT_OWNER_LEN + 1] = {}, name[LIGHT_TABLE_LEN + 1] = {};
  if (int rc = light_parse_table_name(inst, view, default_owner, nullptr, owner, name, nullptr)) return rc;
  // The statement uses the parsed parts, not the caller's text. Owner S and name V give S.V; with
  // an empty owner the dot is left out too.
  int rc = run(inst, u"DROP VIEW " + std::u16string(owner) + (owner[0] ? u"." : u"") + name);
  // DROP VIEW on a missing view can come back as a missing table, so that code is turned into the
  // one for views.
  return rc == QO_TABLE_NOEXIST ? QO_VIEW_NOEXIST : rc;
}

// Names and default texts of a description pass the rules before any statement.
int light_check_table_description(const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    // Skipped columns are not checked here; the functions that set defaults and unique constraints
    // pass over them as well.
    if (c.column_type == kLightSkippedColumn) continue;
    if (int rc = light_check_sql_name(c.name)) return rc;
    // Date defaults are exempt because light_table_set_default_values wraps them in a quoted
    // literal with their quotes doubled. Other defaults are pasted as they are, so each must be a
    // single expression.
    if (c.default_text && c.default_text[0] && c.column_type != DB_CT_DATE &&
        !light_sql_is_one_expression(c.default_text))
      return QO_INVALID_PARAM_VALUE;
  }
  for (int32_t i = 0; i < m.pk_column_count; ++i)
    if (int rc = light_check_sql_name(m.pk_columns[i])) return rc;
  // A constraint that starts with "(Unnamed Index)" is a marker, not a name, and would fail the
  // name check. light_table_create_run tests the same prefix to leave out the CONSTRAINT clause,
  // so the two tests must stay alike.
  if (m.pk_column_count > 0 && m.pk_constraint[0] && std::u16string(m.pk_constraint).rfind(u"(Unnamed Index)", 0) != 0)
    if (int rc = light_check_sql_name(m.pk_constraint)) return rc;
  return 0;
}

// Completes a CREATE TABLE whose column list is still open in sql, then runs it. For key PK_T on A
// and B with "," as separator it appends ", CONSTRAINT PK_T PRIMARY KEY ( A,B ) " and then the
// bracket that closes the table.
int light_table_create_run(DB_INSTANCE* inst, std::u16string sql, const DB_TABLE_METADATA& m,
                           const char16_t* separator) {
  if (m.pk_column_count > 0) {
    const std::u16string key = m.pk_constraint;
    sql += !key.empty() && key.rfind(u"(Unnamed Index)", 0) != 0 ? u", CONSTRAINT " + key + u" PRIMARY KEY ("
                                                                 : std::u16string(u", PRIMARY KEY (");
    for (int32_t k = 0; k < m.pk_column_count; ++k) sql += (k ? separator : u" ") + std::u16string(m.pk_columns[k]);
    sql += u" ) ";
  }
  sql += u" ) ";
  const int rc = run(inst, sql);
  if (rc != 0)
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "S_table_create_with_metadata (%U) = %d\n", sql.c_str(),
                     rc);
  return rc;
}

// Runs one ALTER TABLE per column that has a default and stops at the first failure. Defaults set
// before the failure are not undone here.
int light_table_set_default_values(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    if (!c.default_text || c.column_type == kLightSkippedColumn) continue;
    std::u16string sql = u" ALTER TABLE " + std::u16string(table) + u" ADD " + c.name + u" DEFAULT ";
    if (c.column_type == DB_CT_DATE) {
      const std::u16string text = c.default_text;
      // The text itself decides the literal: a dash and a colon make a TIMESTAMP, a dash alone a
      // DATE, and no dash a TIME, so 10:30 becomes TIME '10:30'.
      const bool dash = text.find(u'-') != std::u16string::npos, colon = text.find(u':') != std::u16string::npos;
      sql += (dash && colon ? u"TIMESTAMP '" : dash ? u"DATE '" : u"TIME '") + quoted_literal(c.default_text) + u"' ";
    } else {
      sql += std::u16string(c.default_text) + u" ";
    }
    if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) {
      MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "error setting default value for table %U, column %U.\n", table,
                       c.name);
      return rc;
    }
  }
  return 0;
}

int light_table_add_unique_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_TABLE_METADATA& m) {
  for (int32_t i = 0; i < m.column_count; ++i) {
    const DB_COLUMN_METADATA& c = m.columns[i];
    // Each flagged column gets its own constraint: flags on A and B make two statements, not one
    // constraint over the pair.
    if (!c.unique || c.column_type == kLightSkippedColumn) continue;
    std::u16string sql = u" ALTER TABLE " + std::u16string(table) + u" ADD UNIQUE ( " + c.name + u" ) ";
    if (int rc = db_execute_ddlsql(inst, sql.c_str(), 0)) return rc;
  }
  return 0;
}

// Leading blanks and a leading "where " dropped; null when nothing is left.
const VYRWCHAR* light_skip_where(const VYRWCHAR* text) {
  // The result points into text and is not a copy, so it is valid only as long as text is.
  if (!text) return nullptr;
  const VYRWCHAR* p = text;
  while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  static const char kWhere[] = "where";
  int i = 0;
  // Compares without regard to case. The terminator of a shorter text matches no letter, so the
  // loop stops there and never reads past the end.
  for (; i < 5; ++i) {
    char16_t c = p[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != char16_t(kWhere[i])) break;
  }
  // The word must be followed by a blank or a bracket, so a column called whereabouts keeps its
  // name while "WHERE(a=1)" becomes "(a=1)".
  if (i == 5 && (p[5] == u' ' || p[5] == u'\t' || p[5] == u'\n' || p[5] == u'(')) {
    p += 5;
    while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  }
  return *p ? p : nullptr;
}

int light_delete_where(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!table) return QO_INVALID_POINTER;
  if (int rc = light_check_sql_name(table)) return rc;
  const VYRWCHAR* condition = light_skip_where(where);
  if (condition && !light_sql_is_one_expression(condition)) return QO_INVALID_PARAM_VALUE;
  std::u16string sql = u"DELETE FROM ";
  sql += table;
  sql += u" WHERE ";
  // No condition means every row: a null or blank where ends up here and empties the table.
  // Callers that want a filter must make sure they pass one.
  sql += condition ? condition : u"1 = 1";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.execute();
  // A DELETE that matches nothing still executes without error, so it gets a code of its own,
  // which light_delete_by_keys depends on.
  if (rc == 0 && cursor.touchedNoRow()) rc = QO_NO_ROWS_DELETED;
  cursor.close();
  return rc;
}

int light_delete_by_keys(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* key_column, const int64_t* ids,
                         int32_t count) {
  // Upper limit for the ids in one IN list: 320 ids run as three deletes of 150, 150 and 20. A
  // count of 0 runs nothing and returns 0.
  constexpr int32_t kKeyBatch = 150;
  if (count > 0 && !ids) return QO_INVALID_POINTER;
  if (int rc = light_check_sql_name(key_column)) return rc;
  bool deleted = false;
  int rc = 0;
  for (int32_t first = 0; first < count; first += kKeyBatch) {
    const int32_t last = first + kKeyBatch < count ? first + kKeyBatch : count;
    std::u16string condition = key_column;
    condition += u" IN (";
    for (int32_t i = first; i < last; ++i) {
      // Formatted integers hold only digits and a minus sign, so they can be pasted without a
      // check. Ids 7 and 9 on column ID give "ID IN (7,9)", the last one closing the bracket.
      const std::string number = std::to_string(static_cast<long long>(ids[i]));
      condition.append(number.begin(), number.end());
      condition += i + 1 < last ? u"," : u")";
    }
    rc = light_delete_where(inst, table, condition.c_str());
    if (rc == 0)
      deleted = true;
    else if (rc != QO_NO_ROWS_DELETED)
      return rc;
  }
  // rc holds the answer of the last batch. If that batch matched nothing but an earlier one
  // deleted rows, the call as a whole succeeded. Other errors have already returned from the loop,
  // with earlier batches not undone here.
  if (rc == QO_NO_ROWS_DELETED && deleted) rc = 0;
  return rc;
}

// Builds what follows the type in a column definition. A nullable column without a default gets an
// empty tail, and a NOT NULL integer gets " NOT NULL DEFAULT  0 ". On failure the tail already
// holds " NOT NULL" and must not be used.
int light_new_column_tail(const DB_COLUMN_METADATA& c, std::u16string* tail) {
  const int32_t type = c.column_type;
  tail->clear();
  if (c.nullable == 0) *tail += u" NOT NULL";
  if (c.default_text && c.default_text[0]) {
    *tail += u" DEFAULT " + std::u16string(c.default_text);
  } else if (c.nullable == 0) {
    if (type == DB_CT_SMALLINT || type == DB_CT_INTEGER || type == DB_CT_FLOAT || type == DB_CT_DOUBLE ||
        type == DB_CT_INT64)
      *tail += u" DEFAULT  0 ";
    else if (type == DB_CT_STRING || type == DB_CT_NSTRING)
      *tail += u" DEFAULT  '' ";
    else if (type == DB_CT_UUID)
      *tail += u" DEFAULT  '{00000000-0000-0000-0000-000000000000}' ";
    else  // no fill value for existing rows: a NOT NULL column of this kind needs a default
      return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

int light_metadata_columns(DB_INSTANCE* inst, DB_TABLE_METADATA* m, DB_COLUMN_DEF* defs, int16_t count,
                           int32_t storage, LightShapeFlagsProbe probe) {
  // At least one element is requested, so a null result can only mean lack of memory. This
  // function owns defs from here on and frees it on success and failure alike; callers must not
  // use it afterwards.
  m->columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(count > 0 ? size_t(count) : 1, sizeof(DB_COLUMN_METADATA)));
  if (!m->columns) {
    std::free(defs);
    return QO_OUT_OF_MEMORY;
  }
  m->column_count = count;
  int rc = 0;
  for (int16_t i = 0; i < count && rc == 0; ++i) {
    DB_COLUMN_METADATA& c = m->columns[i];
    vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, defs[i].name);
    c.column_type = defs[i].type;
    c.nullable = defs[i].nullable;
    c.size = defs[i].size;
    c.decimal_digits = defs[i].decimal_digits;
    c.has_decimals = defs[i].decimal_digits > 0 ? 1 : 0;
    if (c.column_type == DB_CT_SHAPE) {
      c.spatial_kind = storage;
      // The probe runs once the entry's other fields are set. A nonzero code ends the loop,
      // leaving the later entries zeroed and the array in m.
      rc = probe(inst, m, i);
    }
  }
  std::free(defs);
  return rc;
}

int light_metadata_key_column(DB_TABLE_METADATA* m, int32_t position, const VYRWCHAR* column, const VYRWCHAR* key) {
  // Positions come from the DBMS: each must be a slot of a key of at most 64 columns.
  if (position < 1 || position > 64) return QO_INVALID_PARAM_VALUE;
  // Positions count from 1 and may arrive out of order. Position 3 on an empty key grows it to
  // three slots, with the first two zeroed until their own rows come.
  if (position > m->pk_column_count) {
    auto* grown = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(
        std::realloc(m->pk_columns, size_t(position) * sizeof(VYRWCHAR[DB_METADATA_NAME_LEN])));
    // A failed realloc keeps the old block, which m still points to, so nothing is lost or leaked.
    if (!grown) return QO_OUT_OF_MEMORY;
    for (int32_t i = m->pk_column_count; i < position; ++i) std::memset(grown[i], 0, sizeof grown[i]);
    m->pk_columns = grown;
    m->pk_column_count = position;
  }
  vyr::core::wcopy(m->pk_columns[position - 1], DB_METADATA_NAME_LEN, column);
  vyr::core::wcopy(m->pk_constraint, DB_METADATA_TABLE_LEN, key);
  return 0;
}

int light_check_sql_names(std::initializer_list<const VYRWCHAR*> names) {
  for (const VYRWCHAR* n : names) {
    // Null is a pointer error here, whereas light_check_sql_name alone would answer
    // QO_INVALID_NAME.
    if (!n) return QO_INVALID_POINTER;
    if (int rc = light_check_sql_name(n)) return rc;
  }
  return 0;
}

int light_run_with_texts(DB_INSTANCE* inst, std::u16string_view sql, std::initializer_list<LightText> texts) {
  std::vector<vyr::common::CursorParam> markers;
  for (const LightText& t : texts) markers.push_back({DB_CT_NSTRING, t.size});
  vyr::odbc::CliCursor cursor;
  // The marker types and sizes are passed with the prepare, so they are collected from the texts
  // beforehand.
  int rc = cursor.prepareWithParams(inst, nullptr, sql, markers);
  int n = 1;
  for (const LightText& t : texts)
    if (rc == 0) rc = cursor.setWString(n++, 0, t.text);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0 && cursor.touchedNoRow()) rc = QO_NO_MORE_ROWS;
  cursor.close();
  return rc;
}

// Expects a cursor already prepared with a query whose first column is an integer count. The
// cursor is closed on return, and is_view is left as it was if reading fails.
int light_metadata_read_is_view(vyr::odbc::CliCursor* cursor, DB_TABLE_METADATA* m) {
  int32_t views = 0;
  const vyr::common::CursorParam count[] = {{DB_CT_INTEGER, 0}};
  int rc = cursor->readColumnsAs(count);
  if (rc == 0) rc = cursor->execute();
  if (rc == 0) rc = cursor->getInt(1, nullptr, &views);
  // No row counts as zero views, so the table is then marked as not a view.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  cursor->close();
  if (rc == 0) m->is_view = views != 0 ? 1 : 0;
  return rc;
}

int light_metadata_read_key(vyr::odbc::CliCursor* cursor, DB_TABLE_METADATA* m, int32_t first) {
  // Drops the key from an earlier read first, so that light_metadata_key_column grows the array
  // from nothing.
  m->pk_constraint[0] = 0;
  m->pk_column_count = 0;
  std::free(m->pk_columns);
  m->pk_columns = nullptr;
  VYRWCHAR key[DB_METADATA_TABLE_LEN] = {}, column[LIGHT_COLUMN_LEN + 1] = {};
  int32_t position = 0;
  const vyr::common::CursorParam columns[] = {
      {DB_CT_NSTRING, DB_METADATA_TABLE_LEN - 2}, {DB_CT_NSTRING, LIGHT_COLUMN_LEN - 1}, {DB_CT_INTEGER, 0}};
  int rc = cursor->readColumnsAs(columns);
  if (rc == 0) rc = cursor->execute();
  // The first row is read straight after execute, and fetch moves on only at the end of a pass.
  // The loop ends on any nonzero code; running out of rows is the normal end and becomes 0 below.
  while (rc == 0) {
    rc = cursor->getWString(1, nullptr, key, DB_METADATA_TABLE_LEN - 1);
    if (rc == 0) rc = cursor->getWString(2, nullptr, column, LIGHT_COLUMN_LEN);
    if (rc == 0) rc = cursor->getInt(3, nullptr, &position);
    // first is the number the catalogue gives to the first key column, so both 0-based and 1-based
    // positions land on 1: 0 - 0 + 1 and 1 - 1 + 1.
    if (rc == 0) rc = light_metadata_key_column(m, position - first + 1, column, key);
    if (rc == 0) rc = cursor->fetch();
  }
  cursor->close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

