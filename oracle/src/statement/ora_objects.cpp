#include "statement/ora_objects.h"

#include <cstring>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

OCIEnv* env(DB_INSTANCE* inst) { return inst ? inst->own.environment : nullptr; }
OCIError* err(DB_INSTANCE* inst) { return inst ? inst->own.error : nullptr; }

// Oracle's code of the connection's current error, for the calls that answer with it.
int32_t oracle_code(DB_INSTANCE* inst) {
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  return e.code ? e.code : QO_DB_IO_ERROR;
}

int32_t type_lookup(DB_INSTANCE* inst, const char* schema, const char* type, OCIType** out) {
  const std::u16string s = vyr::core::widen(schema ? schema : ""), t = vyr::core::widen(type);
  return OCITypeByName(env(inst), err(inst), inst->own.service, reinterpret_cast<const OraText*>(s.data()),
                       ub4(s.size() * 2), reinterpret_cast<const OraText*>(t.data()), ub4(t.size() * 2), nullptr, 0,
                       OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, out);
}

}  // namespace

int32_t db_type_get_tdo(DB_INSTANCE* inst, const char* type_name, OCIType** out) {
  if (!inst || !type_name || !out) return QO_INVALID_POINTER;
  *out = nullptr;
  const std::string name(type_name);
  const size_t dot = name.find('.');
  const std::string schema = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::string type = dot == std::string::npos ? name : name.substr(dot + 1);
  if (type_lookup(inst, schema.c_str(), type.c_str(), out) == OCI_SUCCESS) return 0;
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  db_instance_set_dbms_error(inst, &e);
  return e.code ? e.code : QO_DB_IO_ERROR;
}

int32_t db_type_by_name(DB_INSTANCE* inst, DB_VYA* vya, const char* schema, const char* type, OCIType** out) {
  if (!inst || !vya || !type || !out) return QO_INVALID_POINTER;
  *out = nullptr;
  const std::u16string s = vyr::core::widen(schema ? schema : ""), t = vyr::core::widen(type);
  const sword rc = OCITypeByName(vya->environment, vya->error ? vya->error : err(inst), vya->service,
                                 reinterpret_cast<const OraText*>(s.data()), ub4(s.size() * 2),
                                 reinterpret_cast<const OraText*>(t.data()), ub4(t.size() * 2), nullptr, 0,
                                 OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, out);
  if (rc == OCI_SUCCESS) return 0;
  return vya->error ? db_vya_map_status(vya, rc) : db_vya_map_instance_status(vya, rc);
}

int32_t db_object_new(DB_INSTANCE* inst, uint16_t typecode, OCIType* tdo, void** out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return OCIObjectNew(env(inst), err(inst), inst->own.service, typecode, tdo, nullptr, OCI_DURATION_SESSION, 0, out);
}

int32_t db_object_free(DB_INSTANCE* inst, void* object) {
  if (!inst) return QO_INVALID_POINTER;
  return OCIObjectFree(env(inst), err(inst), object, OCI_OBJECTFREE_FORCE);
}

int32_t db_string_assign(DB_INSTANCE* inst, const VYRWCHAR* text, size_t length, OCIString** string) {
  if (!inst || !string || (!text && length)) return QO_INVALID_POINTER;
  return OCIStringAssignText(env(inst), err(inst), reinterpret_cast<const OraText*>(text), ub4(length * 2), string);
}

int32_t db_object_get_ind(DB_INSTANCE* inst, void* object, void** ind) {
  if (!inst) return QO_INVALID_POINTER;
  return OCIObjectGetInd(env(inst), err(inst), object, ind);
}

int32_t db_number_from_int(DB_INSTANCE* inst, int32_t value, int32_t is_signed, OCINumber* out) {
  return OCINumberFromInt(err(inst), &value, sizeof value, is_signed ? OCI_NUMBER_SIGNED : OCI_NUMBER_UNSIGNED, out);
}

int32_t db_number_from_int64(DB_INSTANCE* inst, int64_t value, int32_t is_signed, OCINumber* out) {
  return OCINumberFromInt(err(inst), &value, sizeof value, is_signed ? OCI_NUMBER_SIGNED : OCI_NUMBER_UNSIGNED, out);
}

int32_t db_number_to_int(DB_INSTANCE* inst, const OCINumber* number, int32_t is_signed, int32_t* out) {
  return OCINumberToInt(err(inst), number, sizeof *out, is_signed ? OCI_NUMBER_SIGNED : OCI_NUMBER_UNSIGNED, out);
}

