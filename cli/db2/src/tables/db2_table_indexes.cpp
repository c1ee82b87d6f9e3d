// Attribute indexes of DB2 tables: one made from a column list or several from index
// descriptions (with a DBTUNE keyword's index storage, and the archive period in the key
// of a unique index on an archived table that is not multiversioned), a table's indexes
// described from the catalogue, an index dropped, the table of an index. Every name a
// client gives goes into DDL as an identifier DB2 takes, never as written text.
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_index_catalogue.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_table_catalogue.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_indexes.h"
#include "tables/db2_table_names.h"
#include "tables/db2_table_triggers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_cache_fill.h"
#include "vyr/cli/tables/index_lists.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kArchived = 0x40000;
constexpr int32_t kMultiversioned = 0x8;
constexpr int32_t kAIndexUser = 8;  // the adds tables' index storage

// What an index of the table takes from its registration and the keyword.
struct IndexStorage {
  bool archive_key = false;  // an archived table that is not multiversioned
  Text clause;               // the keyword's index storage
};

int read_index_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* keyword, int32_t kind, IndexStorage* s) {
  vyr::common::RegistrationSummary reg;
  if (vyr::cli::db_layer_registration_by_name(inst, table, &reg) != 0) reg = {};
  s->archive_key = (reg.flags & kArchived) && !(reg.flags & kMultiversioned);
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg.flags, keyword, &k)) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  s->clause = vyr::core::wstr(
      vyr::common::db_dbtune_param_get_string(k, kind == DB_TABLE_KIND_ADDS ? kAIndexUser : kB_INDEX_USER));
  if (vyr::common::db_dbtune_clause_ends_ddl(s->clause)) return QO_INVALID_PARAM_VALUE;
  return 0;
}

// The key's end: the archive period joins a unique key of an archived table.
Text index_key_end(const IndexStorage& s, bool unique) { return s.archive_key && unique ? u", KWX_TO_DATE) " : u") "; }

int index_table_object(const VYRWCHAR* table, Text* out) {
  *out = vyr::core::wstr(table);
  return db_table_name_as_given(*out) ? 0 : int(QO_INVALID_NAME);
}

// The columns of a comma-separated list, each an identifier DB2 takes.
int index_column_list(const VYRWCHAR* columns, Text* out) {
  const Text text = vyr::core::wstr(columns);
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u',', start);
    Text item = text.substr(start, end == Text::npos ? Text::npos : end - start);
    while (!item.empty() && item.front() == u' ') item.erase(0, 1);
    while (!item.empty() && item.back() == u' ') item.pop_back();
    const Text column = db_statement_part(item);
    if (column.empty()) return QO_INVALID_NAME;
    *out += (out->empty() ? u"" : u",") + column;
    if (end == Text::npos) return 0;
    start = end + 1;
  }
}

// A statement run on its own statement of the primary connection; the DBMS's record of a
// failure, or an empty state.
struct Ran {
  int rc = 0;
  DB_CLI_ERROR record{};
};
Ran run_index_ddl(DB_INSTANCE* inst, const Text& sql) {
  Ran out;
  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = st.executeBound();
  if (!SQL_SUCCEEDED(r)) {
    db_cli_get_diag_record(&out.record, inst, st.statement(), r);
    out.rc = r;
  }
  return out;
}

// -51 with the DBMS's record as the extended error, the table named after its message.
int index_failure(DB_INSTANCE* inst, const Ran& ran, const Text& table) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_index() Execute Error (%d)\n", ran.rc);
  db_cli_set_instance_xerr(inst, ran.record);
  const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + table + u")";
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
  return QO_DB_IO_ERROR;
}

