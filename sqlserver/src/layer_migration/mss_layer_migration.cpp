// A binary layer's move to native storage, one step per function. Every name that enters
// a statement is checked as an identifier and bracketed; the values that decide rows are
// bound. The destructive steps (dropping the binary column and its tables) run in one
// transaction together with the layer's new row, after the conversion column is full.
#include "layer_migration/mss_layer_migration.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_srid.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "editing/mss_edit.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_layers.h"
#include "raster/mss_raster_migration.h"
#include "schema/mss_column_rows.h"
#include "schema/mss_privileges.h"
#include "schema/mss_spatial_refs.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr const char16_t* kMigConversion = u"VYR_CONVERSION";
constexpr const char16_t* kMigGeomAttr = u"KWX_GEOMATTR_DATA";
constexpr int32_t kMigExclusiveLock = 2;
constexpr int32_t kMigCopyCommitRows = 1001;
constexpr int32_t kMigShapeRowset = 100;
constexpr int32_t kMigDbmsRowTooBig = 511;
constexpr int32_t kMigColShapeBinary = 0x10000, kMigColShapeNative = 0x20000, kMigColSpatial = 4;

bool mig_multiversioned(const LayerMigration& m) { return (m.reg.object_flags & DB_REG_MULTIVERSION) != 0; }
bool mig_inline_cad(const DB_INSTANCE* inst) { return inst->admin_release > 103005 && inst->inline_cad; }
Text mig_qualified(const QO_LAYER& l) { return vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name); }
Text mig_spatial(const QO_LAYER& l) { return db_bracket_identifier(vyr::core::wstr(l.spatial_column)); }
Text mig_business(const LayerMigration& m) { return db_layer_business_sql(m.layer); }
Text mig_adds(const LayerMigration& m) { return db_layer_adds_sql(m.layer, m.reg.registration_id); }
// The CAD data of the layer's shapes go into the business table's attribute column.
bool mig_cad_inline(DB_INSTANCE* inst, const QO_LAYER& l) { return (l.eflags & kLayerCad) && mig_inline_cad(inst); }
// Outside inline-CAD mode they go into the layer's CAD side table.
bool mig_cad_side_table(DB_INSTANCE* inst, const QO_LAYER& l) { return (l.eflags & kLayerCad) && !mig_inline_cad(inst); }
Text mig_geometry_table(const QO_LAYER& l) {
  return db_layer_sql_name(vyr::core::wstr(l.database_name), vyr::core::wstr(l.owner),
                           u"VYR_GEOMETRY" + vyr::common::db_decimal(l.layer_id));
}

int mig_read_registration(DB_INSTANCE* inst, const Text& table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (h.registration_by_name_hook) return h.registration_by_name_hook(h.server_context, table.c_str(), out);
  return db_shared_state_store().registration_get_by_name(inst, table.c_str(), out);
}

// Undo that keeps the first failure's extended error.
int mig_keep_xerr(DB_INSTANCE* inst, int rc, auto&& undo) {
  const DB_XERR kept = inst->common.xerr;
  undo();
  inst->common.xerr = kept;
  return rc;
}

int mig_run(DB_INSTANCE* inst, const Text& sql, bool print, int commit_kind) {
  return db_execute_immediate(inst, sql, print, commit_kind);
}

int mig_release_lock(DB_INSTANCE* inst, LayerMigration* m) {
  if (!m->locked) return 0;
  m->locked = false;
  return db_shared_state_store().table_lock_delete(inst, inst->vyr_id, m->reg.registration_id);
}

// Whether the DBMS's catalogue has the column on the table.
int mig_column_exists(DB_INSTANCE* inst, const QO_LAYER& l, const Text& table_part, bool* exists) {
  *exists = false;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 260}, {DB_CT_NSTRING, 32}};
  int rc =
      db_cursor_prepare(st, inst, u"SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID(?) AND name = ?", two);
  if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(l.owner) + u"." + table_part);
  if (rc == 0) rc = db_cursor_set_text(st, 2, kMigConversion);
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = db_cursor_int64(st, 1, &null, &count);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  *exists = rc == 0 && count > 0;
  return rc;
}

// sp_rename with both names bound, inside the caller's transaction.
int mig_rename_column(DB_INSTANCE* inst, const Text& object, const Text& from, const Text& to) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 260}, {DB_CT_NSTRING, 32}};
  int rc = db_cursor_prepare(st, inst, u"{ call sp_rename (?, ?, 'COLUMN') }", two);
  if (rc == 0) rc = db_cursor_set_text(st, 1, object + u"." + db_bracket_identifier(from));
  if (rc == 0) rc = db_cursor_set_text(st, 2, to);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_migrate_replace_column(%U) rename Error (%d)\n",
                     object.c_str(), rc);
  return rc;
}

