// The spatial-references table on Oracle: its rows read, added, changed, checked and
// deleted for the server, additions, changes and deletions through the admin schema's
// sref_util package under its table lock.
#include "spatial_ref/ora_spatial_ref.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "layers/ora_spatial_refs.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "transactions/ora_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/sref_records.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/common/layer_cache.h"

namespace vyr::ora {
namespace {

using vyr::common::CursorParam;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

constexpr size_t kErrorUnits = 512;  // :error_string, 1,024 bytes

std::u16string tail(DB_INSTANCE* inst) {
  return u" :sql_code := " + inst->admin_schema +
         u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

std::vector<CursorParam> block_params(size_t inputs) {
  std::vector<CursorParam> p(inputs, CursorParam{DB_CT_NSTRING, 1024});
  p.push_back({DB_CT_INTEGER, 0, ParamDirection::kOutput});
  p.push_back({DB_CT_NSTRING, kErrorUnits, ParamDirection::kOutput});
  return p;
}

// The statement's own failure: its error kept in the instance, -51.
int statement_failed(DB_INSTANCE* inst, const OraCursor& c) {
  DB_OCI_ERROR e{};
  e.code = c.lastError().native;
  vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, c.lastError().message);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// A block's :sql_code as the package reports it: 0 done; -20998 .. -20001 the product
// code; another -51 with the code kept.
int package_result(DB_INSTANCE* inst, OraCursor& c, int code_pos, const char* procedure, bool lock) {
  int64_t code = 0;
  VYRWCHAR text[kErrorUnits + 1] = {};
  if (!db_block_failed(c, code_pos, &code, text, kErrorUnits + 1)) return 0;
  if (lock && (code == 1403 || code == -1403)) return 0;
  if (lock && (code == 54 || code == -54)) return QO_LOCK_CONFLICT;
  const std::string message =
      std::string("Error executing stored procedure ") + "vyr.sref_util." + procedure;
  return db_stored_procedure_result(inst, int32_t(code), message.c_str(), text,
                                    int32_t(std::u16string_view(text).size() * 2));
}

int lock_spatial_references(DB_INSTANCE* inst) {
  OraCursor c;
  const std::u16string a = inst->admin_schema;
  int rc = c.prepareCall(inst, nullptr,
                         u"BEGIN /* Wendal plsql */ " + a + u".sref_util.lock_spatial_references;" + tail(inst),
                         block_params(0), false);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return statement_failed(inst, c);
  return package_result(inst, c, 1, "lock_spatial_references", true);
}

// "SELECT count(*) from <table> WHERE srid = n": 0 with the count; -51.
int count_srid(DB_INSTANCE* inst, const std::u16string& table, int32_t srid, int64_t* count) {
  *count = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT count(*) from " + table + u" WHERE srid = " +
                                        vyr::core::widen(std::to_string(srid)));
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, count);
  if (rc != 0) return statement_failed(inst, c);
  if (ind == kCursorNull) *count = 0;
  return 0;
}

// The rows, with the condition "srid = :srid" when srid is given.
int select_spatial_refs(DB_INSTANCE* inst, const int32_t* srid, std::vector<DB_SREFINFO>* out) {
  std::u16string sql =
      u"SELECT  srid, description, auth_name, auth_srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      u"object_flags, srtext, xycluster_tol, zcluster_tol, mcluster_tol FROM " + db_make_srid_table_name(inst);
  if (srid) sql += u" WHERE srid = :srid";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0 && srid) rc = c.setInt(1, 0, *srid);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    DB_SREFINFO r{};
    KxCoordRef* ref = nullptr;
    if (int32_t kx = KxCoordRefCreate(&ref)) {
      vyr::common::db_sref_records_free(out);
      return MUB_map_shape_error_to_vyr(kx);
    }
    r.coordref = ref;
    out->push_back(r);
    DB_SREFINFO& row = out->back();
    int ind = 0;
    int32_t flags = 0;
    double v[7] = {}, tol[3] = {};
    std::u16string text(2049, u'\0');
    rc = c.getInt(1, &ind, &row.srid);
    if (rc == 0) rc = c.getWString(2, &ind, row.description, DB_SREFINFO_DESCRIPTION_LEN);
    if (rc == 0 && ind == kCursorNull) row.description[0] = 0;
    if (rc == 0) rc = c.getWString(3, &ind, row.auth_name, DB_SREFINFO_AUTH_NAME_LEN);
    if (rc == 0 && ind == kCursorNull) row.auth_name[0] = 0;
    if (rc == 0) rc = c.getInt(4, &ind, &row.auth_srid);
    if (rc == 0 && ind == kCursorNull) row.auth_srid = 0;
    for (int i = 0; rc == 0 && i < 7; ++i) rc = c.getDouble(5 + i, &ind, &v[i]);
    if (rc == 0) rc = c.getInt(12, &ind, &flags);
    if (rc == 0) rc = c.getWString(13, &ind, text.data(), text.size());
    if (rc == 0 && ind == kCursorNull) text[0] = 0;
    for (int i = 0; rc == 0 && i < 3; ++i) {
      rc = c.getDouble(14 + i, &ind, &tol[i]);
      if (rc == 0 && (ind == kCursorNull || tol[i] < 0)) tol[i] = 0;
    }
    if (rc != 0) break;
    ref->srid = row.srid;
    ref->falsex = v[0], ref->falsey = v[1], ref->xyunits = v[2];
    ref->falsez = v[3], ref->zunits = v[4], ref->falsem = v[5], ref->munits = v[6];
    ref->object_flags = flags;
    ref->state_flags = 0;
    ref->xy_cluster_tol = tol[0], ref->z_cluster_tol = tol[1], ref->m_cluster_tol = tol[2];
    text.resize(std::u16string(text.c_str()).size());
    if (!text.empty() && text != u"UNKNOWN") {
      const std::string narrow = vyr::core::narrow(text);
      if (narrow.size() >= DB_SREFINFO_SRTEXT_BYTES) {
        vyr::common::db_sref_records_free(out);
        return QO_BUFFER_TOO_SMALL;
      }
      ref->description = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
      if (!ref->description) {
        vyr::common::db_sref_records_free(out);
        return QO_OUT_OF_MEMORY;
      }
      std::memcpy(ref->description, narrow.data(), narrow.size());
      db_coordref_calc_rounding(ref);
    }
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  vyr::common::db_sref_records_free(out);
  return rc == QO_BUFFER_TOO_SMALL ? rc : statement_failed(inst, c);
}

