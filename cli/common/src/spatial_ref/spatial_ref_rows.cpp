#include "vyr/cli/spatial_ref/spatial_ref_rows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "vyr/common/layer_cache.h"
#include "vyr/common/sref_records.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;

constexpr const char* kUnknownText = "UNKNOWN";

std::string srtext_of(const KxCoordRef* ref) {
  return ref && ref->description && ref->description[0] ? std::string(ref->description) : std::string(kUnknownText);
}

// A tolerance as the row keeps it: NaN stored as -1.
double stored_tolerance(double v) { return std::isnan(v) ? -1.0 : v; }
// ... and as a reference compares with a row: negative as 0, NaN as -1.
double compared_tolerance(double v) { return std::isnan(v) ? -1.0 : (v < 0 ? 0.0 : v); }

// The call of a row-writing procedure with the record's sixteen values.
int write_row(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record, const char16_t* procedure) {
  const KxCoordRef* ref = record->coordref;
  if (!ref) return QO_INVALID_POINTER;
  static const CursorParam params[] = {
      {DB_CT_INTEGER, 10}, {DB_CT_DOUBLE, 8},     {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},
      {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},     {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},
      {DB_CT_INTEGER, 10}, {DB_CT_NSTRING, 2048}, {DB_CT_NSTRING, 64}, {DB_CT_NSTRING, 256},
      {DB_CT_INTEGER, 10}, {DB_CT_DOUBLE, 8},     {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8}};
  vyr::odbc::CliCursor st;
  int rc = p.calls->prepare(st, inst, p.write_call(inst, procedure), params, false);
  if (rc != 0) {
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "S_sref_parse_bind_and_exec parse error.\n");
    return rc;
  }
  // A definition text with an authority code and a record without an authority: EPSG's.
  const int32_t derived = db_coordref_text_auth_srid(ref);
  const bool take_derived = derived > 0 && !record->auth_name[0] && record->auth_srid == 0;
  auto& v = st;
  const Text description = vyr::core::wstr(record->description);
  const double values[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  rc = v.setInt(1, 0, record->srid);
  for (int i = 0; i < 7 && rc == 0; ++i) rc = v.setDouble(2 + i, 0, values[i]);
  if (rc == 0) rc = v.setInt(9, 0, ref->object_flags);
  if (rc == 0) rc = p.calls->set_text(v, 10, vyr::core::widen(srtext_of(ref)));
  if (rc == 0) rc = description.empty() ? p.calls->set_null(v, 11) : p.calls->set_text(v, 11, description);
  if (rc == 0) rc = p.calls->set_text(v, 12, take_derived ? Text(u"EPSG") : vyr::core::wstr(record->auth_name));
  if (rc == 0) rc = v.setInt(13, 0, take_derived ? derived : record->auth_srid);
  if (rc == 0) rc = v.setDouble(14, 0, stored_tolerance(ref->xy_cluster_tol));
  if (rc == 0) rc = v.setDouble(15, 0, stored_tolerance(ref->z_cluster_tol));
  if (rc == 0) rc = v.setDouble(16, 0, stored_tolerance(ref->m_cluster_tol));
  if (rc == 0) rc = st.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

int db_spatial_ref_count(const SpatialRefPolicy& p, DB_INSTANCE* inst, const Text& sql, int32_t srid, int64_t* count) {
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_INTEGER, 10}};
  int rc = p.calls->prepare(st, inst, sql, one, false);
  if (rc == 0) rc = st.setInt(1, 0, srid);
  if (rc == 0) rc = st.execute();
  if (rc != 0) return rc;
  bool null = false;
  return p.calls->int64(st, 1, &null, count);
}

int32_t db_coordref_text_auth_srid(const KxCoordRef* ref) {
  if (!ref || !ref->description || !ref->description[0]) return 0;
  RqObject* system = rq_coordsys_from_string(ref->description);
  if (!system) return 0;
  const int32_t code = rq_factory_code(system);
  rq_coordsys_del(system);
  return code > 0 ? code : 0;
}

int db_spatial_ref_insert(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return write_row(p, inst, record, p.insert_procedure);
}

int db_spatial_ref_update(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return write_row(p, inst, record, p.update_procedure);
}

int db_spatial_ref_set_authority(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid,
                                 std::u16string_view auth_name, int32_t auth_srid) {
  std::vector<DB_SREFINFO> rows;
  if (int rc = db_spatial_ref_read(p, inst, srid, &rows)) return rc;
  if (rows.empty()) return QO_SRID_UNKNOWN;
  DB_SREFINFO& row = rows.front();
  vyr::core::wcopy(row.auth_name, DB_SREFINFO_AUTH_NAME_LEN, auth_name);
  row.auth_srid = auth_srid;
  const int rc = db_spatial_ref_update(p, inst, &row);
  vyr::common::db_sref_records_free(&rows);
  return rc;
}

