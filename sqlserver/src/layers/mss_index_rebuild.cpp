// The indexes of a table and of the engine's tables beside it rebuilt group by group
// (the table's own or its row-id index, raster, spatial, versioning and XML tables), each
// statement committed as it succeeds.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "layers/mss_envelope.h"
#include "schema/mss_table_index.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Rebuilds indexes in groups picked by a bit mask, starting at DB_table_rebuild_index.
// rebuild_index first settles the table's name and its layer, then runs the groups in a fixed
// order: the table or its row-id index, raster, spatial, versioned, XML. The first failure ends
// the run, and the statements before it stay done. When the table bit is set, ALTER INDEX ALL has
// already covered the business table, so the spatial and XML groups leave out their single index
// on it and rebuild just their side tables. A failed statement gives QO_FAILURE with the mapped
// code in the instance's extended error, while a failed lookup returns its own code.
constexpr int32_t kRebuildRaster = 1, kRebuildSpatial = 2, kRebuildVersioned = 4, kRebuildXml = 8,
                  kRebuildTable = 0x10;

Text rebuild_wide(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : Text(); }

// An owner alone is enough to count as named; a registration with both fields empty sends
// rebuild_index to the caller's table name.
bool names_table(const DB_REGINFO& r) { return r.owner[0] || r.table_name[0]; }

// Side tables live under the same database and owner as the registered table, so just the last
// name part changes, for example to f12 for layer 12.
Text registration_table(const DB_REGINFO& r, const Text& table) {
  return db_make_three_part_name(rebuild_wide(r.database_name), rebuild_wide(r.owner), table);
}

// A failed statement: -1, the DBMS's mapped code in the extended error.
int rebuild_failed(DB_INSTANCE* inst, int rc) {
  inst->common.xerr.code = rc;
  return QO_FAILURE;
}

int rebuild_statement(DB_INSTANCE* inst, const Text& sql) { return db_execute_immediate(inst, sql, false, 1); }

int S_rebuild_index_table(DB_INSTANCE* inst, const Text& name) {
  // ALL takes in every index of the table without knowing their names. The table name goes into
  // the text as it stands, so the caller must pass it ready for a statement.
  const Text sql = u"ALTER INDEX ALL ON " + name + u" REBUILD ";
  const int rc = rebuild_statement(inst, sql);
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, 0, "S_rebuild_index_table ExImmed Error (%d)\n SQL \"%s\"\n", rc,
                   vyr::core::narrow(sql).c_str());
  return rebuild_failed(inst, rc);
}

int S_rebuild_index_archive(DB_INSTANCE* inst, const DB_REGINFO& reg, const QO_LAYER* layer) {
  Text history;
  if (int rc = db_make_history_table_name(inst, &reg, &history)) return rc;
  if (int rc = S_rebuild_index_table(inst, history)) return rc;
  // Only a layer in non-native storage has the f and s side tables; without a layer, or with a
  // native one, the history table itself was all there was to do.
  if (!layer || (layer->eflags & kLayerNativeStorage)) return 0;
  QO_LAYER* history_layer = nullptr;
  const int rc = DB_layer_get_info_by_table_name(inst, nullptr, history.c_str(), nullptr, reg.owner, &history_layer);
  // A history table that is not registered as a layer has no side tables, which counts as success.
  if (rc == QO_LAYER_NOEXIST || (rc == 0 && !history_layer)) return 0;
  if (rc != 0) return rc;
  // The side tables carry the history layer's own id, not the id of the layer passed in.
  const Text id = vyr::common::db_decimal(history_layer->layer_id);
  if (int r = S_rebuild_index_table(inst, registration_table(reg, u"f" + id))) return r;
  return S_rebuild_index_table(inst, registration_table(reg, u"s" + id));
}

int S_rebuild_index_raster(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const Text name = registration_table(reg, rebuild_wide(reg.table_name));
  QO_RASTERCOLUMN column{};
  // Any nonzero answer of this lookup ends the whole rebuild, unlike the spatial group, where a
  // table that is no layer is simply passed over.
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, name.c_str(), nullptr, reg.owner, &column)) return rc;
  const int32_t id = column.rastercolumn_id;
  for (const Text& t : {db_make_raster_table_name(inst, nullptr, id), db_make_rasterband_table_name(inst, nullptr, id),
                        db_make_raster_aux_table_name(inst, nullptr, id),
                        db_make_raster_blocks_table_name(inst, nullptr, id)})
    if (int rc = S_rebuild_index_table(inst, t)) return rc;
  return 0;
}

