// Registration mark and column-registry rename of a storage conversion.
#include "registry/pg_storage_migration.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "connection/pg_db_stream.h"
#include "raster_store/pg_raster_stream.h"
#include "statement/pg_cursor.h"
#include "shared_state/pg_lock_scans.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

namespace {

// The table qualified with the current user when it names no owner.
std::u16string migration_qualified(DB_INSTANCE* inst, const VYRWCHAR* table) {
  PgTableRef ref;
  if (db_table_ref(inst, table, &ref) != 0) return table;
  return ref.owner + u"." + ref.table;
}

// Band-table columns in the order the copier reads them.
constexpr const char16_t* kBandMetadataColumns =
    u"raster_id,rasterband_id,sequence_nbr,band_types,band_width,band_height,eminx,eminy,emaxx,emaxy,"
    u"block_origin_x,block_origin_y,block_width,block_height,band_flags";
constexpr int kBandUpdatesPerCommit = 1001;

}  // namespace

int db_raster_migrate_band_metadata(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table,
                                    const VYRWCHAR* new_column) {
  if (!inst || !column || !table || !new_column) return QO_INVALID_POINTER;
  std::vector<QO_RASTERBAND> rows;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  const std::u16string qt = from_utf8(t.quoted());
  int rc = db_raster_entry(inst, nullptr, "db_raster_migrate_band_metadata", [&] {
    const RasterText raster_column = db_raster_user_column(*column);
    PgThrowingStatement cur(inst);
    cur.executeQueryText((u"SELECT " + RasterText(kBandMetadataColumns) + u" FROM " +
                          db_raster_side_table(*column, RasterSideTable::band) + u" b WHERE b.raster_id IN (SELECT " +
                          raster_column + u" FROM " + qt + u") ORDER BY RASTER_ID,RASTERBAND_ID")
                             .c_str());
    rows.reserve(size_t(cur.getRowCount()));
    for (int n = cur.getRowCount(), i = 0; i < n; ++i, cur.nextRow()) {
      QO_RASTERBAND b = {};
      b.raster_id = cur.getInt(0);
      b.rasterband_id = cur.getInt(1);
      b.sequence_nbr = cur.getInt(2);
      b.band_types = cur.getInt(3);
      b.band_width = cur.getInt(4);
      b.band_height = cur.getInt(5);
      cur.getDouble(6, &b.eminx);
      cur.getDouble(7, &b.eminy);
      cur.getDouble(8, &b.emaxx);
      cur.getDouble(9, &b.emaxy);
      cur.getDouble(10, &b.block_origin_x);
      cur.getDouble(11, &b.block_origin_y);
      b.block_width = cur.getInt(12);
      b.block_height = cur.getInt(13);
      b.band_flags = cur.getInt(14);
      b.rastercolumn_id = column->rastercolumn_id;
      rows.push_back(b);
    }
  });
  if (rc != 0 || rows.empty()) return rc;

  RasterText target, key;
  try {
    target = db_raster_quoted(new_column);
    key = db_raster_user_column(*column);
  } catch (int code) {
    return code;
  }
  const PgParamDef defs[2] = {{PG_CT_RASTER, 60000}, {PG_CT_INTEGER, 4}};
  DBCursor update;
  const std::u16string sql = u"UPDATE " + qt + u" SET " + target + u" = $1 WHERE " + key + u" = $2";
  if ((rc = update.prepareParams(inst, nullptr, sql.c_str(), 2, defs, 0, inst->oids.st_raster)) != 0) return rc;
  // The value is built as for a row a stream inserts into the column.
  auto stream = std::make_unique<DB_STREAM>();
  stream->common.instance = inst;
  int32_t since_commit = 0;
  for (size_t first = 0; first < rows.size();) {
    size_t last = first;
    while (last < rows.size() && rows[last].raster_id == rows[first].raster_id) ++last;
    QO_RASTERATTR attr = {};
    attr.raster_id = rows[first].raster_id;
    attr.band_count = attr.band_capacity = int32_t(last - first);
    attr.bands = &rows[first];
    ST_RASTER_VALUE* value = nullptr;
    if ((rc = db_st_raster_prepare_metadata(stream.get(), &attr, &value)) != 0) return rc;
    rc = db_bind_st_raster_column(update, 1, 0, value);
    if (rc == 0) rc = update.setInt(2, 0, rows[first].raster_id);
    if (rc == 0) rc = update.execute();
    db_st_raster_free_metadata(value);
    if (rc != 0) return rc;
    if (++since_commit == kBandUpdatesPerCommit) {
      if ((rc = db_trans_commit(inst)) != 0) return rc;
      since_commit = 0;
    }
    first = last;
  }
  return db_trans_commit(inst);
}

int db_registration_migration_resumable(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  const std::u16string name = migration_qualified(inst, table);
  DB_REGINFO reg{};
  if (int rc = db_registry_get_by_name(inst, name.c_str(), &reg)) return rc;
  if (!(reg.object_flags & PG_REG_MIGRATING)) return 0;
  // A session still converting holds the table; only a mark left behind may resume.
  if (db_table_lock_exclusive_by_name(inst, name.c_str()) != 0) return 0;
  db_table_unlock_by_name(inst, name.c_str());
  return 1;
}

int db_registration_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t flip) {
  if (!inst || !table) return QO_INVALID_POINTER;
  const std::u16string name = migration_qualified(inst, table);
  DB_REGINFO reg{};
  if (int rc = db_registry_get_by_name(inst, name.c_str(), &reg)) return rc;
  if (flip) reg.object_flags ^= PG_REG_MIGRATING;
  else reg.object_flags |= PG_REG_MIGRATING;
  return DB_sp_registry_def_update(inst, &reg);
}

int db_update_column_registry(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* e, const VYRWCHAR* new_column) {
  if (!inst || !e || !new_column) return QO_INVALID_POINTER;
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_vyr_object_name(inst, "VYR_column_registry_def_update_column_name", fn)) return rc;
  std::string f;
  f = vyr::core::narrow(fn);
  static const PgParamDef defs[5] = {
      {DB_CT_STRING, 32}, {DB_CT_STRING, 160}, {DB_CT_STRING, 32}, {DB_CT_STRING, 32}, {DB_CT_STRING, 32}};
  DBCursor cur;
  std::u16string sql = from_utf8(" SELECT " + f + " ($1, $2, $3, $4, $5) ");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 5, defs);
  if (rc != 0) {
    log_print(inst, 0, "db_update_column_registry parse error.\n");
    return rc;
  }
  // The installed function takes the current column name fourth and the new one last.
  if ((rc = cur.setWString(1, 0, db_lower(e->database_name).c_str())) ||
      (rc = cur.setWString(2, 0, db_lower(e->table_name).c_str())) ||
      (rc = cur.setWString(3, 0, db_lower(e->owner).c_str())) ||
      (rc = cur.setWString(4, 0, db_lower(e->column_name).c_str())) ||
      (rc = cur.setWString(5, 0, db_lower(new_column).c_str())))
    return rc;
  if ((rc = cur.execute()) != 0) return rc;
  return db_trans_commit(inst);
}

}  // namespace vyr::pg
