// A layer moved to another spatial reference on Informix: every shape of its business
// table (and of the adds table of a multiversioned table) transformed row by row through
// a positioned update, committed every autocommit interval, then the layer's
// geometry-columns row given the new srid. Rows already in the target srid are never
// selected, so a run after a failure goes on where the committed slices ended. The
// R-tree indexes go before the work and come back after it in normal I/O mode.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "layers/ifx_layer_indexes.h"
#include "spatial_ref/ifx_srids.h"
#include "vyr/backend/layers.h"
#include "vyr/cli/layers/srid_transform.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Longest type name accepted, in characters without the terminator.
constexpr size_t kTypeNameChars = 128;

Text num(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// Copies the driver's error to the instance while the cursor still exists; the callers' cursors
// are local and end with their return.
int cursor_failed(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor) {
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

// The declared type of the spatial column as the driver describes it: the cast target of
// every transformed shape, so a plain name only.
int column_type_name(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column, Text* type) {
  // The select is prepared for its column description and not executed, so no row is read. The
  // names go into the text unquoted, which is why the caller checks them with db_plain_name first.
  vyr::odbc::CliCursor statement;
  if (!SQL_SUCCEEDED(statement.allocateOn(inst, inst->primary)) ||
      !SQL_SUCCEEDED(statement.prepareStatementText(u"SELECT " + column + u" FROM " + owner + u"." + table)))
    return cursor_failed(inst, statement);
  // One element beyond the limit, all zero, keeps the name terminated. The size passed below is in
  // bytes, as the driver expects for this attribute.
  SQLWCHAR name[kTypeNameChars + 1] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  if (!SQL_SUCCEEDED(statement.resultColumnAttribute(1, SQL_DESC_LOCAL_TYPE_NAME, name, sizeof name, &length, &number)))
    return cursor_failed(inst, statement);
  *type = vyr::core::wstr(reinterpret_cast<const char16_t*>(name));
  while (!type->empty() && type->back() == u' ') type->pop_back();
  // The name is later pasted after "::" in the update, where no marker can stand, so an empty or
  // non-plain one is refused.
  return !type->empty() && db_plain_name(*type) ? 0 : QO_INVALID_SPATIAL_COLUMN;
}

// Points the geometry-columns row of the layer's column at the new srid, committed.
int set_geometry_columns_srid(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t srid) {
  const vyr::cli::PrimaryCalls& calls = ifx_primary_calls();
  // Type and size of the markers in text order: the srid first, then owner, table and column.
  const vyr::common::CursorParam params[] = {
      {DB_CT_INTEGER, 4}, {DB_CT_NSTRING, 64}, {DB_CT_NSTRING, 320}, {DB_CT_NSTRING, 64}};
  vyr::odbc::CliCursor update;
  int rc = calls.prepare(update, inst,
                         u"UPDATE " + db_make_system_table_name(inst, u"geometry_columns") +
                             u" SET srid = ? WHERE f_table_schema = ? AND f_table_name = ? AND f_geometry_column = ? ",
                         params, true);
  if (rc == 0) rc = update.setInt(1, 0, srid);
  if (rc == 0) rc = calls.set_text(update, 2, vyr::core::wstr(layer->owner));
  if (rc == 0) rc = calls.set_text(update, 3, vyr::core::wstr(layer->table_name));
  if (rc == 0) rc = calls.set_text(update, 4, vyr::core::wstr(layer->spatial_column));
  if (rc == 0) rc = calls.execute_count(update, nullptr);
  // No matching row is not an error: a layer without a geometry-columns entry still counts as
  // done.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc == 0 ? calls.commit(inst) : rc;
}

}  // namespace

// The names and the type become part of the SQL text, so they must have been checked already. For
// owner gis, table roads, column shape, type st_geometry and srid 7, the update reads UPDATE
// gis.roads SET shape = ST_Transform(shape,7)::st_geometry WHERE CURRENT OF followed by the
// cursor's name. FOR UPDATE OF in the select is what permits that positioned update.
int db_layer_transform_geometries(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& rowid,
                                  const Text& column, const Text& type, int32_t srid) {
  static const vyr::cli::SridTransformPolicy policy{&ifx_primary_calls(), db_cli_set_instance_xerr};
  const Text name = owner + u"." + table, target = num(srid);
  return vyr::cli::db_positioned_srid_transform(
      inst,
      u"SELECT " + rowid + u" FROM " + name + u" WHERE ST_SRID(" + column + u") != " + target + u" FOR UPDATE OF " +
          column + u" ",
      [&](const Text& cursor) {
        return u"UPDATE " + name + u" SET " + column + u" = ST_Transform(" + column + u"," + target + u")::" + type +
               u" WHERE CURRENT OF " + cursor;
      },
      table, inst->common.hooks.autocommit, policy);
}

// Expects a non-null instance, layer and coordref, which DB_sp_layers_def_update has checked. The
// layer's own row in the layers table is not written here; that caller updates it after this
// returns 0.
int db_layer_upgrade_spatial_ref(DB_INSTANCE* inst, QO_LAYER* layer) {
  const Text owner = vyr::core::wstr(layer->owner), table = vyr::core::wstr(layer->table_name);
  const Text column = vyr::core::wstr(layer->spatial_column);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Upgrading spatial reference for layer '%U'.\n", table.c_str());
  // Checked before the names reach any SQL text, here or in the helpers.
  if (!db_plain_name(owner) || !db_plain_name(table) || !db_plain_name(column)) return QO_INVALID_NAME;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg{};
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  if (int rc = h.registration_by_name_hook(h.server_context, (owner + u"." + table).c_str(), &reg)) return rc;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  // The positioned select needs a column to fetch, so a table registered without a row id column
  // cannot be processed.
  if (!db_plain_name(rowid) || rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  Text type;
  if (int rc = column_type_name(inst, owner, table, column, &type)) return rc;
  int32_t srid = 0;
  // May create a spatial reference, so it comes after the checks on names, registration, row id
  // and column type.
  if (int rc = db_srid_find_or_create(inst, layer->coordref, &srid)) return rc;
  const bool normal_io = !(layer->eflags & kLoadOnly);
  const bool versioned = reg.object_flags & DB_REG_MULTIVERSION;
  if (normal_io) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Layer is in NORMAL_IO mode ... disabling spatial indexes.\n");
    (void)db_layer_drop_rtree_index(inst, layer, 3);
    // The results of both drops are discarded, so an index that could not be dropped does not stop
    // the run.
    if (versioned) (void)db_layer_drop_adds_index(inst, layer);
  }
  // The adds table is named after the registration: id 42 gives a42, under the same owner. The
  // second entry is used only for a multiversioned table.
  Text tables[2] = {table, u"a" + num(reg.registration_id)};
  for (int i = 0; i < (versioned ? 2 : 1); ++i) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Transforming geometries in table '%U' to SRID %d.\n",
                     tables[i].c_str(), int(srid));
    // A failure returns before the geometry-columns row changes, so that row keeps its old srid
    // until the last table is through.
    if (int rc = db_layer_transform_geometries(inst, owner, tables[i], rowid, column, type, srid)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to transform geometries in table %U, error = %d.\n",
                       tables[i].c_str(), rc);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n",
                       int(inst->common.xerr.dbms_code), inst->common.xerr.message, inst->common.xerr.text);
      return rc;
    }
  }
  if (int rc = set_geometry_columns_srid(inst, layer, srid)) return rc;
  // Tests the mode found at the start, so a load-only layer, whose indexes were not dropped here,
  // gets none built either.
  if (normal_io) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Layer is in NORMAL_IO mode ... re-enabling spatial indexes.\n");
    if (int rc = DB_layer_enable_attr_indices(inst, layer)) return rc;
    if (versioned)
      if (int rc = DB_layer_enable_adds_indices(inst, layer, reg.registration_id)) return rc;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Successfully upgraded spatial reference for layer '%U'.\n",
                   table.c_str());
  return 0;
}

}  // namespace vyr::informix
