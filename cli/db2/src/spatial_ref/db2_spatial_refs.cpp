// The spatial-reference exports: the Spatial Extender's side changed through its
// catalogue procedures, the auxiliary row through the engine's, each change ending in a
// commit of the primary connection, as the Spatial Extender's procedures commit theirs.
#include "spatial_ref/db2_spatial_refs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_srids.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sref_records.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The block size asked of the cursor. The reading loop still goes row by row, so a change here
// affects the fetching and not the records.
constexpr int32_t kBlockRows = 100;

// A tolerance as read: NULL or negative as 0.
double read_tolerance(bool null, double v) { return null || std::isnan(v) || v < 0 ? 0.0 : v; }

// A row into the record: 0, a read's failure, or (*own set) the shape library's or memory's.
int read_row(const vyr::cli::PrimaryCalls& calls, vyr::odbc::CliCursor& st, DB_SREFINFO* r, bool* own) {
  // *own tells the caller where a failure came from. When it is set the code is final; otherwise
  // the details are still in the cursor.
  KxCoordRef* ref = nullptr;
  if (int32_t kx = KxCoordRefCreate(&ref)) {
    *own = true;
    return MUB_map_shape_error_to_vyr(kx);
  }
  // Attached before any column is read, so that a failure further down leaves the reference where
  // the caller's clean-up of the records finds it.
  r->coordref = ref;
  bool null = false;
  int64_t n = 0;
  Text text;
  // The column numbers here and below follow the SELECT list in db_spatial_ref_query; moving a
  // column there means renumbering here.
  int rc = calls.int64(st, 1, &null, &n);
  r->srid = ref->srid = int32_t(n);
  // Each read runs only if those before it succeeded. A NULL leaves the field as the empty record
  // had it, and the copy is held to the field's length.
  if (rc == 0 && (rc = calls.text(st, 2, &null, &text)) == 0 && !null)
    vyr::core::wcopy(r->description, DB_SREFINFO_DESCRIPTION_LEN, text);
  if (rc == 0 && (rc = calls.text(st, 3, &null, &text)) == 0 && !null)
    vyr::core::wcopy(r->auth_name, DB_SREFINFO_AUTH_NAME_LEN, text);
  if (rc == 0 && (rc = calls.int64(st, 4, &null, &n)) == 0 && !null) r->auth_srid = int32_t(n);
  // Columns 5 to 11 in the order of the SELECT list: i = 0 reads column 5 into falsex, i = 3 reads
  // column 8 into falsez, and i = 6 reads column 11 into munits.
  double* places[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
  for (int i = 0; i < 7 && rc == 0; ++i) {
    double d = 0;
    rc = calls.real(st, 5 + i, &null, &d);
    *places[i] = null ? 0.0 : d;
  }
  std::string srtext;
  if (rc == 0 && (rc = calls.text(st, 12, &null, &text)) == 0 && !null) srtext = vyr::core::narrow(text);
  // Columns 13 to 16 come from the auxiliary table by an outer join, so they are all NULL for a
  // reference system without such a row, and the flags then become 0.
  if (rc == 0 && (rc = calls.int64(st, 13, &null, &n)) == 0) ref->object_flags = null ? 0 : int32_t(n);
  double* tolerances[] = {&ref->xy_cluster_tol, &ref->z_cluster_tol, &ref->m_cluster_tol};
  for (int i = 0; i < 3 && rc == 0; ++i) {
    double d = 0;
    rc = calls.real(st, 14 + i, &null, &d);
    *tolerances[i] = read_tolerance(null, d);
  }
  if (rc != 0) return rc;
  // Without a definition the reference keeps its defaults. A definition wider than the
  // usual buffer gets a buffer of its width: nothing of it is cut.
  if (!srtext.empty() && srtext != "UNKNOWN") {
    // The extra byte is for the terminator: a definition as long as the usual buffer gets a buffer
    // one byte wider.
    const size_t bytes = std::max<size_t>(DB_SREFINFO_SRTEXT_BYTES, srtext.size() + 1);
    // Taken with calloc because DB_spatial_ref_get_info releases it with free. Its zeroes also end
    // the text, since the copy below brings no terminator.
    ref->description = static_cast<char*>(std::calloc(bytes, 1));
    if (!ref->description) {
      *own = true;
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(ref->description, srtext.data(), srtext.size());
    // Comes last, when the offsets, scales, tolerances and definition are all in the reference.
    db_coordref_calc_rounding(ref);
  }
  return 0;
}

// A procedure's or statement's failure undone on the primary, its error kept.
int undo(DB_INSTANCE* inst, int rc) {
  // The rollback may write an error of its own into the instance, so the first one is copied out
  // and put back. Handing rc back lets callers undo and return in one statement.
  const DB_XERR kept = inst->common.xerr;
  (void)db_rollback_ddlsql(inst);
  inst->common.xerr = kept;
  return rc;
}

// A reference system that a spatial column uses keeps its offsets and scales: the
// column's shapes are integers made in them.
int check_unused(DB_INSTANCE* inst, int32_t srid) {
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst,
                         u"SELECT COUNT(*) FROM " + db_make_system_table_name(inst, SystemTable::kGeometryColumns) +
                             u" WHERE SRS_ID = ?",
                         std::span(&param, 1), false);
  if (rc == 0) rc = st.setInt(1, 0, srid);
  if (rc != 0) return QO_DB_IO_ERROR;
  int32_t n = 0;
  bool found = false;
  // COUNT(*) gives a row even when nothing matches, so the number alone decides and found is not
  // looked at.
  if ((rc = db_first_int(inst, st, &n, &found)) != 0) return rc;
  // A single column using the reference system is enough to refuse.
  return n > 0 ? QO_SRID_IN_USE : 0;
}

// The frame for the exports: it refuses a null instance, clears the error of an earlier call so
// that it is not taken for this one's, and turns a failed allocation into a code, because a C++
// exception must not cross the C boundary.
template <class Work>
int guarded(DB_INSTANCE* inst, Work&& work) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

// A null srid reads every reference system. An unknown srid is no failure here: the answer is 0
// with an empty list, and the caller decides what that means.
int db_spatial_ref_query(DB_INSTANCE* inst, const int32_t* srid, std::vector<DB_SREFINFO>* records) {
  records->clear();
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  // The outer join keeps reference systems that have no auxiliary row; an inner join would drop
  // them from the list.
  Text sql =
      u"SELECT  sr.srs_id srid, sr.description description, sr.organization auth_name, sr.organization_coordsys_id auth_srid, "
      u"sr.x_offset falsex, sr.y_offset falsey, sr.x_scale xyunits, sr.z_offset falsez, sr.z_scale zunits, "
      u"sr.m_offset falsem, sr.m_scale munits, sr.definition srtext, sra.object_flags, sra.xycluster_tol, "
      u"sra.zcluster_tol, sra.mcluster_tol FROM " +
      db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems) + u" sr LEFT OUTER JOIN " +
      db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux) + u" sra ON sr.srs_id = sra.srs_id ";
  if (srid) sql += u" WHERE sr.srs_id = ?";
  const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  // The number of parameters follows the text: one when the WHERE clause was added, none
  // otherwise.
  int rc = calls.prepare(st, inst, sql, std::span(&param, srid ? 1 : 0), false);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (srid) rc = st.setInt(1, 0, *srid);
  bool own = false;
  // The first row is ready once the rowset is executed, so fetch is called only from the second
  // pass on. A failed binding skips the execution and the loop.
  for (rc = rc == 0 ? st.executeRowset(kBlockRows) : rc; rc == 0; rc = st.fetch()) {
    // Added to the list before it is read, so that a half-read record is freed with the others.
    records->push_back(DB_SREFINFO{});
    if ((rc = read_row(calls, st, &records->back(), &own)) != 0) break;
  }
  // Running out of rows is the normal end. With any other code the records read so far are freed,
  // so the caller gets no partial list.
  if (rc == QO_NO_MORE_ROWS) return 0;
  vyr::common::db_sref_records_free(records);
  // A failure from the shape library or memory has no cursor error behind it and keeps its own
  // code; the rest become QO_DB_IO_ERROR with the details in the instance.
  if (own) return rc;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

