// Oracle Spatial metadata rows of spatial columns.
#include "layers/ora_sdo_metadata.h"

#include <cstring>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_release.h"
#include "layers/ora_layer_accessors.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// MDSYS.SDO_DIM_ELEMENT as the object cache lays it out, and its indicators.
struct SdoDimElement {
  // These members mirror the attribute order of the database type: name, lower bound, upper bound,
  // tolerance. OCI hands back a raw pointer that take_dimensions casts to this struct, so
  // reordering or inserting a member would make it read the wrong bytes.
  OCIString* name;
  OCINumber lower, upper, tolerance;
};
// The first indicator is for the element as a whole; the others follow the attributes of
// SdoDimElement one for one, in the same order.
struct SdoDimElementInd {
  OCIInd self, name, lower, upper, tolerance;
};

// The fetch buffers add one more character for the terminator.
constexpr int32_t kNameChars = 31;  // the table and column names fetched
// Also bounds the fixed arrays of the insert, so a larger value needs a matching
// OraSdoMetadata::dims.
constexpr int32_t kMaxDims = 4;     // an SDO_DIM_ARRAY's most

// Strips one surrounding pair of double quotes, so "Roads" in quotes becomes Roads with its case
// kept. Null gives an empty string, and a lone quote character stays because two are needed.
std::u16string without_quotes(const VYRWCHAR* s) {
  std::u16string t(s ? s : u"");
  if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = t.substr(1, t.size() - 2);
  return t;
}

// Copies the statement's error to the instance, where it outlives the statement the caller is
// about to free. The caller gets only the general I/O code; the Oracle number is found in the
// instance's error and the log.
int bind_failed(DB_INSTANCE* inst, DB_VYA* vya, const char* function) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_instance_set_dbms_error(inst, &e);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Bind Error (%d)\n", function, e.code);
  return QO_DB_IO_ERROR;
}

// The indicator is tested first because the number's bytes mean nothing for a NULL attribute. A
// number that cannot be converted also counts as 0, so a bound of 0 does not prove that the row
// held one.
double number_or_zero(DB_INSTANCE* inst, const OCINumber& n, OCIInd ind) {
  double d = 0;
  if (ind == OCI_IND_NULL || db_number_to_double(inst, &n, &d) != OCI_SUCCESS) return 0;
  return d;
}

// The elements of a fetched DIMINFO into the record.
int take_dimensions(DB_INSTANCE* inst, OCIColl* dims, OraSdoMetadata* out) {
  int32_t size = 0;
  if (db_coll_size(inst, dims, &size) != OCI_SUCCESS) return QO_DB_IO_ERROR;
  // Must come before the loop, which writes out->dims[i] without a further check.
  if (size > kMaxDims) return QO_DB_IO_ERROR;  // no SDO_DIM_ARRAY holds more
  out->count = 0;
  for (int32_t i = 0; i < size; ++i) {
    void* elem = nullptr;
    void* ind = nullptr;
    boolean exists = 0;
    // Collection indexes start at 0 here. A missing element is treated like a failed call, since
    // skipping it would shift the later dimensions.
    if (OCICollGetElem(inst->own.environment, inst->own.error, dims, i, &exists, &elem, &ind) != OCI_SUCCESS ||
        !exists)
      return QO_DB_IO_ERROR;
    const auto* e = static_cast<const SdoDimElement*>(elem);
    const auto* ei = static_cast<const SdoDimElementInd*>(ind);
    OraSdoDimension& d = out->dims[i];
    d.name[0] = 0;
    // A NULL name leaves the empty string set just above; the string handle is read only when the
    // indicator allows it.
    if (ei->name != OCI_IND_NULL) {
      if (int rc = db_string_to_wstr(inst, e->name, d.name, kSdoDimNameLen)) return rc;
    }
    d.lower = number_or_zero(inst, e->lower, ei->lower);
    d.upper = number_or_zero(inst, e->upper, ei->upper);
    d.tolerance = number_or_zero(inst, e->tolerance, ei->tolerance);
    // Grows with each finished element, so the count never covers one that is half read. On
    // failure the select sets it back to 0.
    out->count = i + 1;
  }
  return 0;
}

}  // namespace