// The whole transfer form of a feature row's points column.
int mig_read_points(vyr::odbc::CliCursor& rows, int16_t column, std::vector<uint8_t>* bytes) {
  bytes->clear();
  for (;;) {
    uint8_t piece[32768];
    int null = 0;
    int32_t got = 0;
    if (int rc = rows.getBlobSegment(column, int32_t(sizeof piece), &null, &got, piece)) return rc;
    if (null) return 0;
    bytes->insert(bytes->end(), piece, piece + got);
    if (got < int32_t(sizeof piece)) return 0;
  }
}

int mig_shape_code(int32_t rc) { return rc == -999 ? QO_OUT_OF_MEMORY : (rc < 0 ? rc : QO_INVALID_SHAPE); }

// The SRID the values carry. The registered authority SRID serves where the reference's
// own agrees with it (or has none). Otherwise a reference the layer alone uses takes the
// reference's own SRID as its authority; one shared with other layers stays as it is for
// them, and the layer moves to an equal reference that names the authority, found or
// made (committed with the copy's first batch, so a later call finds it again).
int mig_choose_srid(DB_INSTANCE* inst, LayerMigration* m) {
  m->moved_srid = -1;
  m->authority = nullptr;
  KxCoordRef* ref = m->layer.coordref;
  if (!ref) return QO_INVALID_POINTER;
  int32_t own = 0;
  const int own_rc = db_coordref_native_srid(inst, ref, &own);
  if (own_rc != 0 && !m->geometry) return own_rc;
  if (own_rc != 0) own = 0;
  int32_t registered = -1;
  {
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam one[] = {{DB_CT_INTEGER, 4}};
    int rc = db_cursor_prepare(st, inst, u"SELECT auth_srid FROM " + db_make_srid_table_name(inst) + u" WHERE srid = ?",
                               one);
    if (rc == 0) rc = st.setInt(1, 0, ref->srid);
    if (rc == 0) rc = st.execute();
    int64_t v = -1;
    bool null = true;
    if (rc == 0) rc = db_cursor_int64(st, 1, &null, &v);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc) return rc;
    registered = null ? -1 : int32_t(v);
  }
  if (registered != -1 && (own < 1 || own == registered)) {
    m->srid = registered;
    return 0;
  }
  int64_t users = 0;
  {
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam one[] = {{DB_CT_INTEGER, 4}};
    int rc = db_cursor_prepare(st, inst, u"SELECT COUNT(*) FROM " + db_make_layer_table_name(inst) + u" WHERE srid = ?",
                               one);
    if (rc == 0) rc = st.setInt(1, 0, ref->srid);
    if (rc == 0) rc = st.execute();
    bool null = false;
    if (rc == 0) rc = db_cursor_int64(st, 1, &null, &users);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc) return rc;
  }
  if (users < 2) {
    if (own >= 1) {
      m->srid = own;
      m->authority = u"EPSG";
    } else {
      m->srid = db_coordref_text_auth_srid(ref);
      m->authority = u"SQL Server Geometry";
    }
    return 0;
  }
  int32_t authority = own >= 1 ? own : -1;
  int32_t found = 0;
  // The lookup clears the reference's state flags, and the copy that follows makes shapes
  // in this reference (the layer cache's own record).
  const int32_t state = ref->state_flags;
  const int found_rc = db_find_srid(inst, ref, own >= 1, &authority, &found);
  ref->state_flags = state;
  if (found_rc) return found_rc;
  m->moved_srid = found;
  // A geography target always has its own SRID, which the found reference names.
  m->srid = authority < 0 ? 0 : authority;
  return 0;
}

// The layer's rows follow the SRID chosen, in the transaction of the replacement: its
// layer and geometry-columns rows move to the reference found, or its own reference
// names the authority. Until the commit only this connection sees them, so the SRID
// check constraint takes the SRID of the values from the instance's list.
int mig_follow_srid(DB_INSTANCE* inst, LayerMigration* m) {
  int rc = 0;
  if (m->moved_srid >= 0)
    rc = db_execute_direct(inst,
                           u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_srid_update", 1) + u" (" +
                               vyr::common::db_decimal(m->moved_srid) + u", " +
                               vyr::common::db_decimal(m->layer.layer_id) + u") }",
                           false, 0);
  else if (m->authority)
    rc = db_spatial_ref_set_authority(inst, m->layer.coordref->srid, m->authority, m->srid);
  else
    return 0;
  if (rc) {
    db_trans_rollback_work(inst);
    return rc;
  }
  db_native_srid_cache_remove(inst, m->layer.layer_id);
  return db_native_srid_cache_add(inst, m->layer.layer_id, m->srid);
}

}  // namespace

