// SDO_GEOMETRY objects read into the plain record and filled from it.
#include "sdo/ora_sdo_object.h"

#include <cmath>
#include <limits>
#include <vector>

#include "statement/ora_error.h"
#include "statement/ora_objects.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// An OCI failure kept in the instance, answered as -51.
int oci_failed(DB_INSTANCE* inst) {
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

bool null_collection(const OCIArray* c, OCIInd ind) { return !c || ind == OCI_IND_NULL; }

int collection_size(DB_INSTANCE* inst, const OCIArray* c, int32_t* size) {
  *size = 0;
  return db_coll_size(inst, c, size) ? oci_failed(inst) : 0;
}

// The numbers of a collection, NULL elements flagged; one array call from release 13,
// element by element before.
int read_numbers(DB_INSTANCE* inst, const OCIArray* c, int32_t release, std::vector<double>* values,
                 std::vector<bool>* nulls) {
  int32_t size = 0;
  if (int rc = collection_size(inst, c, &size)) return rc;
  values->assign(static_cast<size_t>(size), 0);
  nulls->assign(static_cast<size_t>(size), false);
  if (size == 0) return 0;
  if (release >= 13) {
    std::vector<void*> elements(static_cast<size_t>(size)), inds(static_cast<size_t>(size));
    int32_t exists = 0;
    uint32_t count = static_cast<uint32_t>(size);
    if (db_coll_get_elem_array(inst, c, 0, &exists, elements.data(), inds.data(), &count)) return oci_failed(inst);
    if (!exists || count != static_cast<uint32_t>(size)) return QO_INVALID_SHAPE;
    for (int32_t i = 0; i < size; ++i) {
      const bool null = !elements[i] || (inds[i] && *static_cast<OCIInd*>(inds[i]) == OCI_IND_NULL);
      (*nulls)[i] = null;
      if (!null && db_number_to_double(inst, static_cast<const OCINumber*>(elements[i]), &(*values)[i]))
        return oci_failed(inst);
    }
    return 0;
  }
  for (int32_t i = 0; i < size; ++i) {
    int32_t exists = 0, is_null = 0;
    void* element = nullptr;
    if (db_coll_get_elem(inst, c, i, &exists, &element, &is_null)) return oci_failed(inst);
    if (!exists) return QO_INVALID_SHAPE;
    (*nulls)[i] = is_null || !element;
    if (!(*nulls)[i] && db_number_to_double(inst, static_cast<const OCINumber*>(element), &(*values)[i]))
      return oci_failed(inst);
  }
  return 0;
}

}  // namespace

int32_t db_sdo_gtype_type(int32_t gtype) {
  if (gtype < 2000) return -1;
  if (gtype < 3000) return gtype - 2000;
  if (gtype < 4000) return gtype - 3000 > 300 ? gtype - 3300 : gtype - 3000;
  if (gtype >= 4301 && gtype <= 4399) return gtype - 4300;
  return gtype - 4000 > 400 ? gtype - 4400 : gtype - 4000;
}

bool db_sdo_gtype_has_z(int32_t gtype) { return gtype >= 3000 && (gtype >= 4000 || gtype <= 3300); }
bool db_sdo_gtype_has_m(int32_t gtype) { return gtype >= 3000 && (gtype >= 4000 || gtype > 3300); }

int db_sdo_read_gtype_type(DB_INSTANCE* inst, const SdoGeometryImage* value, int32_t* gtype, int32_t* type) {
  *gtype = 0;
  *type = -1;
  if (db_number_to_int(inst, &value->gtype, 1, gtype)) return oci_failed(inst);
  *type = db_sdo_gtype_type(*gtype);
  return *type < 0 ? QO_GEOMETRY_TYPE_UNKNOWN : 0;
}

int db_sdo_read_point(DB_INSTANCE* inst, const SdoGeometryImage* value, const SdoGeometryIndicator* ind,
                      bool layer_z, SdoGEOMETRY* record) {
  if (ind->x == OCI_IND_NULL || ind->y == OCI_IND_NULL) return QO_INVALID_SHAPE;
  if (db_number_to_double(inst, &value->point.x, &record->point_x) ||
      db_number_to_double(inst, &value->point.y, &record->point_y))
    return oci_failed(inst);
  record->point_z = 0;
  if (layer_z && ind->z != OCI_IND_NULL && db_number_to_double(inst, &value->point.z, &record->point_z))
    return oci_failed(inst);
  if (int rc = db_sdo_reserve(record, 1, 0)) return rc;
  record->elements[0] = 1, record->elements[1] = sdoPOINT, record->elements[2] = 1;
  record->element_count = 1;
  record->ordinate_count = 0;
  return 0;
}

