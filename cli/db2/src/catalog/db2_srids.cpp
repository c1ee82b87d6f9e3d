/*
 * Reads, finds and annotates spatial references. A lookup by srid goes through the connection's
 * cache: a miss reads the catalogue row, builds a reference owned by the cache and then copies it
 * to the caller, just as a hit does. The reverse search compares a reference's values with the
 * stored ones, and its SQL conditions and bindings rely on one shared order of the seven offsets
 * and scales. Auxiliary rows are changed through stored procedures, and tolerances pass through
 * the same normalisation there as in the search, so that what was written can be found again.
 */
#include "catalog/db2_srids.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;

Text srs_table(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems); }
Text aux_table(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux); }

// A definition wider than the reference's buffer is no value to run on: the read fails
// as a cut text would.
void set_too_long(DB_INSTANCE* inst) {
  // The driver reported nothing here, so the record is made up with 01004, the ODBC state for
  // truncated data.
  DB_CLI_ERROR record{};
  vyr::core::wcopy(record.sqlstate, 6, u"01004");
  vyr::core::wcopy(record.message, kCliMessageLen, u"String data, right truncated.");
  db_cli_set_instance_xerr(inst, record);
}

// The text into the reference's own buffer, when it has one.
void put_text(KxCoordRef* ref, const std::string& text) {
  // A reference without a buffer simply gets no text. Otherwise the whole buffer is zeroed and at
  // most 1023 bytes are copied, so the text always ends in a zero; the buffer must really be
  // kSrtextBytes long.
  if (!ref->description) return;
  std::memset(ref->description, 0, kSrtextBytes);
  std::memcpy(ref->description, text.data(), std::min<size_t>(text.size(), kSrtextBytes - 1));
}

// A new reference with its own buffer holding the text, for the cache.
int fresh_with_text(const std::string& text, KxCoordRef** out) {
  // On success the caller owns both the reference and its calloc'ed text buffer; on failure *out
  // is not touched.
  KxCoordRef* ref = nullptr;
  if (int32_t kx = KxCoordRefCreate(&ref)) return MUB_map_shape_error_to_vyr(kx);
  ref->description = static_cast<char*>(std::calloc(kSrtextBytes, 1));
  if (!ref->description) {
    KxCoordRefFree(ref);
    return QO_OUT_OF_MEMORY;
  }
  put_text(ref, text);
  *out = ref;
  return 0;
}

// The cached reference into the caller's, which keeps its own text buffer.
int copy_out(const KxCoordRef& cached, KxCoordRef* ref) {
  // The caller's buffer pointer is kept across the duplicate and put back before the result is
  // checked, so even a failed copy leaves ref with its own buffer and not the cache's.
  char* own = ref->description;
  const int32_t kx = KxCoordRefDuplicate(&cached, ref);
  ref->description = own;
  if (kx) return MUB_map_shape_error_to_vyr(kx);
  put_text(ref, cached.description ? cached.description : "");
  return 0;
}

const char16_t* aux_procedure(SrefAuxCall call) {
  switch (call) {
    case SrefAuxCall::kInsert: return u"vyr_insert_sref_ax";
    case SrefAuxCall::kUpdate: return u"vyr_update_sref_ax";
    case SrefAuxCall::kDelete: return u"vyr_delete_sref_ax";
  }
  return u"";
}

}  // namespace

Text db_srtext_of(const KxCoordRef* ref) {
  return ref && ref->description && ref->description[0] ? vyr::core::widen(ref->description) : Text(u"UNKNOWN");
}

// NaN needs its own test because NaN < 0 is false. So -1.5 and NaN become 0.0, while 0.001 is
// kept.
double db_stored_tolerance(double v) { return std::isnan(v) || v < 0 ? 0.0 : v; }