// Adds or changes the record's row through the package: 0, -51, the package's code, or
// -69 when the connection went.
int execute_sref_procedure(DB_INSTANCE* inst, const DB_SREFINFO* r, const char* procedure, bool with_authority = false) {
  const std::u16string a = inst->admin_schema;
  const std::u16string sql =
      u"DECLARE spatial " + a + u".sref_util.sref_record_t; BEGIN /* Wendal plsql */ spatial.falsex := :falsex; "
      u"spatial.falsey := :falsey; spatial.xyunits := :xyunits; spatial.falsez := :falsez; spatial.zunits := "
      u":zunits; spatial.falsem := :falsem; spatial.munits := :munits; spatial.xycluster_tol := :xycluster_tol; "
      u"spatial.zcluster_tol := :zcluster_tol; spatial.mcluster_tol := :mcluster_tol; spatial.object_flags := "
      u":object_flags; spatial.srtext := :srtext; spatial.description := :description; spatial.auth_name := "
      u":auth_name; spatial.auth_srid := :auth_srid; spatial.srid := :srid; " + a + u".sref_util." +
      vyr::core::widen(procedure) + u" (spatial);:sql_code := " + a +
      u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const KxCoordRef* ref = r->coordref;
  OraCursor c;
  int rc = c.prepareCall(inst, nullptr, sql, block_params(16), false);
  if (rc != 0) return rc;
  int n = 1;
  for (double v : {ref->falsex, ref->falsey, ref->xyunits, ref->falsez, ref->zunits, ref->falsem, ref->munits,
                   ref->xy_cluster_tol, ref->z_cluster_tol, ref->m_cluster_tol})
    if (rc == 0) rc = c.setDouble(n++, 0, v);
  const std::u16string text =
      ref->description && ref->description[0] ? vyr::core::widen(ref->description) : std::u16string(u"UNKNOWN");
  const bool authority = with_authority || r->auth_srid != 0;
  if (rc == 0) rc = c.setInt(n++, 0, ref->object_flags);
  if (rc == 0) rc = c.setWString(n++, 0, text.c_str());
  if (rc == 0) rc = c.setWString(n++, 0, r->description);
  if (rc == 0) rc = c.setWString(n++, authority ? 0 : 1, r->auth_name);
  if (rc == 0) rc = c.setInt(n++, authority ? 0 : 1, r->auth_srid);
  if (rc == 0) rc = c.setInt(n++, 0, r->srid);
  if (rc == 0) rc = c.execute();
  if (rc != 0) rc = statement_failed(inst, c);
  else rc = package_result(inst, c, 17, procedure, false);
  if (rc != 0 && (inst->common.xerr.dbms_code == 3114 || inst->common.xerr.dbms_code == 1092)) {
    inst->common.xerr.code = QO_DB_CONNECTION_GONE;
    return QO_DB_CONNECTION_GONE;
  }
  if (rc != 0 && rc != QO_NO_PERMISSIONS && std::strcmp(procedure, "insert_spatial_references") == 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_spatial_ref_create() error: %U\n", sql.c_str());
  return rc;
}

// The highest srid of the table + 1 (1 for an empty table); -51.
int next_srid(DB_INSTANCE* inst, int32_t* srid) {
  OraCursor max;
  int rc = max.prepare(inst, nullptr, u"select max(srid) from " + db_make_srid_table_name(inst));
  if (rc == 0) rc = max.execute();
  int64_t highest = 0;
  int ind = 0;
  if (rc == 0) rc = max.getInt64(1, &ind, &highest);
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && ind == kCursorNull)) highest = 0, rc = 0;
  if (rc != 0) return statement_failed(inst, max);
  *srid = int32_t(highest + 1);
  return 0;
}