int S_rebuild_index_spatial(DB_INSTANCE* inst, const DB_REGINFO& reg, const QO_LAYER* layer, int32_t mask) {
  // A table that is no layer has no spatial index to rebuild.
  if (!layer) return 0;
  const Text name = registration_table(reg, rebuild_wide(reg.table_name));
  const Text id = vyr::common::db_decimal(layer->layer_id);
  const bool native = (layer->eflags & kLayerNativeStorage) != 0;
  int rc = 0;
  // Skipped when the table bit is set, because ALL has rebuilt this index already. For layer 12
  // the index is S12_idx in native storage and a12_ix1 otherwise.
  if (!(mask & kRebuildTable)) {
    const Text sql = (native ? u"ALTER INDEX S" + id + u"_idx ON " : u"ALTER INDEX a" + id + u"_ix1 ON ") + name +
                     u" REBUILD";
    if ((rc = rebuild_statement(inst, sql)) != 0) {
      MUB_print_vyrerr(inst->common.log, 0, "S_rebuild_index_spatial (%s) ExImmed Error (%d)\n",
                       vyr::core::narrow(name).c_str(), rc);
      return rebuild_failed(inst, rc);
    }
  }
  if (native) {
    // A native CAD layer keeps its attribute data in a separate geometry table unless the mask
    // says the business table has a column for it. Just that case has a side table to rebuild.
    if (!(layer->layer_mask & DB_HAS_GEOM_COL_MASK) && (layer->eflags & kLayerCad))
      return S_rebuild_index_table(inst,
                                   db_make_geometry_table_name(layer->layer_id, reg.database_name, reg.owner));
    return rc;
  }
  if ((rc = S_rebuild_index_table(inst, registration_table(reg, u"f" + id))) != 0) return rc;
  return S_rebuild_index_table(inst, registration_table(reg, u"s" + id));
}

int S_rebuild_index_versioned(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  // These two tables are numbered by registration id, not layer id: registration 7 has a7 and d7.
  const Text id = vyr::common::db_decimal(reg.registration_id);
  if (int rc = S_rebuild_index_table(inst, registration_table(reg, u"a" + id))) return rc;
  return S_rebuild_index_table(inst, registration_table(reg, u"d" + id));
}

int S_rebuild_index_xml(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask) {
  vyr::odbc::CliCursor cursor;
  const int32_t pair[] = {DB_CT_INTEGER, 4};
  int rc = cursor.prepareParamsKind(inst, nullptr,
                                    u"SELECT column_id FROM " + db_make_xmlcolumns_table_name(inst) +
                                        u" WHERE registration_id = ?",
                                    1, pair, true, kCursorAutonomous);
  if (rc == 0) rc = cursor.setInt(1, 0, reg.registration_id);
  if (rc == 0) rc = cursor.execute();
  std::vector<int32_t> ids;
  // execute already stands on the first row, so fetch comes at the end of each turn. The loop
  // leaves with QO_NO_MORE_ROWS, also for a table without XML columns, and any other code is an
  // error.
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int32_t id = 0;
    if ((rc = cursor.getInt(1, &null, &id)) != 0) return rc;
    if (!null) ids.push_back(id);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // All ids are in memory by now, so the cursor can close before the first ALTER INDEX and no open
  // result spans the rebuild statements.
  cursor.closeStatement(false);
  for (int32_t id : ids) {
    // The index on the business table itself is left out when the table bit has rebuilt it; the
    // document and index tables of the column are rebuilt either way.
    if (!(mask & kRebuildTable)) {
      const int r = rebuild_statement(inst, u"ALTER INDEX vyr_xmlid_ix" + vyr::common::db_decimal(id) + u" ON " +
                                                registration_table(reg, rebuild_wide(reg.table_name)) + u" REBUILD");
      if (r != 0) {
        MUB_print_vyrerr(inst->common.log, 0, "S_rebuild_index_xml ExImmed Error (%d)\n", r);
        return rebuild_failed(inst, r);
      }
    }
    if (int r = S_rebuild_index_table(inst, db_make_xml_doc_table_name(id, reg.database_name, reg.owner))) return r;
    if (int r = S_rebuild_index_table(inst, db_make_xml_idx_table_name(id, reg.database_name, reg.owner))) return r;
  }
  return 0;
}

