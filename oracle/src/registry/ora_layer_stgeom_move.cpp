// The move of an SDO_GEOMETRY layer to ST_GEOMETRY in place: lock and mark, the copy
// through the real SDO_GEOMETRY reader and ST_Geometry writer, the swap, the drops of
// what the old column needed, the grid and the new index.
#include "registry/ora_layer_stgeom_move.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_migration.h"
#include "layers/ora_layer_rows.h"
#include "layers/ora_layer_flags.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_layer_trigger.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_index.h"
#include "registry/ora_attribute_migration.h"
#include "registry/ora_registry_writes.h"
#include "sdo/ora_sdo_object.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_error.h"
#include "statement/ora_lob.h"
#include "statement/ora_vya.h"
#include "stream/ora_grid_layer.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_stgeom_write.h"
#include "stream/ora_stream.h"
#include "stream/ora_type_map.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/shape/feature.h"
#include "stream/ora_query_support.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// sdo_move_rename_registry stores this as the column's whole flag value, not as bits added to it,
// so the earlier flags have to be kept aside (registry_flags) for a failed move to put them back.
constexpr int32_t kSdoMoveColumnSt = 0x8004;
// Written to the layer row before the index build and cleared there once the index stands. A build
// that fails therefore leaves the row marked load-only.
constexpr int32_t kSdoMoveLoadOnly = 0x100000;
constexpr int32_t kSdoMoveOraNoColumn = 904;
constexpr int32_t kSdoMoveOraNoTable = 942;
// Counted in written rows: 250 rows commit after row 100, after row 200 and once more at the end
// of the copy.
constexpr int32_t kSdoMoveCommitEvery = 100;
constexpr int32_t kSdoMovePointsBytes = 256 * 1024;
// 0x600000 covers two bits, 0x400000 and 0x200000. sdo_move_copy_cad clears both before it sets
// MUB_COMP_ANNO_CAD, while kSdoMoveCadLayer tests the upper one alone.
constexpr int32_t kSdoMoveAnnoCad = 0x600000, kSdoMoveCadLayer = 0x400000;
constexpr char16_t kSdoMoveCadColumn[] = u"QO_ANNO_CAD_DATA";
// 1403 is Oracle's "no data found" and 99 is OCI_NEED_DATA. The row loops take 0 and 99 as a row
// in hand, 1403 as the normal end and other codes as a failure.
constexpr int32_t kSdoMoveNoData = 1403, kSdoMoveNeedData = 99;

// The quoted form, for SQL text and for the DDL that adds or renames a column. sdo_move_name gives
// the unquoted form, which the conversion lock, the conversion mark and the drops take. The lock
// has to be added and released under the same text.
Text sdo_move_sql(const Text& owner, const Text& table) {
  return db_quote_identifier(owner) + u"." + db_quote_identifier(table);
}
Text sdo_move_name(const QO_LAYER& l) { return vyr::core::wstr(l.owner) + u"." + vyr::core::wstr(l.table_name); }

// The exit for a failure while the conversion lock is held. Releasing the lock may itself touch
// the instance's extended error, so that is saved and put back; the result of the release is
// dropped and the caller's rc comes back, which allows "return sdo_move_release(...)" in one step.
int sdo_move_release(DB_INSTANCE* inst, const Text& table, int rc) {
  const DB_XERR kept = inst->common.xerr;
  db_shared_state_store().conversion_lock_release(inst, table.c_str());
  inst->common.xerr = kept;
  return rc;
}

// Looks the registration up by owner and table apart, with an empty database name. Callers read it
// again when they need the flags as they stand now, because the move itself changes them on the
// way.
int sdo_move_registration(DB_INSTANCE* inst, const QO_LAYER& l, DB_REGINFO* out) {
  return db_shared_state_store().registration_get_by_parts(inst, u"", l.owner, l.table_name, out);
}

// A describe of "SELECT <column> FROM <owner.table>": 904 is a table without it.
int sdo_move_has_column(DB_INSTANCE* inst, const QO_LAYER& l, const char16_t* column, int32_t* present) {
  *present = 0;
  // The column name goes in unquoted, so Oracle folds it to upper case; the names passed here are
  // upper case already.
  const Text sql = u"SELECT " + Text(column) + u" FROM " +
                   sdo_move_sql(vyr::core::wstr(l.owner), vyr::core::wstr(l.table_name));
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  // Describe mode resolves the select list without fetching a row, so the answer costs the same on
  // an empty table and on a huge one.
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  if (rc == 0) {
    *present = 1;
  } else {
    // An unknown column (904) is an answer and not a failure: rc turns 0 and *present stays 0.
    // Other errors, a missing table among them, are stored on the instance and come back as
    // QO_DB_IO_ERROR.
    DB_OCI_ERROR error{};
    db_vya_get_error(&error, &vya);
    if (error.code == kSdoMoveOraNoColumn) {
      rc = 0;
    } else {
      db_instance_set_dbms_error(inst, &error);
      rc = QO_DB_IO_ERROR;
    }
  }
  db_vya_free(&vya);
  return rc;
}

// The statement's DBMS error made the instance's: -51.
int sdo_move_statement_failed(DB_INSTANCE* inst, DB_VYA* vya) {
  // Must run before the statement is freed, since the error is read from the statement itself.
  DB_OCI_ERROR error{};
  db_vya_get_error(&error, vya);
  db_instance_set_dbms_error(inst, &error);
  return QO_DB_IO_ERROR;
}

// Owns what a row copy allocates, so that its many early returns need no cleanup of their own. The
// two init flags record which statements reached db_vya_init: the destructor frees just those, so
// each flag has to be set right after its init.
struct SdoMoveStreams {
  DB_STREAM* stream = nullptr;
  DB_VYA query{}, update{};
  bool query_init = false, update_init = false;
  COMPRESSED_FEATURE shape{};
  OCILobLocator* cad = nullptr;
  ~SdoMoveStreams() {
    // The locator goes before the query that has it as a define target, and both statements go
    // before the stream that works with them. DB_stream_free releases what the stream holds, and
    // std::free then gives back the stream's own block.
    if (cad) db_lob_locator_free(&cad);
    if (query_init) db_vya_free(&query);
    if (update_init) db_vya_free(&update);
    MUB_comp_feature_free(&shape);
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
  }
};

// The row's CAD value (its size as a variable-length integer, then the bytes) made the
// shape's CAD part and packed into its points with it. A value shorter than its size
// says is -51: a cut CAD part would reach the new column as if whole.
int sdo_move_copy_cad(DB_INSTANCE* inst, DB_VYA* query, OCILobLocator* lob, const QO_LAYER& layer,
                      COMPRESSED_FEATURE* shape) {
  // The LOB is read whole before its size prefix is looked at. An empty value means no CAD part:
  // the function returns 0 and the shape goes on without one.
  std::vector<uint8_t> bytes;
  if (int rc = db_vya_lob_read_all(query, lob, kLobBinary, 60000, &bytes)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_copy_sdocad_to_stgeom OCILobRead error (%d)\n", rc);
    return rc;
  }
  if (bytes.empty()) return 0;
  int32_t size = 0;
  const uint8_t* end = bytes.data() + bytes.size();
  // On success `at` points just behind the size prefix, so end - at is the number of bytes really
  // there. A null result, a negative size or a size larger than that remainder is refused.
  const uint8_t* at = MUB_decode_varLONG(bytes.data(), end, &size);
  if (!at || size < 0 || size > end - at) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_copy_sdocad_to_stgeom Cannot read LOB of (%d) Bytes\n",
                     size);
    vyr_xerr_clear(&inst->common.xerr);
    inst->common.xerr.code = QO_DB_IO_ERROR;
    return QO_DB_IO_ERROR;
  }
  // The shape gets the prefix together with the bytes it counts: a 2-byte prefix saying 300 passes
  // 302 bytes. Bytes behind that length are left out.
  if (MUB_set_cad_buffer(shape, bytes.data(), int32_t(at - bytes.data()) + size) != 0) return QO_OUT_OF_MEMORY;
  // Packing again is what brings the CAD part into the points. The result -999 is the allocation
  // failure; other non-zero results are shape errors and are mapped to the caller's codes.
  const int32_t kx = MUB_feature_compress(shape, (layer.eflags & ~kSdoMoveAnnoCad) | MUB_COMP_ANNO_CAD);
  return kx == 0 ? 0 : kx == -999 ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(kx);
}

}  // namespace

// Both the move and its finish refuse a table with this column (QO_FUNCTION_NOT_SUPPORTED). They
// ask before they take the conversion lock, so the refusal has nothing to undo.
int S_has_anno_text_column(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* present) {
  return sdo_move_has_column(inst, layer, u"QO_ANNO_TEXT", present);
}

// The answer steers two things: whether the copy selects the CAD value along with the geometry,
// and whether the column and its registry row are dropped after the swap.
int S_has_anno_cad_column(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* present) {
  return sdo_move_has_column(inst, layer, kSdoMoveCadColumn, present);
}

