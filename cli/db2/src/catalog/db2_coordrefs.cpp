// Coordinate references of srids and of table columns for clients: a srid's definition
// text, the coordinate reference of a column of the Spatial Extender's (its auxiliary
// row made on first use), and the srid a coordinate reference can be stored under.
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_srids.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;

// The organization code and name of the unknown coordinate system.
constexpr int32_t kUnknownSystemCode = 500000;
// Paired with the code above when db_srid_find_valid searches for a description that reads
// "UNKNOWN"; set_system goes by the code alone.
constexpr char16_t kUnknownOrganization[] = u"TULO";

// What a reference system holds for a coordinate reference.
struct SrsValues {
  // Decides in set_system whether the system is built from the definition text (-1) or from the
  // factory code.
  int32_t organization_code = -1;  // -1: NULL
  double falsex = 0, falsey = 0, xyunits = 0, falsez = 0, zunits = 0, falsem = 0, munits = 0;
  std::string definition;
};

// Reads one reference system by its srid. A missing row is QO_SRID_UNKNOWN, while a failure of the
// DBMS records its diagnostics on the instance and becomes QO_DB_IO_ERROR, so callers can tell the
// two apart.
int db_table_read_srs(DB_INSTANCE* inst, int32_t srid, SrsValues* out) {
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst,
                         u" SELECT ORGANIZATION_COORDSYS_ID,         X_OFFSET,         Y_OFFSET,         X_SCALE,"
                         u"         Z_OFFSET,         Z_SCALE,         M_OFFSET,         M_SCALE,         DEFINITION"
                         u"  FROM " + db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems) +
                             u"  WHERE SRS_ID = ? ",
                         std::span(&param, 1), false);
  if (rc == 0) rc = st.setInt(1, 0, srid);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  bool null = false;
  int64_t code = 0;
  if (rc == 0 && (rc = calls.int64(st, 1, &null, &code)) == 0) out->organization_code = null ? -1 : int32_t(code);
  // The order must match the select list: X_OFFSET is column 2 and lands in falsex, X_SCALE is
  // column 4 and lands in xyunits, M_SCALE is column 8 and lands in munits. A NULL reads as 0.
  double* values[] = {&out->falsex, &out->falsey, &out->xyunits, &out->falsez, &out->zunits, &out->falsem, &out->munits};
  for (int i = 0; i < 7 && rc == 0; ++i) {
    rc = calls.real(st, 2 + i, &null, values[i]);
    if (null) *values[i] = 0;
  }
  Text text;
  if (rc == 0 && (rc = calls.text(st, 9, &null, &text)) == 0 && !null) out->definition = vyr::core::narrow(text);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  // The definition is later copied into a buffer of kSrtextBytes with its terminator, so a text of
  // exactly that length is already too long and is refused rather than cut.
  return out->definition.size() >= size_t(kSrtextBytes) ? QO_COORDSYS_UNREADABLE : 0;
}

// The auxiliary row of the srid: 0 with its values, -4 without one.
int db_table_read_srs_aux(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst,
                         u" SELECT OBJECT_FLAGS,         XYCLUSTER_TOL,         ZCLUSTER_TOL,         MCLUSTER_TOL  FROM " +
                             db_make_system_table_name(inst, SystemTable::kSpatialReferenceAux) + u"  WHERE SRS_ID = ? ",
                         std::span(&param, 1), false);
  if (rc == 0) rc = st.setInt(1, 0, srid);
  if (rc == 0) rc = st.execute();
  // Passed on as it is, not as an error: table_coordref takes this code as the sign to insert the
  // row.
  if (rc == QO_NO_MORE_ROWS) return QO_NO_MORE_ROWS;
  bool null = false;
  int64_t flags = 0;
  double tolerances[3] = {};
  if (rc == 0) rc = calls.int64(st, 1, &null, &flags);
  for (int i = 0; i < 3 && rc == 0; ++i) {
    bool none = false;
    rc = calls.real(st, 2 + i, &none, &tolerances[i]);
    if (none) tolerances[i] = 0;
  }
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  // The reference is written only after all four columns were read, so a failed read leaves the
  // defaults that table_coordref has set.
  ref->object_flags = null ? 0 : int32_t(flags);
  ref->xy_cluster_tol = tolerances[0];
  ref->z_cluster_tol = tolerances[1];
  ref->m_cluster_tol = tolerances[2];
  return 0;
}

// A reference without a description buffer is left alone. One that has it must provide
// kSrtextBytes bytes, since the whole buffer is cleared; copying one byte less keeps the last one
// as terminator.
void put_text(KxCoordRef* ref, const char* text) {
  if (!ref->description) return;
  std::memset(ref->description, 0, kSrtextBytes);
  std::strncpy(ref->description, text, kSrtextBytes - 1);
}

