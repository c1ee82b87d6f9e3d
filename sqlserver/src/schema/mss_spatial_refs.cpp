#include "schema/mss_spatial_refs.h"
#include "vyr/common/layer_cache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/common/sref_records.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;

constexpr const char* kUnknownText = "UNKNOWN";
constexpr int kSridTextAttempts = 3;
// Spatial kinds of a native column.
constexpr int32_t kKindGeography = 1;

std::string srtext_of(const KxCoordRef* ref) {
  return ref && ref->description && ref->description[0] ? std::string(ref->description) : std::string(kUnknownText);
}

// A tolerance as the row keeps it: NaN stored as -1.
double stored_tolerance(double v) { return std::isnan(v) ? -1.0 : v; }
// ... and as a reference compares with a row: negative as 0, NaN as -1.
double compared_tolerance(double v) { return std::isnan(v) ? -1.0 : (v < 0 ? 0.0 : v); }


// The call of a row-writing procedure with the record's sixteen values.
int write_row(DB_INSTANCE* inst, const DB_SREFINFO* record, const char16_t* procedure) {
  const KxCoordRef* ref = record->coordref;
  if (!ref) return QO_INVALID_POINTER;
  static const CursorParam params[] = {
      {DB_CT_INTEGER, 10}, {DB_CT_DOUBLE, 8},     {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},
      {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},     {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8},
      {DB_CT_INTEGER, 10}, {DB_CT_NSTRING, 2048}, {DB_CT_NSTRING, 64}, {DB_CT_NSTRING, 256},
      {DB_CT_INTEGER, 10}, {DB_CT_DOUBLE, 8},     {DB_CT_DOUBLE, 8},   {DB_CT_DOUBLE, 8}};
  vyr::odbc::CliCursor st;
  const Text call = u"{ call " + db_make_vyr_object_name(inst, procedure, 1) +
                    u" (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
  int rc = db_cursor_prepare(st, inst, call, params);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_sref_parse_bind_and_exec parse error.\n");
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
  if (rc == 0) rc = db_cursor_set_text(v, 10, vyr::core::widen(srtext_of(ref)));
  if (rc == 0) rc = description.empty() ? db_cursor_set_null(v, 11) : db_cursor_set_text(v, 11, description);
  if (rc == 0) rc = db_cursor_set_text(v, 12, take_derived ? Text(u"EPSG") : vyr::core::wstr(record->auth_name));
  if (rc == 0) rc = v.setInt(13, 0, take_derived ? derived : record->auth_srid);
  if (rc == 0) rc = v.setDouble(14, 0, stored_tolerance(ref->xy_cluster_tol));
  if (rc == 0) rc = v.setDouble(15, 0, stored_tolerance(ref->z_cluster_tol));
  if (rc == 0) rc = v.setDouble(16, 0, stored_tolerance(ref->m_cluster_tol));
  if (rc == 0) rc = st.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int count_rows(DB_INSTANCE* inst, const Text& sql, int32_t srid, int64_t* count) {
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_INTEGER, 10}};
  int rc = db_cursor_prepare(st, inst, sql, one);
  if (rc == 0) rc = st.setInt(1, 0, srid);
  if (rc == 0) rc = st.execute();
  if (rc != 0) return rc;
  bool null = false;
  return db_cursor_int64(st, 1, &null, count);
}

// The schema that holds VYR_spatial_references in the current database.
int spatial_references_schema(DB_INSTANCE* inst, Text* schema) {
  int rc = db_query_text(inst, nullptr,
                         u"select TABLE_SCHEMA from INFORMATION_SCHEMA.TABLES where    TABLE_NAME = "
                         u"'VYR_spatial_references'",
                         schema, nullptr);
  if (rc == QO_NO_MORE_ROWS) return QO_COORDSYS_UNKNOWN;
  return rc;
}

int server_knows(DB_INSTANCE* inst, int32_t srid, bool* known) {
  int64_t n = 0;
  int rc = count_rows(inst, u"select count(*) from sys.spatial_reference_systems          where spatial_reference_id = ?",
                      srid, &n);
  *known = rc == 0 && n > 0;
  return rc;
}