int db_spatial_ref_find_equal(const SpatialRefPolicy& p, DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  *srid = 0;
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_NSTRING, 2048}};
  int rc = p.calls->prepare(st, inst,
                            u"SELECT srid,falsex,falsey,xyunits,falsez,zunits,falsem,munits,object_flags,xycluster_tol,"
                            u"zcluster_tol,mcluster_tol FROM " +
                                p.srid_table(inst) + u" WHERE srtext = ? ORDER BY srid",
                            one, false);
  if (rc == 0) rc = p.calls->set_text(st, 1, vyr::core::widen(srtext_of(ref)));
  const double wanted[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  const double tolerances[] = {compared_tolerance(ref->xy_cluster_tol), compared_tolerance(ref->z_cluster_tol),
                               compared_tolerance(ref->m_cluster_tol)};
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    bool null = false, equal = true;
    int64_t id = 0, flags = 0;
    p.calls->int64(st, 1, &null, &id);
    for (int i = 0; i < 7 && equal; ++i) {
      double v = 0;
      p.calls->real(st, 2 + i, &null, &v);
      equal = (null ? 0.0 : v) == wanted[i];
    }
    p.calls->int64(st, 9, &null, &flags);
    equal = equal && (null ? 0 : flags) == ref->object_flags;
    const double given[] = {ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol};
    for (int i = 0; i < 3 && equal; ++i) {
      double v = 0;
      p.calls->real(st, 10 + i, &null, &v);
      equal = (null ? 0.0 : v) == tolerances[i];
      // A negative tolerance is stored as given: the row written from this reference
      // holds it, and is this reference's own.
      if (!equal && !null && given[i] < 0) equal = v == given[i];
    }
    if (equal) {
      *srid = int32_t(id);
      return 0;
    }
  }
  return rc == QO_NO_MORE_ROWS ? QO_SRID_UNKNOWN : rc;
}

int db_spatial_ref_exists(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid) {
  int64_t n = 0;
  if (int rc = db_spatial_ref_count(p, inst, u"SELECT count(*) from " + p.srid_table(inst) + u" WHERE srid = ?", srid, &n))
    return rc;
  return n > 0 ? 0 : QO_SRID_UNKNOWN;
}

int db_spatial_ref_in_use(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid) {
  // Either srid of a layer, or a raster column's: srids are given again once free.
  const Text uses[] = {
      u"SELECT count(*) from " + p.layer_table(inst) + u" WHERE srid = ? OR secondary_srid = ?",
      u"SELECT count(*) from " + p.rastercolumns_table(inst) + u" WHERE srid = ?"};
  for (const Text& sql : uses) {
    vyr::odbc::CliCursor st;
    const bool two = sql.find(u"secondary_srid") != Text::npos;
    const CursorParam params[] = {{DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}};
    int rc = p.calls->prepare(st, inst, sql, std::span<const CursorParam>(params, two ? 2 : 1), false);
    if (rc == 0) rc = st.setInt(1, 0, srid);
    if (rc == 0 && two) rc = st.setInt(2, 0, srid);
    if (rc == 0) rc = st.execute();
    if (rc != 0) return rc;
    int64_t n = 0;
    bool null = false;
    if ((rc = p.calls->int64(st, 1, &null, &n)) != 0) return rc;
    if (n > 0) return QO_SRID_IN_USE;
  }
  return 0;
}