// The row-id index: the engine's unique index, the primary key of a native layer, or
// the first unique one-column index on the row-id column.
int rebuild_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const QO_LAYER* layer) {
  const Text name = registration_table(reg, rebuild_wide(reg.table_name));
  const Text id = vyr::common::db_decimal(reg.registration_id);
  // Three attempts, and just QO_INDEX_NOEXIST leads from one to the next. For registration 7 they
  // are R7_VYR_ROWID_UK, then R7_pk on a native layer, then a search of the index list; any other
  // error goes straight to the log below.
  int rc = rebuild_statement(inst, u"ALTER INDEX R" + id + u"_VYR_ROWID_UK ON " + name + u" REBUILD");
  if (rc == QO_INDEX_NOEXIST && layer && (layer->eflags & kLayerNativeStorage))
    rc = rebuild_statement(inst, u"ALTER INDEX R" + id + u"_pk ON " + name + u" REBUILD");
  if (rc == QO_INDEX_NOEXIST) {
    int32_t count = 0;
    DB_INDEX_DESC* list = nullptr;
    rc = db_table_get_index_list(inst, name.c_str(), &count, &list, nullptr);
    // A table without indexes is no failure: the list stays empty, nothing is chosen and the
    // function returns 0.
    if (rc == QO_NO_MORE_ROWS || rc == QO_INDEX_NOEXIST) rc = 0;
    const DB_INDEX_DESC* chosen = nullptr;
    for (int32_t i = 0; rc == 0 && i < count; ++i) {
      const DB_INDEX_DESC& d = list[i];
      if (d.column_count != 1 || !d.unique) continue;
      if (db_compare_names(inst, d.column_names[0], reg.rowid_column) != 0) continue;
      // Of several fitting indexes the one with the lowest name is taken, so the choice does not
      // depend on the order of the list.
      if (!chosen || vyr::core::wstr(d.index_name) < vyr::core::wstr(chosen->index_name)) chosen = &d;
    }
    if (rc == 0 && chosen)
      rc = rebuild_statement(inst, u"ALTER INDEX " + db_bracket_identifier(vyr::core::wstr(chosen->index_name)) +
                                       u" ON " + name + u" REBUILD");
    // `chosen` points into the list, so the list may be freed only after the statement has been
    // built.
    db_free_index_descriptions(count, list);
  }
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, 0, "S_rebuild_index_table (%s) ExImmed Error (%d)\n",
                   vyr::core::narrow(name).c_str(), rc);
  return rebuild_failed(inst, rc);
}

int rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* given) {
  // An empty mask succeeds before the table name is even looked at, so a null name passes here.
  if (mask == 0) return 0;
  // Without a registration the flags read as zero, which turns off the archive and row-id branches
  // below.
  const DB_REGINFO reg = given ? *given : DB_REGINFO{};
  Text name;
  QO_LAYER* layer = nullptr;
  const bool named = given && names_table(reg);
  if (named) {
    name = registration_table(reg, rebuild_wide(reg.table_name));
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, reg.owner, &layer);
    // A table that is no layer is still rebuilt; the null layer tells the groups to skip what only
    // layers have.
    if (rc == QO_LAYER_NOEXIST) layer = nullptr;
    else if (rc != 0) return rc;
  } else {
    if (!table) return QO_INVALID_POINTER;
    // The caller's name goes into the statement split, checked and in brackets.
    if (int rc = db_client_table_sql(inst, table, db_current_user_name(inst), &name)) return rc;
  }
  int rc = 0;
  // Mask 0x12 (table and spatial) runs ALL on the table and then only the spatial side tables.
  // Mask 2 instead rebuilds the row-id index, if the registration has one, and the spatial index
  // by name before the side tables.
  if (mask & kRebuildTable) {
    if ((rc = S_rebuild_index_table(inst, name)) != 0) return rc;
    if (named && (reg.object_flags & DB_REG_ARCHIVING) && (rc = S_rebuild_index_archive(inst, reg, layer)) != 0)
      return rc;
  } else if (reg.object_flags & DB_REG_ROWID_COLUMN) {
    if ((rc = rebuild_rowid_index(inst, reg, layer)) != 0) return rc;
  }
  if ((mask & kRebuildRaster) && (rc = S_rebuild_index_raster(inst, reg)) != 0) return rc;
  if ((mask & kRebuildSpatial) && (rc = S_rebuild_index_spatial(inst, reg, layer, mask)) != 0) return rc;
  if ((mask & kRebuildVersioned) && (rc = S_rebuild_index_versioned(inst, reg)) != 0) return rc;
  if (mask & kRebuildXml) rc = S_rebuild_index_xml(inst, reg, mask);
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                                      const DB_REGINFO* registration) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::sqlserver::rebuild_index(inst, table, mask, registration);
  } catch (...) {
    // Whatever is thrown below becomes this one code, so no exception crosses the C interface.
    return QO_OUT_OF_MEMORY;
  }
}
