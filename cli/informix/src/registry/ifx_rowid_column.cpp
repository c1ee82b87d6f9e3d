// A registered table's row-id column on Informix: added when the table has none, else
// checked (an integer of the registration's width, not the spatial, raster or an XML
// column), and given its unique index; rows with a missing, repeated, zero or negative
// id are numbered again from the registration's minimum id first. Each DDL statement commits as it runs.
#include <new>
#include <stdexcept>
#include <string>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_registered_tables.h"
#include "tables/ifx_table_create.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/index_descriptions.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/shape/coordref.h"

namespace {

using U = std::u16string;
namespace ifx = vyr::informix;

// The DBMS's answer for an index over columns already indexed.
constexpr int kRowidColumnsIndexed = -315;
constexpr int32_t kRowidDdlCommit = 3;

// A unique index other than this one that keeps the column's values apart goes, so the
// engine's own can be made after the rows are numbered.
int drop_other_unique_index(DB_INSTANCE* inst, const U& table, const U& column) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  int rc = DB_table_describe_indexes(inst, table.c_str(), &count, &list);
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    const DB_INDEX_DESC& d = list[i];
    if (!d.unique || d.column_count < 1 || !vyr::core::wequal_nocase(d.column_names[0], column.c_str())) continue;
    rc = DB_table_drop_index(inst, table.c_str(), d.index_name);
    break;
  }
  vyr::common::db_free_index_descriptions(count, list);
  return rc;
}

// Whether the column holds the layer's shapes (-53), is free (0), or the read failed.
int spatial_column_check(DB_INSTANCE* inst, const DB_REGINFO& r) {
  QO_LAYER* layer = nullptr;
  const int rc = DB_layer_get_info_by_table_name(inst, nullptr, r.table_name, r.rowid_column, r.owner, &layer);
  if (rc == QO_LAYER_NOEXIST) return 0;
  if (rc != 0) return rc;
  return layer ? QO_INVALID_COLUMN_TYPE : 0;
}

// Nor the table's raster column nor one of its XML columns (a registration without them
// has none to ask for).
int side_column_check(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& table) {
  if (r.object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), r.rowid_column, r.owner, &raster);
    if (raster.coordref) KxCoordRefFree(raster.coordref);
    if (rc == 0) return QO_INVALID_COLUMN_TYPE;
    if (rc != QO_NO_RASTER_COLUMN) return rc;
  }
  if (r.object_flags & DB_REG_XML) {
    DB_XMLCOLUMN_INFO xml{};
    const int rc = DB_xmlcolumn_get_info(inst, &r, r.rowid_column, &xml, nullptr);
    if (rc == 0) return QO_INVALID_COLUMN_TYPE;
    if (rc != QO_NOT_XML_COLUMN) return rc;
  }
  return 0;
}

}  // namespace

extern "C" int DB_registered_table_add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* reg, int64_t* max_rowid) {
  if (!inst || !reg || !max_rowid) return QO_INVALID_POINTER;
  *max_rowid = 0;
  try {
    DB_REGINFO& r = *reg;
    const bool wide = inst->release_above_103001 && inst->server_config && inst->server_config->int64types &&
                      (r.object_flags & DB_REG_ROWID_INT64);
    if (!wide) r.object_flags &= ~DB_REG_ROWID_INT64;
    const U type = wide ? u"BIGINT" : u"INTEGER";
    const U column = vyr::core::wstr(r.rowid_column);
    const U table = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
    // The names reach DDL: identifiers only.
    if (!ifx::db_ddl_identifier_ok(column) || !ifx::db_ddl_table_name_ok(table)) return QO_INVALID_NAME;
    const U index = u"r" + vyr::core::widen(std::to_string(r.registration_id)) + u"_vyr_rowid_uk";
    bool number = false, not_null = false;
    // The largest id is the business table's: a registration that asks for versioning
    // has no adds table before its switch, which comes after the row-id column.
    DB_REGINFO business = r;
    business.object_flags &= ~DB_REG_MULTIVERSION;
    ifx::DescribedSelect described;
    const VYRWCHAR* names[] = {r.rowid_column};
    int rc = ifx::db_describe_table_columns(inst, table, nullptr, 1, names, &described);
    if (rc == QO_COLUMN_NOEXIST) {
      if (ifx::db_execute_ddlsql(inst, u"ALTER TABLE " + table + u" ADD " + column + u" " + type, true, kRowidDdlCommit) != 0)
        return QO_DB_IO_ERROR;
      number = true;
    } else if (rc != 0) {
      return rc == QO_TABLE_NOEXIST ? rc : QO_DB_IO_ERROR;
    } else {
      const DB_COLUMN_DEF& def = described.defs.at(0);
      const bool fits = (def.type == DB_CT_INTEGER && !(r.object_flags & DB_REG_ROWID_INT64)) ||
                        (def.type == DB_CT_INT64 && wide);
      if (!fits) return QO_INVALID_COLUMN_TYPE;
      if ((rc = spatial_column_check(inst, r)) != 0) return rc;
      if ((rc = side_column_check(inst, r, table)) != 0) return rc;
      not_null = !def.nullable;
      // Repeated values refuse the index.
      if (ifx::db_create_unique_rowid_index(inst, r, index) != 0) {
        if ((rc = drop_other_unique_index(inst, table, column)) != 0) return rc;
        number = true;
      }
      int64_t lowest = 1;
      rc = ifx::db_fetch_int64(inst, u"SELECT MIN(" + column + u") FROM " + table, &lowest);
      if (rc != 0 && rc != QO_NO_MORE_ROWS) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "FAILED to get minimum row_id_column value from table %U.\nSQL:%U\nError: %d\n", table.c_str(),
                         (u"SELECT MIN(" + column + u") FROM " + table).c_str(), rc);
        return rc;
      }
      if (lowest <= 0) number = true;
    }
    if (number) {
      rc = ifx::db_execute_ddlsql(inst, u"DROP INDEX " + index, true, kRowidDdlCommit);
      if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
      // Ids start at 1 at the lowest: a registration read without its minimum numbers from 1.
      DB_REGINFO numbered = r;
      if (numbered.minimum_id < 1) numbered.minimum_id = 1;
      if ((rc = ifx::db_registration_number_rows(inst, numbered)) != 0) return rc;
      // The index over the numbered rows is the proof they are apart: its failure is the
      // answer.
      rc = ifx::db_create_unique_rowid_index(inst, r, index);
      if (rc == kRowidColumnsIndexed) return DB_registered_table_get_max_rowid(inst, &business, max_rowid);
      if (rc != 0) return rc;
    }
    if (!not_null &&
        ifx::db_execute_ddlsql(inst, u"ALTER TABLE " + table + u" MODIFY (" + column + u" " + type + u" NOT NULL)",
                               true, kRowidDdlCommit) != 0)
      return QO_DB_IO_ERROR;
    return DB_registered_table_get_max_rowid(inst, &business, max_rowid);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  } catch (const std::out_of_range&) {
    return QO_COLUMN_NOEXIST;
  }
}
