// SDO_GEOMETRY layer support: metadata of a new column, default extents, the Oracle
// Spatial index and the MDSYS coordinate-system look-ups.
#include "layers/ora_sdo_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ora_caller_filter.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_dbms_names.h"
#include "catalog/ora_release.h"
#include "sdo/ora_sdo_object.h"
#include "statement/ora_objects.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_sdo_stream.h"
#include "layers/ora_sdo_metadata.h"
#include "transactions/ora_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

namespace {

constexpr double kSystemUnits = 2147483647.0;
// An empty range is written with its low above its high. db_sdo_metadata_for_window recognises
// such a pair by that and turns it into 0 to 0.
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
  // The statement is bound to the addresses of these members, so the slot must stay in place as
  // long as the prepared statement does. Each array holds one unit more than the longest name
  // accepted, for the terminator.
  VYRWCHAR owner[33];
  VYRWCHAR table[161];
  VYRWCHAR column[33];
  int32_t dims;
  int16_t dims_ind;
};

// The placeholder :owner_name stands twice but is bound once, by name. The query looks for the
// index under the table's owner, so an index held by another schema is not found.
constexpr char16_t kIndexDims[] =
    u"select sdo_index_dims from all_sdo_index_metadata where sdo_index_owner = :owner_name and sdo_index_name = "
    u"(select index_name from all_ind_columns where table_owner = :owner_name and table_name = :table_name and "
    u"column_name = :column_name )";

// The buffer stays with the cache entry: clearing prepared makes the next call prepare and bind
// again to the same slot.
void drop_cached(DB_INSTANCE* inst, DB_CACHED_CURSOR* e) {
  db_vya_free(&e->statement);
  e->prepared = 0;
  e->uses = 0;
  if (inst->caches) --inst->caches->open_cached;
}

}  // namespace

// xy holds min x, min y, max x, max y; zm holds the Z range and then the measure range. Unlike
// db_sdo_metadata_for_window, this asks the database whether the srid is geographic, and a failed
// query ends it.
int db_sdo_metadata_for_column(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t layer_flags, const double xy[4], const double zm[4],
                               int32_t srid, OraSdoMetadata* out) {
  if (!inst || !out || !xy || !zm) return QO_INVALID_POINTER;
  *out = OraSdoMetadata{};
  vyr::core::wcopy(out->owner, QO_LAYER_NAME_LEN, owner ? owner : u"");
  vyr::core::wcopy(out->table, QO_LAYER_TABLE_LEN, table ? table : u"");
  vyr::core::wcopy(out->column, QO_LAYER_NAME_LEN, column ? column : u"");
  // -999 is the caller's word for no srid, the same value db_sdo_srid_from_wkt starts from. The
  // record says it as -1.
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
  // The count is both the index and the total: with Z and M they land in slots 2 and 3, with M
  // alone the measure takes slot 2.
  if (layer_flags & KX_TYPE_Z_FLAG) set_dim(&out->dims[out->count++], u"DEFAULT_3D", zm[0], zm[1], t);
  if (layer_flags & KX_TYPE_M_FLAG) set_dim(&out->dims[out->count++], u"M", zm[2], zm[3], t);
  return 0;
}

