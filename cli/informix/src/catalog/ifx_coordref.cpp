// Spatial references of the spatial extension's catalogue read into coordinate
// references, a table column's reference, and the stored SRID of a reference.
#include "catalog/ifx_coordref.h"

#include <cstring>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "vyr/backend/layers.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"

namespace vyr::informix {

namespace {

constexpr int32_t kAuthNameMax = 256;
constexpr char kUnknownText[] = "UNKNOWN";
constexpr char16_t kUnknownAuthority[] = u"TULO";

// The seven origins and units compared within a relative 1e-15, then the text or the
// authority.
std::u16string matching_sql(const DB_INSTANCE* inst) {
  // Holds ten markers: the seven numbers in the order of `columns`, then text, authority name and
  // authority code. db_srid_find_matching binds by these positions, so the two change together.
  std::u16string sql = u" SELECT srid  FROM " + db_make_system_table_name(inst, u"spatial_references") + u"  WHERE ";
  const char16_t* const columns[] = {u"falsex", u"falsey", u"xyunits", u"falsez", u"zunits", u"falsem", u"munits"};
  for (size_t i = 0; i < 7; ++i) {
    const std::u16string c(columns[i]);
    if (i) sql += u"  AND ";
    // The tolerance is taken from the stored value: a stored 400 accepts a difference up to 4e-13,
    // while a stored 0 accepts nothing but 0.
    sql += u"ABS( " + c + u"  - ? ) <= ABS( " + c + u"  / POW(10.0,15) )";
  }
  // The outer parentheses keep the OR from bypassing the seven comparisons: the text or the
  // authority can match only where the numbers do.
  sql += u"  AND ( srtext = ?  OR ( auth_name = ?  AND auth_srid = ? ) ) ";
  return sql;
}

// Cuts the text to kSrTextMax - 1 bytes, which leaves room for the terminator in a buffer of
// kSrTextMax.
std::string narrow_text(const std::u16string& text) {
  std::string s = vyr::core::narrow(text);
  if (s.size() >= kSrTextMax) s.resize(kSrTextMax - 1);
  return s;
}

// The description buffer must hold kSrTextMax bytes; longer text is cut and the result is
// terminated either way. A reference without a buffer is left as it is.
void put_description(KxCoordRef* ref, const std::string& text) {
  if (!ref->description) return;
  const size_t n = text.size() < kSrTextMax ? text.size() : kSrTextMax - 1;
  std::memcpy(ref->description, text.data(), n);
  ref->description[n] = 0;
}

// The size of one stored step: 1000 units give 0.001. Zero or negative units give 0 instead of a
// division.
double tolerance_of(double units) { return units > 0 ? 1.0 / units : 0; }

// The column's SRID: geometry_columns', else its first non-empty shape's (-999 when
// the table has none).
int column_srid(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                const std::u16string& column, int32_t* srid) {
  int rc = db_geocol_get_srid(inst, owner, table, column, srid);
  // One return serves both a failure and an SRID found in the catalogue; the table itself is read
  // only when the answer is kSridUnknown.
  if (rc != 0 || *srid != kSridUnknown) return rc;
  vyr::odbc::CliCursor cursor;
  rc = db_catalog_query(inst, &cursor,
                        u" SELECT FIRST 1 ST_SRID ( " + column + u" )  FROM " + owner + u"." + table + u"  WHERE " +
                            column + u" IS NOT NULL  AND NOT ST_IsEmpty ( " + column + u" ) ",
                        {}, nullptr);
  // No usable shape is no error: `srid` still holds kSridUnknown.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  return db_read_int(&cursor, 1, srid);
}

}  // namespace

// Collects the row in a local and moves it to `out` at the end, so a failed read leaves `out` with
// its defaults and not half filled.
int db_srid_get_coordref_params(DB_INSTANCE* inst, int32_t srid, SridParams* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = SridParams{};
  vyr::odbc::CliCursor cursor;
  int rc = db_catalog_query(
      inst, &cursor,
      u" SELECT auth_srid,         falsex,         falsey,         xyunits,         falsez,         zunits,         "
      u"falsem,         munits,         RTRIM(srtext)  FROM " +
          db_make_system_table_name(inst, u"spatial_references") + u"  WHERE srid = ? ",
      {DB_CT_INTEGER, 4}, [&](vyr::odbc::CliCursor* c) { return c->setInt(1, 0, srid); });
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  if (rc != 0) return rc;
  SridParams got;
  int ind = 0;
  if (cursor.getInt(1, &ind, &got.auth_srid) != 0) return QO_DB_IO_ERROR;
  // A null code becomes -1, the value db_coordref_from_srid takes as "no authority, use the text".
  if (ind != 0) got.auth_srid = -1;
  double* const values[] = {&got.falsex, &got.falsey, &got.xyunits, &got.falsez,
                            &got.zunits, &got.falsem, &got.munits};
  // The array follows the select list, shifted by two: index 0 reads column 2 (falsex), index 6
  // column 8 (munits).
  for (int i = 0; i < 7; ++i)
    if (db_read_double(&cursor, i + 2, values[i]) != 0) return QO_DB_IO_ERROR;
  VYRWCHAR text[kSrTextMax + 1] = {};
  if (cursor.getWString(9, &ind, text, kSrTextMax + 1) != 0) return QO_DB_IO_ERROR;
  if (ind == 0) got.srtext = vyr::core::wstr(text);
  *out = std::move(got);
  return 0;
}

int db_srid_find_matching(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t auth_srid, std::u16string_view auth_name,
                          int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  // One type and length pair for each marker of matching_sql, in its order: seven doubles, two
  // strings, one integer.
  std::vector<int32_t> pairs;
  for (int i = 0; i < 7; ++i) pairs.insert(pairs.end(), {DB_CT_DOUBLE, 8});
  pairs.insert(pairs.end(), {DB_CT_STRING, int32_t(kSrTextMax), DB_CT_STRING, kAuthNameMax, DB_CT_INTEGER, 4});
  // Cut as a description is when it is stored, so a long text is compared at the same length; a
  // null description is bound as empty text.
  const std::u16string text = vyr::core::widen(ref->description ? narrow_text(vyr::core::widen(ref->description)) : "");
  const std::u16string name(auth_name.substr(0, kAuthNameMax));
  vyr::odbc::CliCursor cursor;
  const int rc = db_catalog_query(inst, &cursor, matching_sql(inst), pairs, [&](vyr::odbc::CliCursor* c) -> int {
    const double values[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
    for (int i = 0; i < 7; ++i)
      if (c->setDouble(i + 1, 0, values[i]) != 0) return QO_DB_IO_ERROR;
    if (c->setWString(8, 0, text.c_str()) != 0 || c->setWString(9, 0, name.c_str()) != 0 ||
        c->setInt(10, 0, auth_srid) != 0)
      return QO_DB_IO_ERROR;
    return 0;
  });
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  if (rc != 0) return rc;
  return db_read_int(&cursor, 1, srid);
}

// Starts from defaults, sets origins and units, then picks the system in one of three ways: from
// the stored text, from the authority's code, or none at all for kAuthSridUnknownSystem. `ref` is
// changed step by step, so after a failure its contents must not be used.
int db_coordref_from_srid(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref) {
  SridParams p;
  int rc = db_srid_get_coordref_params(inst, srid, &p);
  if (rc != 0) return rc;
  if ((rc = db_coordref_set_default(ref)) != 0) return rc;
  if (int32_t kx = KxCoordRefSetOriginsUnits(ref, p.falsex, p.falsey, p.xyunits, p.falsez, p.zunits, p.falsem,
                                             p.munits))
    return MUB_map_shape_error_to_vyr(kx);
  ref->srid = srid;
  db_coordref_calc_rounding(ref);
  if (p.auth_srid == -1) {
    // No authority: the stored text is the system.
    const std::string text = narrow_text(p.srtext);
    RqObject* system = rq_coordsys_from_string(text.c_str());
    if (!system) return QO_COORDSYS_UNREADABLE;
    const int32_t kx = KxCoordRefSetCoordSys(ref, system);
    // Released before `kx` is tested, so the error return does not leak it.
    rq_coordsys_del(system);
    if (kx) return MUB_map_shape_error_to_vyr(kx);
    put_description(ref, text);
  } else if (p.auth_srid != kAuthSridUnknownSystem) {
    RqObject* system = rq_factory_coordsys(p.auth_srid);
    if (!system) return QO_COORDSYS_UNKNOWN;
    char text[kSrTextMax] = {};
    const int32_t written = rq_coordsys_to_string(system, text, sizeof text);
    // When the system cannot be written as text, setting it is skipped and `kx` stays 0; the
    // object is still released before either error returns.
    const int32_t kx = written < 0 ? 0 : KxCoordRefSetCoordSys(ref, system);
    rq_coordsys_del(system);
    if (written < 0) return QO_COORDSYS_UNKNOWN;
    if (kx) return MUB_map_shape_error_to_vyr(kx);
    put_description(ref, text);
  }
  ref->state_flags = (ref->state_flags | KX_CR_STATE_ACTIVE) & ~int32_t(2);
  // Tolerances derived from the units stand in for an instance without system tables; otherwise
  // the stored ones replace them below, along with the object flags.
  ref->xy_cluster_tol = tolerance_of(p.xyunits);
  ref->z_cluster_tol = tolerance_of(p.zunits);
  ref->m_cluster_tol = tolerance_of(p.munits);
  if (!inst->system_tables) return 0;
  SridTolerances t;
  if ((rc = db_srid_get_tolerances(inst, srid, &t)) != 0) return rc;
  ref->object_flags = t.flags;
  ref->xy_cluster_tol = t.xy;
  ref->z_cluster_tol = t.z;
  ref->m_cluster_tol = t.m;
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_table_get_coordref(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t, KxCoordRef* coordref) {
  using namespace vyr::informix;
  if (!inst || !table || !column || !coordref) return QO_INVALID_POINTER;
  try {
    std::u16string owner, bare;
    db_split_table_name(inst, user, vyr::core::wstr(table), &owner, &bare);
    const std::u16string col = vyr::core::wstr(column);
    // column_srid joins these names into its query unquoted, so this check has to come before it.
    if (!db_plain_name(owner) || !db_plain_name(bare) || !db_plain_name(col)) return QO_INVALID_PARAM_VALUE;
    int32_t srid = kSridUnknown;
    const int rc = column_srid(inst, owner, bare, col, &srid);
    // A column with no SRID and no shapes goes on with kSridUnknown, which is then looked up like
    // any other SRID.
    if (rc != 0) return rc;
    return db_coordref_from_srid(inst, srid, coordref);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The stored SRID of a reference: its own authority's code where the projection library
// reads its text, the engine's code of an unknown system for "UNKNOWN".
int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t, KxCoordRef* coordref, int32_t* srid) {
  using namespace vyr::informix;
  if (!inst || !coordref || !srid) return QO_INVALID_POINTER;
  try {
    // Runs ahead of the strcmp below, which reads the description.
    if (int rc = db_coordref_check_described(coordref)) return rc;
    int32_t auth_srid = kAuthSridUnknownSystem;
    std::u16string auth_name = kUnknownAuthority;
    if (std::strcmp(coordref->description, kUnknownText) != 0) {
      RqObject* system = rq_coordsys_from_string(coordref->description);
      if (!system) return QO_COORDSYS_UNKNOWN;
      auth_srid = rq_factory_code(system);
      // Drops the default authority, so a system that names none, or whose name cannot be read, is
      // not matched under the unknown one.
      auth_name.clear();
      if (RqObject* authority = rq_object_authority(system)) {
        char text[RQ_NAME_MAX] = {};
        if (rq_authority_name(authority, text, sizeof text) >= 0) auth_name = vyr::core::widen(text);
        rq_coordsys_del(authority);
      }
      rq_coordsys_del(system);
    }
    int32_t found = 0;
    const int rc = db_srid_find_matching(inst, coordref, auth_srid, auth_name, &found);
    if (rc != 0) return rc;
    *srid = found;
    // The reference takes the SRID only after a match; on the error returns above it keeps its old
    // one.
    coordref->srid = found;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
