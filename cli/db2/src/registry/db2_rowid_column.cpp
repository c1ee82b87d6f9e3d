// The row-id column the engine maintains on a registered DB2 table: added when missing,
// its type checked when present (32-bit, or 64-bit where the registration, the schema's
// release and the server's settings all allow it), never the table's spatial, raster or
// XML column, its values made positive and unique, and its unique index R<n>_RK1.
#include <cstdlib>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_side_tables.h"
#include "statement/db2_describe.h"
#include "statement/db2_single_values.h"
#include "tables/db2_rowid_fill.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/column_def.h"
#include "vyr/common/index_descriptions.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"
#include "vyr/xml_column_record.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

constexpr int kCommitAfter = 3;

bool wide_ids_allowed(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return inst->release_above_103001 && inst->server_config && inst->server_config->int64types == 1 &&
         (reg.object_flags & DB_REG_ROWID_INT64);
}

// The column is no other column the engine keeps on the table: -53 when it is, the
// look-up's failure when it cannot tell.
int check_other_roles(DB_INSTANCE* inst, DB_REGINFO* reg, const Text& table) {
  if (reg->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), reg->rowid_column, reg->owner, &layer);
    if (rc == 0 && layer) return QO_INVALID_COLUMN_TYPE;
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
  }
  if (reg->object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), reg->rowid_column, reg->owner, &raster);
    if (raster.coordref) KxCoordRefFree(raster.coordref);
    if (rc == 0) return QO_INVALID_COLUMN_TYPE;
    if (rc != QO_NO_RASTER_COLUMN) return rc;
  }
  if (reg->object_flags & DB_REG_XML) {
    DB_XMLCOLUMN_INFO xml{};
    DB_XMLINDEX_INFO* index = nullptr;
    const int rc = DB_xmlcolumn_get_info(inst, reg, reg->rowid_column, &xml, &index);
    std::free(index);
    if (rc == 0) return QO_INVALID_COLUMN_TYPE;
    if (rc != QO_NOT_XML_COLUMN) return rc;
  }
  return 0;
}

// The row-id index could not be made: a unique one-column index on the column serves;
// a non-unique one goes. *renumber when the values may not be unique.
int settle_existing_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& table, bool* renumber) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = DB_table_describe_indexes(inst, table.c_str(), &count, &list)) return rc;
  const DB_INDEX_DESC* found = nullptr;
  for (int32_t i = 0; i < count && !found; ++i)
    if (list[i].column_count == 1 && MUB_wstrcasecmp(list[i].column_names[0], reg.rowid_column) == 0)
      found = &list[i];
  int rc = 0;
  *renumber = !found || !found->unique;
  if (found && !found->unique) rc = DB_table_drop_index(inst, table.c_str(), found->index_name);
  vyr::common::db_free_index_descriptions(count, list);
  return rc;
}

}  // namespace
}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

// The third argument is not used: DB2 reports no largest id, which the caller then reads.
int DB_registered_table_add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* reg, int64_t*) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    // The names go into SQL text: each must be one identifier.
    for (const VYRWCHAR* name : {reg->owner, reg->table_name, reg->rowid_column})
      if (!name[0] || DB_check_identifier(inst, name) != 0) return QO_INVALID_NAME;
    const Text index = db_make_rowid_index_name(reg->registration_id, u"");
    const bool wide = wide_ids_allowed(inst, *reg);
    if (!wide) reg->object_flags &= ~DB_REG_ROWID_INT64;
    const Text table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    const Text column = vyr::core::wstr(reg->rowid_column);

    bool renumber = false;
    {
      vyr::odbc::CliCursor probe;
      if (probe.prepare(inst, nullptr, u"SELECT " + column + u" FROM " + table, vyr::odbc::kCursorPrimary) != 0) {
        const vyr::common::CursorError error = probe.lastError();
        const std::string state = error.sqlstate;
        // DB2 names a missing column 42703, ODBC 3 42S22; a missing table 42704 or 42S02.
        if (state != "42S22" && state != "42703") {
          db_instance_set_cursor_xerr(inst, error);
          return state == "42S02" || state == "42704" ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
        }
        const DB_XERR kept = inst->common.xerr;
        const int rc = db_execute_ddlsql(inst,
                                         u"ALTER TABLE " + table + u" ADD " + column + u" " +
                                             (wide ? u"BIGINT" : u"INTEGER") + u" NOT NULL DEFAULT 0",
                                         false, kCommitAfter);
        inst->common.xerr = kept;
        if (rc != 0 && rc != kDb2NoRow) return QO_DB_IO_ERROR;
        // Every row holds 0 now: the column is numbered before its index is made.
        renumber = true;
      } else {
        Db2Described described;
        if (int rc = db_describe_select(inst, nullptr, &probe, &described)) return rc;
        const int32_t type = described.defs.empty() ? 0 : described.defs[0].type;
        if (type == DB_CT_INTEGER ? (reg->object_flags & DB_REG_ROWID_INT64) != 0 : !(type == DB_CT_INT64 && wide))
          return QO_INVALID_COLUMN_TYPE;
        if (int rc = check_other_roles(inst, reg, table)) return rc;
      }
    }

    if (!renumber) {
      if (db_registered_table_create_rowid_index(inst, reg, index) != 0)
        if (int rc = settle_existing_index(inst, *reg, table, &renumber)) return rc;
      const Text min_sql = u"SELECT MIN(" + column + u") FROM " + table;
      int64_t minimum = 1;
      const int rc = db_fetch_int64(inst, min_sql, &minimum);
      if (rc != 0 && rc != kDb2NoRow && rc != QO_NO_MORE_ROWS) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "FAILED to get minimum row_id_column value from table %U.\nSQL:%U\nError: %d\n",
                         table.c_str(), min_sql.c_str(), rc);
        return rc;
      }
      if (minimum <= 0) renumber = true;
      if (!renumber) return 0;
    }

    // Numbered afresh under no index, then indexed.
    const int dropped = DB_table_drop_index(inst, table.c_str(), index.c_str());
    if (dropped != 0 && dropped != QO_INDEX_NOEXIST) return dropped;
    // A registration without its first id numbers from 1: no row may keep 0.
    DB_REGINFO numbered = *reg;
    if (numbered.minimum_id < 1) numbered.minimum_id = 1;
    if (int rc = db_table_fill_rowid_column(inst, &numbered)) return rc;
    // The index is what keeps the new ids unique: its failure is the answer.
    return db_registered_table_create_rowid_index(inst, reg, index);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
