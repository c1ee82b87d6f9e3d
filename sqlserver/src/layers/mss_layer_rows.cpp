// A layer's rows of VYR_layers and VYR_geometry_columns written and removed through the
// admin schema's procedures, and the spatial-reference row a new layer needs. Every write
// runs on the primary connection inside the caller's update transaction, so a failure
// after the first row rolls back both; nothing here commits the caller's other work.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "catalog/mss_dbms.h"
#include "catalog/mss_primary_calls.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_srid.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_objects.h"
#include "layers/mss_layers.h"
#include "schema/mss_layer_flags.h"
#include "schema/mss_spatial_refs.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_row_writes.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;

// SQL Server's error number for a violated primary key or unique constraint. The row writers
// receive it through kRowWrites, and the table rename compares the driver's own code with it.
constexpr int32_t kDuplicateKey = 2627;
constexpr const char16_t* kGeomAttrColumn = u"KWX_GEOMATTR_DATA";


// The limit counts array elements, not bytes, and leaves one for the terminator, so a name too
// long for the field is cut and still ends in zero.
void set_auth_name(DB_SREFINFO* record, std::u16string_view name) {
  const size_t n = std::min(name.size(), sizeof record->auth_name / sizeof record->auth_name[0] - 1);
  std::memcpy(record->auth_name, name.data(), n * sizeof(VYRWCHAR));
  record->auth_name[n] = 0;
}

// The authority name and srid a new row of the reference gets.
void choose_authority(int32_t text_srid, const int32_t* asked, int32_t new_srid, DB_SREFINFO* record) {
  // The number in the reference's text counts as EPSG unless the caller asked for a different one.
  // With 4326 in the text, asking for nothing or for 4326 records EPSG 4326, while asking for 5
  // records SQL Server Geometry 5. With neither a number in the text nor one asked for, the record
  // keeps its zeroed authority.
  if (text_srid > 0 && (!asked || *asked == text_srid)) {
    set_auth_name(record, u"EPSG");
    record->auth_srid = text_srid;
  } else if (asked) {
    set_auth_name(record, u"SQL Server Geometry");
    // A negative request means no number of its own, so the row's new srid serves as its authority
    // srid too.
    record->auth_srid = *asked < 0 ? new_srid : *asked;
  }
}

// One of the z or m ranges after growth: the stored range kept for an empty new one, the
// new one over an empty stored one, else their union; *grows when the stored one changes.
void grow_range(double stored_low, double stored_high, double low, double high, double* out_low, double* out_high,
                bool* empty, bool* grows) {
  // An empty range is stored inverted, with its low end above its high end.
  const bool stored_empty = stored_low > stored_high;
  *empty = false;
  // An empty new range adds nothing, so *grows is left as it was. *empty is set only when the
  // stored range is empty too, and the caller then binds nulls instead of the inverted pair.
  if (low > high) {
    *out_low = stored_low;
    *out_high = stored_high;
    *empty = stored_empty;
    return;
  }
  // The union below would mix the inverted ends into the result: stored 1..0 with new 5..9 would
  // give 1..9 instead of 5..9.
  if (stored_empty) {
    *grows = true;
    *out_low = low;
    *out_high = high;
    return;
  }
  // Only a value strictly outside the stored range counts as growth. *grows is set but not cleared
  // here, so one flag can gather the result of several ranges.
  if (low < stored_low || high > stored_high) *grows = true;
  *out_low = std::min(low, stored_low);
  *out_high = std::max(high, stored_high);
}

}  // namespace

// Turns a look-up that succeeds without finding a record into QO_LAYER_NOEXIST, so a caller that
// gets 0 may use *layer without a null test.
int db_layer_cached(DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** layer) {
  *layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, layer)) return rc;
  return *layer ? 0 : QO_LAYER_NOEXIST;
}

// Refuses only a layer that is known to belong to another database. A layer that the look-up can't
// find passes with 0, and the statements that follow decide what happens to it.
int db_layer_check_database(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* known = nullptr;
  if (DB_layer_get_info(inst, nullptr, layer_id, &known) != 0 || !known) return 0;
  VYRWCHAR current[QO_LAYER_NAME_LEN + 1] = {};
  DB_database_get_current(inst, current);
  return db_compare_names(inst, current, known->database_name) == 0 ? 0 : QO_INVALID_DATABASE;
}