int db_sdo_read_elem_info(DB_INSTANCE* inst, const SdoGeometryImage* value, SdoGEOMETRY* record) {
  std::vector<double> values;
  std::vector<bool> nulls;
  if (int rc = read_numbers(inst, value->elem_info, 13, &values, &nulls)) return rc;
  if (values.size() % 3 != 0 || values.size() / 3 > static_cast<size_t>(INT32_MAX / 3)) return QO_GEOMETRY_TYPE_UNKNOWN;
  const int32_t n = static_cast<int32_t>(values.size() / 3);
  if (int rc = db_sdo_reserve(record, n, 0)) return rc;
  for (size_t i = 0; i < values.size(); ++i) {
    if (nulls[i] || !(std::fabs(values[i]) <= INT32_MAX)) return QO_GEOMETRY_TYPE_UNKNOWN;
    record->elements[i] = static_cast<int32_t>(values[i]);
  }
  record->element_count = n;
  return 0;
}

int db_sdo_read_ordinates(DB_INSTANCE* inst, const SdoGeometryImage* value, int32_t release, SdoGEOMETRY* record) {
  std::vector<double> values;
  std::vector<bool> nulls;
  if (int rc = read_numbers(inst, value->ordinates, release, &values, &nulls)) return rc;
  const int32_t size = static_cast<int32_t>(values.size());
  const int32_t d = db_sdo_dims(record->gtype) ? db_sdo_dims(record->gtype) : 2;
  if (int rc = db_sdo_reserve(record, record->element_count, size)) return rc;
  // Each element's ordinates up to the next element's offset; etype 0 drops them.
  int32_t copied = 0, kept = 0;
  for (int32_t i = 0; i < record->element_count; ++i) {
    int32_t* t = record->elements + i * 3;
    const int32_t first = t[0] - 1;
    const int32_t stop = i + 1 < record->element_count ? record->elements[(i + 1) * 3] - 1 : size;
    if (first < 0 || first > size || stop < first || stop > size) return QO_GEOMETRY_TYPE_UNKNOWN;
    const int32_t etype = t[1];
    if (etype == 0) continue;
    const int32_t offset = copied + 1;
    for (int32_t o = first; o < stop; ++o) {
      if (nulls[o] && (o - first) % d < 2) return QO_INVALID_SHAPE;
      record->ordinates[copied++] = nulls[o] ? std::numeric_limits<double>::quiet_NaN() : values[o];
    }
    int32_t* out = record->elements + kept * 3;
    out[1] = t[1], out[2] = t[2];
    out[0] = offset;
    ++kept;
  }
  record->element_count = kept;
  record->ordinate_count = copied;
  return 0;
}

bool db_sdo_is_empty_point(const SdoGEOMETRY* r) {
  if (db_sdo_gtype_type(r->gtype) != 1 || r->element_count != 2) return false;
  const int32_t* e = r->elements;
  return e[0] == 1 && e[1] == 0 && e[2] == kSdoEmptyInterpretation && e[3] == 1 && e[4] == 1 && e[5] == 1;
}

int db_sdo_read_value(DB_INSTANCE* inst, const SdoGeometryImage* value, const SdoGeometryIndicator* ind,
                      const SdoReadOptions& o, SdoGEOMETRY* record) {
  db_sdo_header_clear(record);
  record->has_z = o.layer_z;
  record->has_measures = o.layer_m;
  if (!value || !ind || ind->self == OCI_IND_NULL) return kSdoValueNull;
  const bool no_elements = null_collection(value->elem_info, ind->elem_info);
  const bool no_point = ind->point == OCI_IND_NULL;
  int32_t elements = 0;
  if (!no_elements)
    if (int rc = collection_size(inst, value->elem_info, &elements)) return rc;
  if (ind->gtype == OCI_IND_NULL || (no_point && elements == 0)) return kSdoValueEmpty;
  if (ind->srid != OCI_IND_NULL && db_number_to_int(inst, &value->srid, 1, &record->srid)) return oci_failed(inst);
  int32_t type = 0;
  if (int rc = db_sdo_read_gtype_type(inst, value, &record->gtype, &type)) return rc;
  if (type == 1 && elements == 6) {
    if (int rc = db_sdo_read_elem_info(inst, value, record)) return rc;
    if (db_sdo_is_empty_point(record)) return kSdoValueEmpty;
  }
  if (type == 1 && !no_point) return db_sdo_read_point(inst, value, ind, o.layer_z, record);
  if (no_elements) return kSdoValueEmpty;
  if (int rc = db_sdo_read_elem_info(inst, value, record)) return rc;
  if (null_collection(value->ordinates, ind->ordinates)) {
    record->ordinate_count = 0;
    return 0;
  }
  return db_sdo_read_ordinates(inst, value, o.release, record);
}