// Works without a database: the caller says through cs_kind whether the system is geographic. A
// missing srid is stored here as 0, where db_sdo_metadata_for_column stores -1.
int db_sdo_metadata_for_window(int32_t srid, int32_t cs_kind, int32_t layer_flags, const double xy[4],
                               const double zm[4], OraSdoMetadata* out) {
  if (!out || !xy || !zm) return QO_INVALID_POINTER;
  *out = OraSdoMetadata{};
  const bool has_srid = srid != -999;
  out->srid = has_srid ? srid : 0;
  const bool geographic = cs_kind == 2;
  const double t = has_srid || geographic ? 0.001 : 5e-7;
  if (geographic) {
    // An inverted window, say 0, 0, -1, -1, means that no extent is known. The whole grid from 0
    // to 2147483647 is used, for both axes even if only one is inverted.
    set_dim(&out->dims[0], u"X", -180, 180, t);
    set_dim(&out->dims[1], u"Y", -90, 90, t);
  } else if (xy[0] > xy[2] || xy[1] > xy[3]) {
    set_dim(&out->dims[0], u"X", 0, kSystemUnits, t);
    set_dim(&out->dims[1], u"Y", 0, kSystemUnits, t);
  } else {
    set_dim(&out->dims[0], u"X", xy[0], xy[2], t);
    set_dim(&out->dims[1], u"Y", xy[1], xy[3], t);
  }
  out->count = 2;
  // The empty range 9.999e35 to -9.999e35 becomes 0 to 0, so the huge marks never reach the
  // metadata.
  auto range = [](double lo, double hi, double* a, double* b) {
    *a = lo > hi ? 0 : lo;
    *b = lo > hi ? 0 : hi;
  };
  double lo = 0, hi = 0;
  if (layer_flags & KX_TYPE_Z_FLAG) {
    range(zm[0], zm[1], &lo, &hi);
    set_dim(&out->dims[out->count++], u"DEFAULT_3D", lo, hi, t);
  }
  if (layer_flags & KX_TYPE_M_FLAG) {
    range(zm[2], zm[3], &lo, &hi);
    set_dim(&out->dims[out->count++], u"M", lo, hi, t);
  }
  return 0;
}