int db_sp_spatial_ref_def_insert(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, bool* found,
                                 const std::u16string& description) {
  if (found) *found = false;
  *srid = 0;
  // An equal reference system is used again: its id is answered with *found set, and nothing is
  // inserted or committed.
  int rc = db_spatial_ref_find_srid(inst, ref, srid);
  if (rc == 0) {
    if (found) *found = true;
    return 0;
  }
  // Only "unknown" allows the insert. After any other failure it is not certain that the system is
  // absent, and inserting could make a duplicate.
  if (rc != QO_SRID_UNKNOWN) return rc;
  // Kept apart from *srid until the commit has succeeded, so a failure leaves the caller with 0
  // and not with an id that may not exist.
  int32_t made = 0;
  if ((rc = db_sp_gsespatialref_def_insert(inst, ref, &made, description)) != 0) return rc;
  if ((rc = db_sref_aux_call(inst, SrefAuxCall::kInsert, made, ref)) != 0) {
    // The reference system this call made goes again: no reference without its row.
    undo(inst, rc);
    // The rollback cannot take back what the Spatial Extender's procedure has committed, hence the
    // explicit deletion. Its own errors are hidden by restoring the kept one, and the caller
    // learns of the auxiliary row's failure.
    const DB_XERR kept = inst->common.xerr;
    if (db_sp_gsespatialref_def_delete(inst, made) == 0) (void)db_commit_ddlsql(inst);
    inst->common.xerr = kept;
    return rc;
  }
  if ((rc = db_commit_ddlsql(inst)) != 0) return rc;
  *srid = made;
  return 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  using namespace vyr::db2;
  return guarded(inst, [&]() -> int {
    if (!record) return QO_INVALID_POINTER;
    // A database without system tables answers a blank record and success; the caller's coordref
    // is not touched.
    if (!inst->has_system_tables) {
      record->srid = record->auth_srid = 0;
      record->description[0] = record->auth_name[0] = 0;
      return 0;
    }
    std::vector<DB_SREFINFO> rows;
    if (int rc = db_spatial_ref_query(inst, &srid, &rows)) return rc;
    if (rows.empty()) return QO_SRID_UNKNOWN;
    // The caller's old reference is released only once the new row has been read, so a failed
    // query leaves the record as it was. The pointer must therefore be null or valid on entry.
    if (record->coordref) {
      std::free(record->coordref->description);
      KxCoordRefFree(record->coordref);
    }
    *record = rows.front();
    // The record was copied with its pointer, so both copies name the same reference. Clearing
    // this one leaves the caller as sole owner, and the clean-up below does not free it.
    rows.front().coordref = nullptr;
    vyr::common::db_sref_records_free(&rows);
    return 0;
  });
}