int db_sqltype_create_sdo_geom_metadata_table(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The table is unqualified and so lands in the connected user's schema. It has no srid column,
  // in line with the insert, which names srid only from kSdoSridRelease on.
  const std::u16string sql = std::u16string(u"CREATE TABLE sdo_geom_metadata ") + u"(table_name NVARCHAR2(32), " +
                             u"column_name NVARCHAR2(32), " + u"diminfo MDSYS.SDO_DIM_ARRAY)";
  // CREATE TABLE commits in Oracle, so work pending on this connection is committed too.
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  // ORA-00955 means the name is already in use, which makes a repeated call succeed.
  if (rc == 0 || rc == 955) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error creating SDO_GEOM_METATADATA table\n");
  return rc;
}

// Removes the row for a table and column from the connected user's metadata. The release picks the
// target and is not looked up here: 0 would choose the old SDO_GEOM_METADATA table.
int db_sqltype_delete_sdo_geom_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        int32_t release) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  const std::u16string target = release >= kSdoViewsRelease ? u"USER_SDO_GEOM_METADATA" : u"SDO_GEOM_METADATA";
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"DELETE FROM " + target + u" WHERE table_name = :table_name AND column_name = :column_name");
  if (rc == 0) rc = c.setWString(1, 0, table);
  if (rc == 0) rc = c.setWString(2, 0, column);
  if (rc == 0) rc = c.execute();
  // No metadata table means there is no row to remove, so that counts as done.
  if (rc == 0 || rc == QO_TABLE_NOEXIST) return 0;
  // Prefers Oracle's own positive error number and falls back to the library's code when the
  // cursor recorded none.
  return c.lastError().native ? int(c.lastError().native) : rc;
}

// Answers 1 only when the dictionary query yields a row. Null arguments and failed queries give 0,
// the same as "not a view", so a caller cannot tell them apart from the result.
int db_is_object_view(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name) {
  if (!inst || !owner || !name) return 0;
  std::u16string o(owner), n(name);
  if (o.size() >= 2 && o.front() == u'"' && o.back() == u'"') o = o.substr(1, o.size() - 2);
  // Longer names are cut to 159 characters rather than refused.
  if (n.size() > 159) n.resize(159);
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  if (rc == 0) rc = c.setWString(1, 0, o.c_str());
  if (rc == 0) rc = c.setWString(2, 0, n.c_str());
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 1;
  // Finding no row is the ordinary negative answer and is not logged; other failures are.
  if (rc != QO_NO_MORE_ROWS)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_object_view::OCI Exec/Fetch error (%d).\n", rc);
  return 0;
}

