// Attribute indexes on Informix: made one or a list at a time (a failing one of a list
// takes the ones this call made with it), described from the catalogue (B-tree and
// R-tree), found by name, dropped. Index and column names reach the DDL only as
// identifiers; DBTUNE's storage only through the storage-clause check.
#include "tables/ifx_table_index.h"

#include <atomic>
#include <ctime>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/tables/index_lists.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kParamBIndexUser = 2, kParamAIndexUser = 8;
constexpr int32_t kColumnMissing = -352;

bool archives_alone(const DB_REGINFO& reg) {
  return (reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION);
}

DB_REGINFO registration_of(DB_INSTANCE* inst, const VYRWCHAR* table) {
  DB_REGINFO reg{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook || h.registration_by_name_hook(h.server_context, table, &reg) != 0) reg = {};
  return reg;
}

// The index storage of the keyword's table kind; empty without a keyword.
int index_storage(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* keyword, int32_t kind, Text* out) {
  out->clear();
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, keyword, &k)) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  *out = vyr::core::wstr(
      vyr::common::db_dbtune_param_get_string(k, kind == DB_TABLE_KIND_ADDS ? kParamAIndexUser : kParamBIndexUser));
  return db_storage_clause_ok(*out) ? 0 : QO_INVALID_PARAM_VALUE;
}

// A column list of identifiers separated by commas (blanks around them kept out).
bool column_list_ok(std::u16string_view list) {
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(u',', start);
    std::u16string_view part = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
    while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
    if (!db_ddl_identifier_ok(part)) return false;
    if (comma == std::u16string_view::npos) return true;
    start = comma + 1;
  }
}

// A failed CREATE INDEX as its code; the DBMS's error is kept, and an unnamed failure
// names the table in it.
int create_failure(DB_INSTANCE* inst, int rc, const Text& table) {
  const int32_t native = inst->common.xerr.dbms_code;
  if (rc == QO_TABLE_NOEXIST) return native == kColumnMissing ? QO_COLUMN_NOEXIST : QO_TABLE_NOEXIST;
  if (rc == QO_COLUMN_NOEXIST) return QO_COLUMN_NOEXIST;
  if (rc == QO_INDEX_EXISTS || rc == QO_OBJECT_EXISTS) return QO_INDEX_EXISTS;
  if (rc == QO_DB_CONNECTION_LOST) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_table_create_index() Execute Error (%d)\n", rc);
  const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + table + u")";
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
  return QO_DB_IO_ERROR;
}

// Runs one CREATE INDEX and commits whatever the outcome.
int run_create(DB_INSTANCE* inst, const Text& sql, const Text& table) {
  const int rc = db_execute_ddlsql(inst, sql, true, kKeepOpen);
  const int committed = ifx_primary_calls().commit(inst);
  if (rc != 0) return create_failure(inst, rc, table);
  return committed;
}

}  // namespace

int db_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  inst->common.xerr.code = 0;
  const Text name = vyr::core::wstr(table), index_name = vyr::core::wstr(index), list = vyr::core::wstr(columns);
  if (!db_ddl_table_name_ok(name) || !db_ddl_identifier_ok(index_name) || !column_list_ok(list))
    return QO_INVALID_NAME;
  const DB_REGINFO reg = registration_of(inst, table);
  Text storage;
  if (int rc = index_storage(inst, reg, keyword, kind, &storage)) return rc;
  Text sql = u"CREATE " + Text(unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + index_name + u" on " + name + u" (" +
             list + u"  ";
  // An archiving table keeps a row's versions: its key is unique per end date.
  sql += unique == 1 && archives_alone(reg) ? u", KWX_TO_DATE) " : u") ";
  sql += storage;
  return run_create(inst, sql, name);
}