// A change ends as an update does: committed, and the lock with it, unless the caller
// holds a user transaction open, whose work is not the change's to commit. A failed
// commit is the change's failure; a failed change keeps its own error.
int sref_change_end(DB_INSTANCE* inst, int rc) {
  if (rc == 0) return DB_trans_updt_commit(inst);
  const auto kept = inst->common.xerr;
  DB_trans_updt_commit(inst);
  inst->common.xerr = kept;
  return rc;
}

// The next srid of a default reference, taken under the table's lock as the exports
// take theirs; the caller's commit ends the lock.
int next_srid_locked(DB_INSTANCE* inst, int32_t* srid) {
  if (int rc = lock_spatial_references(inst)) return rc;
  return next_srid(inst, srid);
}

// A default reference added through the package.
int add_default(DB_INSTANCE* inst, int32_t srid, int32_t auth_srid, const char16_t* description) {
  DB_SREFINFO r{};
  r.srid = srid;
  r.auth_srid = auth_srid;
  vyr::core::wcopy(r.description, DB_SREFINFO_DESCRIPTION_LEN, description);
  vyr::core::wcopy(r.auth_name, DB_SREFINFO_AUTH_NAME_LEN, u"ST_GEOMETRY");
  KxCoordRef* ref = nullptr;
  if (KxCoordRefCreate(&ref) != 0) return QO_OUT_OF_MEMORY;
  ref->description = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
  if (!ref->description) {
    KxCoordRefFree(ref);
    return QO_OUT_OF_MEMORY;
  }
  KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000);
  ref->object_flags = 1;
  ref->xy_cluster_tol = 8.983153e-9;
  ref->z_cluster_tol = ref->m_cluster_tol = 0.001;
  if (RqObject* gcs = rq_factory_geogcs(4326)) {
    rq_geogcs_to_string(gcs, ref->description, DB_SREFINFO_SRTEXT_BYTES);
    rq_geogcs_del(gcs);
  }
  r.coordref = ref;
  // The defaults keep their authority pair, ("ST_GEOMETRY", 0) included.
  const int rc = execute_sref_procedure(inst, &r, "insert_spatial_references", true);
  std::free(ref->description);
  ref->description = nullptr;
  KxCoordRefFree(ref);
  return rc;
}

}  // namespace

int db_spatial_ref_count_layers(DB_INSTANCE* inst, int32_t srid, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return count_srid(inst, db_make_layer_table_name(inst), srid, count);
}