int create_one_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
               int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  Text object, keys;
  if (int rc = index_table_object(table, &object)) return rc;
  const Text name = db_statement_part(vyr::core::wstr(index));
  if (name.empty()) return QO_INVALID_NAME;
  if (int rc = index_column_list(columns, &keys)) return rc;
  IndexStorage s;
  if (int rc = read_index_storage(inst, table, keyword, kind, &s)) return rc;
  const Text sql = u"CREATE " + Text(unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + name + u" on " + object + u" (" +
                   keys + u" " + index_key_end(s, unique == 1) + s.clause;
  const Ran ran = run_index_ddl(inst, sql);
  (void)DB_trans_def_commit(inst);
  if (ran.rc == 0) return 0;
  const std::string state = vyr::core::narrow(ran.record.sqlstate);
  // An index of that name is no map of its own here: a DBMS failure like any other.
  if (state == "42S02") return QO_TABLE_NOEXIST;
  if (state == "42S22" || ran.record.native == -107) return QO_COLUMN_NOEXIST;
  if (state == "42S11") return QO_INDEX_EXISTS;
  return index_failure(inst, ran, object);
}

int create_described_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* list,
                const VYRWCHAR* keyword, int32_t kind) {
  Text object;
  if (int rc = index_table_object(table, &object)) return rc;
  IndexStorage s;
  if (int rc = read_index_storage(inst, table, keyword, kind, &s)) return rc;
  std::vector<Text> made;
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    const DB_INDEX_DESC& d = list[i];
    const Text name = db_statement_part(vyr::core::wstr(d.index_name));
    if (name.empty() || d.column_count < 1 || !d.column_names) {
      rc = name.empty() ? int(QO_INVALID_NAME) : int(QO_INVALID_PARAM_VALUE);
      break;
    }
    Text sql = u"CREATE " + Text(d.unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + name + u" on " + object + u" ( ";
    for (int16_t c = 0; c < d.column_count && rc == 0; ++c) {
      const Text column = db_statement_part(vyr::core::wstr(d.column_names[c]));
      if (column.empty()) rc = QO_INVALID_NAME;
      const bool ascending = !d.sort_orders || d.sort_orders[c] == 1;
      sql += (c ? u"," : u"") + column + u" " + (ascending ? u"" : u"DESC");
    }
    if (rc != 0) break;
    sql += index_key_end(s, d.unique == 1) + s.clause;
    const Ran ran = run_index_ddl(inst, sql);
    (void)DB_trans_def_commit(inst);
    if (ran.rc == 0) {
      made.push_back(name);
      continue;
    }
    const std::string state = vyr::core::narrow(ran.record.sqlstate);
    if (state == "42S02") rc = QO_TABLE_NOEXIST;
    else if (state == "42S22") rc = QO_COLUMN_NOEXIST;
    else if (state == "42710" || state == "42S11") rc = QO_INDEX_EXISTS;
    else rc = index_failure(inst, ran, object);
  }
  if (rc == 0) return 0;
  // None of this call's indexes stays behind; the first failure is what the caller sees.
  const DB_XERR kept = inst->common.xerr;
  for (const Text& name : made) (void)db_odbc_execute_ddlsql(inst, u" DROP INDEX " + name, false, 1);
  inst->common.xerr = kept;
  return rc;
}

int describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** out) {
  *count = 0;
  *out = nullptr;
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  vyr::common::RegistrationSummary reg;
  const bool archive_key = inst->has_system_tables && vyr::cli::db_layer_registration_by_name(inst, table, &reg) == 0 &&
                           reg.registration_id > 0 && (reg.flags & kArchived) && !(reg.flags & kMultiversioned);
  // The archive's own indexes and columns are the engine's, not the client's.
  const Text sql = kIndexDescribeHead + Text(archive_key ? kArchiveIndexFilter : u"") + kIndexDescribeTail;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, params, false);
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.execute();
  rc = vyr::cli::db_index_rows_read(calls, st, rc, count, out, nullptr);
  if (rc != 0 && rc != QO_OUT_OF_MEMORY) db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

Text upper_index_name(const VYRWCHAR* index) {
  Text name = vyr::core::wstr(index);
  if (name.size() > DB_INDEX_NAME_LEN - 1) name.resize(DB_INDEX_NAME_LEN - 1);
  for (char16_t& c : name) c = vyr::core::ascii_upper(c);
  return name;
}