// The reference's coordinate system by the reference system's organization code.
int set_system(const SrsValues& srs, KxCoordRef* ref) {
  // The unknown system is a valid answer: the reference keeps its origins and units, and neither a
  // coordinate system nor a description is set here.
  if (srs.organization_code == kUnknownSystemCode) return 0;
  RqObject* system = srs.organization_code == -1 ? rq_coordsys_from_string(srs.definition.c_str())
                                                 : rq_factory_coordsys(srs.organization_code);
  // The code tells which source failed: a definition that can't be parsed is unreadable, a factory
  // code that yields no system is unknown.
  if (!system) return srs.organization_code == -1 ? QO_COORDSYS_UNREADABLE : QO_COORDSYS_UNKNOWN;
  // A factory's system is stored by its text form; a text too wide for the buffer leaves
  // it empty.
  char text[kSrtextBytes] = {};
  const int32_t kx = KxCoordRefSetCoordSys(ref, system);
  // The text has to be taken before the system is deleted below.
  if (kx == 0 && srs.organization_code != -1 && rq_coordsys_to_string(system, text, sizeof text) < 0) text[0] = 0;
  rq_coordsys_del(system);
  if (kx) return MUB_map_shape_error_to_vyr(kx);
  put_text(ref, srs.organization_code == -1 ? srs.definition.c_str() : text);
  return 0;
}

// The auxiliary row of a reference system, committed outside a user's transaction; a
// procedure's code is a failure of the DBMS here.
int db_table_insert_srs_aux(DB_INSTANCE* inst, int32_t srid, const KxCoordRef* ref) {
  if (db_sref_aux_call(inst, SrefAuxCall::kInsert, srid, ref) != 0) return QO_DB_IO_ERROR;
  // Inside a user's transaction the new row stays part of it, because a commit here would end the
  // user's open work. If the user rolls back, the row goes too and the next use makes it again.
  return db_trans_in_user_trans(inst) ? 0 : db_commit_ddlsql(inst);
}

// One unit of the stored grid as a distance: a scale of 1000 gives 0.001. A zero or negative scale
// gives 0 instead of a division by zero or a negative tolerance.
double tolerance_of(double units) { return units > 0 ? 1.0 / units : 0; }

// The srid of the column's first non-empty shape: -999 when there is none.
int sample_srid(DB_INSTANCE* inst, const ColumnName& name, int32_t* srid) {
  *srid = kSridUnregistered;
  // Identifiers can't be bound to markers, so they are written into the statement in delimited
  // form; an empty result means the name can't be written that way.
  const Text owner = db_delimited_identifier(name.owner), table = db_delimited_identifier(name.table),
             column = db_delimited_identifier(name.column);
  if (owner.empty() || table.empty() || column.empty()) return QO_INVALID_NAME;
  vyr::odbc::CliCursor st;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  int rc = calls.prepare(st, inst,
                         u" SELECT DB2GSE.ST_SRID ( " + column + u" )  FROM " + owner + u"." + table + u"  WHERE " +
                             column + u" IS NOT NULL  AND DB2GSE.ST_IsEmpty ( " + column +
                             u" ) != 1  FETCH FIRST 1 ROW ONLY ",
                         {}, false);
  if (rc != 0) return QO_DB_IO_ERROR;
  bool found = false;
  // Finding no shape is no error here: the srid stays kSridUnregistered, and table_coordref's
  // lookup of that value then decides the answer.
  return db_first_int(inst, st, srid, &found, kSridUnregistered);
}