// A copy of the reference with its own definition text.
int duplicate_with_text(const KxCoordRef* src, KxCoordRef* dst) {
  if (int32_t kx = KxCoordRefDuplicate(src, dst)) return MUB_map_shape_error_to_vyr(kx);
  dst->description = static_cast<char*>(std::calloc(DB_SREFINFO_SRTEXT_BYTES, 1));
  if (!dst->description) return QO_OUT_OF_MEMORY;
  if (src->description) std::snprintf(dst->description, DB_SREFINFO_SRTEXT_BYTES, "%s", src->description);
  return 0;
}

}  // namespace

int32_t db_coordref_text_auth_srid(const KxCoordRef* ref) {
  if (!ref || !ref->description || !ref->description[0]) return 0;
  RqObject* system = rq_coordsys_from_string(ref->description);
  if (!system) return 0;
  const int32_t code = rq_factory_code(system);
  rq_coordsys_del(system);
  return code > 0 ? code : 0;
}

int db_spatial_ref_insert(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return write_row(inst, record, u"VYR_sref_def_insert");
}

int db_spatial_ref_update(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  return write_row(inst, record, u"VYR_sref_def_update");
}

int db_spatial_ref_set_authority(DB_INSTANCE* inst, int32_t srid, std::u16string_view auth_name, int32_t auth_srid) {
  std::vector<DB_SREFINFO> rows;
  if (int rc = db_spatial_ref_read(inst, srid, &rows)) return rc;
  if (rows.empty()) return QO_SRID_UNKNOWN;
  DB_SREFINFO& row = rows.front();
  vyr::core::wcopy(row.auth_name, DB_SREFINFO_AUTH_NAME_LEN, auth_name);
  row.auth_srid = auth_srid;
  const int rc = db_spatial_ref_update(inst, &row);
  vyr::common::db_sref_records_free(&rows);
  return rc;
}