// Reads one column's metadata row into `out`. A release of 0 is looked up first. Once the pointers
// are accepted, a failure leaves count and srid at 0; a missing row or metadata table gives
// QO_NO_METADATA.
int db_sqltype_select_sdo_geom_metadata(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                        const VYRWCHAR* column, int32_t release, OraSdoMetadata* out) {
  if (!inst || !table || !column || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  const std::u16string user = db_connected_user(inst);
  // An absent or empty owner means the connected user. This one flag decides the view, the OWNER
  // condition, the number of binds and whether the owner is bound, and these must stay in step.
  const bool current = !owner || !owner[0] || db_compare_names(inst, owner, user.c_str()) == 0;
  if (release == 0) {
    if (int rc = db_get_dbms_release(inst, &release)) return rc;
  }
  const bool with_srid = release >= kSdoSridRelease;
  const std::u16string source = release < kSdoViewsRelease ? u"SDO_GEOM_METADATA"
                                : current                  ? u"USER_SDO_GEOM_METADATA"
                                                           : u"ALL_SDO_GEOM_METADATA";
  // The select list order is fixed by the defines below: positions 1 to 3 are table, column and
  // diminfo, and srid is 4 when the release has it.
  std::u16string sql = u"SELECT table_name,column_name,diminfo " + std::u16string(with_srid ? u",srid" : u" ") +
                       u" FROM " + source + u"             WHERE ";
  if (!current) sql += u"OWNER = UPPER(:owner_name) AND ";
  sql += u"TABLE_NAME = UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";

  OCIType* tdo = nullptr;
  // ORA-04043 says the type does not exist, as where Oracle Spatial is not installed; it is turned
  // into the general I/O code.
  if (int rc = db_type_get_tdo(inst, "MDSYS.SDO_DIM_ARRAY", &tdo)) return rc == 4043 ? QO_DB_IO_ERROR : rc;
  void* dims = nullptr;
  // The collection is created before the statement because the define at position 3 fetches into
  // it. From here on the function must reach the db_object_free at its end, so later failures set
  // rc instead of returning.
  if (db_object_new(inst, OCI_TYPECODE_VARRAY, tdo, &dims) != OCI_SUCCESS || !dims) {
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    db_instance_set_dbms_error(inst, &e);
    return QO_DB_IO_ERROR;
  }
  DB_VYA vya;
  db_vya_init(inst, &vya);
  // These counts must equal the defines and binds made below: with an srid and another owner, 4
  // and 3; without either, 3 and 2.
  vya.define_count = with_srid ? 4 : 3;
  vya.bind_count = current ? 2 : 3;
  VYRWCHAR got_table[kNameChars + 1] = {}, got_column[kNameChars + 1] = {};
  int32_t srid = 0;
  // Starting at -1 makes srid read as NULL unless the fetch says otherwise.
  int16_t srid_ind = -1, table_ind = 0, column_ind = 0;
  void* dims_ind = nullptr;
  // Copies that the binds point into, so they must live until the execute.
  std::u16string owner_bound = without_quotes(owner), table_bound(table), column_bound(column);
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) {
    int brc = db_vya_define_by_pos(&vya, 1, got_table, sizeof got_table, SQLT_STR, &table_ind, nullptr, nullptr);
    if (brc == 0)
      brc = db_vya_define_by_pos(&vya, 2, got_column, sizeof got_column, SQLT_STR, &column_ind, nullptr, nullptr);
    if (brc == 0) brc = db_vya_define_object(&vya, 3, tdo, &dims, SQLT_NTY, &dims_ind);
    if (brc == 0 && with_srid)
      brc = db_vya_define_by_pos(&vya, 4, &srid, sizeof srid, SQLT_INT, &srid_ind, nullptr, nullptr);
    auto bind = [&](const char* name, std::u16string& v) {
      // The length is in bytes and includes the terminator: a five-character name binds (5 + 1) *
      // 2 = 12 bytes.
      return db_vya_bind_by_name(&vya, name, v.data(), int32_t((v.size() + 1) * 2), SQLT_STR, nullptr, nullptr);
    };
    if (brc == 0 && !current) brc = bind(":owner_name", owner_bound);
    if (brc == 0) brc = bind(":table_name", table_bound);
    if (brc == 0) brc = bind(":column_name", column_bound);
    if (brc != 0) rc = bind_failed(inst, &vya, "db_sqltype_select_sdo_geom_metadata");
  }
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    // ORA-01403, no data found: the column has no metadata row.
    if (rc == 1403) {
      rc = QO_NO_METADATA;
    } else if (rc == QO_TABLE_NOEXIST) {
      // Without Oracle Spatial's tables there is no metadata; any other failure is the
      // caller's to see, so that it never writes a row over one it could not read.
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Table %U column %U does not exist in the local SDO_GEOM_METADATA table\n", table, column);
      rc = QO_NO_METADATA;
    }
  }
  // A NULL diminfo is not a failure: the call returns 0 with count 0, so callers must check the
  // count before using dims.
  if (rc == 0 && !(dims_ind && *static_cast<OCIInd*>(dims_ind) == OCI_IND_NULL))
    rc = take_dimensions(inst, static_cast<OCIColl*>(dims), out);
  if (rc == 0) {
    vyr::core::wcopy(out->owner, QO_LAYER_NAME_LEN, owner ? std::u16string_view(owner) : std::u16string_view());
    vyr::core::wcopy(out->table, QO_LAYER_TABLE_LEN, got_table);
    vyr::core::wcopy(out->column, QO_LAYER_NAME_LEN, got_column);
    // A NULL srid and a release without the column both read as 0.
    out->srid = with_srid && srid_ind != -1 ? srid : 0;
  } else {
    out->count = 0;
    out->srid = 0;
  }
  // The statement goes first, as its define still refers to the collection.
  db_vya_free(&vya);
  db_object_free(inst, dims);
  return rc;
}