namespace {

// An append's failure: Oracle's collection-bound errors are their own product code.
int append_failed(DB_INSTANCE* inst, int32_t oracle) {
  oci_failed(inst);
  if (oracle == 22160 || oracle == 22165) {
    inst->common.xerr.code = QO_COLLECTION_TOO_LARGE;
    return QO_COLLECTION_TOO_LARGE;
  }
  return QO_DB_IO_ERROR;
}

int append_number(DB_INSTANCE* inst, double v, OCIArray* c) {
  OCINumber n;
  if (db_number_from_double(inst, v, &n)) return oci_failed(inst);
  if (int32_t oracle = db_coll_append(inst, &n, c)) return append_failed(inst, oracle);
  return 0;
}

}  // namespace

int db_sqltype_buffer_element2(DB_INSTANCE* inst, const SdoGEOMETRY* r, const SdoRowOptions& o,
                               SdoGeometryImage* value, SdoGeometryIndicator* ind) {
  ind->self = OCI_IND_NOTNULL;
  ind->gtype = OCI_IND_NOTNULL;
  if (db_number_from_int(inst, r->gtype, 1, &value->gtype)) return oci_failed(inst);
  const int32_t type = db_sdo_gtype_type(r->gtype);
  auto empty_collections = [&]() {
    if (!o.dirty) return 0;
    if (db_coll_clear(inst, value->elem_info) || db_coll_clear(inst, value->ordinates)) return oci_failed(inst);
    return 0;
  };
  auto set_srid = [&]() {
    ind->srid = o.srid == 0 ? OCI_IND_NULL : OCI_IND_NOTNULL;
    if (o.srid != 0 && db_number_from_int(inst, o.srid, 1, &value->srid)) return oci_failed(inst);
    return 0;
  };
  if (type == 0) {
    ind->srid = ind->point = ind->x = ind->y = ind->z = OCI_IND_NULL;
    ind->elem_info = ind->ordinates = OCI_IND_NULL;
    return 0;
  }
  const int32_t d = db_sdo_dims(r->gtype) ? db_sdo_dims(r->gtype) : 2;
  const bool one_point = r->element_count == 1 && r->ordinate_count == 1;
  const bool use_point = (o.point_mode && type == 1 && !o.layer_m && !db_sdo_is_empty_point(r)) ||
                         (!o.point_mode && o.direct_dml && one_point && type == 1 && !r->has_measures);
  if (use_point) {
    if (int rc = empty_collections()) return rc;
    if (db_number_from_double(inst, r->point_x, &value->point.x) ||
        db_number_from_double(inst, r->point_y, &value->point.y))
      return oci_failed(inst);
    ind->point = ind->x = ind->y = OCI_IND_NOTNULL;
    ind->z = OCI_IND_NULL;
    if (o.layer_z && r->has_z) {
      if (db_number_from_double(inst, r->point_z, &value->point.z)) return oci_failed(inst);
      ind->z = OCI_IND_NOTNULL;
    }
    ind->elem_info = ind->ordinates = OCI_IND_NULL;
    return set_srid();
  }
  if (int rc = empty_collections()) return rc;
  for (int32_t i = 0; i < r->element_count * 3; ++i)
    if (int rc = append_number(inst, r->elements[i], value->elem_info)) return rc;
  // A point value's record counts its vertex; every other counts its doubles.
  const int32_t vertices = type == 1 && r->ordinate_count == 1 ? 1 : r->ordinate_count / d;
  const int32_t z_at = r->has_z ? 2 : -1;
  const int32_t m_at = r->has_measures ? (r->has_z ? 3 : 2) : -1;
  for (int32_t v = 0; v < vertices; ++v) {
    const double* at = r->ordinates + static_cast<size_t>(v) * d;
    if (int rc = append_number(inst, at[0], value->ordinates)) return rc;
    if (int rc = append_number(inst, at[1], value->ordinates)) return rc;
    struct Extra {
      bool wanted;
      int32_t at;
      const char* nan_message;
    } extras[] = {{o.layer_z, z_at, "db_sqltype_buffer_element2::ELEVATION IS A NaN.\n"},
                  {o.layer_m, m_at, "db_sqltype_buffer_element2::MEASURE IS A NaN.\n"}};
    for (const Extra& e : extras) {
      if (!e.wanted) continue;
      const double x = e.at >= 0 && e.at < d ? at[e.at] : 0;
      if (std::isnan(x)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, e.nan_message);
        if (int32_t oracle = db_coll_append_null(inst, value->ordinates)) return append_failed(inst, oracle);
      } else if (int rc = append_number(inst, x, value->ordinates)) {
        return rc;
      }
    }
  }
  ind->point = ind->x = ind->y = ind->z = OCI_IND_NULL;
  ind->elem_info = ind->ordinates = OCI_IND_NOTNULL;
  return set_srid();
}