// Finds the column's srid, reads that reference system and builds the reference from it, then lets
// the auxiliary row supply the flags and tolerances. The reference is first touched after the srid
// and its row were read, so a failure up to there leaves the caller's values as they were.
int table_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                   KxCoordRef* ref) {
  ColumnName name;
  db_parse_column_name(inst, vyr::core::wstr(table) + u"." + vyr::core::wstr(column), vyr::core::wstr(user), false,
                       &name);
  int32_t srid = kSridUnregistered;
  if (int rc = db_srid_from_geometry_columns(inst, name.owner, name.table, name.column, &srid)) return rc;
  // The registered srid wins; the table's own rows are read only when the geometry columns give
  // none.
  if (srid == kSridUnregistered)
    if (int rc = sample_srid(inst, name, &srid)) return rc;
  SrsValues srs;
  if (int rc = db_table_read_srs(inst, srid, &srs)) return rc;
  if (int rc = db_coordref_set_default(ref)) return rc;
  if (int32_t kx = KxCoordRefSetOriginsUnits(ref, srs.falsex, srs.falsey, srs.xyunits, srs.falsez, srs.zunits,
                                             srs.falsem, srs.munits))
    return MUB_map_shape_error_to_vyr(kx);
  ref->srid = srid;
  // Both values are derived in turn, the rounding from the xyunits just set and the half unit from
  // that rounding, so these lines must stay after KxCoordRefSetOriginsUnits and in this order.
  ref->xy_round = KxsCalcCRound(ref->xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  if (int rc = set_system(srs, ref)) return rc;
  // These flags and the three tolerances are defaults: an existing auxiliary row replaces all
  // four, and without one they are what the new row is given.
  ref->object_flags = (ref->object_flags | 0x1) & ~0x2;
  ref->xy_cluster_tol = tolerance_of(ref->xyunits);
  ref->z_cluster_tol = tolerance_of(ref->zunits);
  ref->m_cluster_tol = tolerance_of(ref->munits);
  if (!inst->has_system_tables) return 0;
  int rc = db_table_read_srs_aux(inst, srid, ref);
  if (rc != QO_NO_MORE_ROWS) return rc;
  // The first use of the reference system makes its row.
  return db_table_insert_srs_aux(inst, srid, ref);
}

// Looks for a stored reference system with the same origins and units whose definition equals the
// description, or whose organization and code are those of the parsed system. No match is
// QO_SRID_UNKNOWN.
int db_srid_find_valid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  if (!KxsCoordRefIsActive(ref)) return QO_COORDREF_INACTIVE;
  if (!ref->description || !ref->description[0]) return QO_COORDSYS_UNKNOWN;
  int32_t code = -1;
  std::string organization;
  if (RqObject* system = rq_coordsys_from_string(ref->description)) {
    code = rq_factory_code(system);
    if (RqObject* authority = rq_object_authority(system)) {
      char name[257] = {};
      if (rq_authority_name(authority, name, sizeof name) >= 0) organization = name;
      rq_coordsys_del(authority);
    }
    rq_coordsys_del(system);
    // Code and organization are reset together, so that an authority's name is never searched for
    // with a code that names no system.
    if (code < 1) {
      code = -1;
      organization.clear();
    }
  } else if (std::strcmp(ref->description, "UNKNOWN") == 0) {
    code = kUnknownSystemCode;
    organization = vyr::core::narrow(kUnknownOrganization);
  } else {
    // A text that neither parses nor reads "UNKNOWN" ends here, before a statement is prepared.
    return QO_COORDSYS_UNKNOWN;
  }
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  // Srids from 2000000000 to 2000001000, both ends included, are never returned: 1999999999 and
  // 2000001001 can still match.
  const Text sql = u" SELECT SRS_ID  FROM " + db_make_system_table_name(inst, SystemTable::kSpatialReferenceSystems) +
                   u"  WHERE (SRS_ID < 2000000000 OR SRS_ID > 2000001000) " + db_srs_value_conditions() +
                   u" AND ( DEFINITION = ? OR        ( ORGANIZATION = ? AND          ORGANIZATION_COORDSYS_ID = ? ) )";
  // Ten markers in the order of the text: seven doubles for the value conditions, then definition,
  // organization and code. The array counts from 0 and the binds from 1, so params[7] describes
  // marker 8.
  CursorParam params[10];
  for (int i = 0; i < 7; ++i) params[i] = {DB_CT_DOUBLE, 8};
  params[7] = {DB_CT_STRING, kSrtextBytes};
  params[8] = {DB_CT_STRING, 256};
  params[9] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, params, false);
  if (rc == 0) rc = db_bind_srs_values(st, ref);
  if (rc == 0) rc = st.setString(8, 0, ref->description);
  if (rc == 0) rc = st.setString(9, 0, organization.c_str());
  if (rc == 0) rc = st.setInt(10, 0, code);
  if (rc != 0) return QO_DB_IO_ERROR;
  // A failed search is no missing reference: its caller would make a duplicate.
  bool found = false;
  if ((rc = db_first_int(inst, st, srid, &found)) != 0) return rc;
  return found ? 0 : QO_SRID_UNKNOWN;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

// The text is emptied before the lookup, so a caller sees an empty string on failure. The buffer
// must hold DB_SRTEXT_WIDE_LEN characters.
int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  using namespace vyr::db2;
  if (!inst || !text) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  text[0] = 0;
  KxCoordRef* ref = nullptr;
  if (int rc = db_coordref_create_with_text(&ref, kSrtextBytes)) return rc;
  // The result is kept rather than returned at once, because the temporary reference has to be
  // freed on both paths.
  const int rc = db_lookup_srid(inst, srid, ref);
  if (rc == 0) vyr::core::wcopy(text, DB_SRTEXT_WIDE_LEN, vyr::core::widen(ref->description ? ref->description : ""));
  db_coordref_free_with_text(ref);
  return rc;
}

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t, KxCoordRef* coordref) {
  using namespace vyr::db2;
  if (!inst || !user || !table || !column || !coordref) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // Building the names and statements allocates, and bad_alloc must not leave a function with C
  // linkage, so it is turned into a code.
  try {
    return table_coordref(inst, user, table, column, coordref);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The unnamed int32_t argument has no effect on the search. The srid is set to kSridUnregistered
// first, so the output is defined even when the reference is rejected before the query.
int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t, KxCoordRef* coordref, int32_t* srid) {
  using namespace vyr::db2;
  if (!inst || !coordref || !srid) return QO_INVALID_POINTER;
  *srid = kSridUnregistered;
  db_instance_xerr_clear(inst);
  try {
    return db_srid_find_valid(inst, coordref, srid);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
