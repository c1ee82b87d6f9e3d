// The upgrade of an instance's registered tables: the versions table's state index,
// 64-bit row ids in every owner's log-file data table, the geometry-columns rows that
// lack their storage kind, the string values of XML index tables, and the global-id
// indexes. Each step leaves alone what is
// already in the new form, so the upgrade can run again.
#include <string>
#include <vector>

#include "catalog/mss_database_visit.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_upgrades.h"
#include "catalog/mss_version_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "logfile/mss_log.h"
#include "schema/mss_layer_flags.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_index_upgrade.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

constexpr SQLSMALLINT kOdbcBigint = SQL_BIGINT;

bool int64_row_ids(const DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types == 1; }

// The owners that have a log-file data table; none when the catalogue call fails.
std::vector<Text> logfile_data_owners(DB_INSTANCE* inst) {
  std::vector<Text> owners;
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecuteRowset(inst, nullptr, u"{call sp_tables ('VYR_logfile_data', '%')}", mss::kCursorDefault,
                                     100);
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR owner[MSS_NAME_LEN] = {};
    int null = 0;
    if (c.getWString(2, &null, owner, MSS_NAME_LEN) != 0) break;
    if (null != vyr::common::kCursorNull && owner[0]) owners.push_back(vyr::core::wstr(owner));
  }
  return owners;
}

// The SQL type of the table's vyr_row_id column, 0 when it cannot be described.
SQLSMALLINT row_id_type(DB_INSTANCE* inst, const Text& table) {
  vyr::odbc::CliCursor c;
  if (c.prepareOnPrimary(inst, nullptr, u"select vyr_row_id from " + table) != 0) return 0;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr;
  SQLSMALLINT type = 0;
  if (c.getColumnDefs(&n, &defs, &sizes, &types) == 0 && n > 0) type = SQLSMALLINT(types[0]);
  std::free(defs);
  std::free(sizes);
  std::free(types);
  return type;
}

// One owner's data table: its key dropped, vyr_row_id made BIGINT, the key made again.
// 0 also when the owner is skipped; a failure of the last two steps ends the upgrade.
int upgrade_logfile_data(DB_INSTANCE* inst, const Text& owner) {
  const Text table = owner + u".VYR_logfile_data";
  const SQLSMALLINT type = row_id_type(inst, table);
  if (type == 0 || type == kOdbcBigint || !int64_row_ids(inst)) return 0;
  int rc = mss::db_execute_immediate(inst, u"ALTER TABLE " + table + u" DROP CONSTRAINT vyr_logfile_data_pk", true, 1);
  if (rc != 0 && rc != QO_INDEX_NOEXIST) return 0;
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  if ((rc = mss::db_log_keyword(inst, owner, "logfile system tables", &keyword)) != 0) keyword = nullptr;
  if ((rc = mss::db_execute_immediate(inst, u"ALTER TABLE " + table + u" ALTER COLUMN vyr_row_id BIGINT NOT NULL", true,
                                      1)) != 0)
    return rc;
  Text key = u"ALTER TABLE " + table +
             u" ADD CONSTRAINT vyr_logfile_data_pk PRIMARY KEY              CLUSTERED (logfile_data_id,vyr_row_id) ";
  if (keyword) {
    const VYRWCHAR* index = vyr::common::db_dbtune_param_get_string(keyword, mss::kLD_INDEX_ALL);
    key += index && index[0] ? Text(index) : Text(u"WITH FILLFACTOR = 75");
  }
  if ((rc = mss::db_execute_immediate(inst, key, true, 1)) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Failed to recreate logfile_data primary key for user '%U'.\n",
                     owner.c_str());
  return rc;
}

// Geometry-columns rows without a storage kind take it, the geometry type and the
// dimension from their layer's flags.
int upgrade_geometry_columns(DB_INSTANCE* inst) {
  struct Row {
    int32_t eflags;
    Text database, owner, table, column;
  };
  std::vector<Row> rows;
  {
    vyr::odbc::CliCursor st;
    int rc = mss::db_cursor_prepare(
        st, inst,
        u"SELECT l.eflags, g.f_table_catalog, g.f_table_schema, g.f_table_name, g.f_geometry_column FROM " +
            mss::db_make_geocol_table_name(inst) + u" g INNER JOIN " + mss::db_make_layer_table_name(inst) +
            u" l ON l.database_name = g.f_table_catalog AND l.owner = g.f_table_schema AND l.table_name = "
            u"g.f_table_name AND l.spatial_column = g.f_geometry_column WHERE g.storage_type IS NULL");
    for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
      Row r;
      bool null = false;
      int64_t flags = 0;
      rc = mss::db_cursor_int64(st, 1, &null, &flags);
      if (rc == 0) rc = mss::db_cursor_text(st, 2, &null, &r.database);
      if (rc == 0) rc = mss::db_cursor_text(st, 3, &null, &r.owner);
      if (rc == 0) rc = mss::db_cursor_text(st, 4, &null, &r.table);
      if (rc == 0) rc = mss::db_cursor_text(st, 5, &null, &r.column);
      if (rc != 0) return rc;
      r.eflags = int32_t(flags);
      rows.push_back(std::move(r));
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (const Row& r : rows) {
    static const vyr::common::CursorParam params[] = {{DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10},
                                                      {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 226},
                                                      {DB_CT_NSTRING, 32}};
    int32_t geometry_type = 0;
    mss::db_layer_flags_to_geometry_type(r.eflags, &geometry_type);
    vyr::odbc::CliCursor st;
    const Text sql = u"UPDATE " + mss::db_make_geocol_table_name(inst) +
                     u" SET storage_type = ?, geometry_type = ?, coord_dimension = ? WHERE f_table_catalog = ? "
                     u"AND f_table_schema = ? AND f_table_name = ? AND f_geometry_column = ?";
    int rc = mss::db_cursor_prepare(st, inst, sql, params, true);
    auto& v = st;
    if (rc == 0) rc = v.setInt(1, 0, (r.eflags & 0x2000000) ? 1 : 2);
    if (rc == 0) rc = v.setInt(2, 0, geometry_type);
    if (rc == 0) rc = v.setInt(3, 0, (r.eflags & 0x10000) ? 3 : 2);
    if (rc == 0) rc = mss::db_cursor_set_text(v, 4, r.database);
    if (rc == 0) rc = mss::db_cursor_set_text(v, 5, r.owner);
    if (rc == 0) rc = mss::db_cursor_set_text(v, 6, r.table);
    if (rc == 0) rc = mss::db_cursor_set_text(v, 7, r.column);
    if (rc == 0) {
      rc = st.execute();
      if (rc != 0 && rc != QO_NO_MORE_ROWS) mss::db_cursor_print_failed(inst, sql);
    }
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
  }
  return rows.empty() ? 0 : mss::db_trans_commit_or_restart(inst);
}

}  // namespace

extern "C" {

int DB_registered_tables_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    {
      mss::MssDatabaseVisit visit(inst);
      if (int rc = visit.enter(vyr::core::wstr(inst->admin_database))) return rc;
      if (int rc = mss::db_upgrade_version_state_index(inst)) return rc;
      for (const Text& owner : logfile_data_owners(inst))
        if (int rc = upgrade_logfile_data(inst, owner)) return rc;
      if (int rc = visit.leave()) return rc;
    }
    if (int rc = upgrade_geometry_columns(inst)) return rc;
    if (int rc = mss::db_update_xml_index_tables(inst)) return rc;
    return mss::db_upgrade_globalid_index(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
