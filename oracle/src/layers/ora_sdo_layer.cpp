// SDO_GEOMETRY layer support: metadata of a new column, default extents, the Oracle
// Spatial index and the MDSYS coordinate-system look-ups.
#include "layers/ora_sdo_layer.h"

#include <cstring>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_cursor_cache.h"
#include "transactions/ora_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

namespace {

constexpr double kSystemUnits = 2147483647.0;
constexpr double kEmptyLow = 9.999e35, kEmptyHigh = -9.999e35;

void set_dim(OraSdoDimension* d, const char16_t* name, double lower, double upper, double tolerance) {
  vyr::core::wcopy(d->name, kSdoDimNameLen, name);
  d->lower = lower;
  d->upper = upper;
  d->tolerance = tolerance;
}

// The statement's error kept in the instance: -51.
int cursor_failed(DB_INSTANCE* inst, const OraCursor& c) {
  DB_OCI_ERROR e{};
  e.code = c.lastError().native;
  vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, c.lastError().message);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// The bind buffers and the answer of the cached index-dimension statement.
struct IndexDimsSlot {
  VYRWCHAR owner[33];
  VYRWCHAR table[161];
  VYRWCHAR column[33];
  int32_t dims;
  int16_t dims_ind;
};

constexpr char16_t kIndexDims[] =
    u"select sdo_index_dims from all_sdo_index_metadata where sdo_index_owner = :owner_name and sdo_index_name = "
    u"(select index_name from all_ind_columns where table_owner = :owner_name and table_name = :table_name and "
    u"column_name = :column_name )";

void drop_cached(DB_INSTANCE* inst, DB_CACHED_CURSOR* e) {
  db_vya_free(&e->statement);
  e->prepared = 0;
  e->uses = 0;
  if (inst->caches) --inst->caches->open_cached;
}

}  // namespace

int db_sdo_metadata_for_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t layer_flags, const double xy[4], const double zm[4],
                               int32_t srid, OraSdoMetadata* out) {
  if (!inst || !out || !xy || !zm) return QO_INVALID_POINTER;
  *out = OraSdoMetadata{};
  vyr::core::wcopy(out->owner, QO_LAYER_NAME_LEN, owner ? owner : u"");
  vyr::core::wcopy(out->table, QO_LAYER_TABLE_LEN, table ? table : u"");
  vyr::core::wcopy(out->column, QO_LAYER_NAME_LEN, column ? column : u"");
  const bool has_srid = srid != -999;
  out->srid = has_srid ? srid : -1;
  bool geodetic = false;
  if (has_srid) {
    const int g = db_sdo_srid_is_geographic(inst, srid);
    if (g < 0) return g;
    geodetic = g == 1;
  }
  const double t = has_srid ? 0.001 : 5e-7;
  if (geodetic) {
    set_dim(&out->dims[0], u"X", -180, 180, t);
    set_dim(&out->dims[1], u"Y", -90, 90, t);
  } else {
    set_dim(&out->dims[0], u"X", xy[0], xy[2], t);
    set_dim(&out->dims[1], u"Y", xy[1], xy[3], t);
  }
  out->count = 2;
  if (layer_flags & KX_TYPE_Z_FLAG) set_dim(&out->dims[out->count++], u"DEFAULT_3D", zm[0], zm[1], t);
  if (layer_flags & KX_TYPE_M_FLAG) set_dim(&out->dims[out->count++], u"M", zm[2], zm[3], t);
  return 0;
}

int db_coordref_default_extent(const KxCoordRef* ref, int32_t layer_flags, double xy[4], double zm[4]) {
  if (!ref || !xy || !zm) return QO_INVALID_POINTER;
  const double span = ref->xyunits != 0 ? kSystemUnits / ref->xyunits : kSystemUnits;
  xy[0] = ref->falsex;
  xy[1] = ref->falsey;
  xy[2] = ref->xyunits <= 1 && ref->falsex > 1 ? kSystemUnits : ref->falsex + span;
  xy[3] = ref->xyunits <= 1 && ref->falsey > 1 ? kSystemUnits : ref->falsey + span;
  if (layer_flags & KX_TYPE_Z_FLAG) {
    zm[0] = ref->falsez;
    zm[1] = ref->falsez + (ref->zunits != 0 ? kSystemUnits / ref->zunits : kSystemUnits);
  } else {
    zm[0] = kEmptyLow, zm[1] = kEmptyHigh;
  }
  if (layer_flags & KX_TYPE_M_FLAG) {
    zm[2] = 0;
    zm[3] = ref->falsem + (ref->munits != 0 ? kSystemUnits / ref->munits : kSystemUnits);
  } else {
    zm[2] = kEmptyLow, zm[3] = kEmptyHigh;
  }
  return 0;
}