int db_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* keyword, int32_t kind) {
  inst->common.xerr.code = 0;
  const Text name = vyr::core::wstr(table);
  if (!db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
  // Every name is checked before the first index is made.
  for (int32_t i = 0; i < count; ++i) {
    const DB_INDEX_DESC& d = indexes[i];
    if (!db_ddl_identifier_ok(vyr::core::wstr(d.index_name)) || d.column_count < 1 || !d.column_names)
      return QO_INVALID_NAME;
    for (int16_t c = 0; c < d.column_count; ++c)
      if (!db_ddl_identifier_ok(vyr::core::wstr(d.column_names[c]))) return QO_INVALID_NAME;
  }
  const DB_REGINFO reg = registration_of(inst, table);
  Text storage;
  if (int rc = index_storage(inst, reg, keyword, kind, &storage)) return rc;
  std::vector<Text> made;
  for (int32_t i = 0; i < count; ++i) {
    const DB_INDEX_DESC& d = indexes[i];
    const Text index_name = vyr::core::wstr(d.index_name);
    auto order = [&](int16_t c) { return Text(d.sort_orders && d.sort_orders[c] == 0 ? u"DESC" : u""); };
    Text sql = u"CREATE " + Text(d.unique == 1 ? u"UNIQUE" : u"") + u" INDEX " + index_name + u" on " + name + u" ( ";
    sql += vyr::core::wstr(d.column_names[0]) + u" " + order(0);
    for (int16_t c = 1; c < d.column_count; ++c) sql += u"," + vyr::core::wstr(d.column_names[c]) + u" " + order(c);
    sql += d.unique == 1 && archives_alone(reg) ? u", KWX_TO_DATE) " : u") ";
    sql += storage;
    if (int rc = run_create(inst, sql, name)) {
      // What this call made goes with the failure.
      for (const Text& m : made) (void)db_execute_ddlsql(inst, u" DROP INDEX " + m, false, kCommitAfter);
      return rc;
    }
    made.push_back(index_name);
  }
  return 0;
}

int db_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** out) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  Text archive_filter;
  if (inst->system_tables) {
    const Text qualified = owner + u"." + bare;
    if (archives_alone(registration_of(inst, qualified.c_str())))
      archive_filter =
          u" AND si.idxname NOT LIKE 'kwx\\_ct1\\_%' ESCAPE '\\'  AND si.idxname NOT LIKE 'kwx\\_ct2\\_%' ESCAPE '\\'  AND si.idxname NOT LIKE "
          u"'kwx\\_ct3\\_%' ESCAPE '\\'  AND sc.colname != LOWER('KWX_FROM_DATE')  AND sc.colname != LOWER('KWX_TO_DATE')  AND "
          u"sc.colname != LOWER('KWX_ARCHIVE_OID') ";
  }
  // The two kinds' rows in the order the shared reader folds them: index name, column,
  // unique, descending, kind; by index name, then key position.
  const Text sql =
      u"SELECT idx_name, col_name, is_unique, is_descending, 0 FROM ( "
      u"SELECT si.idxname AS idx_name, sc.colname AS col_name, "
      u"CASE WHEN si.idxtype = 'U' THEN 1 ELSE 0 END AS is_unique, "
      u"CASE WHEN ikeyextractcolno(si.indexkeys, i.indexpart) < 0 THEN 1 ELSE 0 END AS is_descending, "
      u"i.indexpart + 1 AS col_seq "
      u"FROM informix.systables st, informix.sysindices si, informix.syscolumns sc, informix.sysams sa, "
      u"TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS i(indexpart) "
      u"WHERE st.owner = ? AND st.tabname = ? AND st.tabtype = 'T' AND si.tabid = st.tabid AND sc.tabid = st.tabid "
      u"AND sa.am_id = si.amid AND sa.am_name = 'btree' "
      u"AND sc.colno = ABS(ikeyextractcolno(si.indexkeys, i.indexpart))" +
      archive_filter +
      u" UNION "
      u"SELECT si.idxname, sc.colname, 0, 0, 1 "
      u"FROM informix.systables st, informix.sysindices si, informix.syscolumns sc, informix.sysopclasses so "
      u"WHERE st.owner = ? AND st.tabname = ? AND si.tabid = st.tabid AND sc.tabid = st.tabid "
      u"AND so.amid = si.amid AND so.opclassname = 'st_geometry_ops' "
      u"AND sc.colno = REPLACE(si.indexkeys::lvarchar,'['||so.opclassid||']','') "
      u") ix ORDER BY idx_name, col_seq";
  const vyr::cli::PrimaryCalls& c = ifx_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}, {DB_CT_NSTRING, 32},
                                             {DB_CT_NSTRING, 160}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst, sql, params, true);
  for (int m = 0; rc == 0 && m < 2; ++m) {
    rc = c.set_text(st, 2 * m + 1, owner);
    if (rc == 0) rc = c.set_text(st, 2 * m + 2, bare);
  }
  if (rc == 0) rc = st.execute();
  return vyr::cli::db_index_rows_read(c, st, rc, count, out, nullptr);
}

int db_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  const Text name = vyr::core::wstr(index);
  if (name.empty() || name.size() >= DB_INDEX_NAME_LEN) return QO_INVALID_PARAM_VALUE;
  const vyr::cli::PrimaryCalls& c = ifx_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, DB_INDEX_NAME_LEN}};
  vyr::odbc::CliCursor st;
  // Informix keeps a name as it was written, lower case unless quoted: compared without case.
  int rc = c.prepare(st, inst,
                     u"SELECT tab.tabname FROM informix.systables tab, informix.sysindexes idx "
                     u"WHERE tab.tabid = idx.tabid AND UPPER(idx.idxname) = UPPER(?)",
                     params, true);
  if (rc == 0) rc = c.set_text(st, 1, name);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
  Text found;
  bool null = false;
  if (rc == 0) rc = c.text(st, 1, &null, &found);
  if (rc != 0) return QO_DB_IO_ERROR;
  vyr::core::wcopy(table, DB_INDEX_NAME_LEN, found);
  return 0;
}

