#include "tables/db2_table_describe.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/column_def_arrays.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The registration's row-id column among the described ones: its kind by the engine's
// ids and their width (a 64-bit id column reads as a 64-bit integer).
void mark_rowid(const DB_REGINFO* reg, Db2Described* d) {
  for (DB_COLUMN_DEF& c : d->defs) c.rowid_kind = 3;
  if (!reg || !(reg->object_flags & DB_REG_ROWID_COLUMN)) return;
  for (DB_COLUMN_DEF& c : d->defs) {
    if (vyr::core::wstr(c.name) != vyr::core::wstr(reg->rowid_column)) continue;
    c.rowid_kind = vyr::cli::db_rowid_kind(reg->object_flags, reg->object_flags & DB_REG_ROWID_MANAGED);
    if (reg->object_flags & DB_REG_ROWID_INT64) c.type = DB_CT_INT64;
  }
}

// The server's column records of the table: 1 when it keeps none.
int describe_from_hook(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t* count,
                       DB_COLUMN_DEF** columns) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook || !h.server_context) return 1;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  const int answer = h.column_defs_hook(h.server_context, table, &records, &n);
  int rc = answer == 0 ? 0 : 1;
  if (rc == 0 && n > 0 && !(*columns = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF)))))
    rc = QO_OUT_OF_MEMORY;
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    DB_COLUMN_DEF& d = (*columns)[i];
    vyr::common::db_column_def_from_record(records[i], reg ? reg->object_flags : 0, &d);
    if (reg) continue;
    // Without a registration the engine's kinds are the integer ids DB2 keeps for them,
    // but for an XML column of DB2's own type.
    d.rowid_kind = 3;
    if (d.type == DB_CT_SHAPE || d.type == DB_CT_RASTER ||
        (d.type == DB_CT_XML && !db_column_is_native_xml(inst, nullptr, nullptr, table, d.name)))
      d.type = DB_CT_INTEGER;
  }
  // The records go back whatever the answer.
  if (records && h.column_defs_release) h.column_defs_release(n, records);
  if (rc == 0) *count = n;
  if (rc != 0 && *columns) {
    std::free(*columns);
    *columns = nullptr;
  }
  return rc;
}

// The described columns as the caller's array.
int hand_out(const Db2Described& d, int16_t* count, DB_COLUMN_DEF** columns) {
  *columns = static_cast<DB_COLUMN_DEF*>(std::malloc(d.defs.size() * sizeof(DB_COLUMN_DEF)));
  if (!*columns) return QO_OUT_OF_MEMORY;
  std::memcpy(*columns, d.defs.data(), d.defs.size() * sizeof(DB_COLUMN_DEF));
  *count = int16_t(d.defs.size());
  return 0;
}

}  // namespace

int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, Db2Described* out) {
  *out = {};
  const Text name = vyr::core::wstr(table);
  if (!db_table_name_as_given(name)) return QO_INVALID_NAME;
  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(u"SELECT * FROM " + name);
  if (!SQL_SUCCEEDED(r)) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, st.statement(), r);
    db_cli_set_instance_xerr(inst, record);
    const std::string state = vyr::core::narrow(record.sqlstate);
    if (state == "42S02") return QO_TABLE_NOEXIST;
    if (state == "42502") return QO_NO_PERMISSIONS;
    return QO_DB_IO_ERROR;
  }
  if (int rc = db_describe_select(inst, nullptr, &st, out)) return rc;
  mark_rowid(reg, out);
  if (reg && (reg->object_flags & DB_REG_RASTER))
    if (int rc = db_table_mark_raster_columns(inst, int32_t(out->defs.size()), out->defs.data(), table)) return rc;
  if (reg && (reg->object_flags & DB_REG_XML))
    if (int rc = db_table_mark_xml_columns(inst, *reg, int16_t(out->defs.size()), out->defs.data())) return rc;
  return 0;
}

int db_table_mark_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs) {
  // The marking reads the catalogue's names alone: the rest of the XML query state is not
  // asked for.
  static const vyr::cli::XmlQueryPolicy policy = [] {
    vyr::cli::XmlQueryPolicy p{};
    p.columns_table = [](DB_INSTANCE* i) { return db_make_system_table_name(i, SystemTable::kXmlColumns); };
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); };
    return p;
  }();
  return vyr::cli::xml_mark_xml_columns(policy, inst, registration, count, defs);
}

int db_table_mark_raster_columns(DB_INSTANCE* inst, int32_t count, DB_COLUMN_DEF* defs, const VYRWCHAR* table) {
  QO_RASTERCOLUMN raster{};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, inst->current_user, &raster);
  if (raster.coordref) KxCoordRefFree(raster.coordref);
  if (rc != 0) return rc;
  for (int32_t i = 0; i < count; ++i) {
    if (defs[i].type != DB_CT_INTEGER || MUB_wstrcasecmp(defs[i].name, raster.column_name) != 0) continue;
    defs[i].type = DB_CT_RASTER;
    defs[i].size = 0;
    defs[i].decimal_digits = 0;
  }
  return 0;
}

int db_column_is_native_xml(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table_part, const VYRWCHAR* table,
                            const VYRWCHAR* column) {
  Text name = vyr::core::wstr(table);
  if (owner && table_part) name = vyr::core::wstr(owner) + u"." + vyr::core::wstr(table_part);
  Db2Described d;
  if (db_table_describe_from_dbms(inst, name.c_str(), nullptr, &d) != 0) return 0;
  for (size_t i = 0; i < d.defs.size(); ++i)
    if (MUB_wstrcasecmp(d.defs[i].name, column) == 0 && d.defs[i].type == DB_CT_XML && d.types[i] == SQL_C_BINARY)
      return 1;
  return 0;
}

int db_table_count_xml_columns(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  *count = 0;
  Db2Described d;
  if (int rc = db_table_describe_from_dbms(inst, table, nullptr, &d)) return rc;
  for (const DB_COLUMN_DEF& c : d.defs)
    if (c.type == DB_CT_XML) ++*count;
  return 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (count) *count = 0;
  if (columns) *columns = nullptr;
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  try {
    int rc = vyr::db2::describe_from_hook(inst, table, registration, count, columns);
    if (rc != 1) return rc;
    vyr::db2::Db2Described d;
    if ((rc = vyr::db2::db_table_describe_from_dbms(inst, table, registration, &d))) return rc;
    return vyr::db2::hand_out(d, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  if (count) *count = 0;
  if (columns) *columns = nullptr;
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  try {
    vyr::db2::Db2Described d;
    if (int rc = vyr::db2::db_table_describe_from_dbms(inst, table, registration, &d)) return rc;
    return vyr::db2::hand_out(d, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