// Fills the conversion column of one table from its SDO_GEOMETRY column, row by row: the query's
// row is read as a shape, takes in its CAD data, is laid out as ST_GEOMETRY attributes and goes
// back through an update by row id. `table` is the quoted name of the business or the adds table;
// for the adds table the key is row id plus state id. The conversion column must exist already.
// Rows are committed along the way, so a rollback cannot take back a copy that failed halfway; the
// caller drops the column instead.
int db_layer_copy_sdocad_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer, const Text& table,
                                   const VYRWCHAR* /*keyword*/, bool adds_table) {
  int32_t cad = 0;
  if (int rc = S_has_anno_cad_column(inst, layer, &cad)) return rc;
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, layer, &reg)) return rc;
  SdoMoveStreams w;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 32;
  options.attrbufsize = 50000;
  const Text user = db_connected_user(inst);
  const DB_STREAM_CALLER caller{user.c_str(), "migrate"};
  if (int rc = DB_stream_init(&w.stream, inst, &caller, &options)) return rc;
  // The writing layer: the same layer as ST_GEOMETRY.
  QO_LAYER target = layer;
  // The reader works with `layer` and the writer with `target`. They differ in the storage bits
  // alone, so both sides share the same coordinate reference.
  target.eflags = (target.eflags & ~kStorageSdoGeometry) | kStorageStGeometry;
  OraStgeomInsert st;
  if (int rc = db_sqltype_init_query(w.stream, &layer)) return rc;
  // An array of one row with room for 256 KB of points. Each shape is flushed by itself, because
  // the update needs that shape's own row id.
  if (int rc = db_stgeom_init_array_insert(w.stream, &st, &target, 1, kSdoMovePointsBytes)) {
    // The writer reports into the stream's extended error. It is copied to the instance here
    // because the stream is freed on return.
    if (rc == QO_DB_IO_ERROR) inst->common.xerr = w.stream->common.xerr;
    return rc;
  }
  // The move holds the table's conversion lock: no area locks row by row.
  db_stgeom_set_autolock_callback(&st, nullptr, nullptr);
  // Goes with the removed callback above: both have to be off for the writer to leave out its area
  // locks.
  st.buffer.no_area_locks = 1;
  const Text column = db_quote_identifier(vyr::core::wstr(layer.spatial_column)),
             rowid = db_quote_identifier(vyr::core::wstr(reg.rowid_column));
  // The positions are fixed: 1 geometry, 2 CAD, 3 row id, 4 state id. Without a CAD column a
  // literal NULL fills position 2, so the row id stays at 3 and the defines below need no second
  // numbering.
  const Text select = u"SELECT " + column + (cad ? u"," + Text(kSdoMoveCadColumn) + u"," : Text(u",NULL,")) + rowid +
                      (adds_table ? u",vyr_state_id" : u"") + u" FROM " + table + u" WHERE " + column +
                      u" IS NOT NULL";
  Text owner;
  if (int rc = db_stgeom_sql_owner(inst, &owner)) return rc;
  // An adds table can hold one row id in several states, so its update names the state too. With
  // the row id alone, one state's shape would overwrite the others.
  const Text update = u"UPDATE " + table + u" x SET x." + kConversionColumn + u" = " + owner +
                      u".ST_GEOMETRY(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14)" +
                      u"WHERE x." + rowid + u" = :vyr_row_id" +
                      (adds_table ? u" AND x.vyr_state_id = :vyr_state_id" : u"");
  db_vya_init(inst, &w.query);
  w.query_init = true;
  // Must agree with the select list above: geometry, CAD or NULL and row id make 3, and the state
  // id makes 4.
  w.query.define_count = adds_table ? 4 : 3;
  if (db_stream_prepare_stmt(w.stream, &w.query, select.c_str()) != 0) return sdo_move_statement_failed(inst, &w.query);
  if (int rc = db_sqltype_define_column(w.stream, &w.query, 1)) return rc;
  int64_t row_id = 0;
  int16_t row_id_ind = 0;
  if (db_vya_define_by_pos(&w.query, 3, &row_id, sizeof row_id, SQLT_INT, &row_id_ind, nullptr, nullptr) != 0)
    return sdo_move_statement_failed(inst, &w.query);
  int64_t state_id = 0;
  int16_t state_ind = 0;
  if (adds_table &&
      db_vya_define_by_pos(&w.query, 4, &state_id, sizeof state_id, SQLT_INT, &state_ind, nullptr, nullptr) != 0)
    return sdo_move_statement_failed(inst, &w.query);
  // Starts as NULL (-1), so a table without the CAD column, where nothing is defined on position
  // 2, skips the CAD step.
  int16_t cad_ind = -1;
  if (cad) {
    if (db_lob_locator_alloc(inst, &w.cad) != 0) return QO_OUT_OF_MEMORY;
    if (db_vya_define_by_pos(&w.query, 2, &w.cad, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB, &cad_ind, nullptr,
                             nullptr) != 0)
      return sdo_move_statement_failed(inst, &w.query);
  }
  db_vya_init(inst, &w.update);
  w.update_init = true;
  // The 14 attributes of the ST_GEOMETRY constructor and the row id make 15 binds; the state id of
  // an adds table makes 16.
  w.update.bind_count = adds_table ? 16 : 15;
  if (db_vya_prepare_stmt(&w.update, update.c_str()) != 0) return sdo_move_statement_failed(inst, &w.update);
  // The statement is bound to the address of this variable. The loop puts the current key into it
  // before each update, and no new bind is needed.
  int64_t bound_id = 0;
  if (db_vya_bind_by_name(&w.update, ":vyr_row_id", &bound_id, sizeof bound_id, SQLT_INT, nullptr, nullptr) != 0)
    return sdo_move_statement_failed(inst, &w.update);
  int64_t bound_state = 0;
  if (adds_table &&
      db_vya_bind_by_name(&w.update, ":vyr_state_id", &bound_state, sizeof bound_state, SQLT_INT, nullptr, nullptr) != 0)
    return sdo_move_statement_failed(inst, &w.update);
  if (int rc = db_stgeom_bind_attributes(w.stream, &w.update, &st)) {
    inst->common.xerr = w.stream->common.xerr;
    return rc;
  }
  // Executes and fetches the first row in one call. A table with no geometry gives 1403 here: the
  // loop is skipped and the function ends in its final commit with success.
  int rc = db_vya_execute(&w.query, 1);
  if (rc != 0 && rc != kSdoMoveNoData && rc != kSdoMoveNeedData) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_copy_sdocad_to_stgeom error fetching sdo_geometry, Error (%d).\n", rc);
    return sdo_move_statement_failed(inst, &w.query);
  }
  w.shape.coordref = layer.coordref;
  int64_t rows = 0;
  while (rc == 0 || rc == kSdoMoveNeedData) {
    if (int r = db_sqltype_copy_feature_row(w.stream, &layer, row_id, &w.shape)) {
      if (r == QO_DB_IO_ERROR) inst->common.xerr = w.stream->common.xerr;
      return r;
    }
    // The query leaves out NULL values; an object the reader still finds NULL stays NULL.
    if (!w.stream->sdo->fetched_null) {
      // The CAD data travels inside the new value; the CAD column goes after the swap.
      if (cad && cad_ind == 0)
        if (int r = sdo_move_copy_cad(inst, &w.query, w.cad, layer, &w.shape)) return r;
      if (int r = MUB_calc_notransmit_fields(&w.shape)) return MUB_map_shape_error_to_vyr(r);
      if (int r = S_copy_feature_to_buffer(w.stream, &st, &w.shape, row_id)) return r;
      // Set before the flush, because the flush runs the update and the update reads these two
      // variables.
      bound_id = row_id;
      bound_state = state_id;
      // Tells two failures with the same code apart. When the update itself failed, the error is
      // read from the statement; when laying out or binding the shape failed, it is in the
      // stream's extended error.
      bool update_failed = false;
      // One row a flush: its points laid out and bound, then the row's update.
      const int r = db_stgeom_flush(w.stream, &st, &w.update, [&]() -> int32_t {
        if (db_vya_execute(&w.update, 1) == 0) return 0;
        update_failed = true;
        return QO_DB_IO_ERROR;
      });
      if (update_failed) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_copy_sdocad_to_stgeom Error updating st_geometry, Error (%d).\n",
                         QO_DB_IO_ERROR);
        return sdo_move_statement_failed(inst, &w.update);
      }
      if (r != 0) {
        if (r == QO_DB_IO_ERROR) inst->common.xerr = w.stream->common.xerr;
        return r;
      }
      // The count goes up for rows really written; rows read as NULL do not count. The query is a
      // plain select without FOR UPDATE, so its cursor can go on fetching after a commit.
      if (++rows % kSdoMoveCommitEvery == 0)
        if (int r = db_commit(inst)) return r;
      if (rows % 10000 == 0)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "\tlayer=%U, count = %d\n", table.c_str(), int32_t(rows));
    }
    rc = db_vya_fetch(&w.query, 1);
  }
  // The loop also ends on a fetch error. Without this test a copy cut short would pass as
  // complete, and the move would go on to drop the source column.
  if (rc != kSdoMoveNoData) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tfetch_rc=%d!!!!\n", rc);
    return sdo_move_statement_failed(inst, &w.query);
  }
  return db_commit(inst);
}

namespace {

// Drops of the move that tolerate what is already gone.
int sdo_move_drop_column(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* column) {
  // QO_COLUMN_NOEXIST counts as done. That lets an undo run before the column was added, and a
  // finish run again over drops that an earlier run got through.
  const int rc = DB_table_drop_column(inst, table.c_str(), column);
  return rc == QO_COLUMN_NOEXIST ? 0 : rc;
}
int sdo_move_drop_index(DB_INSTANCE* inst, const Text& table, const Text& index) {
  // An empty name means that the catalogue look-up found no index on the column, so there is
  // nothing to drop.
  if (index.empty()) return 0;
  const int rc = DB_table_drop_index(inst, table.c_str(), index.c_str());
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

// The registry rows of the move's column names: `from` renamed `to` with `flags`; *was
// (when given) the flags the first row had.
int sdo_move_rename_registry(DB_INSTANCE* inst, const QO_LAYER& l, const VYRWCHAR* from, const VYRWCHAR* to,
                             bool first_only, int32_t flags = kSdoMoveColumnSt, int32_t* was = nullptr) {
  // Without the column hook there are no rows to read, and the call succeeds with *was untouched.
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.column_defs_hook) return 0;
  const Text table = sdo_move_name(l);
  DB_COLUMN_REGINFO* cols = nullptr;
  int16_t n = 0;
  if (int rc = db_get_table_column_defs_hook(inst, table.c_str(), &cols, &n)) return rc;
  int rc = 0;
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    if (!vyr::core::wequal_nocase(cols[i].column_name, from)) continue;
    // Works on a copy that carries the new name, while `from` is passed beside it as the name the
    // stored row still has. The array belongs to the hook and goes back through
    // column_defs_release, after a failed rename too.
    DB_COLUMN_REGINFO c = cols[i];
    vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, to);
    if (was) *was = c.object_flags;
    c.object_flags = flags;
    rc = db_column_registry_def_rename(inst, &c, l.layer_id, from);
    // first_only stops after one match. The swap's first half and its undo rename a single row
    // this way, and the second half passes false to rename each row that carries the conversion
    // name.
    if (first_only) break;
  }
  if (hooks.column_defs_release) hooks.column_defs_release(n, cols);
  return rc;
}

