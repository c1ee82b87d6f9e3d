/*
 * Looks up schema objects by name through OCI and turns the answers into the back-end's result
 * codes. Each lookup makes its own Description, asks it for the object's parameter and reads
 * attributes from that parameter while the Description is still in scope. The two table lookups
 * share the name building and the kind and id reading, and store a failed describe's Oracle error
 * in the instance. The type and package lookups answer by their result alone.
 */
#include "statement/ora_catalog_describe.h"

#include <cstdlib>
#include <string>

#include "statement/ora_error.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Oracle's own error number, handed to the caller unchanged so that it can be told from a missing
// table.
constexpr int32_t kSynonymNotDescribable = 24372;

// One description of a name: the handle freed on every path.
class Description {
 public:
  // A failed allocation is not reported here: the handle stays null, and describe() then answers
  // OCI_INVALID_HANDLE.
  explicit Description(DB_INSTANCE* inst) : inst_(inst) {
    if (OCIHandleAlloc(inst->own.environment, reinterpret_cast<void**>(&handle_), OCI_HTYPE_DESCRIBE, 0, nullptr) !=
        OCI_SUCCESS)
      handle_ = nullptr;
  }
  ~Description() {
    if (handle_) OCIHandleFree(handle_, OCI_HTYPE_DESCRIBE);
  }
  // Not copyable, since two owners of one handle would free it twice.
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  // The object's parameter; the OCI status.
  sword describe(const std::u16string& name, ub1 kind, OCIParam** object) {
    // OCI takes the name's length in bytes, so a name of 5 UTF-16 units is passed as 10. The
    // parameter given back belongs to the describe handle and must not be used after this
    // Description ends.
    if (!handle_) return OCI_INVALID_HANDLE;
    sword rc = OCIDescribeAny(inst_->own.service, inst_->own.error, const_cast<char16_t*>(name.data()),
                              ub4(name.size() * 2), OCI_OTYPE_NAME, OCI_DEFAULT_INFO_LEVEL, kind, handle_);
    if (rc == OCI_SUCCESS) rc = OCIAttrGet(handle_, OCI_HTYPE_DESCRIBE, object, nullptr, OCI_ATTR_PARAM, inst_->own.error);
    return rc;
  }

 private:
  DB_INSTANCE* inst_;
  OCIDescribe* handle_ = nullptr;
};

// Reads the last OCI error's code without storing it as the instance's DBMS error.
int32_t describe_error_code(DB_INSTANCE* inst) {
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  return e.code;
}

// A null or empty owner gives the bare table name, which Oracle resolves for the connected user;
// otherwise the result is "OWNER.TABLE". The table must not be null, which the callers check.
std::u16string qualified(const VYRWCHAR* owner, const VYRWCHAR* table) {
  return (owner && owner[0] ? std::u16string(owner) + u"." : std::u16string()) + table;
}

// Both attributes are read before either output is written, so a failure leaves the outputs
// untouched. Either output may be null. The local types matter, as OCI writes a ub1 for the kind
// and a ub4 for the id.
sword object_kind(DB_INSTANCE* inst, OCIParam* object, int32_t* is_view, uint32_t* object_id) {
  ub1 kind = 0;
  ub4 id = 0;
  sword rc = OCIAttrGet(object, OCI_DTYPE_PARAM, &kind, nullptr, OCI_ATTR_PTYPE, inst->own.error);
  if (rc == OCI_SUCCESS) rc = OCIAttrGet(object, OCI_DTYPE_PARAM, &id, nullptr, OCI_ATTR_OBJID, inst->own.error);
  if (rc != OCI_SUCCESS) return rc;
  if (is_view) *is_view = kind == OCI_PTYPE_VIEW ? 1 : 0;
  if (object_id) *object_id = id;
  return OCI_SUCCESS;
}

}  // namespace

int32_t db_table_object_exists(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t* is_view,
                               uint32_t* object_id) {
  if (!inst || !table) return QO_INVALID_POINTER;
  Description d(inst);
  OCIParam* object = nullptr;
  sword rc = d.describe(qualified(owner, table), OCI_PTYPE_UNK, &object);
  if (rc == OCI_SUCCESS) rc = object_kind(inst, object, is_view, object_id);
  if (rc == OCI_SUCCESS) return 0;
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  db_instance_set_dbms_error(inst, &e);
  // 942 and 4043 are Oracle's two ways of saying that the object does not exist. The error has
  // been stored in the instance before the codes are told apart, so it is there for these results
  // too.
  if (e.code == 942 || e.code == 4043) return QO_TABLE_NOEXIST;
  if (e.code == kSynonymNotDescribable) return kSynonymNotDescribable;
  return QO_DB_IO_ERROR;
}