int32_t db_number_from_double(DB_INSTANCE* inst, double value, OCINumber* out) {
  OCINumberSetZero(err(inst), out);
  return OCINumberFromReal(err(inst), &value, sizeof value, out);
}

int32_t db_number_to_double(DB_INSTANCE* inst, const OCINumber* number, double* out) {
  return OCINumberToReal(err(inst), number, sizeof *out, out);
}

int32_t db_string_to_wstr(DB_INSTANCE* inst, const OCIString* string, VYRWCHAR* out, size_t capacity) {
  if (!out || capacity == 0) return QO_INVALID_POINTER;
  out[0] = 0;
  if (!string) return 0;
  const auto* text = reinterpret_cast<const VYRWCHAR*>(OCIStringPtr(env(inst), string));
  const size_t n = OCIStringSize(env(inst), string) / 2;
  if (n >= capacity) return QO_BUFFER_TOO_SMALL;
  if (n) std::memcpy(out, text, n * sizeof(VYRWCHAR));
  out[n] = 0;
  return 0;
}

int32_t db_coll_append(DB_INSTANCE* inst, const void* element, OCIColl* coll, const void* indicator) {
  if (OCICollAppend(env(inst), err(inst), element, indicator, coll) == OCI_SUCCESS) return 0;
  return oracle_code(inst);
}

int32_t db_coll_append_null(DB_INSTANCE* inst, OCIColl* coll) {
  OCINumber zero;
  OCINumberSetZero(err(inst), &zero);
  const OCIInd null_ind = OCI_IND_NULL;
  if (OCICollAppend(env(inst), err(inst), &zero, &null_ind, coll) == OCI_SUCCESS) return 0;
  return oracle_code(inst);
}

int32_t db_coll_append_ints(DB_INSTANCE* inst, const int32_t* values, int32_t count, OCIColl* coll) {
  if (count > 0 && !values) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < count; ++i) {
    OCINumber n;
    if (db_number_from_int(inst, values[i], 1, &n) != OCI_SUCCESS) return oracle_code(inst);
    if (OCICollAppend(env(inst), err(inst), &n, nullptr, coll) != OCI_SUCCESS) return oracle_code(inst);
  }
  return 0;
}

int32_t db_coll_clear(DB_INSTANCE* inst, OCIColl* coll) {
  sb4 size = 0;
  if (sword rc = OCICollSize(env(inst), err(inst), coll, &size); rc != OCI_SUCCESS) return rc;
  return OCICollTrim(env(inst), err(inst), size, coll);
}

int32_t db_coll_size(DB_INSTANCE* inst, const OCIColl* coll, int32_t* size) {
  sb4 n = 0;
  const sword rc = OCICollSize(env(inst), err(inst), coll, &n);
  if (size) *size = rc == OCI_SUCCESS ? n : 0;
  return rc;
}

int32_t db_coll_get_elem(DB_INSTANCE* inst, const OCIColl* coll, int32_t index, int32_t* exists, void** element,
                         int32_t* is_null) {
  boolean found = 0;
  void* ind = nullptr;
  const sword rc = OCICollGetElem(env(inst), err(inst), coll, index, &found, element, &ind);
  if (exists) *exists = rc == OCI_SUCCESS && found;
  if (is_null) *is_null = rc == OCI_SUCCESS && found && ind && *static_cast<OCIInd*>(ind) == OCI_IND_NULL;
  return rc;
}

int32_t db_coll_get_elem_array(DB_INSTANCE* inst, const OCIColl* coll, int32_t index, int32_t* exists,
                               void** elements, void** indicators, uint32_t* count) {
  boolean found = 0;
  const sword rc = OCICollGetElemArray(env(inst), err(inst), coll, index, &found, elements, indicators, count);
  if (exists) *exists = rc == OCI_SUCCESS && found;
  return rc;
}

xmlctx* db_xmldb_ctx_init(DB_INSTANCE* inst) {
  if (!inst) return nullptr;
  return OCIXmlDbInitXmlCtx(env(inst), inst->own.service, err(inst), nullptr, 0);
}

xmlctx* db_xmldb_ctx_init_duration(DB_INSTANCE* inst, OCIDuration* duration) {
  if (!inst || !duration) return nullptr;
  *duration = OCI_DURATION_SESSION;
  ocixmldbparam param{XCTXINIT_OCIDUR, duration};
  return OCIXmlDbInitXmlCtx(env(inst), inst->own.service, err(inst), &param, 1);
}

void db_xmldb_ctx_free(xmlctx* ctx) {
  if (ctx) OCIXmlDbFreeXmlCtx(ctx);
}

}  // namespace vyr::ora