int db_table_copy_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                          const std::vector<Text>& skip, bool allow_unique, const std::vector<Text>& permitted,
                          const VYRWCHAR* keyword, int32_t kind) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(source), &owner, &bare);
  const Text to = vyr::core::wstr(target);
  if (!db_ddl_table_name_ok(to)) return QO_INVALID_NAME;
  const vyr::cli::PrimaryCalls& c = ifx_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 160}};
  vyr::odbc::CliCursor st;
  int rc = c.prepare(st, inst,
                     u"SELECT si.idxname, si.idxtype, sc.colname, i.indexpart FROM informix.systables st, "
                     u"informix.sysindices si, informix.syscolumns sc, informix.sysams sa, "
                     u"TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS i(indexpart) WHERE st.owner = ? AND "
                     u"st.tabname = ? AND si.tabid = st.tabid AND sc.tabid = st.tabid AND sa.am_id = si.amid AND "
                     u"sa.am_name = 'btree' AND sc.colno = ABS(ikeyextractcolno(si.indexkeys, i.indexpart)) ORDER BY "
                     u"1, 4",
                     params, true);
  if (rc == 0) rc = c.set_text(st, 1, owner);
  if (rc == 0) rc = c.set_text(st, 2, bare);
  if (rc == 0) rc = st.execute();
  struct Source {
    Text name, columns;
    bool unique = false;
  };
  std::vector<Source> found;
  for (; rc == 0; rc = st.fetch()) {
    Text name, type, column;
    bool null = false;
    c.text(st, 1, &null, &name);
    c.text(st, 2, &null, &type);
    c.text(st, 3, &null, &column);
    if (found.empty() || found.back().name != name) found.push_back({name, u"", type == u"U"});
    found.back().columns += (found.back().columns.empty() ? u"" : u",") + column;
  }
  if (rc != QO_NO_MORE_ROWS) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  st.close();
  auto listed = [](const std::vector<Text>& list, const Text& name) {
    for (const Text& l : list)
      if (vyr::core::wequal_nocase(l, name)) return true;
    return false;
  };
  DB_REGINFO target_reg{};
  if (kind == DB_TABLE_KIND_HISTORY) target_reg = registration_of(inst, target);
  for (const Source& s : found) {
    if (listed(skip, s.name)) continue;
    if (!allow_unique && s.unique && !listed(permitted, s.name)) return QO_UNIQUE_INDEX_NOT_COPIED;
    Text name = s.name;
    if (kind == DB_TABLE_KIND_ADDS) name = db_make_adds_index_name(name);
    if (kind == DB_TABLE_KIND_HISTORY) name = db_make_history_index_name(name, target_reg.registration_id);
    // A copy is never unique: the adds and history tables keep several rows of one key.
    rc = db_table_create_index(inst, target, name.c_str(), s.columns.c_str(), 0, keyword, kind);
    if (rc == QO_INDEX_EXISTS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Unable to duplicate index %U for table %U onto table %U because index %U already exists.\n",
                       s.name.c_str(), source, target, name.c_str());
      continue;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

int db_table_create_rtree_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                const VYRWCHAR* index) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  const Text col = vyr::core::wstr(column);
  Text name = index ? vyr::core::wstr(index) : Text();
  if (name.empty()) {
    static std::atomic<uint32_t> drawn{0};
    const uint64_t n = (uint64_t(std::time(nullptr)) + std::random_device{}() + drawn++) % 10000;
    const Text suffix = vyr::core::widen(std::to_string(n)) + u"_SIDX";
    // An index name holds 128 characters: a long table name gives only its start.
    const Text part = owner.size() + bare.size() + col.size() + suffix.size() + 4 >= 129 ? bare.substr(0, 32) : bare;
    name = owner + u"_" + part + u"_" + col + u"_" + suffix;
  }
  if (!db_ddl_identifier_ok(owner) || !db_ddl_identifier_ok(bare) || !db_ddl_identifier_ok(col) ||
      !db_ddl_identifier_ok(name))
    return QO_INVALID_NAME;
  return db_execute_ddlsql(inst,
                           u" CREATE INDEX " + name + u" ON " + owner + u"." + bare + u" ( " + col +
                               u" ST_Geometry_Ops )  USING RTREE ",
                           true, 3);
}

}  // namespace vyr::informix

extern "C" {

int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, const VYRWCHAR* columns,
                          int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || !index || !columns) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_create_index(inst, table, index, columns, unique, keyword, kind);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count, const DB_INDEX_DESC* indexes,
                            const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_create_indexes(inst, table, count, indexes, keyword, kind);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  if (!inst || !table || !count || !indexes) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_describe_indexes(inst, table, count, indexes);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  if (!inst || !index || !table) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_table_get_name_from_index_name(inst, index, table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* index) {
  if (!inst || !index) return QO_INVALID_POINTER;
  try {
    const std::u16string name = vyr::core::wstr(index);
    if (!vyr::informix::db_ddl_table_name_ok(name)) return QO_INVALID_NAME;
    const int rc = vyr::informix::db_execute_ddlsql(inst, u"DROP INDEX " + name, true, 3);
    return rc == vyr::informix::kNoRowTouched || rc == QO_INDEX_NOEXIST ? QO_ROW_NOEXIST : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Informix rebuilds no index in place, whatever it is handed.
int DB_table_rebuild_index(DB_INSTANCE*, const VYRWCHAR*, int32_t, const DB_REGINFO*) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // extern "C"