// Adds a row without looking for an existing one. The release must be the real one: 0 is not
// looked up here and would choose the old table without an srid. The result may be a positive
// Oracle code from the execute.
int db_sqltype_insert_sdo_geom_metadata(DB_INSTANCE* inst, const OraSdoMetadata* m, int32_t release) {
  if (!inst || !m) return QO_INVALID_POINTER;
  if (m->count < 2 || m->count > kMaxDims) return QO_INVALID_PARAM_VALUE;
  const bool with_srid = release >= kSdoSridRelease;
  const std::u16string target = release < kSdoViewsRelease ? u"SDO_GEOM_METADATA" : u"USER_SDO_GEOM_METADATA";
  const std::u16string columns = with_srid ? u"table_name,column_name,srid,diminfo" : u"table_name,column_name,diminfo";
  // First placeholder of the dimensions, after table, column and perhaps srid. Each dimension
  // takes four, so with an srid the first uses :4 to :7 and the second :8 to :11.
  int next = with_srid ? 4 : 3;
  std::u16string values = with_srid ? u":1,:2,:3," : u":1,:2,";
  values += u"MDSYS.SDO_DIM_ARRAY(";
  for (int32_t i = 0; i < m->count; ++i, next += 4) {
    if (i == 1) values += u",";
    if (i >= 2) values += u" ,";
    values += u"MDSYS.SDO_DIM_ELEMENT(:" + vyr::core::widen(std::to_string(next)) + u",:" +
              vyr::core::widen(std::to_string(next + 1)) + u",:" + vyr::core::widen(std::to_string(next + 2)) +
              u",:" + vyr::core::widen(std::to_string(next + 3)) + u")";
  }
  values += u")";
  const std::u16string sql = u"INSERT INTO " + target + u" (" + columns + u") VALUES (" + values + u")";

  DB_VYA vya;
  db_vya_init(inst, &vya);
  // Two dimensions with an srid need 3 + 4 * 2 = 11 binds, the last being :11 in the text above.
  vya.bind_count = (with_srid ? 3 : 2) + 4 * m->count;
  std::u16string table(m->table), column(m->column);
  // Declared outside the bind loop because the binds keep addresses into these arrays, which the
  // execute reads.
  std::u16string names[kMaxDims];
  double numbers[kMaxDims][3];
  int32_t srid = m->srid;
  // An srid of 0 or below is stored as NULL, which the select reads back as 0.
  int16_t srid_ind = m->srid > 0 ? 0 : -1;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) {
    // Binding runs by position, so the calls must follow the placeholder order: table, column,
    // srid, then name, lower, upper and tolerance for each dimension.
    int32_t pos = 1;
    auto text = [&](std::u16string& v) {
      return db_vya_bind_by_pos(&vya, pos++, v.data(), int32_t((v.size() + 1) * 2), SQLT_STR, nullptr, nullptr);
    };
    int brc = text(table);
    if (brc == 0) brc = text(column);
    if (brc == 0 && with_srid) brc = db_vya_bind_by_pos(&vya, pos++, &srid, sizeof srid, SQLT_INT, &srid_ind, nullptr);
    for (int32_t i = 0; brc == 0 && i < m->count; ++i) {
      names[i] = m->dims[i].name;
      numbers[i][0] = m->dims[i].lower;
      numbers[i][1] = m->dims[i].upper;
      numbers[i][2] = m->dims[i].tolerance;
      brc = text(names[i]);
      for (int k = 0; brc == 0 && k < 3; ++k)
        brc = db_vya_bind_by_pos(&vya, pos++, &numbers[i][k], sizeof(double), SQLT_FLT, nullptr, nullptr);
    }
    if (brc != 0) rc = bind_failed(inst, &vya, "db_sqltype_insert_sdo_geom_metadata");
  }
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  db_vya_free(&vya);
  return rc;
}