int db_sdo_window_components_new(DB_INSTANCE* inst, SdoWindowComponents* w) {
  *w = SdoWindowComponents{};
  OCIType* elem = nullptr;
  OCIType* ords = nullptr;
  if (db_type_get_tdo(inst, "MDSYS.SDO_ELEM_INFO_ARRAY", &elem) || db_type_get_tdo(inst, "MDSYS.SDO_ORDINATE_ARRAY", &ords))
    return QO_DB_IO_ERROR;
  void* a = nullptr;
  void* b = nullptr;
  if (db_object_new(inst, OCI_TYPECODE_VARRAY, elem, &a) || db_object_new(inst, OCI_TYPECODE_VARRAY, ords, &b)) {
    if (a) db_object_free(inst, a);
    return oci_failed(inst);
  }
  w->elem_info = static_cast<OCIArray*>(a);
  w->ordinates = static_cast<OCIArray*>(b);
  return 0;
}

void db_sdo_window_components_free(DB_INSTANCE* inst, SdoWindowComponents* w) {
  if (w->elem_info) db_object_free(inst, w->elem_info);
  if (w->ordinates) db_object_free(inst, w->ordinates);
  w->elem_info = w->ordinates = nullptr;
}

int db_sqltype_buffer_element(DB_INSTANCE* inst, const SdoGEOMETRY* r, const SdoWindowOptions& o,
                              SdoWindowComponents* w) {
  w->gtype = r->gtype;
  w->srid = o.srid;
  w->srid_ind = o.srid < 1 ? -1 : 0;
  if (db_coll_clear(inst, w->elem_info) || db_coll_clear(inst, w->ordinates)) return oci_failed(inst);
  const int32_t type = db_sdo_gtype_type(r->gtype);
  if (type == 0) {
    w->gtype_ind = o.release >= 10 ? -1 : 0;
    w->srid_ind = -1;
    w->elem_info_ind = w->ordinates_ind = OCI_IND_NULL;
    return 0;
  }
  bool keep_z = o.layer_z, keep_m = o.layer_m;
  if (o.release >= 15 && o.filter_mode && (o.layer_z || o.layer_m) && o.window_dims != -1) {
    keep_m = false;
    if (o.window_dims != 1) keep_z = false;
  }
  for (int32_t i = 0; i < r->element_count * 3; ++i)
    if (int rc = append_number(inst, r->elements[i], w->elem_info)) return rc;
  const int32_t d = db_sdo_dims(r->gtype) ? db_sdo_dims(r->gtype) : 2;
  const int32_t vertices = type == 1 && r->ordinate_count == 1 ? 1 : r->ordinate_count / d;
  const int32_t z_at = d >= 3 && r->has_z ? 2 : -1;
  const int32_t m_at = d == 4 ? 3 : (d == 3 && !r->has_z && r->has_measures ? 2 : -1);
  for (int32_t v = 0; v < vertices; ++v) {
    const double* at = r->ordinates + static_cast<size_t>(v) * d;
    if (int rc = append_number(inst, at[0], w->ordinates)) return rc;
    if (int rc = append_number(inst, at[1], w->ordinates)) return rc;
    struct Extra {
      bool wanted;
      int32_t at;
      const char* nan_message;
    } extras[] = {{keep_z, z_at, "db_sqltype_buffer_element::ELEVATION IS A NaN.\n"},
                  {keep_m, m_at, "db_sqltype_buffer_element::MEASURE IS A NaN.\n"}};
    for (const Extra& e : extras) {
      if (!e.wanted) continue;
      const double x = e.at >= 0 ? at[e.at] : 0;
      if (std::isnan(x)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, e.nan_message);
        if (int32_t oracle = db_coll_append_null(inst, w->ordinates)) return append_failed(inst, oracle);
      } else if (int rc = append_number(inst, x, w->ordinates)) {
        return rc;
      }
    }
  }
  w->gtype_ind = 0;
  w->elem_info_ind = w->ordinates_ind = OCI_IND_NOTNULL;
  return 0;
}