int db_spatial_ref_find_equal(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t* srid) {
  *srid = 0;
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_NSTRING, 2048}};
  int rc =
      db_cursor_prepare(st, inst,
                        u"SELECT srid,falsex,falsey,xyunits,falsez,zunits,falsem,munits,object_flags,xycluster_tol,"
                        u"zcluster_tol,mcluster_tol FROM " +
                            db_make_srid_table_name(inst) + u" WHERE srtext = ? ORDER BY srid",
                        one);
  if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::widen(srtext_of(ref)));
  const double wanted[] = {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits};
  const double tolerances[] = {compared_tolerance(ref->xy_cluster_tol), compared_tolerance(ref->z_cluster_tol),
                               compared_tolerance(ref->m_cluster_tol)};
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    bool null = false, equal = true;
    int64_t id = 0, flags = 0;
    db_cursor_int64(st, 1, &null, &id);
    for (int i = 0; i < 7 && equal; ++i) {
      double v = 0;
      db_cursor_double(st, 2 + i, &null, &v);
      equal = (null ? 0.0 : v) == wanted[i];
    }
    db_cursor_int64(st, 9, &null, &flags);
    equal = equal && (null ? 0 : flags) == ref->object_flags;
    const double given[] = {ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol};
    for (int i = 0; i < 3 && equal; ++i) {
      double v = 0;
      db_cursor_double(st, 10 + i, &null, &v);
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

int db_spatial_ref_exists(DB_INSTANCE* inst, int32_t srid) {
  int64_t n = 0;
  if (int rc = count_rows(inst, u"SELECT count(*) from " + db_make_srid_table_name(inst) + u" WHERE srid = ?", srid, &n))
    return rc;
  return n > 0 ? 0 : QO_SRID_UNKNOWN;
}

int db_spatial_ref_in_use(DB_INSTANCE* inst, int32_t srid) {
  // Either srid of a layer, or a raster column's: srids are given again once free.
  const Text uses[] = {
      u"SELECT count(*) from " + db_make_layer_table_name(inst) + u" WHERE srid = ? OR secondary_srid = ?",
      u"SELECT count(*) from " + db_make_rastercolumns_table_name(inst) + u" WHERE srid = ?"};
  for (const Text& sql : uses) {
    vyr::odbc::CliCursor st;
    const bool two = sql.find(u"secondary_srid") != Text::npos;
    const CursorParam params[] = {{DB_CT_INTEGER, 10}, {DB_CT_INTEGER, 10}};
    int rc = db_cursor_prepare(st, inst, sql, std::span<const CursorParam>(params, two ? 2 : 1));
    if (rc == 0) rc = st.setInt(1, 0, srid);
    if (rc == 0 && two) rc = st.setInt(2, 0, srid);
    if (rc == 0) rc = st.execute();
    if (rc != 0) return rc;
    int64_t n = 0;
    bool null = false;
    if ((rc = db_cursor_int64(st, 1, &null, &n)) != 0) return rc;
    if (n > 0) return QO_SRID_IN_USE;
  }
  return 0;
}

int db_spatial_ref_read(DB_INSTANCE* inst, int32_t srid, std::vector<DB_SREFINFO>* records) {
  records->clear();
  Text sql = u"SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,"
             u"object_flags,srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM " +
             db_make_srid_table_name(inst);
  if (srid != -1) sql += u" WHERE srid = ?";
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_INTEGER, 10}};
  int rc = db_cursor_prepare(st, inst, sql, std::span<const CursorParam>(one, srid != -1 ? 1 : 0));
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_spatial_ref_read prepare error (%d).\n", rc);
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
    db_cursor_int64(v, 1, &null, &n);
    r.srid = ref->srid = int32_t(n);
    if (db_cursor_text(v, 2, &null, &text) == 0 && !null)
      vyr::core::wcopy(r.description, DB_SREFINFO_DESCRIPTION_LEN, text);
    if (db_cursor_text(v, 3, &null, &text) == 0 && !null)
      vyr::core::wcopy(r.auth_name, DB_SREFINFO_AUTH_NAME_LEN, text);
    if (db_cursor_int64(v, 4, &null, &n) == 0 && !null) r.auth_srid = int32_t(n);
    double* places[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
    for (int i = 0; i < 7; ++i) {
      double d = 0;
      db_cursor_double(v, 5 + i, &null, &d);
      *places[i] = null ? 0.0 : d;
    }
    if (db_cursor_int64(v, 12, &null, &n) == 0 && !null) ref->object_flags = int32_t(n);
    std::string srtext;
    if (db_cursor_text(v, 13, &null, &text) == 0 && !null) srtext = vyr::core::narrow(text);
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
      db_cursor_double(v, 14 + i, &null, &d);
      *tolerances[i] = null ? 0.0 : (std::isnan(d) ? rq_double_nan() : d);
    }
    db_coordref_calc_rounding(ref);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  vyr::common::db_sref_records_free(records);
  return rc;
}

int db_srid_get_coordref_by_auth(DB_INSTANCE* inst, int32_t auth_srid, KxCoordRef* ref) {
  if (auth_srid == 0) return QO_COORDSYS_UNKNOWN;
  for (KxCoordRef* cached : inst->auth_coordrefs)
    if (cached->srid == auth_srid) return duplicate_with_text(cached, ref);
  Text schema;
  if (int rc = spatial_references_schema(inst, &schema)) return rc;
  vyr::odbc::CliCursor st;
  const CursorParam one[] = {{DB_CT_INTEGER, 10}};
  int rc = db_cursor_prepare(st, inst,
                             u"select falsex,falsey,xyunits,srtext from " + db_bracket_identifier(schema) +
                                 u".VYR_spatial_references where    auth_srid = ?",
                             one);
  if (rc == 0) rc = st.setInt(1, 0, auth_srid);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_COORDSYS_UNKNOWN;
  if (rc != 0) return rc;
  bool null = false;
  double falsex = 0, falsey = 0, xyunits = 0;
  Text srtext;
  db_cursor_double(st, 1, &null, &falsex);
  db_cursor_double(st, 2, &null, &falsey);
  db_cursor_double(st, 3, &null, &xyunits);
  bool text_null = false;
  db_cursor_text(st, 4, &text_null, &srtext);
  rc = st.fetch();
  if (rc == 0) return QO_COORDSYS_UNKNOWN;  // two rows: the code does not say which
  if (rc != QO_NO_MORE_ROWS) return rc;
  ref->srid = auth_srid;
  ref->falsex = falsex;
  ref->falsey = falsey;
  ref->xyunits = xyunits;
  ref->xy_round = KxsCalcCRound(xyunits);
  ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  if (!text_null && !srtext.empty()) {
    const std::string narrow = vyr::core::narrow(srtext);
    if (int32_t kx = KxCoordRefSetByDescription(ref, narrow.c_str())) return MUB_map_shape_error_to_vyr(kx);
    char* kept = static_cast<char*>(std::calloc(DB_SREFINFO_SRTEXT_BYTES, 1));
    if (!kept) return QO_OUT_OF_MEMORY;
    std::snprintf(kept, DB_SREFINFO_SRTEXT_BYTES, "%s", narrow.c_str());
    ref->description = kept;
  }
  KxCoordRef* cached = nullptr;
  if (int32_t kx = KxCoordRefCreate(&cached)) return MUB_map_shape_error_to_vyr(kx);
  if ((rc = duplicate_with_text(ref, cached)) != 0) {
    std::free(cached->description);
    KxCoordRefFree(cached);
    return rc;
  }
  inst->auth_coordrefs.push_back(cached);
  return 0;
}