int db_lookup_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  try {
    // A hit runs no SQL, so a change made to the catalogue row after the first read is not seen
    // through this entry.
    if (const KxCoordRef* cached = inst->srid_cache.find(srid)) return copy_out(*cached, ref);
    const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
    const Text sql = u" SELECT    x_offset,    y_offset,    x_scale,    z_offset,    z_scale,    m_offset,    m_scale,"
                     u"    definition  FROM " + srs_table(inst) + u"  WHERE srs_id = ? ";
    const CursorParam param{DB_CT_INTEGER, 4};
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst, sql, std::span(&param, 1), false);
    if (rc == 0) rc = st.setInt(1, 0, srid);
    if (rc == 0) rc = st.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_COORDSYS_UNKNOWN;
    double values[7] = {};
    Text definition;
    bool null = false;
    for (int i = 0; i < 7 && rc == 0; ++i) {
      rc = calls.real(st, i + 1, &null, &values[i]);
      // A NULL offset or scale is taken as 0.
      if (null) values[i] = 0;
    }
    if (rc == 0) rc = calls.text(st, 8, &null, &definition);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_lookup_srid() Execute error(%d).\n", rc);
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
    // Here null speaks of the definition, the last column read, and no longer of the numbers. A
    // NULL definition becomes empty text.
    const std::string text = null ? std::string() : vyr::core::narrow(definition);
    // The limit is in bytes after narrowing, not in characters: 1023 bytes fit with their
    // terminator, 1024 are refused.
    if (text.size() >= size_t(kSrtextBytes)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_lookup_srid() Execute error(%d).\n", 1);
      set_too_long(inst);
      return QO_DB_IO_ERROR;
    }
    // A reference of the cache's own, the caller's copied from it.
    KxCoordRef* copy = nullptr;
    if ((rc = fresh_with_text(text, &copy)) != 0) return rc;
    // The catalogue's values are set by hand first because the library call further down may
    // refuse them, and its result is ignored.
    copy->falsex = values[0];
    copy->falsey = values[1];
    copy->xyunits = values[2];
    copy->falsez = values[3];
    copy->zunits = values[4];
    copy->falsem = values[5];
    copy->munits = values[6];
    copy->srid = srid;
    // The half unit is computed from the rounding value, so these two lines must keep their order.
    copy->xy_round = KxsCalcCRound(copy->xyunits);
    copy->xy_half = KxsCalcHalfSU(copy->xy_round);
    // Through the shape library, which marks the reference active; a row whose scales it
    // refuses stays an inactive reference (its text is still the catalogue's).
    (void)KxCoordRefSetOriginsUnits(copy, values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
    // With an empty definition there is no coordinate system to parse, and the reference is cached
    // without one.
    if (!text.empty()) {
      if (int32_t kx = KxCoordRefSetByDescription(copy, copy->description)) {
        // The text buffer was allocated here with calloc and is released while the reference still
        // holds the pointer to it.
        std::free(copy->description);
        KxCoordRefFree(copy);
        return MUB_map_shape_error_to_vyr(kx);
      }
    }
    // Reached only when every required step succeeded, so a failed lookup is not remembered and
    // the next call reads the catalogue again. From here on the cache holds the reference, and the
    // caller gets a copy.
    inst->srid_cache.refs.push_back(copy);
    return copy_out(*copy, ref);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_ref_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  try {
    const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
    // The outer join keeps references that have no auxiliary row. For those the tolerances count
    // as 0.0 and must equal the caller's, while NULL object_flags match whatever flags the caller
    // has.
    const Text sql = u" SELECT sr.srs_id  FROM " + srs_table(inst) + u" sr LEFT OUTER JOIN " + aux_table(inst) +
                     u" sra  ON sr.srs_id = sra.srs_id  WHERE ( sr.srs_id < 2000000000 OR sr.srs_id > 2000001000 ) " +
                     db_srs_value_conditions() +
                     u" AND definition = ?  AND ( object_flags = ? OR object_flags IS NULL )  AND "
                     u"COALESCE(xycluster_tol,0.0) = ?  AND COALESCE(zcluster_tol,0.0) = ?  AND "
                     u"COALESCE(mcluster_tol,0.0) = ?";
    CursorParam params[12];
    // All twelve start as doubles, then two are replaced: index 7 is marker 8, the definition, and
    // index 8 is marker 9, the flags. Markers 1 to 7 are the offsets and scales, 10 to 12 the
    // tolerances.
    for (int i = 0; i < 12; ++i) params[i] = {DB_CT_DOUBLE, 8};
    params[7] = {DB_CT_STRING, kSrtextBytes};
    params[8] = {DB_CT_INTEGER, 4};
    vyr::odbc::CliCursor st;
    int rc = calls.prepare(st, inst, sql, params, false);
    if (rc == 0) rc = db_bind_srs_values(st, ref);
    // Goes through db_srtext_of, so a reference without text looks for rows whose definition is
    // UNKNOWN.
    if (rc == 0) rc = st.setString(8, 0, vyr::core::narrow(db_srtext_of(ref)).c_str());
    if (rc == 0) rc = st.setInt(9, 0, ref->object_flags);
    const double tolerances[] = {ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol};
    for (int i = 0; i < 3 && rc == 0; ++i) rc = st.setDouble(10 + i, 0, db_stored_tolerance(tolerances[i]));
    if (rc != 0) return QO_DB_IO_ERROR;
    int32_t found = 0;
    bool any = false;
    // Only the first row is read and the query has no ORDER BY, so among several equal references
    // DB2 decides which srid comes back.
    if ((rc = db_first_int(inst, st, &found, &any)) != 0) return rc;
    if (!any) return QO_SRID_UNKNOWN;
    ref->state_flags = 0;
    *srid = found;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_sref_aux_call(DB_INSTANCE* inst, SrefAuxCall call, int32_t srid, const KxCoordRef* ref) {
  // A delete needs only the srid, so ref may be null for it.
  if (!inst || (call != SrefAuxCall::kDelete && !ref)) return QO_INVALID_POINTER;
  const bool row = call != SrefAuxCall::kDelete;
  std::vector<PrimaryProcValue> inputs = {primary_int(srid)};
  if (row) {
    // The order is that of the procedure's markers: srid, flags, then the xy, z and m tolerances.
    inputs.push_back(primary_int(ref->object_flags));
    for (double t : {ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol})
      inputs.push_back(primary_double(db_stored_tolerance(t)));
  }
  const char16_t* procedure = aux_procedure(call);
  // Either form has two markers more than there are inputs, 7 against 5 and 3 against 1. A new
  // input needs its own marker in this text.
  return db_primary_procedure(inst, procedure,
                              u"call " + db_make_vyr_object_name(procedure) + (row ? u" (?,?,?,?,?,?,?) " : u" (?,?,?) "),
                              inputs);
}

}  // namespace vyr::db2

namespace vyr::db2 {

int db_srid_from_geometry_columns(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                  const std::u16string& column, int32_t* srid) {
  *srid = kSridUnregistered;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst,
                         u" SELECT SRS_ID  FROM " + db_make_system_table_name(inst, SystemTable::kGeometryColumns) +
                             u"  WHERE TABLE_SCHEMA = ?  AND TABLE_NAME = ?  AND COLUMN_NAME = ?  AND SRS_ID IS NOT NULL ",
                         params, false);
  if (rc == 0) rc = st.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, table.c_str());
  if (rc == 0) rc = st.setWString(3, 0, column.c_str());
  if (rc != 0) return QO_DB_IO_ERROR;
  bool found = false;
  // Without a row db_first_int leaves *srid alone, so the -999 set at the start remains and the
  // call still returns 0.
  return db_first_int(inst, st, srid, &found, kSridUnregistered);
}