int db_check_shared_srid_conditions(DB_INSTANCE* inst, const QO_LAYER* /*layer*/, const DB_SREFINFO* record,
                                    int64_t layers, int32_t* flag) {
  if (!inst || !record || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"select owner,table_name,spatial_column, eflags from " + inst->admin_schema +
                                        u".layers where srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, record->srid);
  if (rc == 0) rc = c.execute();
  bool all_sdo = true;
  int64_t seen = 0;
  for (; rc == 0 && seen < layers; rc = c.fetch(), ++seen) {
    int ind = 0;
    int32_t eflags = 0;
    if ((rc = c.getInt(4, &ind, &eflags)) != 0) break;
    if (!(eflags & 0x8000000)) all_sdo = false;
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_check_shared_srid_conditions: Execute/Fetch error %d.\n\n",
                     c.lastError().native);
    return statement_failed(inst, c);
  }
  *flag = all_sdo ? 1 : 0;
  return 0;
}

int db_spatial_ref_count_by_auth_srid(DB_INSTANCE* inst, int32_t auth_srid, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  if (auth_srid == -999 || !inst->system_tables) return QO_COORDSYS_UNKNOWN;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT count(*) from VYR.SPATIAL_REFERENCES WHERE auth_srid = :id");
  if (rc == 0) rc = c.setInt(1, 0, auth_srid);
  if (rc == 0) rc = c.execute();
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, count);
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == 0 ? 0 : statement_failed(inst, c);
}

int db_spatial_ref_get_coordref_by_auth_srid(DB_INSTANCE* inst, int32_t auth_srid, KxCoordRef* ref) {
  if (!inst || !ref) return QO_INVALID_POINTER;
  int64_t rows = 0;
  if (int rc = db_spatial_ref_count_by_auth_srid(inst, auth_srid, &rows)) return rc == QO_DB_IO_ERROR ? QO_COORDSYS_UNKNOWN : rc;
  if (rows != 1) return QO_COORDSYS_UNKNOWN;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT falsex,falsey,xyunits,falsez,zunits,falsem,munits,srtext FROM VYR.spatial_references "
                     u"WHERE auth_srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, auth_srid);
  if (rc == 0) rc = c.execute();
  double v[7] = {};
  int ind = 0;
  for (int i = 0; rc == 0 && i < 7; ++i) rc = c.getDouble(1 + i, &ind, &v[i]);
  std::vector<char> text(DB_SREFINFO_SRTEXT_BYTES, 0);
  if (rc == 0) rc = c.getString(8, &ind, text.data(), text.size());
  if (rc != 0) {
    if (rc != QO_NO_MORE_ROWS) statement_failed(inst, c);
    return QO_COORDSYS_UNKNOWN;
  }
  if (ind == kCursorNull) text[0] = 0;
  char* buffer = static_cast<char*>(std::calloc(1, DB_SREFINFO_SRTEXT_BYTES));
  if (!buffer) return QO_OUT_OF_MEMORY;
  std::memcpy(buffer, text.data(), DB_SREFINFO_SRTEXT_BYTES - 1);
  ref->srid = auth_srid;
  ref->falsex = v[0], ref->falsey = v[1], ref->xyunits = v[2];
  ref->falsez = v[3], ref->zunits = v[4], ref->falsem = v[5], ref->munits = v[6];
  ref->xy_round = KxsCalcCRound(ref->xyunits), ref->xy_half = KxsCalcHalfSU(ref->xy_round);
  ref->description = buffer;
  if (int32_t kx = KxCoordRefSetByDescription(ref, buffer)) return MUB_map_shape_error_to_vyr(kx);
  return 0;
}

int db_spatial_ref_create_srid0(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return add_default(inst, 0, 0, u"Default Spatial Reference SRID 0");
}

int db_spatial_ref_create_wgs84(DB_INSTANCE* inst, int32_t* srid) {
  if (!inst || !srid) return QO_INVALID_POINTER;
  int32_t next = 0;
  if (int rc = next_srid_locked(inst, &next)) return rc;
  if (add_default(inst, next, 4326, u"WGS_1984 Spatial Reference AUTH_SRID 4326") != 0) return -1;
  *srid = next;
  return 0;
}