int db_layer_migration_pending(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* pending) {
  // The same mark and lock as a raster column's move.
  return db_rastercolumn_migration_pending(inst, table, pending);
}

int db_layer_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t clear) {
  return db_table_set_migration_mark(inst, table, clear);
}

int db_layer_copy_shapes_to_conversion_column(DB_INSTANCE* inst, LayerMigration* m, bool in_adds) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const Text table = in_adds ? mig_adds(*m) : mig_business(*m);
  const Text feature = db_layer_storage_sql(m->layer, u'f');
  const bool cad = (m->layer.eflags & kLayerCad) != 0;
  const bool side = mig_cad_side_table(inst, m->layer);
  const bool versioned = mig_multiversioned(*m);
  // A CAD layer's rows are read with their row id (and state): each row's CAD data go
  // into a side-table row of their own.
  Text select;
  if (!cad) {
    select = u"SELECT fid,numofpts,entity,points FROM " + feature + u" f WHERE f.fid IN (SELECT DISTINCT " +
             mig_spatial(m->layer) + u" FROM " + table + u")";
  } else {
    if (DB_check_identifier(inst, m->reg.rowid_column) != 0) return QO_INVALID_NAME;
    select = u"SELECT f.fid,f.numofpts,f.entity,f.points,A." + db_bracket_identifier(vyr::core::wstr(m->reg.rowid_column));
    if (versioned) select += in_adds ? u",A.VYR_STATE_ID" : u",0";
    select += u" FROM " + feature + u" f INNER JOIN " + table + u" A ON A." + mig_spatial(m->layer) + u" = f.fid";
  }
  vyr::odbc::CliCursor rows;
  int rc = rows.prepareAndExecuteRowset(inst, nullptr, select, kCursorDefault, kMigShapeRowset);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc) return rc;
  const bool wkb = !m->geometry && level <= 5;
  const bool attributes = mig_cad_inline(inst, m->layer);
  const bool by_state = cad && in_adds;
  Text sql = u"UPDATE " + table + u" SET " + db_bracket_identifier(kMigConversion) + u" = " +
             (wkb ? u"geography::STGeomFromWKB(?, " + vyr::common::db_decimal(m->srid) + u")" : Text(u"?"));
  if (attributes) sql += u", " + db_bracket_identifier(kMigGeomAttr) + u" = ?";
  sql += u" WHERE " + mig_spatial(m->layer) + u" = ?";
  if (by_state) sql += u" AND VYR_STATE_ID = ?";
  std::vector<int32_t> types{DB_CT_BLOB, 2147483647};
  if (attributes) types.insert(types.end(), {DB_CT_BLOB, 2147483647});
  types.insert(types.end(), {DB_CT_INT64, 8});
  if (by_state) types.insert(types.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor update;
  if ((rc = update.prepareParamsKind(inst, nullptr, sql, int16_t(types.size() / 2), types.data(), false,
                                     kCursorPrimary)) != 0)
    return rc;
  vyr::odbc::CliCursor insert;
  if (side) {
    const int32_t insert_types[] = {DB_CT_INT64, 8, DB_CT_BLOB, 2147483647, DB_CT_INT64, 8};
    Text text = u"INSERT INTO " + mig_geometry_table(m->layer) + u" (GEOMETRY_ID, CAD";
    text += versioned ? u", VYR_STATE_ID) VALUES (?,?,?)" : u") VALUES (?,?)";
    if ((rc = insert.prepareParamsKind(inst, nullptr, text, versioned ? 3 : 2, insert_types, false, kCursorPrimary)) != 0)
      return rc;
  }
  std::vector<uint8_t> points;
  std::vector<unsigned char> value;
  int32_t written = 0;
  for (; rc == 0; rc = rows.fetch()) {
    int null = 0;
    int64_t fid = 0, row_id = 0, state = 0;
    int32_t numofpts = 0;
    int16_t entity = 0;
    if ((rc = rows.getInt64(1, &null, &fid)) != 0) return rc;
    if ((rc = rows.getInt(2, &null, &numofpts)) != 0) return rc;
    if ((rc = rows.getShort(3, &null, &entity)) != 0) return rc;
    if ((rc = mig_read_points(rows, 4, &points)) != 0) return rc;
    if (cad && (rc = rows.getInt64(5, &null, &row_id)) != 0) return rc;
    if (cad && versioned && (rc = rows.getInt64(6, &null, &state)) != 0) return rc;
    COMPRESSED_FEATURE shape{};
    struct Freed {
      COMPRESSED_FEATURE* f;
      ~Freed() { MUB_comp_feature_free(f); }
    } freed{&shape};
    if (int32_t k = MUB_comp_feature_alloc_by_size(&shape, m->layer.eflags, int32_t(points.size()))) return mig_shape_code(k);
    if (!points.empty()) std::memcpy(shape.data, points.data(), points.size());
    shape.data_size = int32_t(points.size());
    // The size the transfer form's header gives must be the bytes that were read.
    if (!points.empty() && MUB_get_compressed_buffer_size(&shape) != int32_t(points.size())) return QO_INVALID_SHAPE;
    shape.fid = fid;
    shape.numofpts = numofpts;
    shape.entity = entity;
    if (int32_t k = MUB_feature_uncompress(1, &shape, &m->layer)) return mig_shape_code(k);
    if ((rc = S_shape_to_native(inst, m->next.eflags, m->srid, m->layer.coordref, &shape, &value)) != 0) return rc;
    const uint8_t* cad_data = nullptr;
    int32_t cad_length = 0;
    if (cad && MUB_comp_feature_entity_has_cad(&shape)) MUB_get_cad_buffer(&shape, &cad_data, &cad_length);
    int16_t p = 1;
    rc = update.setBlob(p++, 0, int32_t(value.size()), value.data());
    if (rc == 0 && attributes) rc = update.setBlob(p++, cad_length > 0 ? 0 : 1, cad_length, const_cast<uint8_t*>(cad_data));
    if (rc == 0) rc = update.setInt64(p++, 0, fid);
    if (rc == 0 && by_state) rc = update.setInt64(p, 0, state);
    if (rc == 0) rc = update.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc) return rc;
    if (side && cad_length > 0) {
      rc = insert.setInt64(1, 0, row_id);
      if (rc == 0) rc = insert.setBlob(2, 0, cad_length, const_cast<uint8_t*>(cad_data));
      if (rc == 0 && versioned) rc = insert.setInt64(3, 0, state);
      if (rc == 0) rc = insert.execute();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc) return rc;
    }
    if (++written % kMigCopyCommitRows == 0 && (rc = db_trans_commit_or_restart(inst)) != 0) return rc;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  return db_trans_commit_or_restart(inst);
}