namespace {

// The work inside an update transaction: committed on success, rolled back on failure.
// Inside the caller's own transaction neither happens here; the caller ends its unit.
template <class Work>
int in_update_transaction(DB_INSTANCE* inst, Work&& work) {
  // The work builds its statements in strings that can throw. The catch rolls back as an ordinary
  // failure does and returns a code, so running out of memory in the work doesn't leave the
  // transaction open.
  try {
    int rc = DB_trans_updt_start(inst);
    if (rc != 0) return rc;
    if ((rc = work()) != 0) {
      // The result of the rollback is dropped so that the caller sees the error that made the work
      // fail.
      DB_trans_updt_rollback(inst);
      return rc;
    }
    return DB_trans_updt_commit(inst);
  } catch (const std::bad_alloc&) {
    DB_trans_updt_rollback(inst);
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

// Finds or makes the spatial-reference row for ref in three steps: an equal row is reused, an
// equal row lacking the wanted authority is given it, and otherwise a new row is inserted. A null
// auth_srid means that the authority doesn't matter. *srid is 0 whenever a failure is returned
// after the pointer check.
int db_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, bool epsg, int32_t* auth_srid, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  *srid = 0;
  int32_t candidate = 0;
  // The look-up works on a copy, so the caller's number stays as asked until there is a result.
  // The authority update below relies on this when it writes *auth_srid.
  int32_t lookup_auth = auth_srid ? *auth_srid : -1;
  int rc = db_srid_lookup(inst, ref, &candidate, auth_srid ? &lookup_auth : nullptr);
  if (rc == 0) {
    *srid = candidate;
    if (auth_srid) *auth_srid = lookup_auth;
    return 0;
  }
  // -4: an equal row without an authority srid; -1: none.
  if (rc != QO_NO_MORE_ROWS && rc != -1) return rc;
  DB_SREFINFO record{};
  record.coordref = ref;
  // Without a requested authority there is nothing to set on the equal row, so that case goes on
  // to the insert, as does a look-up that gave no candidate srid.
  if (rc == QO_NO_MORE_ROWS && auth_srid && candidate > 0) {
    // The row is equal in every value: only its authority changes, its description stays.
    if ((rc = db_spatial_ref_set_authority(inst, candidate, epsg ? u"EPSG" : u"SQL Server Geometry", *auth_srid)) != 0)
      return rc;
    *srid = candidate;
    return 0;
  }
  // A new srid; the caller commits.
  if ((rc = db_spatial_ref_next_srid(inst, &record.srid)) != 0) return rc;
  // With a null auth_srid only a number found in the text can give the new row an authority.
  choose_authority(db_coordref_text_auth_srid(ref), auth_srid, record.srid, &record);
  if ((rc = db_spatial_ref_insert(inst, &record)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_find_srid() Execute error.\n");
    return rc;
  }
  *srid = record.srid;
  // The number can differ from the one asked for: a request of -1 that gets the new srid 12 comes
  // back as 12.
  if (auth_srid) *auth_srid = record.auth_srid;
  return 0;
}

namespace {

// A bit of layer_mask. Together with a coordinate reference whose srid is 0, it makes
// update_layer_srid leave the spatial reference alone.
constexpr int32_t kSecondaryOnUpdate = 0x8;

// What the shared row writers need from this DBMS. The members are given by position, so their
// order has to follow the policy's declaration. The call texts are built on demand because the
// procedure names depend on the instance, and the markers in each have to agree with the
// procedure's parameters and with what is bound to them.
const vyr::cli::LayerRowWritePolicy kRowWrites{
    &db_primary_calls(),
    [](const DB_INSTANCE* inst) {
      return u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_def_insert", 1) +
             u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
    },
    [](const DB_INSTANCE* inst) {
      return u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_def_update", 1) +
             u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
    },
    [](const DB_INSTANCE* inst) {
      return u"{ call " + db_make_vyr_object_name(inst, u"VYR_geocol_def_insert", 1) +
             u" ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
    },
    [](const QO_LAYER& layer) { return db_make_feature_table_name_for_layer(&layer, true); },
    kDuplicateKey,
    [](DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) { return db_find_srid(inst, ref, false, nullptr, srid); },
    db_layer_flags_to_geometry_type,
};

// The srid a layer moves to when its own row is shared, chosen as insert chooses it.
int choose_layer_srid(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* srid) {
  if (!layer.coordref) return QO_INVALID_POINTER;
  // A layer without native storage asks for no authority, so an equal row will do whatever its
  // authority is.
  if (!(layer.eflags & kLayerNativeStorage)) return db_find_srid(inst, layer.coordref, false, nullptr, srid);
  int32_t auth = db_coordref_text_auth_srid(layer.coordref);
  const bool epsg = auth > 0;
  // Zero has to become -1, since choose_authority replaces only negative numbers by the new srid
  // and would otherwise record an authority srid of 0.
  if (auth < 1) auth = -1;
  return db_find_srid(inst, layer.coordref, epsg, &auth, srid);
}

// The layer's own spatial-reference row changed in place when nothing else uses it, else
// the layer moved to a matching or new one.
int update_layer_srid(DB_INSTANCE* inst, const QO_LAYER& layer) {
  if (layer.coordref && layer.coordref->srid == 0 && (layer.layer_mask & kSecondaryOnUpdate)) return 0;
  const Text layers = db_make_layer_table_name(inst);
  const Text id = vyr::core::widen(std::to_string(layer.layer_id));
  // The srid is read from the layer's stored row inside the statement, so the count doesn't depend
  // on what the caller's record says.
  const Text own = u"(SELECT srid FROM " + layers + u" WHERE layer_id = " + id + u")";
  // The layer's own row is part of the count, so 1 means that nobody else uses the reference.
  // UNION ALL matters here: layer 7 and raster column 7 sharing a reference count as 2, where a
  // plain UNION would merge the equal ids into 1 and the shared row would be changed in place.
  int32_t users = 0;
  int rc = db_fetch_int(inst,
                        u"SELECT COUNT(*) FROM (SELECT layer_id FROM " + layers + u"            WHERE srid = " + own +
                            u"            or secondary_srid = " + own + u"            UNION ALL             SELECT "
                            u"rastercolumn_id FROM " + db_make_rastercolumns_table_name(inst) +
                            u" WHERE srid =               " + own + u" ) srid_expr",
                        &users);
  if (rc != 0) return rc;
  if (users == 1) {
    static const CursorParam params[] = {
        {DB_CT_INTEGER, 10}, {DB_CT_NSTRING, 2048}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}};
    const KxCoordRef* ref = layer.coordref;
    if (!ref) return QO_INVALID_POINTER;
    // SQL Server's float type can't hold NaN, so a NaN tolerance is sent as -1.0.
    auto tol = [](double t) { return std::isnan(t) ? -1.0 : t; };
    vyr::odbc::CliCursor st;
    rc = db_cursor_prepare(
        st, inst, u"{ call " + db_make_vyr_object_name(inst, u"VYR_geocol_def_update", 1) + u" (?, ?, ?, ?, ?) }",
        params);
    auto& v = st;
    if (rc == 0) rc = v.setInt(1, 0, layer.layer_id);
    if (rc == 0)
      rc = db_cursor_set_text(
          v, 2, ref->description && ref->description[0] ? vyr::core::widen(ref->description) : Text(u"UNKNOWN"));
    if (rc == 0) rc = v.setDouble(3, 0, tol(ref->xy_cluster_tol));
    if (rc == 0) rc = v.setDouble(4, 0, tol(ref->z_cluster_tol));
    if (rc == 0) rc = v.setDouble(5, 0, tol(ref->m_cluster_tol));
    if (rc == 0) rc = st.execute();
    // A procedure that returns no rows ends with QO_NO_MORE_ROWS, which is success for a write.
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }
  int32_t srid = 0;
  if ((rc = choose_layer_srid(inst, layer, &srid)) != 0) return rc;
  // Both arguments are integers turned into text here, so they can stand in the statement without
  // being bound.
  rc = db_execute_direct(inst,
                         u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_srid_update", 1) + u" (" +
                             vyr::core::widen(std::to_string(srid)) + u", " + id + u") }",
                         false, 0);
  if (rc != 0) db_trans_rollback_work(inst);
  return rc;
}

// A layer altered to carry CAD data gets the storage for it: the attribute-data column
// in inline-CAD mode (the caller's mask then says so), else the CAD side table.
int make_cad_storage(DB_INSTANCE* inst, QO_LAYER* layer) {
  // Probes for the side table: the condition is never true, so no row is read and only the name is
  // tested. Any outcome but QO_TABLE_NOEXIST ends the method, with 0 when the table is there.
  int rc = db_execute_direct(
      inst,
      u"select 1 from " + db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner) +
          u" where 1 = 0",
      false, 0);
  if (rc != QO_TABLE_NOEXIST) return rc == QO_NO_MORE_ROWS ? 0 : rc;
  const bool inline_cad = inst->admin_release > 103005 && inst->inline_cad;
  if (inline_cad) {
    // The same kind of probe for the column, made on the layer's own table.
    rc = db_execute_direct(inst,
                           u"select " + Text(kGeomAttrColumn) + u" from " + db_make_layer_user_table_name(*layer) +
                               u" where 1 = 0",
                           false, 0);
    if (rc != QO_COLUMN_NOEXIST) return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  DB_REGINFO reg{};
  const Text table = db_make_layer_user_table_name(*layer);
  // Without a hook to find the registration, the table is treated as unregistered and no storage
  // is made.
  rc = hooks.registration_by_name_hook ? hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg)
                                       : QO_TABLE_NOREGISTERED;
  if (rc != 0) return rc;
  if (inline_cad) {
    if ((rc = db_layer_add_geom_attr_column(inst, layer, &reg)) != 0) return rc;
    layer->layer_mask |= DB_HAS_GEOM_COL_MASK | kLayerMaskCadData;
    return 0;
  }
  DB_DBTUNE_KEYWORD* k = nullptr;
  // A layer with no configuration keyword skips the look-up, and the side table is then created
  // with a null keyword.
  if (layer->layer_config[0] && (rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer->layer_config, &k)) != 0)
    return rc;
  return S_create_geometry_table(inst, layer, &reg, k);
}

}  // namespace

// Expects to run inside an update transaction, as it neither commits nor undoes the steps already
// taken when a later one fails.
int db_layer_def_update(DB_INSTANCE* inst, QO_LAYER* layer, int32_t cursor_kind) {
  (void)cursor_kind;  // every statement here runs on the primary connection
  if (!inst || !layer) return QO_INVALID_POINTER;
  // The update can move the layer to another srid, so the remembered one is dropped first.
  db_native_srid_cache_remove(inst, layer->layer_id);
  // This has to come before the row is written, because adding the inline column changes
  // layer_mask in the record that the row is written from.
  if ((layer->eflags & kLayerCad) && (layer->eflags & kLayerNativeStorage) && !(layer->layer_mask & DB_HAS_GEOM_COL_MASK))
    if (int rc = make_cad_storage(inst, layer)) return rc;
  VYRWCHAR current[QO_LAYER_NAME_LEN + 1] = {};
  DB_database_get_current(inst, current);
  if (db_compare_names(inst, current, layer->database_name) != 0) return QO_INVALID_DATABASE;
  if (int rc = vyr::cli::db_layer_row_update(kRowWrites, inst, *layer)) return rc;
  return update_layer_srid(inst, *layer);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_sp_layers_def_insert(DB_INSTANCE* inst, QO_LAYER* caller) {
  if (!inst || !caller) return QO_INVALID_POINTER;
  // The work is done on a copy, so the trimmed name, the creation date and the filled-in database
  // name don't reach the caller's record. The coordinate reference is still the caller's own
  // object, as only its pointer is copied.
  QO_LAYER layer = *caller;
  vyr_xerr_clear(&inst->common.xerr);
  MUB_RemoveSpaces(layer.table_name);
  if (!layer.table_name[0]) return QO_INVALID_LAYER_NAME;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  layer.cdate = int32_t(now);
  return in_update_transaction(inst, [&] {
    int32_t srid = 0;
    if (!layer.coordref) return int(QO_INVALID_POINTER);
    // The srid is settled first because both the layer row and the geometry-column row carry it. A
    // reference row added here belongs to the same transaction and goes away if either insert
    // fails.
    int rc = choose_layer_srid(inst, layer, &srid);
    if (rc == 0 && !layer.database_name[0]) DB_database_get_current(inst, layer.database_name);
    if (rc == 0) rc = vyr::cli::db_layer_row_insert(kRowWrites, inst, layer, srid);
    if (rc == 0) rc = vyr::cli::db_layer_geocol_row_insert(kRowWrites, inst, layer, srid);
    return rc;
  });
}

int DB_sp_layers_def_update(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  const int rc = in_update_transaction(inst, [&] { return db_layer_def_update(inst, layer, 5); });
  // Done only after success, so a rolled-back update doesn't mark the cached record as changed.
  if (rc == 0) db_layer_cache_mark_changed(inst, layer->layer_id);
  return rc;
}

int DB_sp_layers_def_delete(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = db_layer_check_database(inst, layer_id)) return rc;
  return in_update_transaction(inst, [&] {
    db_layer_cache_remove(inst, layer_id);
    const Text id = vyr::core::widen(std::to_string(layer_id));
    // The four names identify the geometry-column row. They have to be read before the first
    // procedure runs, because the layer row that holds them is then gone.
    Text names[4];
    int rc = 0;
    {
      // The block ends the reading cursor before the delete procedures are called.
      vyr::odbc::CliCursor st;
      rc = db_cursor_prepare(st, inst,
                             u"select database_name,owner,table_name,spatial_column            from " +
                                 db_make_layer_table_name(inst) + u" where layer_id = " + id);
      if (rc == 0) rc = st.execute();
      for (int i = 0; i < 4 && rc == 0; ++i) {
        bool null = false;
        rc = db_cursor_text(st, i + 1, &null, &names[i]);
      }
    }
    // QO_NO_MORE_ROWS is not turned into 0 here, so a layer without a row ends the delete with
    // that code and a rollback.
    if (rc != 0) return rc;
    rc = db_execute_direct(inst, u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_def_delete", 1) + u" (" + id +
                                     u") }",
                           false, 0);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_delete Execute error (%d).\n", rc);
      // The caller gets the general QO_DB_IO_ERROR, while the code of the failed call is kept in
      // the instance's error record.
      inst->common.xerr.code = rc;
      return int(QO_DB_IO_ERROR);
    }
    // The order follows the select above: database, owner, table, spatial column.
    static const CursorParam params[] = {
        {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 226}, {DB_CT_NSTRING, 32}};
    vyr::odbc::CliCursor st;
    rc = db_cursor_prepare(
        st, inst, u"{ call " + db_make_vyr_object_name(inst, u"VYR_geocol_def_delete", 1) + u" (?, ?, ?, ?) }", params);
    for (int i = 0; i < 4 && rc == 0; ++i) rc = db_cursor_set_text(st, i + 1, names[i]);
    if (rc == 0) rc = st.execute();
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  });
}

// Merges the given extent into the one in the cached layer record and writes the result only if it
// is larger. An extent can therefore grow here but not shrink. With a stored x range of 0..10, a
// new 2..8 writes nothing, while 5..12 stores 0..12.
int DB_sp_layers_def_update_extent(DB_INSTANCE* inst, int32_t layer_id, const double* envelope, const double* zm) {
  if (!inst || !envelope || !zm) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    QO_LAYER* layer = nullptr;
    int rc = db_layer_cached(inst, layer_id, &layer);
    if (rc != 0) return rc;
    bool grows = envelope[0] < layer->minx || envelope[1] < layer->miny || envelope[2] > layer->maxx ||
                 envelope[3] > layer->maxy;
    const double xy[] = {std::min(envelope[0], layer->minx), std::min(envelope[1], layer->miny),
                         std::max(envelope[2], layer->maxx), std::max(envelope[3], layer->maxy)};
    // zm: minz, minm, maxz, maxm.
    double z[2], m[2];
    bool z_empty = false, m_empty = false;
    // The minima come before the maxima in zm, so a range's two ends lie two places apart. Both
    // calls share grows with the x and y test, so growth in one dimension is enough to write all
    // of them.
    grow_range(layer->minz, layer->maxz, zm[0], zm[2], &z[0], &z[1], &z_empty, &grows);
    grow_range(layer->minm, layer->maxm, zm[1], zm[3], &m[0], &m[1], &m_empty, &grows);
    if (!grows) return 0;
    static const CursorParam params[] = {{DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                                         {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                                         {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_INTEGER, 10}};
    vyr::odbc::CliCursor st;
    rc = db_cursor_prepare(st, inst,
                           u"{ call " + db_make_vyr_object_name(inst, u"VYR_layer_def_envelope_update", 1) +
                               u" ( ?, ?, ?, ?, ?, ?, ?, ?, ? ) }",
                           params);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update_extent open error.\n");
      return rc;
    }
    auto& v = st;
    for (int i = 0; i < 4 && rc == 0; ++i) rc = v.setDouble(1 + i, 0, xy[i]);
    // Markers 1 to 4 take x and y, 5 and 6 the z range, 7 and 8 the m range, and 9 the layer id. A
    // range still empty after merging is stored as null.
    for (int i = 0; i < 2 && rc == 0; ++i) rc = z_empty ? db_cursor_set_null(v, 5 + i) : v.setDouble(5 + i, 0, z[i]);
    for (int i = 0; i < 2 && rc == 0; ++i) rc = m_empty ? db_cursor_set_null(v, 7 + i) : v.setDouble(7 + i, 0, m[i]);
    if (rc == 0) rc = v.setInt(9, 0, layer_id);
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    // The next call compares against the cached record, so an outdated one would lead to a union
    // with the old extent.
    if (rc == 0) db_layer_cache_mark_changed(inst, layer_id);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_change_table_name(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* new_table) {
  if (!inst || !new_table) return QO_INVALID_POINTER;
  // The duplicate-key test below reads dbms_code from this record, so a code left by an earlier
  // statement must not remain in it.
  vyr_xerr_clear(&inst->common.xerr);
  if (int rc = db_layer_check_database(inst, layer_id)) return rc;
  const int renamed = in_update_transaction(inst, [&] {
    static const CursorParam params[] = {{DB_CT_NSTRING, 226}, {DB_CT_INTEGER, 10}};
    // Both tables hold the table name, so the two procedures run in one transaction: if the second
    // fails, the first one's rename is undone as well.
    for (const char16_t* procedure : {u"VYR_geocol_def_change_table_name", u"VYR_layer_def_change_table_name"}) {
      vyr::odbc::CliCursor st;
      int rc =
          db_cursor_prepare(st, inst, u"{ call " + db_make_vyr_object_name(inst, procedure, 1) + u" (?, ?) }", params);
      if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::wstr(new_table));
      if (rc == 0) rc = st.setInt(2, 0, layer_id);
      if (rc == 0) rc = st.execute();
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      // A clash with an existing name is reported as QO_OBJECT_EXISTS; other failures keep their
      // code.
      if (rc != 0) return inst->common.xerr.dbms_code == kDuplicateKey ? int(QO_OBJECT_EXISTS) : rc;
    }
    return 0;
  });
  // The record is found by its names: the next look-up reads the row under its new one.
  if (renamed == 0) db_layer_cache_remove(inst, layer_id);
  return renamed;
}

// Checks a layer's storage type and grid sizes and corrects the record in place, so the caller has
// to use the record as it stands afterwards.
int DB_layer_verify(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  constexpr int32_t kNoGrids = 0x40000000;
  // A geography layer with either of these two flags is accepted only from server version level 6
  // on. The server is asked only when the combination occurs.
  if ((layer->eflags & QO_STORAGE_GEOGRAPHY_TYPE) && (layer->eflags & (0x10000 | 0x80000))) {
    int32_t level = 0;
    if (int rc = db_get_server_version_level(inst, &level)) return rc;
    if (level < 6) return QO_ANNOTATION_REFUSED;
  }
  // A layer that names none of the four storage types becomes a geometry layer.
  if (!(layer->eflags & (QO_STORAGE_GEOMETRY_TYPE | 0x2000000 | 0x1000000 | QO_STORAGE_GEOGRAPHY_TYPE)))
    layer->eflags |= QO_STORAGE_GEOMETRY_TYPE;
  int rc = DB_layer_verify_spatial_index_parameters(layer);
  // Grid sizes that don't pass are not an error: they are replaced by -1, 0, 0 and the layer is
  // marked with kNoGrids.
  if (rc == QO_INVALID_GRID_SIZES) {
    layer->gsize1 = -1;
    layer->gsize2 = layer->gsize3 = 0;
    layer->eflags |= kNoGrids;
    return 0;
  }
  if (rc != 0) return rc;
  if ((layer->eflags & 0x100000) || layer->gsize1 == -1) {
    layer->eflags |= kNoGrids;
    return 0;
  }
  // A first grid size other than 0 is kept as given, along with the flags. Only 0 leaves the
  // choice to the release read below.
  if (layer->gsize1 != 0) return 0;
  RELEASE_RECORD release{};
  if ((rc = DB_instance_get_release(inst, &release)) != 0) return rc;
  if (release.major < 10 || release.minor <= 0)
    layer->eflags |= kNoGrids;
  else
    layer->eflags &= ~kNoGrids;
  return 0;
}

}  // extern "C"