// The new index's grid from the values in place, written to the layer row: 0, or -47
// (no shapes) with *none set, the sizes then stored only when `store_none`.
int sdo_move_grid(DB_INSTANCE* inst, QO_LAYER* l, bool store_none, bool* none) {
  // The sizes are computed on a copy, so a failure or an empty table leaves the caller's grid as
  // it was. They are copied over just before the layer row is written.
  QO_LAYER sized = *l;
  const int rc = db_layer_computed_grid_sizes(inst, &sized);
  *none = rc == QO_NO_SPATIAL_COLUMN;
  if (rc != 0 && !*none) return rc;
  // The move passes store_none = true and writes the computed sizes even without shapes. The
  // finish passes false, keeps the old sizes, and uses *none to leave out the index.
  if (*none && !store_none) return 0;
  l->gsize1 = sized.gsize1, l->gsize2 = sized.gsize2, l->gsize3 = sized.gsize3;
  return DB_sp_layers_def_update(inst, l);
}

// The CAD column's registry row.
int sdo_move_delete_cad_registry(DB_INSTANCE* inst, const QO_LAYER& l) {
  // Owner, table and column name are the whole key; the other fields stay zero for a delete.
  DB_COLUMN_REGINFO c{};
  vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, l.owner);
  vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, l.table_name);
  vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, kSdoMoveCadColumn);
  return DB_column_registry_def_delete(inst, &c);
}

// The adds table's metadata row of the old column; a release without the view is no
// failure.
int sdo_move_delete_adds_metadata(DB_INSTANCE* inst, const Text& adds, const Text& column) {
  // A known release below 7 uses the older view: 6 gives SDO_GEOM_METADATA. Release 7 and up take
  // the USER_ view, and so does a release of 0 or less.
  const Text view = inst->dbms_release > 0 && inst->dbms_release < 7 ? u"SDO_GEOM_METADATA" : u"USER_SDO_GEOM_METADATA";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  const Text sql = u"DELETE FROM " + view + u" WHERE table_name = :table_name AND column_name = :column_name";
  // Copies, because the binds need writable buffers that stay alive until the execute. The length
  // counts the terminator in two-byte units: "A12" is bound with (3 + 1) * 2 = 8 bytes.
  Text t = adds, c = column;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":table_name", t.data(), int32_t((t.size() + 1) * 2), SQLT_STR, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":column_name", c.data(), int32_t((c.size() + 1) * 2), SQLT_STR, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc != 0 && rc != kSdoMoveNoData) {
    DB_OCI_ERROR error{};
    db_vya_get_error(&error, &vya);
    // A missing view (942) and a delete that matches no row both count as success. Nothing is
    // committed here, so the caller's rollback can still bring the row back.
    rc = error.code == kSdoMoveOraNoTable ? 0 : sdo_move_statement_failed(inst, &vya);
  } else {
    rc = 0;
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace

// Moves an SDO_GEOMETRY layer in this order: lock and mark, a conversion column on the business
// table (and on the adds table of a multiversioned one), the copy, then a swap in two halves. The
// first half points registry and layer row at the conversion column, so that the old column can be
// dropped; the second half gives everything the old name back. Each failure exit matches how far
// the move has come: drop_new removes the new columns, undo also takes the catalogue rows back,
// and the later exits just release the lock and leave the rest to the finish.
int db_layer_migrate_sdo_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword) {
  const Text name = sdo_move_name(*layer), owner = vyr::core::wstr(layer->owner),
             bare = vyr::core::wstr(layer->table_name), old_column = vyr::core::wstr(layer->spatial_column);
  const Text business = sdo_move_sql(owner, bare);
  Name index;
  // Looked up first, while the old column and its index still exist; the drops further down need
  // the name. 1403 means no index and leaves the name empty.
  if (int rc = db_get_domain_index_name(inst, owner, bare, old_column, &index); rc != 0 && rc != kSdoMoveNoData)
    return rc;
  int32_t anno = 0, cad = 0;
  if (int rc = S_has_anno_text_column(inst, *layer, &anno)) return rc;
  if (anno) return QO_FUNCTION_NOT_SUPPORTED;
  if (int rc = S_has_anno_cad_column(inst, *layer, &cad)) return rc;

  OraSharedStateStore& store = db_shared_state_store();
  // From here on the exits have to give the lock back, which is why they go through
  // sdo_move_release or a lambda that ends in it.
  if (int rc = store.conversion_lock_add(inst, name.c_str())) return rc;
  if (int rc = db_conversion_mark_set(inst, name.c_str(), 0)) return sdo_move_release(inst, name, rc);
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, *layer, &reg)) return sdo_move_release(inst, name, rc);
  // A multiversioned table has an adds table named A plus its registration id: id 42 of owner GIS
  // gives GIS.A42. Steps on the business table's columns have to be repeated on that table.
  const bool mv = reg.object_flags & DB_REG_MULTIVERSION;
  // The drops take the [owner.]table text, the DDL the quoted one.
  const Text adds_bare = u"A" + vyr::common::db_decimal(reg.registration_id), adds = sdo_move_sql(owner, adds_bare),
             adds_name = owner + u"." + adds_bare;

  // Until the first row write the layer is as it was: a failure takes the new columns.
  auto drop_new = [&](int rc) {
    // The failure's extended error survives the undo.
    const DB_XERR kept = inst->common.xerr;
    // The results are ignored on purpose of the undo: the column may not have been added yet, and
    // the rc to report is the one of the failure that led here.
    sdo_move_drop_column(inst, name, kConversionColumn);
    if (mv) sdo_move_drop_column(inst, adds_name, kConversionColumn);
    inst->common.xerr = kept;
    return sdo_move_release(inst, name, rc);
  };
  // The registry writer commits: its rename is undone by name, the rest by the rollback.
  bool registry_renamed = false;
  int32_t registry_flags = 0;
  auto undo = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    // Runs after the rollback, so that the rollback cannot take this write back. registry_flags
    // holds the value the row had before the first rename, so the name and the flags both return.
    if (registry_renamed)
      sdo_move_rename_registry(inst, *layer, kConversionColumn, old_column.c_str(), true, registry_flags);
    inst->common.xerr = kept;
    return drop_new(rc);
  };
  if (inst->stgeom_layer_srid) {
    QO_LAYER st_layer = *layer;
    int32_t srid = 0;
    // The number itself is not used in this function. Asking for it now lets a layer whose SRID
    // cannot be settled fail before a column is added or a row is written.
    if (int rc = inst->stgeom_layer_srid(inst, &st_layer, &srid)) return drop_new(rc);
  }
  if (int rc = db_table_add_stgeom_column(inst, business.c_str(), kConversionColumn, keyword)) return drop_new(rc);
  if (mv)
    if (int rc = db_table_add_stgeom_column(inst, adds.c_str(), kConversionColumn, keyword)) return drop_new(rc);
  if (int rc = db_layer_copy_sdocad_to_stgeom(inst, *layer, business, keyword)) return drop_new(rc);
  if (mv)
    if (int rc = db_layer_copy_sdocad_to_stgeom(inst, *layer, adds, keyword, true)) return drop_new(rc);

  // Swap, first half: the registry and the layer row name the conversion column.
  if (int rc = sdo_move_rename_registry(inst, *layer, old_column.c_str(), kConversionColumn, true, kSdoMoveColumnSt,
                                        &registry_flags))
    return undo(rc);
  // Set only after the rename has succeeded. A failed rename goes through undo with the flag still
  // false, and no rename back is tried.
  registry_renamed = true;
  if (reg.object_flags & kRegHasSdoMetadata) {
    // The flag is cleared on a fresh read of the registration. Writing back the earlier copy could
    // restore values that have changed since it was read.
    DB_REGINFO now{};
    if (int rc = sdo_move_registration(inst, *layer, &now)) return sdo_move_release(inst, name, rc);
    now.object_flags &= ~kRegHasSdoMetadata;
    if (int rc = db_sp_registry_def_update_txn(inst, &now, 0)) return sdo_move_release(inst, name, rc);
  }
  // The changes collect in a copy. The caller's layer takes them over near the end, once the lock
  // has been released, and keeps describing the old layer on an earlier failure.
  QO_LAYER moved = *layer;
  moved.eflags = ((moved.eflags & ~kStorageSdoGeometry) | kStorageStGeometry) & ~0x20;
  moved.layer_mask &= ~(0x80 | 0x2);
  // A null or empty keyword leaves the layer's configuration as it was.
  if (keyword && keyword[0]) vyr::core::wcopy(moved.layer_config, QO_LAYER_KEYWORD_LEN, keyword);
  // The new name travels as an argument while `moved` still carries the old one; the copy is
  // brought in line on the next line, after the write has succeeded.
  if (int rc = S_update_layers_def(inst, &moved, kConversionColumn)) return undo(rc);
  vyr::core::wcopy(moved.spatial_column, QO_LAYER_NAME_LEN, kConversionColumn);

  // From here the layer row says ST_GEOMETRY: a failure leaves the rest to the finish.
  // The metadata view names the table bare, the connected user's.
  if (int rc = db_sqltype_delete_sdo_geom_metadata(inst, bare.c_str(), old_column.c_str(), inst->dbms_release))
    return undo(rc);
  if (mv)
    if (int rc = sdo_move_delete_adds_metadata(inst, adds_bare, old_column)) return undo(rc);
  if (cad) {
    // The registry row goes first: its writer commits the switched layer row with it,
    // so a failure before that is undone whole, and after it the finish drops the column.
    if (int rc = sdo_move_delete_cad_registry(inst, *layer)) return undo(rc);
    if (int rc = sdo_move_drop_column(inst, name, kSdoMoveCadColumn)) return sdo_move_release(inst, name, rc);
  }
  if (int rc = db_drop_user_trigger(inst, owner, layer->layer_id)) return sdo_move_release(inst, name, rc);
  if (mv) {
    // The adds table's index has a name derived from the business table's. When there was no
    // business index, an empty name makes the drop do nothing.
    if (int rc = sdo_move_drop_index(inst, adds_name, index.empty() ? Text() : db_make_adds_index_name(index)))
      return sdo_move_release(inst, name, rc);
    if (int rc = sdo_move_drop_column(inst, adds_name, old_column.c_str())) return sdo_move_release(inst, name, rc);
    if (cad)
      if (int rc = sdo_move_drop_column(inst, adds_name, kSdoMoveCadColumn)) return sdo_move_release(inst, name, rc);
  }
  // The domain index stands on the old column, so it is dropped by name before that column goes.
  if (int rc = sdo_move_drop_index(inst, name, index)) return sdo_move_release(inst, name, rc);
  // The destructive step: the source column goes once its copy is in place and listed.
  if (int rc = sdo_move_drop_column(inst, name, old_column.c_str())) return sdo_move_release(inst, name, rc);

  // Swap, second half: the old name again, on the registry, the row and the column.
  auto rolled = [&](int rc) {
    // These failures come after the source column is gone, so the conversion column must stay: it
    // holds the only copy of the shapes. The pending catalogue writes are rolled back and the
    // finish can pick the move up.
    db_rollback(inst);
    return sdo_move_release(inst, name, rc);
  };
  // false renames every registry row that carries the conversion name, with the default flags of
  // an ST_GEOMETRY column.
  if (int rc = sdo_move_rename_registry(inst, moved, kConversionColumn, old_column.c_str(), false)) return rolled(rc);
  if (int rc = S_update_layers_def(inst, &moved, old_column.c_str())) return rolled(rc);
  vyr::core::wcopy(moved.spatial_column, QO_LAYER_NAME_LEN, old_column);
  // The DDL helper can return a positive DBMS code, while the callers here expect the program's
  // own codes: a positive one becomes QO_DB_IO_ERROR and a negative one is passed on.
  if (int rc = db_table_rename_column_ddl(inst, business.c_str(), kConversionColumn, old_column.c_str()))
    return sdo_move_release(inst, name, rc > 0 ? QO_DB_IO_ERROR : rc);
  if (mv)
    if (int rc = db_table_rename_column_ddl(inst, adds.c_str(), kConversionColumn, old_column.c_str()))
      return sdo_move_release(inst, name, rc > 0 ? QO_DB_IO_ERROR : rc);
  bool no_shapes = false;
  if (int rc = sdo_move_grid(inst, &moved, true, &no_shapes)) return sdo_move_release(inst, name, rc);

  // The end: mark cleared, descriptions dropped, lock given back, then the index.
  if (int rc = db_conversion_mark_set(inst, name.c_str(), 1)) return sdo_move_release(inst, name, rc);
  db_desc_cache_invalidate(inst, reg.registration_id);
  // The lock is gone after this call, so the returns below are plain ones and must not release it
  // a second time.
  if (int rc = store.conversion_lock_release(inst, name.c_str())) return rc;
  *layer = moved;
  // No index is built for a load-only layer, nor for one whose three grid sizes are all zero.
  if ((moved.eflags & kSdoMoveLoadOnly) || (moved.gsize1 == 0 && moved.gsize2 == 0 && moved.gsize3 == 0)) return 0;
  // The row is written with the load-only bit first, then the index is built, then the row is
  // written without it. A failure in between leaves a layer that says load-only in place of one
  // that promises an index it lacks.
  layer->eflags |= kSdoMoveLoadOnly;
  if (int rc = DB_sp_layers_def_update(inst, layer)) return rc;
  if (int rc = db_stgeom_create_layer_index(inst, layer)) return rc;
  layer->eflags &= ~kSdoMoveLoadOnly;
  return DB_sp_layers_def_update(inst, layer);
}