// The caller's array and count stay null and 0 unless every column was described; is_view and
// object_id may already be set when a later step fails.
int32_t db_describe_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_VYA_COLUMN** columns,
                          int32_t* count, int32_t* is_view, uint32_t* object_id) {
  if (!inst || !table || !columns || !count) return QO_INVALID_POINTER;
  *columns = nullptr;
  *count = 0;
  Description d(inst);
  OCIParam* object = nullptr;
  OCIParam* list = nullptr;
  ub2 n = 0;
  sword rc = d.describe(qualified(owner, table), OCI_PTYPE_UNK, &object);
  if (rc == OCI_SUCCESS) rc = object_kind(inst, object, is_view, object_id);
  if (rc == OCI_SUCCESS) rc = OCIAttrGet(object, OCI_DTYPE_PARAM, &n, nullptr, OCI_ATTR_NUM_COLS, inst->own.error);
  if (rc == OCI_SUCCESS)
    rc = OCIAttrGet(object, OCI_DTYPE_PARAM, &list, nullptr, OCI_ATTR_LIST_COLUMNS, inst->own.error);
  if (rc != OCI_SUCCESS) {
    // The DBMS's code is the instance's: callers tell a missing object (942, 4043) by it.
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    db_instance_set_dbms_error(inst, &e);
    return rc;
  }
  // Room for at least one entry, because calloc of zero may return null and would then look like a
  // lack of memory.
  auto* out = static_cast<DB_VYA_COLUMN*>(std::calloc(n ? n : 1, sizeof(DB_VYA_COLUMN)));
  if (!out) return QO_OUT_OF_MEMORY;
  for (ub2 i = 0; i < n; ++i) {
    OCIParam* column = nullptr;
    // OCI numbers the columns from 1, so out[0] is filled from parameter 1.
    rc = OCIParamGet(list, OCI_DTYPE_PARAM, inst->own.error, reinterpret_cast<void**>(&column), ub4(i + 1));
    if (rc == OCI_SUCCESS) rc = db_describe_param(column, inst->own.error, &out[i]);
    if (rc != OCI_SUCCESS) {
      std::free(out);
      return rc;
    }
  }
  *columns = out;
  *count = n;
  return 0;
}

int32_t db_type_exists(DB_INSTANCE* inst, const VYRWCHAR* type) {
  if (!inst || !type) return QO_INVALID_POINTER;
  Description d(inst);
  OCIParam* object = nullptr;
  // Asking for OCI_PTYPE_TYPE keeps a table or another object of the same name from counting as a
  // match.
  const sword rc = d.describe(type, OCI_PTYPE_TYPE, &object);
  if (rc == OCI_SUCCESS) return 0;
  const int32_t code = describe_error_code(inst);
  return code == 4043 || code == 942 ? QO_TYPE_MISSING : rc;
}

int32_t db_package_has_subprogram(DB_INSTANCE* inst, const VYRWCHAR* package, const VYRWCHAR* subprogram,
                                  int32_t kind) {
  if (!inst || !package || !subprogram) return QO_INVALID_POINTER;
  Description d(inst);
  OCIParam* object = nullptr;
  OCIParam* list = nullptr;
  ub2 n = 0;
  sword rc = d.describe(package, OCI_PTYPE_PKG, &object);
  if (rc == OCI_SUCCESS)
    rc = OCIAttrGet(object, OCI_DTYPE_PARAM, &list, nullptr, OCI_ATTR_LIST_SUBPROGRAMS, inst->own.error);
  if (rc == OCI_SUCCESS) rc = OCIAttrGet(list, OCI_DTYPE_PARAM, &n, nullptr, OCI_ATTR_NUM_PARAMS, inst->own.error);
  for (ub2 i = 0; rc == OCI_SUCCESS && i < n; ++i) {
    OCIParam* item = nullptr;
    ub1 item_kind = 0;
    const VYRWCHAR* name = nullptr;
    ub4 bytes = 0;
    // A status that is not OCI_SUCCESS ends the loop, and the answer is then the same as for a
    // subprogram that was not found.
    rc = OCIParamGet(list, OCI_DTYPE_PARAM, inst->own.error, reinterpret_cast<void**>(&item), ub4(i + 1));
    if (rc == OCI_SUCCESS) rc = OCIAttrGet(item, OCI_DTYPE_PARAM, &item_kind, nullptr, OCI_ATTR_PTYPE, inst->own.error);
    if (rc == OCI_SUCCESS) rc = OCIAttrGet(item, OCI_DTYPE_PARAM, &name, &bytes, OCI_ATTR_NAME, inst->own.error);
    // The name comes with a length in bytes and is compared by that length: 22 bytes are 11
    // characters. The kind must match as well, so a function does not answer for a procedure of
    // the same name.
    if (rc == OCI_SUCCESS && item_kind == ub1(kind) &&
        vyr::core::wequal_nocase(std::u16string_view(name, bytes / 2), subprogram))
      return 0;
  }
  return QO_TYPE_MISSING;
}

}  // namespace vyr::ora