int db_sdo_bind_ql_filter_columns(DB_INSTANCE* inst, DB_VYA* v, SdoWindowComponents* w) {
  OCIType* elem = nullptr;
  OCIType* ords = nullptr;
  int rc = db_type_get_tdo(inst, "MDSYS.SDO_ELEM_INFO_ARRAY", &elem);
  if (rc == 0) rc = db_type_get_tdo(inst, "MDSYS.SDO_ORDINATE_ARRAY", &ords);
  if (rc == 0) rc = db_vya_bind_by_name(v, ":gtype1", &w->gtype, sizeof w->gtype, SQLT_INT, &w->gtype_ind, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(v, ":srid1", &w->srid, sizeof w->srid, SQLT_INT, &w->srid_ind, nullptr);
  w->elem_info_indp = &w->elem_info_ind;
  w->ordinates_indp = &w->ordinates_ind;
  if (rc == 0)
    rc = db_vya_bind_object(v, ":elem_info1", elem, reinterpret_cast<void**>(&w->elem_info), SQLT_NTY,
                            &w->elem_info_indp);
  if (rc == 0)
    rc = db_vya_bind_object(v, ":ordinates1", ords, reinterpret_cast<void**>(&w->ordinates), SQLT_NTY,
                            &w->ordinates_indp);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_sdo_bind_ql_filter_columns Bind Error (%d)\n", rc);
    return oci_failed(inst);
  }
  return 0;
}

bool db_sdo_append_bind_name(std::u16string* sql, const QO_LAYER* layer) {
  *sql += u":sdo1";
  return layer && (layer->eflags & (0x4 | 0x8 | 0x10 | 0x40000 | 0x80000)) == 0;
}

namespace {

int bind_geometry(DB_INSTANCE* inst, DB_VYA* v, const char* name, void** object, void** ind, const char* message,
                  bool define, int32_t position) {
  OCIType* tdo = nullptr;
  int rc = db_type_get_tdo(inst, kSdoGeometryType, &tdo);
  if (rc == 0)
    rc = define ? db_vya_define_object(v, position, tdo, object, SQLT_NTY, ind)
                : db_vya_bind_object(v, name, tdo, object, SQLT_NTY, ind);
  if (rc == 0) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, message, rc);
  return oci_failed(inst);
}

}  // namespace

int db_sqltype_bind_columns2(DB_INSTANCE* inst, DB_VYA* v, void** object, void** ind) {
  return bind_geometry(inst, v, ":sdo1", object, ind, "db_sqltype_bind_columns2 Bind Error (%d)\n", false, 0);
}

int db_sdo_bind_columns(DB_INSTANCE* inst, DB_VYA* v, int32_t attribute, void** object, void** ind) {
  const std::string name = ":a" + std::to_string(attribute);
  return bind_geometry(inst, v, name.c_str(), object, ind, "db_sdo_bind_columns Bind Error (%d)\n", false, 0);
}

int db_sdo_define_column(DB_INSTANCE* inst, DB_VYA* v, int32_t position, void** object, void** ind) {
  return bind_geometry(inst, v, nullptr, object, ind, "db_sdo_define_column Define Error (%d)\n", true, position);
}

}  // namespace vyr::ora