int db_first_int(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int32_t* value, bool* found, int32_t if_null) {
  *found = false;
  int rc = st.execute();
  // No row is a success with *found false; callers must test *found, or set *value beforehand, to
  // tell it from a value.
  if (rc == QO_NO_MORE_ROWS) return 0;
  // The column is read as 64 bits and then narrowed to 32, so the query must select something that
  // fits an int32_t. A NULL still counts as a found row.
  int64_t n = 0;
  bool null = false;
  if (rc == 0) rc = db2_primary_calls().int64(st, 1, &null, &n);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *found = true;
  *value = null ? if_null : int32_t(n);
  return 0;
}

// The text begins with AND, so it must follow another condition. The margin is relative to the
// stored value: a stored scale of 10000 allows a difference of 1e-11, while a stored 0 allows none
// and needs an exact match.
Text db_srs_value_conditions() {
  Text sql;
  const char16_t* const compared[] = {u"X_OFFSET", u"Y_OFFSET", u"X_SCALE ", u"Z_OFFSET",
                                      u"Z_SCALE ", u"M_OFFSET", u"M_SCALE "};
  for (const char16_t* c : compared) {
    const Text column(c);
    sql += u" AND ABS( " + column + u" - ? ) <= ABS( " + column + u" / POWER(10.0,15) ) ";
  }
  return sql;
}

int db_bind_srs_values(vyr::odbc::CliCursor& st, const KxCoordRef* ref) {
  // Same order as the columns in db_srs_value_conditions: a change to one needs the same change in
  // the other. As the markers are fixed at 1 to 7, a query must place those conditions before its
  // other markers.
  const double values[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  int rc = 0;
  for (int i = 0; i < 7 && rc == 0; ++i) rc = st.setDouble(i + 1, 0, values[i]);
  return rc;
}

}  // namespace vyr::db2