namespace {

// The spatial column's name before the move, from the geometry-columns table: any
// failure, no row included, is -51 with the DBMS error set.
int sdo_move_old_column(DB_INSTANCE* inst, const QO_LAYER& l, Text* out) {
  const Text sql = u"SELECT f_geometry_column FROM " + db_make_geocol_table_name(inst) +
                   u" WHERE f_table_schema = :owner AND f_table_name = :table_name";
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  vya.define_count = 1;
  Text owner = vyr::core::wstr(l.owner), table = vyr::core::wstr(l.table_name);
  // Room for 32 characters and the terminator.
  VYRWCHAR name[33] = {};
  int16_t ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":owner", owner.data(), int32_t((owner.size() + 1) * 2), SQLT_STR, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":table_name", table.data(), int32_t((table.size() + 1) * 2), SQLT_STR, nullptr, nullptr);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, name, sizeof name, SQLT_STR, &ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  // A NULL or empty name is treated like a missing row: without the old name the finish cannot
  // tell which column to drop or what to call the new one.
  if (rc != 0 || ind != 0 || !name[0]) {
    const int r = rc == 0 || rc == kSdoMoveNoData ? QO_DB_IO_ERROR : sdo_move_statement_failed(inst, &vya);
    if (rc == 0 || rc == kSdoMoveNoData) {
      // After a plain "no row" there may be no DBMS error to fetch from the statement, so the
      // extended error is built by hand with 1403 as its DBMS code. A real statement error has
      // been stored already by sdo_move_statement_failed.
      vyr_xerr_clear(&inst->common.xerr);
      inst->common.xerr.code = QO_DB_IO_ERROR;
      inst->common.xerr.dbms_code = kSdoMoveNoData;
    }
    db_vya_free(&vya);
    return r;
  }
  db_vya_free(&vya);
  *out = name;
  return 0;
}

// Which of the named columns the table has: *sdo when `column` is an SDO_GEOMETRY,
// *conversion when the conversion column is there.
int sdo_move_columns(DB_INSTANCE* inst, const Text& owner, const Text& table, const Text& column, bool* has_column,
                     bool* sdo, bool* conversion) {
  *has_column = *sdo = *conversion = false;
  DB_VYA_COLUMN* cols = nullptr;
  int32_t count = 0, is_view = 0;
  uint32_t id = 0;
  // The flags were reset before the describe, so a failure leaves all three false. The returned
  // column array belongs to this function and is freed after the scan.
  if (int rc = db_describe_table(inst, owner.c_str(), table.c_str(), &cols, &count, &is_view, &id)) return rc;
  for (int32_t i = 0; i < count; ++i) {
    if (vyr::core::wequal_nocase(cols[i].name, kConversionColumn)) *conversion = true;
    if (vyr::core::wequal_nocase(cols[i].name, column.c_str())) {
      *has_column = true;
      *sdo = cols[i].type == 108 && Text(cols[i].type_name) == u"SDO_GEOMETRY";
    }
  }
  std::free(cols);
  return 0;
}

// The new column takes the old name (957, the name already used, is a rename done).
int sdo_move_rename_column(DB_INSTANCE* inst, const Text& table, const Text& column) {
  const int rc = db_table_rename_column_ddl(inst, table.c_str(), kConversionColumn, column.c_str());
  // Accepting 957 lets a finish be repeated: a run that stopped after the rename meets the taken
  // name and goes on.
  if (rc == 0 || rc == 957) return 0;
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

// The end shared by the finishes: mark cleared, descriptions dropped, lock given back,
// then the ST_Geometry index unless load-only, without a grid or not asked for.
int sdo_move_end(DB_INSTANCE* inst, QO_LAYER* layer, const Text& name, int64_t registration_id, bool index = true) {
  // The mark is cleared while the lock is still held, and the lock is released before the index is
  // built. The index build is the one long step that other sessions do not have to wait for under
  // this lock.
  if (int rc = db_conversion_mark_set(inst, name.c_str(), 1)) return sdo_move_release(inst, name, rc);
  db_desc_cache_invalidate(inst, registration_id);
  if (int rc = db_shared_state_store().conversion_lock_release(inst, name.c_str())) return rc;
  if (!index || (layer->eflags & kSdoMoveLoadOnly) || (layer->gsize1 == 0 && layer->gsize2 == 0 && layer->gsize3 == 0))
    return 0;
  layer->eflags |= kSdoMoveLoadOnly;
  if (int rc = DB_sp_layers_def_update(inst, layer)) return rc;
  if (int rc = db_stgeom_create_layer_index(inst, layer)) return rc;
  layer->eflags &= ~kSdoMoveLoadOnly;
  return DB_sp_layers_def_update(inst, layer);
}

}  // namespace