// The largest area the reference's grid can address, starting at its origin. A dimension the layer
// lacks gets the inverted empty range, so a caller can tell it from a real range of zero length.
int db_coordref_default_extent(const KxCoordRef* ref, int32_t layer_flags, double xy[4], double zm[4]) {
  if (!ref || !xy || !zm) return QO_INVALID_POINTER;
  // With xyunits 10000 the span is 214748.3647, so an origin of -400 gives an upper bound of
  // 214348.3647. Units of 0 count as 1 and avoid the division.
  const double span = ref->xyunits != 0 ? kSystemUnits / ref->xyunits : kSystemUnits;
  xy[0] = ref->falsex;
  xy[1] = ref->falsey;
  // The same exception as upper_of makes for the dimensions: with units of at most 1 and an origin
  // above 1 the bound is the grid's limit itself, and the origin is not added.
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

// Replaces the column's spatial index: an index of that name is dropped first and then created
// anew. Both statements are DDL, which Oracle commits by itself, so the old index does not come
// back if the creation fails.
int db_sdo_create_index_by_schema(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                  const VYRWCHAR* column, const VYRWCHAR* index, int32_t /*srid*/,
                                  const OraSdoMetadata* /*metadata*/) {
  if (!inst || !owner || !table || !column || !index) return QO_INVALID_POINTER;
  // The names are written into the DDL: each must be a plain or well-formed quoted one.
  for (const VYRWCHAR* name : {owner, table, column, index})
    if (int rc = db_ddl_name_check(name)) return rc;
  try {
    // The drop may fail just because there is no such index. Its result is ignored and its error
    // cleared, so that it is not taken for one of the creation.
    db_execute_immediate(inst, (u"DROP INDEX " + std::u16string(index) + u" ").c_str(), 0, kExecEndsTransaction);
    vyr_xerr_clear(&inst->common.xerr);
    const std::u16string head = u"CREATE INDEX " + std::u16string(index) + u" ON " + owner + u"." + table + u"(" +
                                column + u") INDEXTYPE IS MDSYS.SPATIAL_INDEX ";
    const std::u16string sql = head + u" PARAMETERS('SDO_COMMIT_INTERVAL = 1000" + u" ')";
    const int32_t code = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    // Two Oracle errors count as done: 1702, a view was named where a table is needed, and 29879,
    // the column already has a domain index of this type.
    if (code == 0 || code == 1702 || code == 29879) {
      vyr_xerr_clear(&inst->common.xerr);
      return 0;
    }
    // The error is read before the log and the rollback, either of which could replace it in the
    // handle.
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

// The count is given only when the query answers exactly one row with a value. No row, a second
// row, a NULL, and a failed prepare or execution all come back as QO_INDEX_NOEXIST; a failed bind
// is the exception and reports its error.
int db_sdo_get_index_dims(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                          int32_t* count) {
  if (!inst || !owner || !table || !column || !count) return QO_INVALID_POINTER;
  *count = -1;
  // Oracle's dictionary stores names without their quotes, so a quoted owner would match no row.
  std::u16string unquoted(owner);
  if (unquoted.size() >= 2 && unquoted.front() == u'"' && unquoted.back() == u'"')
    unquoted = unquoted.substr(1, unquoted.size() - 2);
  const std::u16string_view t(table), c(column);
  // The limits are those of the slot's arrays, so no name is cut short and matched against another
  // one.
  if (unquoted.size() > 32 || t.size() > 160 || c.size() > 32) return QO_NAME_TOO_LONG;
  DB_CACHED_CURSOR* e = db_cache_named_stmt(inst, OraNamedStatement::kSelSdoIdxDims);
  if (!e) return QO_OUT_OF_MEMORY;
  // Allocated once per cache entry and kept between calls. The slot has only plain members, so
  // zeroed memory is a valid one.
  if (!e->buffer) e->buffer = std::calloc(1, sizeof(IndexDimsSlot));
  auto* slot = static_cast<IndexDimsSlot*>(e->buffer);
  if (!slot) return QO_OUT_OF_MEMORY;
  // The names are written again on each call, as a statement prepared earlier reads its binds from
  // these same addresses when it executes.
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
    // The entry is not marked prepared on this path, so the next call tries again.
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
    // The error must be taken from the statement before the statement is freed.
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
    // Saved before the second fetch, which writes to the same member.
    const int32_t found = slot->dims;
    const int32_t more = db_vya_fetch(&e->statement, 1);
    // 1403 is Oracle's code for no more rows: the first row was the only one. A successful fetch
    // means a second row, and rc becomes 1, which marks an ambiguous answer without counting as a
    // failure of the statement.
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

// The caller's buffer must hold kCsSrsTextBytes. It is an empty string on each error after the
// pointer check, and also on success when the stored text is NULL.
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

// The text is compared as a whole by the database, so a definition that differs in one space or in
// letter case is not found. -999 stays in the result unless a srid is read.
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

// The row's existence is the whole answer; the selected 1 is not read. This asks
// SDO_COORD_REF_SYSTEM, where the text look-ups above use CS_SRS.
int db_sdo_srid_exists(DB_INSTANCE* inst, int32_t srid) {
  if (!inst) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"select 1 from MDSYS.SDO_COORD_REF_SYSTEM where srid = :srid");
  if (rc == 0) rc = c.setInt(1, 0, srid);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_SRID_UNKNOWN;
  return rc == 0 ? 0 : cursor_failed(inst, c);
}

namespace {

struct RecordFree {
  void operator()(SdoGEOMETRY* r) const { db_sdo_header_free(r); }
};

// The one SDO_GEOMETRY value a query answers, read into the record: 0 with *found;
// 0 without it for no row, a NULL or an empty value, or ORA-13050 (no values to
// aggregate); -51 for another failure; a reader's code.
int read_one_value(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<std::u16string>& text_binds,
                   const char* const* bind_names, SdoGEOMETRY* record, bool* found) {
  *found = false;
  OCIType* tdo = nullptr;
  // 4043 is Oracle's code for an object that does not exist, here the geometry type. It is turned
  // into this layer's own code so that the raw number does not reach the callers.
  if (int rc = db_type_get_tdo(inst, kSdoGeometryType, &tdo)) return rc == 4043 ? QO_DB_IO_ERROR : rc;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  vya.bind_count = static_cast<int32_t>(text_binds.size());
  // Binding needs writable memory that lives until the execution, hence the local copy.
  std::vector<std::u16string> values = text_binds;
  SdoGeometryImage* value = nullptr;
  SdoGeometryIndicator* ind = nullptr;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0)
    rc = db_vya_define_object(&vya, 1, tdo, reinterpret_cast<void**>(&value), SQLT_NTY,
                              reinterpret_cast<void**>(&ind));
  // The length is in bytes and includes the terminator: a name of 5 characters is bound with (5 +
  // 1) * 2 = 12.
  for (size_t i = 0; rc == 0 && i < values.size(); ++i)
    rc = db_vya_bind_by_name(&vya, bind_names[i], values[i].data(), int32_t((values[i].size() + 1) * 2), SQLT_STR,
                             nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc == 1403 || rc == 13050) {
    rc = 0;
  } else if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    // The code may show up only in the statement's error record, so it is tested there as well
    // before the failure is reported.
    if (e.code == 13050) {
      rc = 0;
    } else {
      db_instance_set_dbms_error(inst, &e);
      rc = QO_DB_IO_ERROR;
    }
  } else {
    SdoReadOptions o;
    o.release = inst->dbms_release;
    const int read = db_sdo_read_value(inst, value, ind, o, record);
    if (read == 0) *found = true;
    else if (read != kSdoValueNull && read != kSdoValueEmpty) rc = read;
  }
  // Runs on every path after the define, so the object that the fetch allocated is released even
  // when reading it failed.
  db_vya_free(&vya);
  if (value) db_object_free(inst, value);
  return rc;
}

// The two corners of a rectangle value (one for a point), each of d values.
bool corners(const SdoGEOMETRY* r, double lo[4], double hi[4], int32_t* d) {
  *d = db_sdo_dims(r->gtype) ? db_sdo_dims(r->gtype) : 2;
  // A value without ordinates is a point kept in its own three fields. Three dimensions are
  // reported whatever the type says, so callers also ask the type whether the third one is a
  // height.
  if (r->ordinate_count == 0) {
    lo[0] = hi[0] = r->point_x, lo[1] = hi[1] = r->point_y, lo[2] = hi[2] = r->point_z, lo[3] = hi[3] = 0;
    *d = 3;
    return true;
  }
  if (r->ordinate_count < *d) return false;
  // For d = 3 the ordinates 1 2 3 4 5 6 give the corners (1, 2, 3) and (4, 5, 6). With just 1 2 3
  // the offset is 0 and both corners are the same point.
  const int32_t second = r->ordinate_count >= 2 * *d ? *d : 0;
  for (int32_t i = 0; i < 4; ++i) {
    lo[i] = i < *d ? r->ordinates[i] : 0;
    hi[i] = i < *d ? r->ordinates[second + i] : 0;
  }
  return true;
}

// Units that keep the tolerance at least one system unit: MAX / (6 range), else MAX /
// (n range) for n = 5 .. 1 until it does.
double units_for(double range, double tolerance) {
  // A range of 1000000 with tolerance 0.001 starts at 357.9 units, where the product is 0.36. The
  // loop goes through 429.5, 536.9 and 715.8 and stops at n = 2 with 1073.7. For a range of
  // 10000000 even n = 1 gives 214.7, and the caller must test the result again.
  double units = kSystemUnits / (range * 6);
  for (int n = 5; tolerance * units < 1 && n >= 1; --n) units = kSystemUnits / (n * range);
  return units;
}

// Passes over a shrinking range until the units reach 1; false when they never do.
bool units_by_passes(double range, double* units) {
  // The tolerance plays no part here. A range of 1e10 is shrunk six times to about 1.78e9, where n
  // = 1 gives 1.21. The limit on passes ends the loop for a range that is infinite or not a
  // number, which no shrinking helps.
  for (int pass = 0; pass < 4096; ++pass) {
    for (int n = 5; n >= 1; --n) {
      *units = kSystemUnits / (n * range);
      if (*units >= 1) return true;
    }
    range *= 0.75;
  }
  return false;
}

// Rounded down to a multiple of ten (the integer part's last digit removed); 0 becomes 1.
double tens(double units) {
  // 1073.7 becomes 1070 and 357.9 becomes 350; anything below 10 becomes 1.
  const double t = std::floor(std::floor(units) / 10) * 10;
  return t > 0 ? t : 1;
}

// The z or measure units of a third or fourth dimension.
bool dim_units(const OraSdoDimension& dim, double xy_range, double* units) {
  const double range = dim.upper - dim.lower;
  *units = kSystemUnits / (range * 6);
  for (int n = 5; dim.tolerance * *units < 1 && n >= 1; --n) *units = kSystemUnits / (n * xy_range);
  if (dim.tolerance * *units < 1 && !units_by_passes(range, units)) return false;
  *units = tens(*units);
  return true;
}

}  // namespace

// For a query without binds. The caller owns the record and reads it only when found is true, as 0
// is also returned when there is no value.
int db_sdo_read_one_value(DB_INSTANCE* inst, const std::u16string& sql, SdoGEOMETRY* record, bool* found) {
  return read_one_value(inst, sql, {}, nullptr, record, found);
}

// Walks the rows itself where db_sdo_layer_extent lets Oracle aggregate. xy is widened from what
// the caller passes in, so it must start as an inverted range or as an extent to add to. The
// heights keep the caller's values unless a row with Z turns up.
int db_sdo_rows_extent(DB_INSTANCE* inst, const std::u16string& sql, const int32_t* data_id, double xy[4],
                       double* zmin, double* zmax, int32_t bind_count,
                       const std::function<int32_t(DB_VYA*)>& bind) {
  if (!inst || !xy || !zmin || !zmax) return QO_INVALID_POINTER;
  OCIType* tdo = nullptr;
  if (int rc = db_type_get_tdo(inst, kSdoGeometryType, &tdo)) return rc == 4043 ? QO_DB_IO_ERROR : rc;
  std::unique_ptr<SdoGEOMETRY, RecordFree> r(db_sdo_header_new());
  if (!r) return QO_OUT_OF_MEMORY;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  // The bind total must cover both sources: the :lf_data_id placeholder, present when data_id is
  // given, and those the caller's function binds.
  vya.bind_count = (data_id ? 1 : 0) + (bind ? bind_count : 0);
  int32_t bound = data_id ? *data_id : 0;
  SdoGeometryImage* value = nullptr;
  SdoGeometryIndicator* ind = nullptr;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0)
    rc = db_vya_define_object(&vya, 1, tdo, reinterpret_cast<void**>(&value), SQLT_NTY,
                              reinterpret_cast<void**>(&ind));
  if (rc == 0 && data_id) rc = db_vya_bind_by_name(&vya, ":lf_data_id", &bound, sizeof bound, SQLT_INT, nullptr, nullptr);
  // The caller's binds answer for themselves: their code, their error kept.
  if (rc == 0 && bind)
    if (int32_t b = bind(&vya); b != 0) {
      db_vya_free(&vya);
      if (value) db_object_free(inst, value);
      return b;
    }
  if (rc == 0) {
    // Executed with no row asked for: each row is then fetched in the loop into the same object
    // and record, so memory does not grow with the table.
    rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
    if (rc == 1403) rc = 0;
  }
  SdoReadOptions o;
  o.release = inst->dbms_release;
  auto widen = [&](double x, double y) {
    xy[0] = std::min(xy[0], x), xy[1] = std::min(xy[1], y), xy[2] = std::max(xy[2], x), xy[3] = std::max(xy[3], y);
  };
  auto widen_z = [&](double z) { *zmin = std::min(*zmin, z), *zmax = std::max(*zmax, z); };
  bool first_z = true;
  while (rc == 0) {
    rc = db_vya_fetch(&vya, 1);
    if (rc == 1403) {
      rc = 0;
      break;
    }
    if (rc != 0) break;
    const int read = db_sdo_read_value(inst, value, ind, o, r.get());
    // A row without a geometry adds nothing, and the walk goes on.
    if (read == kSdoValueNull || read == kSdoValueEmpty) continue;
    if (read != 0) {
      rc = read;
      break;
    }
    // Heights: the third ordinate, unless the third is the measure (L = 3).
    const int32_t d = db_sdo_dims(r->gtype) ? db_sdo_dims(r->gtype) : 2;
    // The hundreds digit of the type tells which dimension is the measure. 3302 gives 33 % 10 = 3,
    // so its third ordinate is no height; 3002 gives 0 and 4402 gives 4, so theirs may be one.
    const bool z = d >= 3 && db_sdo_gtype_has_z(r->gtype) && (r->gtype / 100) % 10 != 3;
    // The first row with Z discards the caller's starting heights, since a start of 0 to 0 would
    // otherwise hold the range at 0. The flag falls only once a height has been taken.
    if (z && first_z) *zmin = std::numeric_limits<double>::max(), *zmax = -std::numeric_limits<double>::max();
    if (r->ordinate_count == 0) {
      widen(r->point_x, r->point_y);
      if (z) widen_z(r->point_z), first_z = false;
      continue;
    }
    // Steps from vertex to vertex, d ordinates at a time. The bound leaves out a last vertex that
    // lacks its y, and the test below one that lacks its height.
    for (int32_t i = 0; i + 1 < r->ordinate_count; i += d) {
      widen(r->ordinates[i], r->ordinates[i + 1]);
      if (z && i + 2 < r->ordinate_count) widen_z(r->ordinates[i + 2]), first_z = false;
    }
  }
  // A positive rc is an Oracle code and is replaced by QO_DB_IO_ERROR with the error kept; other
  // codes go back as they are.
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_exec_get_sqltype_envelope() SQL: %U\n", sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (value) db_object_free(inst, value);
  return rc;
}