int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  using namespace vyr::db2;
  return guarded(inst, [&]() -> int {
    if (!list || !count) return QO_INVALID_POINTER;
    *list = nullptr;
    *count = 0;
    std::vector<DB_SREFINFO> rows;
    // The outputs were cleared first, so a failed query leaves the caller with a null list and a
    // count of 0.
    if (int rc = db_spatial_ref_query(inst, nullptr, &rows)) return rc;
    return vyr::common::db_sref_records_hand_over(&rows, list, count);
  });
}

int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record) {
  using namespace vyr::db2;
  return guarded(inst, [&]() -> int {
    if (!record || !record->coordref) return QO_INVALID_POINTER;
    int32_t found = 0;
    if (int rc = db_spatial_ref_find_srid(inst, record->coordref, &found)) return rc;
    record->srid = found;
    // A match is answered by this code and not by 0, so the work here has no zero result. The
    // record's srid changes only on a match.
    return QO_SPATIALREF_EXISTS;
  });
}

int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record) {
  using namespace vyr::db2;
  return guarded(inst, [&]() -> int {
    if (!record || !record->coordref) return QO_INVALID_POINTER;
    int32_t srid = 0;
    bool found = false;
    // The description as far as its terminator, which a full field may lack.
    const VYRWCHAR* d = record->description;
    // The search stops at the field's length, so a field without a terminator is taken whole and
    // nothing past it is read.
    const std::u16string description(d, std::find(d, d + DB_SREFINFO_DESCRIPTION_LEN, VYRWCHAR(0)));
    const int rc = db_sp_spatial_ref_def_insert(inst, record->coordref, &srid, &found, description);
    record->srid = rc == 0 ? srid : 0;
    // If an equal system with id 12 exists, the record gets srid 12 and the answer is
    // QO_SPATIALREF_EXISTS: the caller can go on with that id but knows that nothing new was made.
    return rc == 0 && found ? int(QO_SPATIALREF_EXISTS) : rc;
  });
}

int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  using namespace vyr::db2;
  return guarded(inst, [&]() -> int {
    if (!record || !record->coordref) return QO_INVALID_POINTER;
    // Tested before anything is changed, so a refusal leaves nothing to undo.
    if (int rc = check_unused(inst, record->srid)) return rc;
    if (int rc = db_sp_gsespatialref_def_alter(inst, record)) return rc;
    if (int rc = db_sref_aux_call(inst, SrefAuxCall::kUpdate, record->srid, record->coordref)) return undo(inst, rc);
    return db_commit_ddlsql(inst);
  });
}

int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid) {
  using namespace vyr::db2;
  return guarded(inst, [&]() -> int {
    // A reference system already gone leaves its auxiliary row to go; any other failure
    // (one in use included) stops the deletion with nothing of it done.
    int rc = db_sp_gsespatialref_def_delete(inst, srid);
    if (rc != 0 && rc != QO_SRID_UNKNOWN) return undo(inst, rc);
    // Deletion needs the id alone, so no reference is passed. It comes after the system's own
    // deletion because a refused one must keep its auxiliary row.
    if ((rc = db_sref_aux_call(inst, SrefAuxCall::kDelete, srid, nullptr)) != 0) return undo(inst, rc);
    return db_commit_ddlsql(inst);
  });
}

}  // extern "C"