// Completes an SDO move that stopped while the layer row names the conversion column and the SDO
// column still exists; db_layer_finish_move_to_stgeom sends just that case here. The shapes are
// not copied again. It goes forward only: no failure drops the conversion column, because that is
// the column the layer now reads. Column and index drops accept what is already gone, so an
// interrupted finish can be started again.
int db_layer_finish_sdo_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword) {
  (void)keyword;
  int32_t anno = 0, cad = 0;
  if (int rc = S_has_anno_text_column(inst, *layer, &anno)) return rc;
  if (anno) return QO_FUNCTION_NOT_SUPPORTED;
  if (int rc = S_has_anno_cad_column(inst, *layer, &cad)) return rc;
  const Text name = sdo_move_name(*layer), owner = vyr::core::wstr(layer->owner), bare = vyr::core::wstr(layer->table_name);
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, *layer, &reg)) return rc;
  const bool mv = reg.object_flags & DB_REG_MULTIVERSION;
  const Text adds_bare = u"A" + vyr::common::db_decimal(reg.registration_id), adds = sdo_move_sql(owner, adds_bare),
             adds_name = owner + u"." + adds_bare, business = sdo_move_sql(owner, bare);
  OraSharedStateStore& store = db_shared_state_store();
  if (int rc = store.conversion_lock_add(inst, name.c_str())) return rc;
  Text old_column;
  // The layer row cannot give the old name here, since its spatial column is the conversion
  // column.
  if (int rc = sdo_move_old_column(inst, *layer, &old_column)) return sdo_move_release(inst, name, rc);
  if (cad)
    if (int rc = sdo_move_drop_column(inst, name, kSdoMoveCadColumn)) return sdo_move_release(inst, name, rc);
  if (int rc = db_drop_user_trigger(inst, owner, layer->layer_id)) return sdo_move_release(inst, name, rc);
  Name index;
  // The index is looked up under the old column's name, so this has to come before that column is
  // dropped.
  if (int rc = db_get_domain_index_name(inst, owner, bare, old_column, &index); rc != 0 && rc != kSdoMoveNoData)
    return sdo_move_release(inst, name, rc);
  if (mv) {
    if (int rc = sdo_move_delete_adds_metadata(inst, adds_bare, old_column)) return sdo_move_release(inst, name, rc);
    if (int rc = sdo_move_drop_index(inst, adds_name, index.empty() ? Text() : db_make_adds_index_name(index)))
      return sdo_move_release(inst, name, rc);
    if (int rc = sdo_move_drop_column(inst, adds_name, old_column.c_str())) return sdo_move_release(inst, name, rc);
    // The business table's CAD column may be gone already while the adds table's stays.
    if (cad || (layer->eflags & kSdoMoveCadLayer))
      if (int rc = sdo_move_drop_column(inst, adds_name, kSdoMoveCadColumn)) return sdo_move_release(inst, name, rc);
  }
  if (int rc = sdo_move_drop_index(inst, name, index)) return sdo_move_release(inst, name, rc);
  if (int rc = sdo_move_drop_column(inst, name, old_column.c_str())) return sdo_move_release(inst, name, rc);
  // Second half of the swap: registry, then layer row, then the columns themselves. The two
  // catalogue writes are rolled back when one of them fails, before the lock is released.
  if (int rc = sdo_move_rename_registry(inst, *layer, kConversionColumn, old_column.c_str(), false)) {
    db_rollback(inst);
    return sdo_move_release(inst, name, rc);
  }
  QO_LAYER moved = *layer;
  if (int rc = S_update_layers_def(inst, &moved, old_column.c_str())) {
    db_rollback(inst);
    return sdo_move_release(inst, name, rc);
  }
  vyr::core::wcopy(moved.spatial_column, QO_LAYER_NAME_LEN, old_column);
  if (int rc = sdo_move_rename_column(inst, business, old_column)) return sdo_move_release(inst, name, rc);
  if (mv)
    if (int rc = sdo_move_rename_column(inst, adds, old_column)) return sdo_move_release(inst, name, rc);
  // Without shapes the layer keeps its sizes and gets no index here.
  bool no_shapes = false;
  if (int rc = sdo_move_grid(inst, &moved, false, &no_shapes)) return sdo_move_release(inst, name, rc);
  *layer = moved;
  // A layer without shapes passes index = false. The mark and the lock are still cleared, and the
  // layer comes out with no index.
  return sdo_move_end(inst, layer, name, reg.registration_id, !no_shapes);
}

// Picks up a stopped move of any source from what it finds. A layer row that still names the
// conversion column stopped before the second row write; a row with its own name but a table still
// showing the conversion column stopped before the rename. An SDO column still in place in the
// first case is handed to the SDO finish.
int db_layer_finish_move_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword) {
  const Text name = sdo_move_name(*layer), owner = vyr::core::wstr(layer->owner), bare = vyr::core::wstr(layer->table_name);
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, *layer, &reg)) return rc;
  const bool mv = reg.object_flags & DB_REG_MULTIVERSION;
  const Text adds_bare = u"A" + vyr::common::db_decimal(reg.registration_id), adds = sdo_move_sql(owner, adds_bare),
             adds_name = owner + u"." + adds_bare, business = sdo_move_sql(owner, bare);
  const bool between_writes = vyr::core::wequal_nocase(layer->spatial_column, kConversionColumn);
  // The column's own name: from before the move while the row names the conversion
  // column, else the row's (a move that stopped after its second row write).
  Text column = vyr::core::wstr(layer->spatial_column);
  if (between_writes)
    if (int rc = sdo_move_old_column(inst, *layer, &column)) return rc;
  bool has_column = false, sdo = false, conversion = false;
  if (int rc = sdo_move_columns(inst, owner, bare, column, &has_column, &sdo, &conversion)) return rc;
  // Decided before this function takes the lock, because the SDO finish takes it itself.
  if (between_writes && sdo) return db_layer_finish_sdo_to_stgeom(inst, layer, keyword);
  OraSharedStateStore& store = db_shared_state_store();
  if (int rc = store.conversion_lock_add(inst, name.c_str())) return rc;
  if (mv) {
    bool adds_has = false, adds_sdo = false, adds_conversion = false;
    if (int rc = sdo_move_columns(inst, owner, adds_bare, column, &adds_has, &adds_sdo, &adds_conversion)) {
      db_rollback(inst);
      return sdo_move_release(inst, name, rc);
    }
    // Both columns present means that the copy is there and the old column was not dropped yet. It
    // has to go, or the rename below would find the name taken.
    if (adds_conversion && adds_has)
      if (int rc = sdo_move_drop_column(inst, adds_name, column.c_str())) return sdo_move_release(inst, name, rc);
  }
  QO_LAYER moved = *layer;
  // Runs only while the row names the conversion column. A move that stopped after its second row
  // write has these catalogue rows right already.
  if (between_writes) {
    if (int rc = sdo_move_rename_registry(inst, *layer, kConversionColumn, column.c_str(), false)) {
      db_rollback(inst);
      return sdo_move_release(inst, name, rc);
    }
    if (int rc = S_update_layers_def(inst, &moved, column.c_str())) {
      db_rollback(inst);
      return sdo_move_release(inst, name, rc);
    }
    vyr::core::wcopy(moved.spatial_column, QO_LAYER_NAME_LEN, column);
  }
  // The table's column takes its name whenever the conversion column still stands in
  // for it, the row written already or not.
  if (conversion && !has_column) {
    if (int rc = sdo_move_rename_column(inst, business, column)) return sdo_move_release(inst, name, rc);
    if (mv)
      if (int rc = sdo_move_rename_column(inst, adds, column)) return sdo_move_release(inst, name, rc);
  }
  // A binary source's side tables go last; an SDO source has none (-37 accepted).
  for (const Text& side : {owner + u".F" + vyr::common::db_decimal(layer->layer_id),
                           owner + u".S" + vyr::common::db_decimal(layer->layer_id)}) {
    const int rc = db_table_drop_cascade(inst, side.c_str());
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return sdo_move_release(inst, name, rc);
  }
  // The result is not checked, so a trigger that the stopped move had dropped before does not hold
  // up the finish.
  db_drop_user_trigger(inst, owner, layer->layer_id);
  *layer = moved;
  return sdo_move_end(inst, layer, name, reg.registration_id);
}