void db_spatial_ref_cache_free(DB_INSTANCE* inst) {
  for (KxCoordRef* ref : inst->auth_coordrefs) {
    std::free(ref->description);
    KxCoordRefFree(ref);
  }
  inst->auth_coordrefs.clear();
}

int db_srid_from_srtext(DB_INSTANCE* inst, const char* text, bool must_be_native, int32_t* auth_srid) {
  *auth_srid = 0;
  const std::string wanted = text ? text : "";
  for (KxCoordRef* cached : inst->auth_coordrefs) {
    if (!cached->description || !vyr::core::wequal_nocase(vyr::core::widen(cached->description), vyr::core::widen(wanted)))
      continue;
    bool known = true;
    if (must_be_native) {
      if (int rc = server_knows(inst, cached->srid, &known)) return rc;
    }
    if (known) {
      *auth_srid = cached->srid;
      return 0;
    }
  }
  Text schema;
  if (int rc = spatial_references_schema(inst, &schema)) return rc;
  std::vector<int32_t> codes;
  {
    vyr::odbc::CliCursor st;
    const CursorParam one[] = {{DB_CT_NSTRING, 2048}};
    int rc = db_cursor_prepare(
        st, inst,
        u"select auth_srid from " + db_bracket_identifier(schema) + u".VYR_spatial_references where srtext = ?", one);
    if (rc == 0) rc = db_cursor_set_text(st, 1, vyr::core::widen(wanted));
    for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
      int64_t code = 0;
      bool null = false;
      if (db_cursor_int64(st, 1, &null, &code) == 0 && !null) codes.push_back(int32_t(code));
    }
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (int32_t code : codes) {
    bool known = true;
    if (must_be_native) {
      if (int rc = server_knows(inst, code, &known)) return rc;
    }
    if (known) {
      *auth_srid = code;
      return 0;
    }
  }
  return QO_COORDSYS_UNKNOWN;
}