int db_sdo_create_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  const VYRWCHAR* column, const VYRWCHAR* index, int32_t /*srid*/,
                                  const OraSdoMetadata* /*metadata*/) {
  if (!inst || !owner || !table || !column || !index) return QO_INVALID_POINTER;
  try {
    db_execute_immediate(inst, (u"DROP INDEX " + std::u16string(index) + u" ").c_str(), 0, kExecEndsTransaction);
    vyr_xerr_clear(&inst->common.xerr);
    const std::u16string head = u"CREATE INDEX " + std::u16string(index) + u" ON " + owner + u"." + table + u"(" +
                                column + u") INDEXTYPE IS MDSYS.SPATIAL_INDEX ";
    const std::u16string sql = head + u" PARAMETERS('SDO_COMMIT_INTERVAL = 1000" + u" ')";
    const int32_t code = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    if (code == 0 || code == 1702 || code == 29879) {
      vyr_xerr_clear(&inst->common.xerr);
      return 0;
    }
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sdo_create_index_by_schema() error (%d)\nSQL:\n%s\n\n",
                     code, vyr::core::narrow(sql).c_str());
    e.code = code > 0 ? code : e.code;
    db_instance_set_dbms_error(inst, &e);
    db_rollback(inst);
    return QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_sdo_get_index_dims(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t* count) {
  if (!inst || !owner || !table || !column || !count) return QO_INVALID_POINTER;
  *count = -1;
  std::u16string unquoted(owner);
  if (unquoted.size() >= 2 && unquoted.front() == u'"' && unquoted.back() == u'"')
    unquoted = unquoted.substr(1, unquoted.size() - 2);
  const std::u16string_view t(table), c(column);
  if (unquoted.size() > 32 || t.size() > 160 || c.size() > 32) return QO_NAME_TOO_LONG;
  DB_CACHED_CURSOR* e = db_cache_named_stmt(inst, OraNamedStatement::kSelSdoIdxDims);
  if (!e) return QO_OUT_OF_MEMORY;
  if (!e->buffer) e->buffer = std::calloc(1, sizeof(IndexDimsSlot));
  auto* slot = static_cast<IndexDimsSlot*>(e->buffer);
  if (!slot) return QO_OUT_OF_MEMORY;
  vyr::core::wcopy(slot->owner, 33, unquoted);
  vyr::core::wcopy(slot->table, 161, t);
  vyr::core::wcopy(slot->column, 33, c);
  db_wstr_toupper(inst, slot->owner, 33);
  db_wstr_toupper(inst, slot->table, 161);
  db_wstr_toupper(inst, slot->column, 33);
  if (!e->prepared) {
    db_vya_init(inst, &e->statement);
    e->statement.bind_count = 3;
    e->statement.define_count = 1;
    if (db_vya_prepare_stmt(&e->statement, kIndexDims) != 0) {
      db_vya_free(&e->statement);
      return QO_INDEX_NOEXIST;
    }
    DB_VYA* v = &e->statement;
    int rc = db_vya_bind_by_name(v, ":owner_name", slot->owner, sizeof slot->owner, SQLT_STR, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_bind_by_name(v, ":table_name", slot->table, sizeof slot->table, SQLT_STR, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_bind_by_name(v, ":column_name", slot->column, sizeof slot->column, SQLT_STR, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_define_by_pos(v, 1, &slot->dims, sizeof slot->dims, SQLT_INT, &slot->dims_ind, nullptr, nullptr);
    if (rc != 0) {
      DB_OCI_ERROR err;
      db_vya_get_error(&err, v);
      db_instance_set_dbms_error(inst, &err);
      db_vya_free(v);
      return QO_DB_IO_ERROR;
    }
    db_cache_stmt_prepared(inst, e);
  }
  ++e->uses;
  int rc = db_vya_execute(&e->statement, 1);
  if (rc == 0 && slot->dims_ind != -1) {
    const int32_t found = slot->dims;
    const int32_t more = db_vya_fetch(&e->statement, 1);
    if (more == 1403) {
      *count = found;
      db_cache_stmt_release(inst, e);
      return 0;
    }
    rc = more == 0 ? 1 : more;
  }
  // No row, more than one or a failure: the statement is prepared afresh next time when
  // it failed.
  if (rc != 0 && rc != 1403 && rc != 1) drop_cached(inst, e);
  else db_cache_stmt_release(inst, e);
  return QO_INDEX_NOEXIST;
}

int db_sqltype_select_cs_srs_text(DB_INSTANCE* inst, int32_t srid, char* text) {
  if (!inst || !text) return QO_INVALID_POINTER;
  text[0] = 0;
  OraCursor c;
  if (c.prepare(inst, nullptr, u"SELECT wktext from MDSYS.CS_SRS WHERE srid = :id") != 0 || c.setInt(1, 0, srid) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_sqltype_select_spatial_ref_text Bind Error (%d)\n",
                     c.lastError().native);
    return cursor_failed(inst, c);
  }
  int rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sqltype_select_cs_srs_text::Spatial Ref(%d) not found.\n",
                     srid);
    return QO_SRID_UNKNOWN;
  }
  int ind = 0;
  if (rc == 0) rc = c.getString(1, &ind, text, kCsSrsTextBytes);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sqltype_select_cs_srs_text::Execute/Fetch error(%d)\n",
                     c.lastError().native);
    text[0] = 0;
    return rc;
  }
  if (ind == vyr::common::kCursorNull) text[0] = 0;
  return 0;
}

int db_sdo_srid_from_wkt(DB_INSTANCE* inst, const VYRWCHAR* wkt, int32_t* srid) {
  if (!inst || !wkt || !srid) return QO_INVALID_POINTER;
  *srid = -999;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT srid from MDSYS.CS_SRS WHERE wktext = :srtext");
  if (rc == 0) rc = c.setWString(1, 0, wkt);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_COORDSYS_UNKNOWN;
  int ind = 0;
  int32_t found = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &found);
  if (rc != 0) return cursor_failed(inst, c);
  if (ind == vyr::common::kCursorNull) return QO_COORDSYS_UNKNOWN;
  *srid = found;
  return 0;
}

int db_sdo_srid_exists(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  return rc == 0 ? 0 : cursor_failed(inst, c);
}

}  // namespace vyr::ora