// Copies binary shapes inside the server: an anonymous PL/SQL block reads the feature table in
// arrays of 100 and updates the conversion column through the ST_GEOMETRY constructor, so the
// points never pass through the client. It suits layers with one coordinate reference, as the
// points are taken over byte for byte; layers with a secondary one go through
// S_copy_mixed_precision_lob_to_stgeom.
int S_copy_feat_rows_to_stgeom(DB_INSTANCE* inst, const Text& table, const Text& feature_table,
                               const VYRWCHAR* conversion, const VYRWCHAR* spatial_column, int32_t srid) {
  Text st_owner;
  if (int rc = db_stgeom_sql_owner(inst, &st_owner)) return rc;
  const Text column = db_quote_identifier(vyr::core::wstr(spatial_column)),
             target = db_quote_identifier(vyr::core::wstr(conversion));
  // The binds of one batch, elements `from` to `to` of every array.
  auto binds = [](const Text& from, const Text& to) {
    // The constructor's order is not the feature table's: s1 is the entity and s2 the point count,
    // while the table gives the count before the entity. Changing one list must not be carried
    // over to the other.
    static const char16_t* const names[][2] = {
        {u"s1", u"entity_t"}, {u"s2", u"numpts_t"}, {u"s3", u"eminx_t"},  {u"s4", u"eminy_t"},   {u"s5", u"emaxx_t"},
        {u"s6", u"emaxy_t"},  {u"s7", u"eminz_t"},  {u"s8", u"emaxz_t"},  {u"s9", u"eminm_t"},   {u"s10", u"emaxm_t"},
        {u"s11", u"area_t"},  {u"s12", u"len_t"},   {u"s13", u"srid_t"},  {u"s14", u"points_t"}, {u"fid1", u"fid_t"}};
    Text out;
    for (const auto& n : names)
      out += Text(u"DBMS_SQL.bind_array (curs2, '") + n[0] + u"', " + n[1] + u", " + from + u", " + to + u"); ";
    out += u"d := DBMS_SQL.execute (curs2); ";
    // Assigning the empty n_ tables clears the arrays after a batch has been executed. Otherwise
    // elements of the last batch would still be counted and bound with the next one.
    for (const char16_t* a : {u"fid_t", u"numpts_t", u"entity_t", u"eminx_t", u"eminy_t", u"emaxx_t", u"emaxy_t",
                              u"eminz_t", u"emaxz_t", u"eminm_t", u"emaxm_t", u"area_t", u"len_t", u"srid_t"})
      out += Text(a) + u" := n_fid_t; ";
    out += u"points_t := n_points_t; ";
    return out;
  };
  // stmt1 and stmt2 hold at most 1000 bytes each, so the two statements built below, with their
  // qualified and quoted names, have to fit in that.
  Text declare = u"DECLARE d NUMBER DEFAULT 0; e NUMBER DEFAULT 0; pos NUMBER DEFAULT 0; v_i NUMBER DEFAULT 0; "
                 u"indx NUMBER DEFAULT 1; curs1 INTEGER; curs2 INTEGER; stmt1 VARCHAR2(1000); stmt2 VARCHAR2(1000); "
                 u"zero_rows BOOLEAN := FALSE; ";
  for (const char16_t* a : {u"fid_t", u"numpts_t", u"entity_t", u"eminx_t", u"eminy_t", u"emaxx_t", u"emaxy_t",
                            u"eminz_t", u"emaxz_t", u"eminm_t", u"emaxm_t", u"area_t", u"len_t", u"srid_t"})
    declare += Text(a) + u" DBMS_SQL.number_table; ";
  declare += u"points_t  DBMS_SQL.blob_table; n_fid_t DBMS_SQL.number_table; n_points_t DBMS_SQL.blob_table; "
             u"array_size CONSTANT PLS_INTEGER   := 100; ";
  // SELECT * makes the feature table's column order part of the contract: the defines below go by
  // position. The subquery limits the copy to features that this table refers to.
  Text body = u"BEGIN stmt1 := 'SELECT * FROM " + feature_table + u" f WHERE f.fid IN (SELECT DISTINCT " + column +
              u" from " + table + u")'; ";
  // Keyed by feature id and not by row id, so one feature row updates each row that points at it;
  // in an adds table several states can share a shape.
  body += u"stmt2 := 'UPDATE " + table + u" SET " + target + u" = " + st_owner +
          u".ST_GEOMETRY(:s1,:s2,:s3,:s4,:s5,:s6,:s7,:s8,:s9,:s10,:s11,:s12,:s13,:s14) WHERE " + column + u" = :fid1'; ";
  body += u"curs1 := DBMS_SQL.open_cursor; curs2 := DBMS_SQL.open_cursor; "
          u"DBMS_SQL.parse (curs1, stmt1, DBMS_SQL.native); DBMS_SQL.parse (curs2, stmt2, DBMS_SQL.native); ";
  // The order of the feature table's first 14 columns. srid_t is missing because the SRID comes
  // from the :auth_srid bind and is filled in element by element.
  const char16_t* defined[] = {u"fid_t", u"numpts_t", u"entity_t", u"eminx_t", u"eminy_t", u"emaxx_t", u"emaxy_t",
                               u"eminz_t", u"emaxz_t", u"eminm_t", u"emaxm_t", u"area_t", u"len_t", u"points_t"};
  // DBMS_SQL numbers select columns from 1, hence i + 1. `indx` is the first array element a fetch
  // fills and array_size the number of rows it may bring.
  for (int i = 0; i < 14; ++i)
    body += u"DBMS_SQL.define_array (curs1, " + vyr::common::db_decimal(i + 1) + u", " + defined[i] +
            u", array_size, indx); ";
  body += u"d := DBMS_SQL.execute (curs1); ";
  // When a fetch brings no rows, column_value is skipped and the arrays stay empty, so the FOR
  // loop below does nothing. This is the way out when the row count is an exact multiple of 100.
  body += u"LOOP d := DBMS_SQL.fetch_rows (curs1); IF d = 0 THEN zero_rows := TRUE; ELSE ";
  for (int i = 0; i < 14; ++i)
    body += u"DBMS_SQL.column_value (curs1, " + vyr::common::db_decimal(i + 1) + u", " + defined[i] + u"); ";
  // Each full hundred is bound as elements i - 99 to i, so i = 100 sends 1 to 100, and is then
  // committed. pos counts the elements since the last full batch, and v_i remembers the last index
  // after the loop variable is gone. A fetch of fewer than 100 rows ends the outer loop.
  body += u"END IF; FOR i IN 1 .. fid_t.COUNT LOOP srid_t (i) := :auth_srid; v_i := i; "
          u"IF MOD (i, 100) = 0 THEN " + binds(u"i - 99", u"i") + u"pos := 0; COMMIT; ELSE pos := pos + 1; END IF; "
          u"END LOOP; EXIT WHEN (d != array_size OR zero_rows = TRUE); END LOOP; ";
  // The rest that did not fill a batch: v_i = 30 with pos = 30 sends elements 1 to 30. With pos =
  // 0 nothing is left over and no update runs.
  body += u"IF pos > 0 THEN " + binds(u"v_i - pos + 1", u"v_i") + u"COMMIT; END IF; ";
  // The block catches its own errors and hands them out through :sql_code and :error_string, with
  // 0 for success, so the call itself can succeed while the copy failed. db_package_run has to
  // look at these two values.
  body += u"DBMS_SQL.close_cursor (curs1); DBMS_SQL.close_cursor (curs2); :sql_code := 0; "
          u"EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  int32_t auth_srid = srid;
  const OraPackageBind bound[] = {{":auth_srid", &auth_srid, sizeof auth_srid, SQLT_INT}};
  return db_package_run(inst, declare + body, bound, "Error executing plsql to copy blob points from gtt to B/A table");
}

namespace {

// The binary moves: LONG RAW points first become a BLOB, then both copy into the
// conversion column (row by row for a layer with a secondary reference) and swap.
int sdo_move_binary_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword, bool long_raw) {
  const Text name = sdo_move_name(*layer), owner = vyr::core::wstr(layer->owner),
             bare = vyr::core::wstr(layer->table_name), old_column = vyr::core::wstr(layer->spatial_column);
  const Text business = sdo_move_sql(owner, bare),
             feature = sdo_move_sql(owner, u"F" + vyr::common::db_decimal(layer->layer_id));
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, *layer, &reg)) return rc;
  // The registration needs both the 0x1 flag and a row-id column name. This is tested before the
  // lock is taken, so the refusal leaves nothing behind.
  if (!(reg.object_flags & 0x1) || !reg.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  const bool mv = reg.object_flags & DB_REG_MULTIVERSION;
  const Text adds_bare = u"A" + vyr::common::db_decimal(reg.registration_id), adds = sdo_move_sql(owner, adds_bare),
             adds_name = owner + u"." + adds_bare;
  int32_t srid = 0;
  if (inst->stgeom_layer_srid) {
    QO_LAYER st_layer = *layer;
    // The hook gets a copy, so it cannot change the caller's layer. The SRID it returns is stamped
    // on every shape by the PL/SQL copy; without the hook it stays 0.
    if (int rc = inst->stgeom_layer_srid(inst, &st_layer, &srid)) return rc;
  }
  OraSharedStateStore& store = db_shared_state_store();
  if (int rc = store.conversion_lock_add(inst, name.c_str())) return rc;
  auto rolled = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    return sdo_move_release(inst, name, rc);
  };
  // Describes the layer as the copy will find it. For LONG RAW it becomes a BLOB layer below, and
  // later it is the base of the moved row.
  QO_LAYER source = *layer;
  if (long_raw) {
    // The LONG RAW branch sets the converting flag itself through the transactional writer; the
    // BLOB branch uses the conversion mark call for its table.
    reg.object_flags |= kRegConverting;
    if (int rc = db_sp_registry_def_update_txn(inst, &reg, 0)) return rolled(rc);
    // The points become a BLOB first, as the move to BLOB does; the keyword waits.
    if (int rc = sdo_move_rename_registry(inst, *layer, old_column.c_str(), old_column.c_str(), true, 0x40004))
      return rolled(rc);
    source.eflags = (source.eflags & ~kStorageLongRaw) | kStorageBlob;
    if (int rc = S_update_layers_def(inst, &source, source.spatial_column)) return rolled(rc);
    // Has to be done before the conversion column is filled, because both copy routines read the
    // points as a BLOB.
    if (int rc = S_migrate_feat_points_to_blob(inst, source, keyword)) return rolled(rc);
  } else if (int rc = db_conversion_mark_set(inst, name.c_str(), 0)) {
    return rolled(rc);
  }
  auto drop_new = [&](int rc) {
    // The failure's extended error survives the undo.
    const DB_XERR kept = inst->common.xerr;
    // Takes back only what was added for ST_GEOMETRY. The rows of the copy were committed in
    // batches, so dropping the column is the way to remove them; for a LONG RAW source the points
    // stay a BLOB.
    sdo_move_drop_column(inst, name, kConversionColumn);
    if (mv) sdo_move_drop_column(inst, adds_name, kConversionColumn);
    inst->common.xerr = kept;
    return sdo_move_release(inst, name, rc);
  };
  if (int rc = db_table_add_stgeom_column(inst, business.c_str(), kConversionColumn, keyword)) return drop_new(rc);
  if (mv)
    if (int rc = db_table_add_stgeom_column(inst, adds.c_str(), kConversionColumn, keyword)) return drop_new(rc);
  const bool secondary = (layer->layer_mask & kMaskSecondaryRef) != 0;
  // The business table first, then the adds table when there is one. Both refer to the same
  // feature table, and each copy selects just the features its own table uses.
  for (const Text* t : {&business, &adds}) {
    if (t == &adds && !mv) break;
    // With a secondary reference, stored shapes may be encoded in either of two ways, so each one
    // is decoded and encoded again. Otherwise the bytes can be taken over as they are.
    const int rc = secondary ? S_copy_mixed_precision_lob_to_stgeom(inst, source, *t)
                             : S_copy_feat_rows_to_stgeom(inst, *t, feature, kConversionColumn, layer->spatial_column, srid);
    if (rc != 0) return drop_new(rc);
  }
  // Swap, first half: the registry and the row name the conversion column.
  auto undo = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    return drop_new(rc);
  };
  int32_t registry_flags = 0;
  if (int rc = sdo_move_rename_registry(inst, *layer, old_column.c_str(), kConversionColumn, true, kSdoMoveColumnSt,
                                        &registry_flags))
    return undo(rc);
  QO_LAYER moved = source;
  moved.eflags = (moved.eflags & ~(kStorageLongRaw | kStorageBlob)) | kStorageStGeometry;
  if (keyword && keyword[0]) vyr::core::wcopy(moved.layer_config, QO_LAYER_KEYWORD_LEN, keyword);
  if (secondary) {
    moved.layer_mask &= ~kMaskSecondaryRef;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO,
                     long_raw ? "in db_layer_migrate_lraw_to_stgeom...done freeing secondary_coordref!!!\n\n"
                              : "in db_layer_migrate_blob_to_stgeom...done freeing secondary_coordref!!!\n\n");
  }
  if (int rc = S_update_layers_def(inst, &moved, kConversionColumn)) {
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    // The rollback alone is not enough at this point: the registry rename was committed by its
    // writer, so it is reversed by name, with the flags it had before.
    sdo_move_rename_registry(inst, *layer, kConversionColumn, old_column.c_str(), true, registry_flags);
    inst->common.xerr = kept;
    return drop_new(rc);
  }
  vyr::core::wcopy(moved.spatial_column, QO_LAYER_NAME_LEN, kConversionColumn);
  // The DDL commits the row: from here the copy is what the layer reads, and a failure
  // leaves it for the finish rather than dropping it.
  if (int rc = sdo_move_drop_column(inst, name, old_column.c_str())) return sdo_move_release(inst, name, rc);
  if (mv)
    if (int rc = sdo_move_drop_column(inst, adds_name, old_column.c_str())) return sdo_move_release(inst, name, rc);
  // From here the old column is gone, so failures use `rolled`, which keeps the conversion column,
  // and no longer drop_new.
  if (int rc = sdo_move_rename_registry(inst, moved, kConversionColumn, old_column.c_str(), false)) return rolled(rc);
  if (int rc = S_update_layers_def(inst, &moved, old_column.c_str())) return rolled(rc);
  vyr::core::wcopy(moved.spatial_column, QO_LAYER_NAME_LEN, old_column);
  if (int rc = sdo_move_rename_column(inst, business, old_column)) return sdo_move_release(inst, name, rc);
  if (mv)
    if (int rc = sdo_move_rename_column(inst, adds, old_column)) return sdo_move_release(inst, name, rc);
  // The side tables go last, with the trigger that kept them.
  for (const Text& side : {owner + u".F" + vyr::common::db_decimal(layer->layer_id),
                           owner + u".S" + vyr::common::db_decimal(layer->layer_id)})
    if (int rc = db_table_drop_cascade(inst, side.c_str())) return sdo_move_release(inst, name, rc);
  if (int rc = db_drop_user_trigger(inst, owner, layer->layer_id)) return sdo_move_release(inst, name, rc);
  *layer = moved;
  return sdo_move_end(inst, layer, name, reg.registration_id);
}

}  // namespace