int drop_one_index(DB_INSTANCE* inst, const VYRWCHAR* index) {
  const Text name = upper_index_name(index);
  if (!db_table_name_as_given(name)) return QO_INVALID_NAME;
  const int rc = db_execute_ddlsql(inst, u"DROP INDEX " + name, false, 3);
  (void)DB_trans_def_commit(inst);
  return rc == kDb2NoRow ? int(QO_ROW_NOEXIST) : rc;
}

// An index of the table dropped under the schema and name the catalogue keeps: a quoted
// lower-case name or another schema than the current one is found as stored. The name
// as given is preferred to its upper-cased form; none in the catalogue is no such index.
int drop_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index) {
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  Text given = vyr::core::wstr(index);
  if (given.size() >= 2 && given.front() == u'"' && given.back() == u'"') {
    Text bare;
    for (size_t i = 1; i + 1 < given.size(); ++i) {
      bare += given[i];
      if (given[i] == u'"' && given[i + 1] == u'"') ++i;
    }
    given = bare;
  }
  if (given.empty() || given.size() > DB_INDEX_NAME_LEN - 1) return QO_INVALID_NAME;
  Text upper = given;
  for (char16_t& c : upper) c = vyr::core::ascii_upper(c);
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128},
                                             {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kIndexLookupQuery, params, false);
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, given.c_str());
  if (rc == 0) rc = st.setWString(4, 0, upper.c_str());
  Text schema, found;
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    Text s, n;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &s)) != 0 || (rc = calls.text(st, 2, &null, &n)) != 0) break;
    if (found.empty() || n == given) schema = s, found = n;
  }
  if (rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  if (found.empty()) return QO_INDEX_NOEXIST;
  rc = db_execute_ddlsql(inst, u"DROP INDEX " + db_catalogue_name({schema, found}), false, 3);
  (void)DB_trans_def_commit(inst);
  return rc == kDb2NoRow ? int(QO_INDEX_NOEXIST) : rc;
}

int table_of_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  const vyr::common::CursorParam param{DB_CT_NSTRING, 128};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kIndexTableQuery, std::span(&param, 1), false);
  if (rc == 0) rc = st.setWString(1, 0, upper_index_name(index).c_str());
  if (rc == 0) rc = st.execute();
  Text name;
  bool null = false;
  if (rc == 0) rc = calls.text(st, 1, &null, &name);
  if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  vyr::core::wcopy(table, DB_INDEX_NAME_LEN, name);
  return 0;
}

}  // namespace

int db_table_add_primary_key(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                             const VYRWCHAR* constraint) {
  Text object;
  if (int rc = index_table_object(table, &object)) return rc;
  const Text key = db_statement_part(vyr::core::wstr(column)), name = db_statement_part(vyr::core::wstr(constraint));
  if (key.empty() || name.empty()) return QO_INVALID_NAME;
  return db_execute_ddlsql(inst, u"ALTER TABLE " + object + u" ADD CONSTRAINT " + name + u" PRIMARY KEY (" + key + u")",
                           true, 3);
}

int db_table_check_integer_key(DB_INSTANCE* inst, const VYRWCHAR* table) {
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, kIntegerKeyQuery, params, false);
  // The table's own owner: a table of another owner is asked under its schema.
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = calls.int64(st, 1, &null, &count);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  return count > 0 ? 0 : int(QO_NO_INTEGER_KEY);
}

}  // namespace vyr::db2

extern "C" {

int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  using namespace vyr::db2;
  if (!inst || !table || !index || !columns) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return create_one_index(inst, table, index, columns, unique, keyword, kind);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* keyword, int32_t kind) {
  using namespace vyr::db2;
  if (!inst || !table || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return create_described_indexes(inst, table, count, indexes, keyword, kind);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  using namespace vyr::db2;
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  try {
    return describe_indexes(inst, table, count, indexes);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// With a table the index is the catalogue's of that table; without, the name as DB2
// resolves it.
int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index) {
  using namespace vyr::db2;
  if (!inst || !index) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return table && table[0] ? drop_table_index(inst, table, index) : drop_one_index(inst, index);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  using namespace vyr::db2;
  if (!inst || !index || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  try {
    return table_of_index_name(inst, index, table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