int db_spatial_ref_read(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid,
                        std::vector<DB_SREFINFO>* records) {
  records->clear();
  Text sql = u"SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,"
             u"object_flags,srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM " +
             p.srid_table(inst);
  if (srid != -1) sql += u" WHERE srid = ?";
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_INTEGER, 10}};
  int rc = p.calls->prepare(st, inst, sql, std::span<const CursorParam>(one, srid != -1 ? 1 : 0), false);
  if (rc != 0) {
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "db_spatial_ref_read prepare error (%d).\n", rc);
    return rc;
  }
  if (srid != -1) rc = st.setInt(1, 0, srid);
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    records->push_back(DB_SREFINFO{});
    DB_SREFINFO& r = records->back();
    KxCoordRef* ref = nullptr;
    if (int32_t kx = KxCoordRefCreate(&ref)) {
      records->pop_back();
      rc = MUB_map_shape_error_to_vyr(kx);
      break;
    }
    r.coordref = ref;
    auto& v = st;
    bool null = false;
    int64_t n = 0;
    Text text;
    p.calls->int64(v, 1, &null, &n);
    r.srid = ref->srid = int32_t(n);
    if (p.calls->text(v, 2, &null, &text) == 0 && !null)
      vyr::core::wcopy(r.description, DB_SREFINFO_DESCRIPTION_LEN, text);
    if (p.calls->text(v, 3, &null, &text) == 0 && !null)
      vyr::core::wcopy(r.auth_name, DB_SREFINFO_AUTH_NAME_LEN, text);
    if (p.calls->int64(v, 4, &null, &n) == 0 && !null) r.auth_srid = int32_t(n);
    double* places[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
    for (int i = 0; i < 7; ++i) {
      double d = 0;
      p.calls->real(v, 5 + i, &null, &d);
      *places[i] = null ? 0.0 : d;
    }
    if (p.calls->int64(v, 12, &null, &n) == 0 && !null) ref->object_flags = int32_t(n);
    std::string srtext;
    if (p.calls->text(v, 13, &null, &text) == 0 && !null) srtext = vyr::core::narrow(text);
    if (!srtext.empty() && srtext != kUnknownText) {
      ref->description = static_cast<char*>(std::calloc(DB_SREFINFO_SRTEXT_BYTES, 1));
      if (!ref->description) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
      std::snprintf(ref->description, DB_SREFINFO_SRTEXT_BYTES, "%s", srtext.c_str());
    }
    double* tolerances[] = {&ref->xy_cluster_tol, &ref->z_cluster_tol, &ref->m_cluster_tol};
    for (int i = 0; i < 3; ++i) {
      double d = 0;
      p.calls->real(v, 14 + i, &null, &d);
      *tolerances[i] = null ? 0.0 : (std::isnan(d) ? rq_double_nan() : d);
    }
    db_coordref_calc_rounding(ref);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  vyr::common::db_sref_records_free(records);
  return rc;
}

int db_spatial_ref_create(const SpatialRefPolicy& p, DB_INSTANCE* inst, DB_SREFINFO* record) {
  // An equal stored reference answers with its srid.
  int rc = db_spatial_ref_check(p, inst, record);
  if (rc != QO_SRID_UNKNOWN) return rc;
  try {
    int32_t next = 0;
    rc = p.next_srid(inst, &next);
    if (rc == 0) {
      record->srid = next;
      rc = db_spatial_ref_insert(p, inst, record);
    }
    if (rc != 0) record->srid = 0;
    // Outside a user's transaction the request commits: the table lock and the row would
    // otherwise stay open on the primary until some later commit.
    if (rc == 0 && !p.in_user_transaction(inst)) rc = p.calls->commit_or_restart(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_ref_alter(const SpatialRefPolicy& p, DB_INSTANCE* inst, const DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&::common_state(inst)->xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  try {
    if (int rc = db_spatial_ref_exists(p, inst, record->srid)) return rc;
    if (int rc = db_spatial_ref_in_use(p, inst, record->srid)) return rc;
    int rc = db_spatial_ref_update(p, inst, record);
    if (rc == 0 && !p.in_user_transaction(inst)) rc = p.calls->commit_or_restart(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_ref_delete(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&::common_state(inst)->xerr);
  try {
    if (int rc = db_spatial_ref_exists(p, inst, srid)) return rc;
    if (int rc = db_spatial_ref_in_use(p, inst, srid)) return rc;
    int rc = p.calls->execute_immediate(inst, p.delete_call(inst, srid), true, 1);
    if (rc != 0)
      MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "DB_spatial_ref_delete Execute error (%d).\n", rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_ref_check(const SpatialRefPolicy& p, DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&::common_state(inst)->xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  try {
    int32_t found = 0;
    int rc = db_spatial_ref_find_equal(p, inst, record->coordref, &found);
    if (rc != 0) return rc;
    record->srid = found;
    return QO_SPATIALREF_EXISTS;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_ref_get_info(const SpatialRefPolicy& p, DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&::common_state(inst)->xerr);
  if (!record) return QO_INVALID_POINTER;
  try {
    std::vector<DB_SREFINFO> rows;
    if (int rc = db_spatial_ref_read(p, inst, srid, &rows)) return rc;
    if (rows.empty()) return QO_SRID_UNKNOWN;
    if (record->coordref) {
      std::free(record->coordref->description);
      KxCoordRefFree(record->coordref);
    }
    *record = rows.front();
    rows.front().coordref = nullptr;
    vyr::common::db_sref_records_free(&rows);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_ref_get_info_list(const SpatialRefPolicy& p, DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&::common_state(inst)->xerr);
  if (!list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    std::vector<DB_SREFINFO> rows;
    if (int rc = db_spatial_ref_read(p, inst, -1, &rows)) return rc;
    return vyr::common::db_sref_records_hand_over(&rows, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
