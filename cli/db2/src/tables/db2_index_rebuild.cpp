// Storage and statistics of a registered table and its side tables made again: REORG then
// RUNSTATS of each table the flags name, the first failure the answer.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "tables/db2_dbms_stats.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

constexpr int32_t kRebuildRaster = 0x1;
constexpr int32_t kRebuildSideTables = 0x4;
constexpr int32_t kRebuildXml = 0x8;
constexpr int32_t kRebuildTable = 0x10;
constexpr int64_t kRowidColumn = 0x1;

int reorg(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  int32_t count = 0;
  return db_table_reorg(inst, owner.c_str(), table.c_str(), &count);
}

// The ids of the registration's XML columns, read on the autonomous connection, whose
// read then ends; a failure is the statement's, in the extended error.
int xml_column_ids(DB_INSTANCE* inst, int32_t registration, std::vector<int32_t>* ids) {
  vyr::odbc::CliCursor c;
  const Text sql =
      u"SELECT column_id FROM " + db_make_system_table_name(inst, SystemTable::kXmlColumns) + u" WHERE registration_id = ?";
  int32_t id = registration;
  SQLLEN id_indicator = sizeof id;
  SQLRETURN r = c.allocateOn(inst, inst->autonomous);
  if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = c.bindParameterTo(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, sizeof id, &id_indicator);
  if (SQL_SUCCEEDED(r)) r = c.executeBound();
  while (SQL_SUCCEEDED(r)) {
    r = c.fetchRow();
    if (!SQL_SUCCEEDED(r)) break;
    int32_t column = 0;
    SQLLEN got = 0;
    r = c.getPiece(1, SQL_C_SLONG, &column, sizeof column, &got);
    if (SQL_SUCCEEDED(r) && got != SQL_NULL_DATA) ids->push_back(column);
  }
  if (r != SQL_NO_DATA) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, c.statement(), r);
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  c.close();
  return db_autonomous_commit(inst);
}

int rebuild(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* reg) {
  const Text owner = reg ? vyr::core::wstr(reg->owner) : Text();
  const Text registered = reg ? vyr::core::wstr(reg->table_name) : Text();
  const bool named = !owner.empty() && !registered.empty();
  // The table of the registration, else the caller's name under the current user.
  auto own_table = [&] {
    if (named) return reorg(inst, owner, owner + u"." + registered);
    return reorg(inst, vyr::core::wstr(inst->current_user), vyr::core::wstr(table));
  };
  if (mask & kRebuildTable) {
    if (int rc = own_table()) return rc;
  } else if (reg && (reg->object_flags & kRowidColumn) && !(mask & kRebuildSideTables)) {
    if (int rc = own_table()) return rc;
  }
  // The raster column's raster, band, auxiliary and block tables, in the registration's
  // owner's schema.
  if (mask & kRebuildRaster) {
    if (!named) return QO_INVALID_PARAM_VALUE;
    std::vector<Text> sides;
    if (int rc = db_table_raster_side_tables(inst, owner, registered, {u"RAS", u"BND", u"AUX", u"BLK"}, &sides))
      return rc;
    for (const Text& side : sides)
      if (int rc = reorg(inst, owner, side)) return rc;
  }
  // The XML columns' document and index tables, after the registered table (once, unless
  // it was made again above).
  if (mask & kRebuildXml) {
    if (!named) return QO_INVALID_PARAM_VALUE;
    std::vector<int32_t> ids;
    if (int rc = xml_column_ids(inst, reg->registration_id, &ids)) return rc;
    if (!ids.empty() && !(mask & kRebuildTable))
      if (int rc = own_table()) return rc;
    for (int32_t id : ids) {
      if (int rc = reorg(inst, owner, db_make_xml_doc_table_name(id, u"", owner))) return rc;
      if (int rc = reorg(inst, owner, db_make_xml_idx_table_name(id, u"", owner))) return rc;
    }
  }
  if ((mask & kRebuildSideTables) && reg) {
    if (!(mask & kRebuildTable))
      if (int rc = own_table()) return rc;
    const Text database = vyr::core::wstr(reg->database_name);
    if (int rc = reorg(inst, owner, db_make_adds_table_name(inst, reg->registration_id, database, owner))) return rc;
    if (int rc = reorg(inst, owner, db_make_deletes_table_name(inst, reg->registration_id, database, owner)))
      return rc;
  }
  return 0;
}

}  // namespace
}  // namespace vyr::db2

extern "C" {

int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* registration) {
  using namespace vyr::db2;
  if (!inst || !table) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return rebuild(inst, table, mask, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