// The aggregate is used from release 13 on and takes the caller's filter; earlier releases ask
// SDO_TUNE, which takes a table and a column and no filter. Without a value the result is 0 and
// the extents stay as the caller set them, so they should start out recognisable.
int db_sdo_layer_extent(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* where, double xy[4], double* zmin,
                        double* zmax) {
  if (!inst || !layer || !xy || !zmin || !zmax) return QO_INVALID_POINTER;
  try {
    int32_t release = inst->dbms_release;
    // 0 means that the release has not been read yet for this instance.
    if (release == 0)
      if (int rc = db_get_dbms_release(inst, &release)) return rc;
    const std::u16string table = std::u16string(layer->owner) + u"." + layer->table_name;
    std::unique_ptr<SdoGEOMETRY, RecordFree> r(db_sdo_header_new());
    if (!r) return QO_OUT_OF_MEMORY;
    bool found = false;
    if (release >= 13) {
      std::u16string sql = u"SELECT SDO_AGGR_MBR(" + std::u16string(layer->spatial_column) + u") FROM " + table + u" ";
      if (where && where[0]) {
        std::u16string filter;
        if (int rc = db_caller_filter(where, &filter)) return rc;
        if (!filter.empty()) sql += u"where ( " + filter + u" )";
      }
      if (int rc = read_one_value(inst, sql, {}, nullptr, r.get(), &found)) return rc;
      if (!found) return 0;
      double lo[4], hi[4];
      int32_t d = 2;
      if (!corners(r.get(), lo, hi, &d)) return QO_INVALID_SHAPE;
      xy[0] = lo[0], xy[1] = lo[1], xy[2] = hi[0], xy[3] = hi[1];
      if (d >= 3 && db_sdo_gtype_has_z(r->gtype)) *zmin = lo[2], *zmax = hi[2];
      return 0;
    }
    // In the order of the values passed below: the table with its owner as one string, then the
    // column.
    static const char* const names[] = {":tname", ":cname"};
    const int rc = read_one_value(inst, u"SELECT MDSYS.SDO_TUNE.extent_of(:tname, :cname) FROM DUAL",
                                  {table, layer->spatial_column}, names, r.get(), &found);
    // On this path a value that cannot be read counts as no extent, where the aggregate path
    // returns QO_INVALID_SHAPE. The heights, when there is a value, are set to 0.
    if (rc == QO_INVALID_SHAPE) return 0;
    if (rc || !found) return rc;
    double lo[4], hi[4];
    int32_t d = 2;
    if (!corners(r.get(), lo, hi, &d)) return 0;
    xy[0] = lo[0], xy[1] = lo[1], xy[2] = hi[0], xy[3] = hi[1];
    *zmin = *zmax = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_sdo_table_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                        double xy[4], double zm[4]) {
  if (!inst || !owner || !table || !column || !xy || !zm) return QO_INVALID_POINTER;
  try {
    const std::u16string c(column);
    // Oracle reaches an attribute of an object column only through a table alias, hence the x. The
    // condition keeps rows without a geometry out of the aggregate.
    const std::u16string sql = u"select SDO_AGGR_MBR(" + c + u") from " + owner + u"." + table + u" x where x." + c +
                               u".SDO_GTYPE IS NOT NULL ";
    std::unique_ptr<SdoGEOMETRY, RecordFree> r(db_sdo_header_new());
    if (!r) return QO_OUT_OF_MEMORY;
    bool found = false;
    if (int rc = read_one_value(inst, sql, {}, nullptr, r.get(), &found)) return rc == QO_INVALID_SHAPE ? QO_DB_IO_ERROR : rc;
    if (!found) return 0;
    double lo[4], hi[4];
    int32_t d = 2;
    if (!corners(r.get(), lo, hi, &d)) return QO_DB_IO_ERROR;
    xy[0] = lo[0], xy[1] = lo[1], xy[2] = hi[0], xy[3] = hi[1];
    const bool z = d >= 3 && db_sdo_gtype_has_z(r->gtype), m = d >= 3 && db_sdo_gtype_has_m(r->gtype);
    if (z) zm[0] = lo[2], zm[1] = hi[2];
    // The measure is taken from the last ordinate: index 3 of four, or index 2 when there are
    // three.
    if (m) zm[2] = lo[d - 1], zm[3] = hi[d - 1];
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Derives origin and units from the metadata's bounds first. If these are too wide to keep the
// tolerance, the data's real extent replaces them, in the layer as well. The layer and its
// reference are changed along the way, so after an error they may be partly filled.
int db_sdo_coordref_from_metadata(DB_INSTANCE* inst, const OraSdoMetadata* md, QO_LAYER* layer) {
  if (!inst || !md || !layer || !layer->coordref || md->count < 2) return QO_INVALID_POINTER;
  KxCoordRef* ref = layer->coordref;
  const OraSdoDimension &x = md->dims[0], &y = md->dims[1];
  layer->minx = x.lower, layer->miny = y.lower, layer->maxx = x.upper, layer->maxy = y.upper;
  ref->falsex = x.lower, ref->falsey = y.lower;
  ref->falsez = ref->falsem = 0;
  ref->zunits = ref->munits = 1;
  if (!(layer->eflags & 0x80)) ref->object_flags = 0;
  // Both axes share one xyunits, so the longer side sets the range and the finer tolerance must be
  // met.
  const double d = std::max(x.upper - x.lower, y.upper - y.lower);
  double h = std::min(x.tolerance, y.tolerance);
  // Written as a negation so that a tolerance that is not a number is replaced too, not only zero
  // and negative ones.
  if (!(h > 0)) h = 5e-4;
  // Moves on only when the layer takes a Z, so for a layer with M alone the third dimension is the
  // measure.
  int32_t next = 2;
  if (md->count > 2 && (layer->eflags & KX_TYPE_Z_FLAG)) {
    ref->falsez = md->dims[next].lower;
    if (!dim_units(md->dims[next], d, &ref->zunits)) return QO_INVALID_PARAM_VALUE;
    ++next;
  }
  if (md->count > next && (layer->eflags & KX_TYPE_M_FLAG)) {
    ref->falsem = md->dims[next].lower;
    if (!dim_units(md->dims[next], d, &ref->munits)) return QO_INVALID_PARAM_VALUE;
  }
  double units = units_for(d, h);
  if (h * units < 1) {
    // Inverted on purpose: db_sdo_layer_extent leaves the values alone when the table holds no
    // geometry, and the test below then recognises them.
    double extent[4] = {0, 0, -1, -1}, zmin = 0, zmax = 0;
    if (int rc = db_sdo_layer_extent(inst, layer, nullptr, extent, &zmin, &zmax)) return rc;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "\n(AUTOREG) Setting Oracle Spatial Layer Coordinate Reference\nExtetnt retrieved for %U.%U.%U "
                     "to calculate coordref.\nExtent: XY min(%lf,%lf) XY max(%lf,%lf)\n",
                     layer->owner, layer->table_name, layer->spatial_column, extent[0], extent[1], extent[2],
                     extent[3]);
    layer->minx = extent[0], layer->miny = extent[1], layer->maxx = extent[2], layer->maxy = extent[3];
    // With no data to measure, the origin is 0 and the units are 1, which tens leaves at 1.
    if (extent[2] < extent[0] && extent[3] < extent[1]) {
      ref->falsex = ref->falsey = 0;
      units = 1;
    } else {
      ref->falsex = extent[0], ref->falsey = extent[1];
      // The tolerance is given up here: it is enough that the data's extent allows units of at
      // least 1.
      if (!units_by_passes(std::max(extent[2] - extent[0], extent[3] - extent[1]), &units))
        return QO_INVALID_PARAM_VALUE;
    }
  }
  ref->xyunits = tens(units);
  if (ref->description && !ref->description[0]) std::strcpy(ref->description, "UNKNOWN");
  return 0;
}

}  // namespace vyr::ora

namespace vyr::ora {

// Gathers what writing and reading a column needs from two places, the metadata row and the
// spatial index. Missing metadata or a missing index is a normal answer; other failures are
// returned.
int32_t db_sdo_column_facts(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                            bool index_dims, OraSdoColumnFacts* out) {
  *out = OraSdoColumnFacts{};
  OraSdoMetadata metadata{};
  const int rc = db_sqltype_select_sdo_geom_metadata(inst, owner, table, column, inst->dbms_release, &metadata);
  // A column without a metadata row is written and read without an srid.
  if (rc != 0 && rc != QO_NO_METADATA) return rc;
  if (rc == 0) {
    // The record says no srid as -1; here it becomes 0.
    out->srid = metadata.srid > 0 ? metadata.srid : 0;
    if (metadata.count >= 2) out->tolerance[0] = metadata.dims[0].tolerance, out->tolerance[1] = metadata.dims[1].tolerance;
    if (metadata.count >= 3) out->z_range[0] = metadata.dims[2].lower, out->z_range[1] = metadata.dims[2].upper;
  }
  // The index look-up is a query of its own and runs only when the caller asks for it.
  if (index_dims) {
    int32_t count = -1;
    const int dims = db_sdo_get_index_dims(inst, owner, table, column, &count);
    // An index the dictionary does not show leaves the dimensions unknown.
    if (dims != 0 && dims != QO_INDEX_NOEXIST) return dims;
    out->index_dims = dims == 0 ? count : -1;
  }
  return 0;
}

}  // namespace vyr::ora