int db_spatial_ref_create_wgs84_auth0(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t next = 0;
  if (int rc = next_srid_locked(inst, &next)) return rc;
  return add_default(inst, next, 0, u"WGS_1984 Spatial Reference AUTH_SRID 0") != 0 ? -1 : 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_spatial_ref_get_info(DB_INSTANCE* inst, int32_t srid, DB_SREFINFO* record) {
  if (!inst || !record) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->system_tables) {
    // Without the engine's tables there is no row to read.
    record->srid = 0;
    record->description[0] = record->auth_name[0] = 0;
    record->auth_srid = 0;
    return 0;
  }
  try {
    std::vector<DB_SREFINFO> rows;
    if (int rc = select_spatial_refs(inst, &srid, &rows)) return rc;
    if (rows.empty()) return QO_SRID_UNKNOWN;
    if (record->coordref) {
      std::free(record->coordref->description);
      record->coordref->description = nullptr;
      KxCoordRefFree(record->coordref);
    }
    *record = rows[0];
    rows.erase(rows.begin());
    vyr::common::db_sref_records_free(&rows);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_get_info_list(DB_INSTANCE* inst, DB_SREFINFO** list, int32_t* count) {
  if (!inst || !list || !count) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *list = nullptr;
  *count = 0;
  try {
    std::vector<DB_SREFINFO> rows;
    if (int rc = select_spatial_refs(inst, nullptr, &rows)) return rc;
    return vyr::common::db_sref_records_hand_over(&rows, list, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_create(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    int32_t equal = 0;
    int rc = db_spatial_ref_find_srid(inst, record->coordref, &equal, -1, nullptr);
    if (rc == 0 && record->auth_srid == 0) {
      record->srid = equal;
      return QO_SPATIALREF_EXISTS;
    }
    if (rc != 0 && rc != -1) return rc;
    if ((rc = lock_spatial_references(inst)) != 0) return rc;
    int32_t next = 0;
    if ((rc = next_srid(inst, &next)) == 0) {
      record->srid = next;
      rc = execute_sref_procedure(inst, record, "insert_spatial_references");
    }
    rc = sref_change_end(inst, rc);
    if (rc != 0) record->srid = 0;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_check(DB_INSTANCE* inst, DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    int32_t equal = 0;
    int rc = db_spatial_ref_find_srid(inst, record->coordref, &equal, -1, nullptr);
    if (rc == -1) return QO_SRID_UNKNOWN;
    if (rc != 0) return rc;
    if (record->auth_srid == 0) {
      record->srid = equal;
      return QO_SPATIALREF_EXISTS;
    }
    int64_t layers = 0;
    if ((rc = db_spatial_ref_count_layers(inst, record->srid, &layers)) != 0) return rc;
    return layers > 1 ? QO_SRID_UNKNOWN : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_alter(DB_INSTANCE* inst, const DB_SREFINFO* record) {
  if (!inst || !record || !record->coordref) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    int64_t rows = 0;
    if (int rc = count_srid(inst, db_make_srid_table_name(inst), record->srid, &rows)) return rc;
    if (rows <= 0) return QO_SRID_UNKNOWN;
    if (int rc = lock_spatial_references(inst)) return rc;
    return sref_change_end(inst, execute_sref_procedure(inst, record, "alter_spatial_references"));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_spatial_ref_delete(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    int64_t rows = 0;
    if (int rc = count_srid(inst, db_make_srid_table_name(inst), srid, &rows)) return rc;
    if (rows <= 0) return QO_SRID_UNKNOWN;
    if (int rc = db_spatial_ref_count_layers(inst, srid, &rows)) return rc;
    if (rows > 0) return QO_SRID_IN_USE;
    if (int rc = lock_spatial_references(inst)) return rc;
    OraCursor c;
    int rc = c.prepareCall(inst, nullptr,
                           u"BEGIN /* Wendal plsql */ " + inst->admin_schema +
                               u".sref_util.delete_spatial_references (:sref_id);" + tail(inst),
                           block_params(1), false);
    if (rc == 0) rc = c.setInt(1, 0, srid);
    if (rc == 0) rc = c.execute();
    if (rc != 0) rc = statement_failed(inst, c);
    else rc = package_result(inst, c, 2, "delete_spatial_references", false);
    return sref_change_end(inst, rc);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