int db_layer_migrate_lraw_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword) {
  return sdo_move_binary_to_stgeom(inst, layer, keyword, true);
}

int db_layer_migrate_blob_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword) {
  return sdo_move_binary_to_stgeom(inst, layer, keyword, false);
}

namespace {

// Rows of stored shapes decoded with the layer's references and written again, one
// update a row, for the layer with its primary reference only: the query gives point
// count, entity, [srid,] points (inline, checked against their header) and the row's
// key, which the update binds as `key`.
int sdo_move_rewrite_rows(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t target_eflags, const Text& table,
                          const Text& select, const Text& update, const char* key, bool with_srid,
                          bool with_state = false) {
  // Room for one shape, 1 MB. The points are fetched inline into this buffer and not through a LOB
  // locator, so a larger value is refused by the size test in the loop.
  constexpr int32_t kPointsRoom = 1 << 20;
  SdoMoveStreams w;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 32;
  options.attrbufsize = 50000;
  const Text user = db_connected_user(inst);
  const DB_STREAM_CALLER caller{user.c_str(), "migrate"};
  if (int rc = DB_stream_init(&w.stream, inst, &caller, &options)) return rc;
  // The layer as it is written back: its primary reference only.
  QO_LAYER target = layer;
  // `layer` stays the decoding side with both of its references. `target` is the encoding side:
  // other storage flags if the caller asks for them, and no secondary reference.
  target.eflags = target_eflags;
  target.layer_mask &= ~kMaskSecondaryRef;
  target.secondary_coordref = nullptr;
  OraStgeomInsert st;
  if (int rc = db_stgeom_init_array_insert(w.stream, &st, &target, 1, kSdoMovePointsBytes)) {
    if (rc == QO_DB_IO_ERROR) inst->common.xerr = w.stream->common.xerr;
    return rc;
  }
  db_stgeom_set_autolock_callback(&st, nullptr, nullptr);
  st.buffer.no_area_locks = 1;
  db_vya_init(inst, &w.query);
  w.query_init = true;
  // With SRID and state the list has 6 columns: count, entity, SRID, points, key and state.
  // Without both it has 4.
  w.query.define_count = (with_srid ? 5 : 4) + (with_state ? 1 : 0);
  int32_t numpts = 0, entity = 0, srid = 0;
  int64_t row_id = 0;
  int16_t ind[5] = {};
  std::vector<uint8_t> points(kPointsRoom);
  // Shifts the positions behind the SRID: the points are column 4 with it and column 3 without,
  // the key column 5 or 4. The indicators do not shift, so ind[3] is the points' one either way.
  const int32_t p = with_srid ? 1 : 0;
  if (db_vya_prepare_stmt(&w.query, select.c_str()) != 0 ||
      db_vya_define_by_pos(&w.query, 1, &numpts, sizeof numpts, SQLT_INT, &ind[0], nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&w.query, 2, &entity, sizeof entity, SQLT_INT, &ind[1], nullptr, nullptr) != 0 ||
      (with_srid && db_vya_define_by_pos(&w.query, 3, &srid, sizeof srid, SQLT_INT, &ind[2], nullptr, nullptr) != 0) ||
      db_vya_define_by_pos(&w.query, 3 + p, points.data(), kPointsRoom, SQLT_LBI, &ind[3], nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&w.query, 4 + p, &row_id, sizeof row_id, SQLT_INT, &ind[4], nullptr, nullptr) != 0)
    return sdo_move_statement_failed(inst, &w.query);
  // An adds table's row is one state's: its state goes with its row id.
  int64_t state_id = 0;
  int16_t state_ind = 0;
  if (with_state &&
      db_vya_define_by_pos(&w.query, 5 + p, &state_id, sizeof state_id, SQLT_INT, &state_ind, nullptr, nullptr) != 0)
    return sdo_move_statement_failed(inst, &w.query);
  db_vya_init(inst, &w.update);
  w.update_init = true;
  w.update.bind_count = with_state ? 16 : 15;
  int64_t bound_id = 0, bound_state = 0;
  if (db_vya_prepare_stmt(&w.update, update.c_str()) != 0 ||
      db_vya_bind_by_name(&w.update, key, &bound_id, sizeof bound_id, SQLT_INT, nullptr, nullptr) != 0 ||
      (with_state &&
       db_vya_bind_by_name(&w.update, ":vyr_state_id", &bound_state, sizeof bound_state, SQLT_INT, nullptr, nullptr) != 0))
    return sdo_move_statement_failed(inst, &w.update);
  if (int rc = db_stgeom_bind_attributes(w.stream, &w.update, &st)) {
    inst->common.xerr = w.stream->common.xerr;
    return rc;
  }
  int rc = db_vya_execute(&w.query, 1);
  if (rc != 0 && rc != kSdoMoveNoData && rc != kSdoMoveNeedData) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_copy_sdocad_to_stgeom error fetching sdo_geometry, Error (%d).\n", rc);
    return sdo_move_statement_failed(inst, &w.query);
  }
  int64_t rows = 0;
  while (rc == 0 || rc == kSdoMoveNeedData) {
    // A stored value without an SRID cannot be tied to a coordinate system, so the whole rewrite
    // stops there.
    if (with_srid && ind[2] != 0) return QO_COORDSYS_UNKNOWN;
    // A feature row without points is skipped: its business row keeps a NULL value.
    if (ind[3] != 0 && !with_srid) {
      rc = db_vya_fetch(&w.query, 1);
      continue;
    }
    // The total length is read from the shape's own header, because the define does not report how
    // much arrived. Missing points of a stored ST_GEOMETRY value, a length of zero or less, or one
    // above the buffer ends the copy before memcpy relies on it.
    const int32_t total = MUB_compressed_size_from_bytes(points.data(), kPointsRoom);
    if (ind[3] != 0 || total <= 0 || total > kPointsRoom) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_mixed_precision Error updating st_geometry, Error (%d).\n",
                       QO_DB_IO_ERROR);
      return QO_DB_IO_ERROR;
    }
    COMPRESSED_FEATURE& f = w.shape;
    f.coordref = layer.coordref;
    if (MUB_comp_feature_alloc_by_size(&f, 0, total) != 0) return QO_OUT_OF_MEMORY;
    std::memcpy(f.data, points.data(), size_t(total));
    f.data_size = total;
    f.numofpts = numpts;
    f.entity = int16_t(entity);
    f.fid = row_id;
    // Decoded with the layer's references, encoded again for the primary one.
    if (int r = MUB_feature_uncompress(0, &f, &layer)) return MUB_map_shape_error_to_vyr(r);
    if (int r = MUB_feature_compress(&f, target.eflags)) return r == -999 ? QO_OUT_OF_MEMORY : MUB_map_shape_error_to_vyr(r);
    if (int r = MUB_calc_notransmit_fields(&f)) return MUB_map_shape_error_to_vyr(r);
    if (int r = S_copy_feature_to_buffer(w.stream, &st, &f, row_id)) return r;
    bound_id = row_id;
    bound_state = state_id;
    bool update_failed = false;
    const int r = db_stgeom_flush(w.stream, &st, &w.update, [&]() -> int32_t {
      if (db_vya_execute(&w.update, 1) == 0) return 0;
      update_failed = true;
      return QO_DB_IO_ERROR;
    });
    if (update_failed) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_mixed_precision Error updating st_geometry, Error (%d).\n",
                       QO_DB_IO_ERROR);
      return sdo_move_statement_failed(inst, &w.update);
    }
    if (r != 0) return r;
    if (++rows % kSdoMoveCommitEvery == 0)
      if (int c = db_commit(inst)) return c;
    if (rows % 10000 == 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "\tlayer=%U, count = %d\n", table.c_str(), int32_t(rows));
    // Fetches the next row into the same variables and points buffer, so a row has to be fully
    // written before this call.
    rc = db_vya_fetch(&w.query, 1);
  }
  // Anything but "no more rows" means that the read broke off, and the caller must not treat the
  // table as rewritten.
  if (rc != kSdoMoveNoData) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tfetch_rc=%d!!!!\n", rc);
    return sdo_move_statement_failed(inst, &w.query);
  }
  return db_commit(inst);
}

}  // namespace