int db_layer_copy_shapes_with_rebuild(DB_INSTANCE* inst, LayerMigration* m, bool in_adds) {
  const int rc = db_layer_copy_shapes_to_conversion_column(inst, m, in_adds);
  if (rc != QO_DB_IO_ERROR || inst->common.xerr.dbms_code != kMigDbmsRowTooBig) return rc;
  if (int r = mig_run(inst, u"ALTER TABLE " + (in_adds ? mig_adds(*m) : mig_business(*m)) + u" REBUILD", true, 1)) return r;
  if (!mig_cad_side_table(inst, m->layer)) return db_layer_copy_shapes_to_conversion_column(inst, m, in_adds);
  // The side-table rows written so far would be written again. The business table's
  // rows share the side table with the adds table's, so emptying it means copying the
  // business table once more before the adds table.
  if (int r = mig_run(inst, u"TRUNCATE TABLE " + mig_geometry_table(m->layer), true, 1)) return r;
  if (in_adds)
    if (int r = db_layer_copy_shapes_to_conversion_column(inst, m, false)) return r;
  return db_layer_copy_shapes_to_conversion_column(inst, m, in_adds);
}

int db_layer_migrate_convert(DB_INSTANCE* inst, LayerMigration* m) {
  const Text table = mig_qualified(m->layer);
  if (int rc = mig_read_registration(inst, table, &m->reg)) return rc;
  if (!m->reg.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  if (!m->locked) {
    if (int rc = db_shared_state_store().table_lock_add(inst, inst->vyr_id, m->reg.registration_id, kMigExclusiveLock))
      return rc;
    m->locked = true;
  }
  bool has_conversion = false;
  if (int rc = mig_column_exists(inst, m->layer, vyr::core::wstr(m->layer.table_name), &has_conversion)) return rc;
  if (int rc = db_layer_set_migration_mark(inst, table.c_str(), 0)) return rc;
  if (m->reg.object_flags & DB_REG_HAS_MV_VIEW) {
    const int rc = DB_registered_table_delete_imv_view(inst, &m->reg);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  m->next = m->layer;
  m->next.eflags = (m->layer.eflags & ~kLayerBinaryStorage) | (m->geometry ? QO_STORAGE_GEOMETRY_TYPE : QO_STORAGE_GEOGRAPHY_TYPE);
  if (!has_conversion) {
    QO_LAYER conversion = m->next;
    vyr::core::wcopy(conversion.spatial_column, QO_LAYER_NAME_LEN, kMigConversion);
    if (int rc = S_add_spatial_type_column(inst, mig_business(*m), mig_multiversioned(*m) ? mig_adds(*m) : Text(), &conversion,
                                           mig_multiversioned(*m), false))
      return rc;
    m->next.layer_mask = conversion.layer_mask;
  } else if (mig_cad_inline(inst, m->layer)) {
    m->next.layer_mask |= DB_HAS_GEOM_COL_MASK;
  }
  // Outside inline-CAD mode the CAD data get the layer's side table (a take-back or a
  // resume dropped any earlier one).
  if ((m->layer.eflags & kLayerCad) && !(m->next.layer_mask & DB_HAS_GEOM_COL_MASK))
    if (int rc = S_create_geometry_table(inst, &m->next, &m->reg, m->keyword)) return rc;

  if (int rc = mig_choose_srid(inst, m)) return rc;
  if (int rc = db_layer_copy_shapes_with_rebuild(inst, m, false)) return rc;
  if (mig_multiversioned(*m))
    if (int rc = db_layer_copy_shapes_with_rebuild(inst, m, true)) return rc;
  return mig_follow_srid(inst, m);
}

int db_layer_migrate_replace_column(DB_INSTANCE* inst, LayerMigration* m) {
  const Text table = mig_business(*m);
  const Text id = vyr::common::db_decimal(m->layer.layer_id);
  const Text owner = db_bracket_identifier(vyr::core::wstr(m->layer.owner));
  const Text column = vyr::core::wstr(m->layer.spatial_column);
  if (int rc = mig_run(inst, u"DROP INDEX " + db_bracket_identifier(u"a" + id + u"_ix1") + u" ON " + table, true, 2))
    if (rc != QO_INDEX_NOEXIST) return rc;
  for (const char16_t* trigger : {u"sc_del_casc", u"sp_col_ins"}) {
    const int rc = mig_run(inst, u"DROP TRIGGER " + owner + u"." + db_bracket_identifier(Text(trigger) + u"_" + id), false, 2);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  if (int rc = mig_run(inst, u"ALTER TABLE " + table + u" DROP COLUMN " + mig_spatial(m->layer), true, 2)) return rc;
  if (mig_multiversioned(*m)) {
    if (int rc = mig_run(inst, u"DROP INDEX " + db_bracket_identifier(u"a" + id + u"_ix1_a") + u" ON " + mig_adds(*m), true, 2))
      if (rc != QO_INDEX_NOEXIST) return rc;
    if (int rc = mig_run(inst, u"ALTER TABLE " + mig_adds(*m) + u" DROP COLUMN " + mig_spatial(m->layer), true, 2)) return rc;
  }
  if (int rc = mig_rename_column(inst, table, kMigConversion, column)) return rc;
  if (int rc = db_layer_add_srid_constraint(inst, &m->next, nullptr, false, m->keyword)) return rc;
  if (mig_multiversioned(*m)) {
    if (int rc = mig_rename_column(inst, mig_adds(*m), kMigConversion, column)) return rc;
    const int64_t reg_id = m->reg.registration_id;
    if (int rc = db_layer_add_srid_constraint(inst, &m->next, &reg_id, false, m->keyword)) return rc;
  }
  for (char16_t letter : {u'f', u's'}) {
    const int rc = mig_run(inst, u"DROP TABLE " + db_layer_storage_sql(m->layer, letter), true, 2);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  vyr::core::wcopy(m->next.layer_config, QO_LAYER_KEYWORD_LEN, m->keyword_name);
  m->next.gsize1 = -6;
  m->next.gsize2 = 0;
  m->next.gsize3 = 0;
  if ((m->next.layer_mask & QO_LAYER_MASK_SECONDARY) && m->next.secondary_coordref) {
    m->next.layer_mask &= ~QO_LAYER_MASK_SECONDARY;
    m->next.secondary_coordref = nullptr;
  }
  // Reads join the side table only when it holds rows.
  m->next.layer_mask &= ~kLayerMaskCadData;
  if (mig_cad_side_table(inst, m->layer)) {
    int64_t count = 0;
    if (int rc = db_fetch_int64(inst, u"SELECT COUNT(*) FROM " + mig_geometry_table(m->layer), &count)) return rc;
    if (count > 0) m->next.layer_mask |= kLayerMaskCadData;
  }
  return 0;
}

int db_layer_migrate_reset(DB_INSTANCE* inst, LayerMigration* m, int32_t resume) {
  const Text table = mig_qualified(m->layer);
  if (int rc = mig_read_registration(inst, table, &m->reg)) return mig_release_lock(inst, m), rc;
  int first = 0;
  std::vector<Text> holders{mig_business(*m)};
  if (mig_multiversioned(*m)) holders.push_back(mig_adds(*m));
  const bool attributes = mig_cad_inline(inst, m->layer);
  for (const Text& t : holders) {
    int rc = 0;
    if (resume) {
      Text sql = u"UPDATE " + t + u" SET " + db_bracket_identifier(kMigConversion) + u" = NULL";
      if (attributes) sql += u", " + db_bracket_identifier(kMigGeomAttr) + u" = NULL";
      rc = mig_run(inst, sql + u" WHERE " + mig_spatial(m->layer) + u" IS NULL", true, 1);
    } else {
      rc = DB_table_drop_column(inst, t.c_str(), kMigConversion);
      if (rc == 0 && attributes) rc = DB_table_drop_column(inst, t.c_str(), kMigGeomAttr);
    }
    if (rc == QO_COLUMN_NOEXIST) rc = 0;
    if (rc && !first) first = rc;
  }
  if (mig_cad_side_table(inst, m->layer)) {
    const int rc = S_drop_geometry_table(inst, &m->layer);
    if (rc != 0 && rc != QO_TABLE_NOEXIST && !first) first = rc;
  }
  if (m->reg.object_flags & DB_REG_HAS_MV_VIEW) {
    const int rc = DB_registered_table_create_imv_view(inst, &m->reg);
    if (rc != 0 && rc != QO_VIEW_EXISTS && rc != QO_OBJECT_EXISTS && !first) first = rc;
  }
  const int released = mig_release_lock(inst, m);
  if (released && !first) first = released;
  // A conversion column that could not be dropped keeps the mark: the next call then
  // takes it back again.
  if (first) return first;
  return db_layer_set_migration_mark(inst, table.c_str(), 1);
}

int db_layer_migrate_finish(DB_INSTANCE* inst, LayerMigration* m) {
  const Text table = mig_qualified(m->next);
  if (int rc = mig_read_registration(inst, table, &m->reg)) return rc;
  if (inst->common.hooks.column_defs_hook) {
    std::vector<DB_COLUMN_REGINFO> rows;
    int rc = db_registered_column_rows(inst, table, &rows);
    if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
    for (DB_COLUMN_REGINFO& r : rows) {
      if (db_compare_names(inst, r.column_name, m->next.spatial_column) != 0) continue;
      // Set as the native column needs it, so that a finish run twice writes the same.
      const int32_t flags = (r.object_flags & ~kMigColShapeBinary) | kMigColShapeNative | kMigColSpatial;
      if (flags == r.object_flags) break;
      if ((rc = DB_column_registry_def_delete(inst, &r)) != 0) return rc;
      r.object_flags = flags;
      if ((rc = DB_column_registry_def_insert(inst, &r, 1)) != 0) return rc;
      break;
    }
  }
  if (int rc = db_layer_create_rowid_pk(inst, &m->reg, m->keyword)) return rc;
  if (!(m->next.eflags & kLayerLoadOnly)) {
    const int rc = db_layer_create_native_spatial_index(inst, &m->next, &m->reg, false);
    if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
  }
  if (!m->history && m->reg.imv_view_name[0]) {
    const int rc = DB_registered_table_create_imv_view(inst, &m->reg);
    if (rc != 0 && rc != QO_VIEW_EXISTS && rc != QO_OBJECT_EXISTS) return rc;
  }
  if (int rc = db_layer_set_migration_mark(inst, table.c_str(), 1)) return rc;
  db_desc_cache_invalidate(inst, m->reg.registration_id);
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

namespace {

constexpr int32_t kMigZOrM = 0x10000 | 0x80000;

// The layer's dependent view layers refuse the move; the message names owner.table as
// the caller gives them (the business table's owner for its history table).
int mig_dependent_views(DB_INSTANCE* inst, const QO_LAYER& l, const VYRWCHAR* owner, const VYRWCHAR* table) {
  int64_t count = 0;
  if (int rc = db_fetch_int64(inst, u"SELECT COUNT(*) FROM " + db_make_layer_table_name(inst) +
                                        u" WHERE base_layer_id = " + vyr::common::db_decimal(l.layer_id),
                              &count))
    return rc;
  if (count <= 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_migrate_storage Error: layer %U.%U was not migrated, dependent view(s) exists.\n", owner, table);
  vyr_xerr_clear(&inst->common.xerr);
  inst->common.xerr.code = QO_EDITS_REFUSED;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, u"Error migrating layer with dependent views, ");
  vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN,
                   (vyr::core::wstr(owner) + u"." + vyr::core::wstr(table)).c_str());
  return QO_EDITS_REFUSED;
}

Text mig_present_storage(const QO_LAYER& l) {
  if (l.eflags & 0x1000000) return u"VYRBINARY";
  if (l.eflags & QO_STORAGE_GEOMETRY_TYPE) return u"GEOMETRY";
  if (l.eflags & QO_STORAGE_GEOGRAPHY_TYPE) return u"GEOGRAPHY";
  return Text();
}

// The history table of an archiving (multiversioned) table: its layer and whether a move
// of it was cut short.
int mig_history(DB_INSTANCE* inst, const LayerMigration& m, const Text& user, LayerMigration* h, int32_t* resume) {
  Text name;
  if (int rc = db_make_history_table_name(inst, &m.reg, &name)) return rc;
  QO_LAYER* cached = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), m.layer.spatial_column, user.c_str(), &cached))
    return rc;
  if (!cached) return QO_LAYER_NOEXIST;
  h->layer = *cached;
  h->history = true;
  h->keyword = m.keyword;
  h->keyword_name = m.keyword_name;
  if (DB_check_identifier(inst, h->layer.owner) != 0 || DB_check_identifier(inst, h->layer.table_name) != 0)
    return QO_INVALID_NAME;
  if (int rc = mig_dependent_views(inst, h->layer, m.layer.owner, h->layer.table_name)) return rc;
  return db_layer_migration_pending(inst, mig_qualified(h->layer).c_str(), resume);
}

int mig_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* keyword) {
  const Text user = db_current_user_name(inst);
  TableNameParts parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), user, true, &parts)) return rc;
  const Text owner = db_bare_part(db_fold_part(inst, parts.owner));
  const Text bare = db_bare_part(db_fold_part(inst, parts.table));
  if (DB_check_identifier(inst, owner.c_str()) != 0 || DB_check_identifier(inst, bare.c_str()) != 0 ||
      (column && *column && DB_check_identifier(inst, column) != 0))
    return QO_INVALID_NAME;
  if (db_compare_names(inst, owner.c_str(), db_bare_part(user).c_str()) != 0) return QO_NOT_OWNER;
  if (!parts.database.empty()) {
    const Text database = db_bare_part(db_fold_part(inst, parts.database));
    if (db_compare_names(inst, database.c_str(), db_current_database_name(inst).c_str()) != 0)
      return QO_INVALID_DATABASE;
  }
  const Text name = owner + u"." + bare;
  QO_LAYER* cached = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), column, user.c_str(), &cached)) return rc;
  if (!cached) return QO_LAYER_NOEXIST;
  LayerMigration m;
  m.layer = *cached;
  if (m.layer.eflags & kLayerIsView) return QO_EDITS_REFUSED;
  if (int rc = mig_dependent_views(inst, m.layer, m.layer.owner, m.layer.table_name)) return rc;
  int32_t resume = 0;
  if (int rc = db_layer_migration_pending(inst, name.c_str(), &resume)) return rc;
  if (!keyword || !*keyword) return QO_DBTUNE_KEYWORD_NOTFOUND;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) return rc;
  if (!k || !k->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
  m.keyword = k;
  m.keyword_name = keyword;
  if (int rc = mig_read_registration(inst, name, &m.reg)) return rc;
  // A table archiving in place keeps every version of a row in its own rows under one
  // row id, which the clustered row-id key of native storage cannot hold: refused before
  // anything changes. A multiversioned table's history table moves with it.
  const bool archiving = (m.reg.object_flags & DB_REG_ARCHIVING) != 0;
  if (archiving && !mig_multiversioned(m)) return QO_FUNCTION_NOT_SUPPORTED;
  LayerMigration h;
  int32_t history_resume = 0;
  if (archiving)
    if (int rc = mig_history(inst, m, user, &h, &history_resume)) return rc;
  const VYRWCHAR* storage = vyr::common::db_dbtune_param_get_string(k, kGEOMETRY_STORAGE);
  if (!storage || !*storage) return 0;
  // Storage names are keywords: "geometry" names the same storage as "GEOMETRY", as at
  // layer creation.
  Text target = vyr::core::wstr(storage);
  for (const char16_t* known : {u"GEOMETRY", u"GEOGRAPHY", u"VYRBINARY"})
    if (vyr::core::wequal_nocase(target, known)) target = known;
  if ((m.layer.eflags & kMigZOrM) && target == u"GEOGRAPHY") return QO_ANNOTATION_REFUSED;
  if (target == mig_present_storage(m.layer)) {
    if (!resume && !history_resume) return 0;
    // Cut short after the columns were replaced: the keys, indexes and marks are left,
    // the history table's first.
    if (archiving && history_resume) {
      h.next = h.layer;
      if (int rc = db_layer_migrate_finish(inst, &h)) return rc;
    }
    if (!resume) return 0;
    m.next = m.layer;
    return db_layer_migrate_finish(inst, &m);
  }
  if (!(m.layer.eflags & 0x1000000) || (target != u"GEOMETRY" && target != u"GEOGRAPHY"))
    return QO_FUNCTION_NOT_SUPPORTED;
  // Both layers change storage in one transaction: a history layer of another storage
  // than its table's cannot take part.
  if (archiving && mig_present_storage(h.layer) != mig_present_storage(m.layer)) return QO_FUNCTION_NOT_SUPPORTED;
  m.geometry = h.geometry = target == u"GEOMETRY";

  // Every failure before the commit takes back what this call and earlier ones made: the
  // binary layers stay whole, the first failure's extended error is returned.
  auto undo = [&](bool history, bool rollback) {
    if (rollback) db_trans_rollback_work(inst);
    // The SRIDs noted for the constraints name rows that were rolled back.
    db_native_srid_cache_remove(inst, m.layer.layer_id);
    if (history) db_native_srid_cache_remove(inst, h.layer.layer_id);
    if (!history) return db_layer_migrate_reset(inst, &m, 0);
    if (int rc = db_layer_migrate_reset(inst, &h, 0)) {
      // The history table keeps its mark for the next call; the locks go all the same.
      mig_release_lock(inst, &m);
      return rc;
    }
    return db_layer_migrate_reset(inst, &m, 0);
  };
  if (resume)
    if (int rc = db_layer_migrate_reset(inst, &m, 1)) return rc;
  if (int rc = db_layer_migrate_convert(inst, &m)) return mig_keep_xerr(inst, rc, [&] { undo(false, false); });
  if (archiving) {
    int rc = history_resume ? db_layer_migrate_reset(inst, &h, 1) : 0;
    if (rc == 0) rc = db_layer_migrate_convert(inst, &h);
    if (rc) return mig_keep_xerr(inst, rc, [&] { undo(true, false); });
  }
  int rc = db_layer_migrate_replace_column(inst, &m);
  if (rc == 0 && archiving) rc = db_layer_migrate_replace_column(inst, &h);
  if (rc == 0) rc = db_layer_def_update(inst, &m.next, 0);
  if (rc == 0 && archiving) rc = db_layer_def_update(inst, &h.next, 0);
  if (rc) return mig_keep_xerr(inst, rc, [&] { undo(archiving, true); });
  if ((rc = db_trans_commit_or_restart(inst)) != 0) return mig_keep_xerr(inst, rc, [&] { undo(archiving, false); });
  // From here the native columns hold the only copies: a failure leaves the marks for
  // the next call to finish. The cached records go after the finish, which still reads
  // the coordinate references the copies share with them.
  rc = archiving ? db_layer_migrate_finish(inst, &h) : 0;
  if (rc == 0) rc = db_layer_migrate_finish(inst, &m);
  db_layer_cache_remove(inst, m.layer.layer_id);
  if (archiving) db_layer_cache_remove(inst, h.layer.layer_id);
  int released = mig_release_lock(inst, &h);
  if (const int r = mig_release_lock(inst, &m); released == 0) released = r;
  return rc ? rc : released;
}

}  // namespace

extern "C" {

int DB_layer_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                             const VYRWCHAR* keyword) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    return mig_migrate_storage(inst, table, column, keyword);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