int db_sqltype_replace_sdo_geom_metadata(DB_INSTANCE* inst, const OraSdoMetadata* m, int32_t release) {
  if (!inst || !m) return QO_INVALID_POINTER;
  // The old row has to go first, because Oracle's metadata view refuses a second row for the same
  // table and column. If the delete fails, nothing is inserted.
  if (int rc = db_sqltype_delete_sdo_geom_metadata(inst, m->table, m->column, release)) return rc;
  return db_sqltype_insert_sdo_geom_metadata(inst, m, release);
}

int db_sdo_third_dim_is_measure(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t gtype) {
  switch (gtype) {
    // The hundreds digit of an Oracle gtype gives the position of the measure dimension: 3302 is a
    // three-dimensional line whose third ordinate is the measure. No query is needed for these.
    case 3301: case 3302: case 3303: case 3305: case 3306: case 3307: return 1;
    default: break;
  }
  OraSdoMetadata m;
  // Release 0 lets the select find it out. Metadata that cannot be read, or has only two
  // dimensions, counts as "not a measure".
  if (db_sqltype_select_sdo_geom_metadata(inst, owner, table, column, 0, &m) != 0 || m.count < 3) return 0;
  return std::u16string_view(m.dims[2].name) == u"M" ? 1 : 0;
}

// Finds the registered table's layer by its qualified name and copies that layer's metadata row to
// the adds table, with kSdoDeltaMarker as the marker.
int db_sqltype_add_delta_metadata(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* adds_table,
                                  int32_t release) {
  if (!inst || !reg || !adds_table) return QO_INVALID_POINTER;
  VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
  if (int rc = DB_table_make_name(nullptr, reg->owner, reg->table_name, name)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name, nullptr, nullptr, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  return db_sqltype_copy_layer_metadata(inst, layer, adds_table, kSdoDeltaMarker, release);
}

// Writes a second row that keeps the layer's column, srid, bounds and tolerances but names another
// table. The source is read under the layer's owner, while the insert goes to the connected user's
// own metadata.
int db_sqltype_copy_layer_metadata(DB_INSTANCE* inst, const QO_LAYER* layer, const VYRWCHAR* table,
                                   const char16_t* marker, int32_t release) {
  if (!inst || !layer || !table || !marker) return QO_INVALID_POINTER;
  OraSdoMetadata m;
  if (int rc = db_sqltype_select_sdo_geom_metadata(inst, layer->owner, layer->table_name, layer->spatial_column,
                                                   release, &m))
    return rc;
  // A table name that does not fit is refused, since a shortened one would describe a different
  // table.
  if (!vyr::core::wcopy_fit(m.table, QO_LAYER_TABLE_LEN, table)) return QO_NAME_TOO_LONG;
  // Only the first two dimension names carry the marker. The third and fourth keep theirs, so a
  // measure named M is still recognised by db_sdo_third_dim_is_measure.
  for (int32_t i = 0; i < 2 && i < m.count; ++i) vyr::core::wcopy(m.dims[i].name, kSdoDimNameLen, marker);
  const int rc = db_sqltype_insert_sdo_geom_metadata(inst, &m, release);
  // Positive values are Oracle error numbers and are mapped to library codes; 0 and negative codes
  // pass through.
  return rc > 0 ? db_map_execute_error(inst, rc) : rc;
}

}  // namespace vyr::ora

extern "C" {

// The layer's metadata row goes where its registration says it has one.
int DB_layer_delete_sqltype_metadata(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
  int rc = DB_table_make_name(nullptr, layer->owner, layer->table_name, name);
  DB_REGINFO reg{};
  // The layer does not itself say whether it has a metadata row, so the registration is read
  // first; if that fails, nothing is deleted.
  if (rc == 0) rc = vyr::ora::db_registration_get_by_name(inst, name, &reg);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                     "reginfo not found for %U in DB_layer_delete_sqltype_metadata rc=%d \n", name, rc);
    return rc;
  }
  // Without the flag there is no row to remove, and that is success.
  if (!(reg.object_flags & vyr::ora::kRegHasSdoMetadata)) return 0;
  return vyr::ora::db_sqltype_delete_sdo_geom_metadata(inst, layer->table_name, layer->spatial_column,
                                                       inst->dbms_release);
}

}  // extern "C"