// Rewrites the ST_GEOMETRY values of one table in place, in the same column they are read from.
// Oracle's query sees the table as it was when the query was opened, so a row already updated does
// not come round a second time with its new value.
int S_update_mixed_precision(DB_INSTANCE* inst, const QO_LAYER& layer, const Text& table, bool adds_table) {
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, layer, &reg)) return rc;
  const Text column = db_quote_identifier(vyr::core::wstr(layer.spatial_column)),
             rowid = db_quote_identifier(vyr::core::wstr(reg.rowid_column));
  Text owner;
  if (int rc = db_stgeom_sql_owner(inst, &owner)) return rc;
  // The value's attributes, its points inline (checked against the header's length).
  const Text select = u"SELECT x." + column + u".numpts, x." + column + u".entity, x." + column + u".srid, x." + column +
                      u".points, x." + rowid + (adds_table ? u", x.vyr_state_id" : u"") + u" FROM " + table +
                      u" x WHERE x." + column + u" IS NOT NULL";
  const Text update = u"UPDATE " + table + u" x SET x." + column + u" = " + owner +
                      u".ST_GEOMETRY(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14) " +
                      u"WHERE x." + rowid + u" = :vyr_row_id" +
                      (adds_table ? u" AND x.vyr_state_id = :vyr_state_id" : u"");
  // The storage flags stay the same and only the secondary reference falls away. with_srid is true
  // because the value carries its own SRID, which also makes missing points an error here and not
  // a row to skip.
  return sdo_move_rewrite_rows(inst, layer, layer.eflags, table, select, update, ":vyr_row_id", true, adds_table);
}

// The row-by-row counterpart of S_copy_feat_rows_to_stgeom for a layer with two references. It
// reads the feature table and updates by feature id, so one shape reaches each row of `table` that
// refers to it.
int S_copy_mixed_precision_lob_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer, const Text& table) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "in S_copy_mixed_precision_lob_to_stgeom().....START!!!\n");
  const Text column = db_quote_identifier(vyr::core::wstr(layer.spatial_column));
  const Text feature = sdo_move_sql(vyr::core::wstr(layer.owner), u"F" + vyr::common::db_decimal(layer.layer_id));
  Text owner;
  if (int rc = db_stgeom_sql_owner(inst, &owner)) return rc;
  const Text select = u"SELECT numofpts, entity, points, fid FROM " + feature + u" WHERE fid IN (SELECT DISTINCT " +
                      column + u" FROM " + table + u")";
  const Text update = u"UPDATE " + table + u" x SET x." + kConversionColumn + u" = " + owner +
                      u".ST_GEOMETRY(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14) " +
                      u"WHERE x." + column + u" = :fid";
  // These flags go to the encoding side only. `layer` is passed on unchanged, so the decoding
  // still sees a BLOB layer.
  const int32_t st_flags = (layer.eflags & ~(kStorageLongRaw | kStorageBlob)) | kStorageStGeometry;
  const int rc = sdo_move_rewrite_rows(inst, layer, st_flags, table, select, update, ":fid", false);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO, "\tfree_all, rc=%d\n", rc);
  return rc;
}

namespace {

// The precision state bits written explicitly on a fresh read of the registration.
int sdo_move_precision_bits(DB_INSTANCE* inst, const QO_LAYER& l, int32_t set, int32_t clear) {
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, l, &reg)) return rc;
  // Clearing comes after setting, so a bit named in both masks ends up clear.
  reg.object_flags = (reg.object_flags | set) & ~clear;
  return DB_sp_registry_def_update(inst, &reg);
}

}  // namespace

// Brings an ST_GEOMETRY layer with two coordinate references down to its primary one, in a way
// that can be resumed. Two registration bits hold the progress: neither set is a fresh start, copy
// pending means the rows still have to be rewritten, and started without pending means the rows
// are done and only the layer row and the index are left.
int db_layer_migrate_stgeom_precision(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* /*keyword*/) {
  const Text name = sdo_move_name(*layer), owner = vyr::core::wstr(layer->owner), bare = vyr::core::wstr(layer->table_name);
  DB_REGINFO reg{};
  if (int rc = sdo_move_registration(inst, *layer, &reg)) return rc;
  const bool mv = reg.object_flags & DB_REG_MULTIVERSION;
  if (inst->stgeom_layer_srid) {
    QO_LAYER st_layer = *layer;
    int32_t srid = 0;
    if (int rc = inst->stgeom_layer_srid(inst, &st_layer, &srid)) return rc;
  }
  OraSharedStateStore& store = db_shared_state_store();
  if (int rc = store.conversion_lock_add(inst, name.c_str())) return rc;
  const bool pending = reg.object_flags & kRegPrecisionCopyPending, started = reg.object_flags & kRegPrecisionStarted;
  // The bits are stored before the first row is touched, so that a run stopped in the copy is
  // recognised as such by the next one.
  if (!pending && !started)
    if (int rc = sdo_move_precision_bits(inst, *layer, kRegPrecisionCopyPending | kRegPrecisionStarted, 0))
      return sdo_move_release(inst, name, rc);
  // Skipped only when started is set and pending is not. No position is stored, so an interrupted
  // copy begins again with the first row of the business table.
  if (pending || !started) {
    if (int rc = S_update_mixed_precision(inst, *layer, sdo_move_sql(owner, bare))) return sdo_move_release(inst, name, rc);
    if (mv)
      if (int rc = S_update_mixed_precision(
              inst, *layer, sdo_move_sql(owner, u"A" + vyr::common::db_decimal(reg.registration_id)), true))
        return sdo_move_release(inst, name, rc);
    // Marks the copy as done for both tables. It must not come earlier: a later run would skip
    // rows that still need the secondary reference, and the next step removes that reference from
    // the layer.
    if (int rc = sdo_move_precision_bits(inst, *layer, kRegPrecisionStarted, kRegPrecisionCopyPending))
      return sdo_move_release(inst, name, rc);
  }
  QO_LAYER moved = *layer;
  // A resumed run may find the secondary reference removed already, and then the row is not
  // written again.
  if (moved.layer_mask & kMaskSecondaryRef) {
    moved.layer_mask &= ~kMaskSecondaryRef;
    moved.secondary_coordref = nullptr;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_INFO,
                     "in db_layer_migrate_stgeom_precision... done freeing secondary_coordref!!!\n\n");
    if (int rc = S_update_layers_def(inst, &moved, moved.spatial_column)) return sdo_move_release(inst, name, rc);
  }
  *layer = moved;
  if (!(layer->eflags & kSdoMoveLoadOnly) && (layer->gsize1 != 0 || layer->gsize2 != 0 || layer->gsize3 != 0)) {
    // Unlike the other moves, this one builds the index while it still holds the conversion lock,
    // so a failure has to release it.
    layer->eflags |= kSdoMoveLoadOnly;
    int rc = DB_sp_layers_def_update(inst, layer);
    if (rc == 0) rc = db_stgeom_create_layer_index(inst, layer);
    // Cleared in memory whether or not the build succeeded, so the caller's layer does not keep
    // the bit. The stored row loses it only through the write below, after a successful build.
    layer->eflags &= ~kSdoMoveLoadOnly;
    if (rc == 0) rc = DB_sp_layers_def_update(inst, layer);
    if (rc != 0) return sdo_move_release(inst, name, rc);
  }
  // Both bits go last, when rows, layer row and index are in place. The description is dropped and
  // the lock released even if this write fails, and its error is the one reported.
  const int rc = sdo_move_precision_bits(inst, *layer, 0, kRegPrecisionCopyPending | kRegPrecisionStarted);
  db_desc_cache_invalidate(inst, reg.registration_id);
  const int released = store.conversion_lock_release(inst, name.c_str());
  return rc != 0 ? rc : released;
}

int db_layer_move_to_stgeom(DB_INSTANCE* inst, int32_t path, QO_LAYER* layer, const VYRWCHAR* keyword) {
  // Strings and vectors are allocated throughout the moves; running out of memory is turned into a
  // return code here, since callers expect codes and not exceptions. A path that is none of the
  // five ends in QO_FUNCTION_NOT_SUPPORTED.
  try {
    if (path == int32_t(MigrationPath::kSdoToStGeometry)) return db_layer_migrate_sdo_to_stgeom(inst, layer, keyword);
    if (path == int32_t(MigrationPath::kFinishStGeometry)) return db_layer_finish_move_to_stgeom(inst, layer, keyword);
    if (path == int32_t(MigrationPath::kLongRawToStGeometry)) return db_layer_migrate_lraw_to_stgeom(inst, layer, keyword);
    if (path == int32_t(MigrationPath::kBlobToStGeometry)) return db_layer_migrate_blob_to_stgeom(inst, layer, keyword);
    if (path == int32_t(MigrationPath::kStGeometryPrecision)) return db_layer_migrate_stgeom_precision(inst, layer, keyword);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // namespace vyr::ora