int db_srid_from_srtext_retry(DB_INSTANCE* inst, const char* text, bool must_be_native, int32_t* auth_srid) {
  inst->reconnect_location = "Querying spatial references table for given projection string.";
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    rc = db_srid_from_srtext(inst, text, must_be_native, auth_srid);
    if (rc != QO_DB_CONNECTION_LOST || attempt == kSridTextAttempts) return rc;
    if (int again = db_reconnect(inst)) return again;
  }
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  try {
    int32_t found = 0;
    int rc = db_spatial_ref_find_equal(inst, record->coordref, &found);
    if (rc == 0) {
      record->srid = found;
      return QO_SPATIALREF_EXISTS;
    }
    if (rc != QO_SRID_UNKNOWN) return rc;
    // The new srid is taken under an exclusive lock that lasts to the end of the caller's
    // transaction, so two connections cannot take the same one.
    const Text table = db_make_srid_table_name(inst);
    rc = db_execute_on(inst, inst->primary, u"SELECT * from " + table + u" WITH (TABLOCKX, HOLDLOCK)", true);
    int64_t highest = 0;
    if (rc == 0) rc = db_fetch_int64(inst, u"select max(srid) from " + table, &highest);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0) {
      record->srid = int32_t(highest + 1);
      rc = db_spatial_ref_insert(inst, record);
    }
    if (rc != 0) record->srid = 0;
    // Outside a user's transaction the request commits: the table lock and the row would
    // otherwise stay open on the primary until some later commit.
    if (rc == 0 && !db_trans_in_user_transaction(inst)) rc = db_trans_commit_or_restart(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  try {
    if (int rc = db_spatial_ref_exists(inst, record->srid)) return rc;
    if (int rc = db_spatial_ref_in_use(inst, record->srid)) return rc;
    int rc = db_spatial_ref_update(inst, record);
    if (rc == 0 && !db_trans_in_user_transaction(inst)) rc = db_trans_commit_or_restart(inst);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (int rc = db_spatial_ref_exists(inst, srid)) return rc;
    if (int rc = db_spatial_ref_in_use(inst, srid)) return rc;
    const Text call = u"{ call " + db_make_vyr_object_name(inst, u"VYR_sref_def_delete", 1) + u" (" +
                      vyr::core::widen(std::to_string(srid)) + u") }";
    int rc = db_execute_immediate(inst, call, true, 1);
    if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_spatial_ref_delete Execute error (%d).\n", rc);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record || !record->coordref) return QO_INVALID_POINTER;
  try {
    int32_t found = 0;
    int rc = db_spatial_ref_find_equal(inst, record->coordref, &found);
    if (rc != 0) return rc;
    record->srid = found;
    return QO_SPATIALREF_EXISTS;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!record) return QO_INVALID_POINTER;
  try {
    std::vector<DB_SREFINFO> rows;
    if (int rc = db_spatial_ref_read(inst, srid, &rows)) return rc;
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

int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  try {
    std::vector<DB_SREFINFO> rows;
    if (int rc = db_spatial_ref_read(inst, -1, &rows)) return rc;
    return vyr::common::db_sref_records_hand_over(&rows, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_connection_get_srtext(DB_INSTANCE* inst, int32_t srid, VYRWCHAR* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  text[0] = 0;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (RqObject* system = rq_factory_coordsys(srid)) {
      std::string narrow(DB_SRTEXT_WIDE_LEN, '\0');
      const int32_t n = rq_coordsys_to_string(system, narrow.data(), narrow.size());
      rq_coordsys_del(system);
      if (n >= 0) {
        vyr::core::wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, narrow.c_str());
        return 0;
      }
    }
    KxCoordRef* ref = nullptr;
    if (int32_t kx = KxCoordRefCreate(&ref)) return MUB_map_shape_error_to_vyr(kx);
    std::unique_ptr<KxCoordRef, void (*)(KxCoordRef*)> owned(ref, [](KxCoordRef* r) {
      std::free(r->description);
      KxCoordRefFree(r);
    });
    int rc = db_srid_get_coordref_by_auth(inst, srid, ref);
    if (rc == 0 && ref->description) vyr::core::wcopy_utf8(text, DB_SRTEXT_WIDE_LEN, ref->description);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_connection_get_valid_srid(DB_INSTANCE* inst, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  if (!inst || !ref || !srid) return QO_INVALID_POINTER;
  *srid = -999;
  try {
    if (int rc = db_coordref_check_described(ref)) return rc;
    RqObject* system = rq_coordsys_from_string(ref->description);
    if (!system) {
      // A text the projection library cannot read may still be one of the stored references;
      // a geography column needs one SQL Server knows.
      int32_t found = 0;
      const int rc = db_srid_from_srtext_retry(inst, ref->description, kind == kKindGeography, &found);
      if (rc == 0) {
        *srid = found;
        return 0;
      }
      if (kind == kKindGeography) return rc;
      *srid = 0;
      return 0;
    }
    *srid = rq_factory_code(system);
    rq_coordsys_del(system);
    if (kind != kKindGeography) return 0;
    bool known = false;
    // SQL Azure may not let the catalogue be read: its failure is no answer there.
    if (int rc = server_knows(inst, *srid, &known)) return inst->azure ? 0 : rc;
    return known ? 0 : QO_COORDSYS_UNKNOWN;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
