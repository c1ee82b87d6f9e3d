#include "statement/ora_vya.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "statement/ora_trace_record.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr char kTag[4] = {'V', 'y', 'A', 0};

bool tagged(const DB_VYA* vya) { return vya && std::memcmp(vya->tag, kTag, 4) == 0; }

// The prepared statement's OCI type (1 query, 2 update, ...); 0 when unreadable.
int32_t statement_type(DB_VYA* vya) {
  ub2 type = 0;
  if (OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, vya->error) != OCI_SUCCESS)
    return 0;
  return type;
}

VYR_ERRLOG* error_output(const DB_VYA* vya) { return vya->instance ? vya->instance->error_output : nullptr; }

// Grows an array of pointers to n zeroed entries; never shrinks.
template <class T>
bool grow(T*** array, int32_t* allocated, int32_t n) {
  if (n <= *allocated) return true;
  auto* bigger = static_cast<T**>(std::realloc(*array, sizeof(T*) * size_t(n)));
  if (!bigger) return false;
  std::memset(bigger + *allocated, 0, sizeof(T*) * size_t(n - *allocated));
  *array = bigger;
  *allocated = n;
  return true;
}

bool grow_names(DB_VYA* vya, int32_t old_count, int32_t n) {
  if (n <= old_count && vya->bind_names) return true;
  auto* bigger = static_cast<char(*)[kBindNameLen]>(std::realloc(vya->bind_names, size_t(kBindNameLen) * size_t(n)));
  if (!bigger) return false;
  std::memset(bigger + old_count, 0, size_t(kBindNameLen) * size_t(n - old_count));
  vya->bind_names = bigger;
  return true;
}

bool same_name(const char* a, const char* b) {
  if (std::strlen(a) != std::strlen(b)) return false;
  for (; *a; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return true;
}

// The slot of a bind name: found among the names used since the last execute (all of
// them once executed), or the next free one; -1 when the table has none left.
int32_t bind_slot(DB_VYA* vya, const char* name) {
  const int32_t searched = vya->executed ? vya->bind_allocated : vya->bind_names_used;
  for (int32_t i = 0; i < searched && i < vya->bind_allocated; ++i)
    if (vya->bind_names[i][0] && same_name(vya->bind_names[i], name)) return i;
  int32_t slot = -1;
  if (!vya->executed) {
    slot = vya->bind_names_used < vya->bind_allocated ? vya->bind_names_used : -1;
  } else {
    for (int32_t i = 0; i < vya->bind_allocated && slot < 0; ++i)
      if (!vya->bind_names[i][0]) slot = i;
  }
  if (slot < 0) return -1;
  std::memcpy(vya->bind_names[slot], name, std::strlen(name) + 1);
  ++vya->bind_names_used;
  return slot;
}

void free_dynamic(DB_VYA_DYNAMIC* d) {
  for (int32_t i = 0; i < d->allocated; ++i) {
    if (d->values) std::free(d->values[i]);
    if (d->indicators) std::free(d->indicators[i]);
    if (d->lengths) std::free(d->lengths[i]);
    if (d->rcodes) std::free(d->rcodes[i]);
  }
  std::free(d->values);
  std::free(d->indicators);
  std::free(d->lengths);
  std::free(d->rcodes);
  std::memset(d, 0, sizeof *d);
}

void release(DB_VYA* vya) {
  // A closed record loses its tag, so a free after it would pass it over: the dynamic
  // buffers go at close too.
  free_dynamic(&vya->dynamic);
  vya->piece_handle = nullptr;
  std::free(vya->binds);
  std::free(vya->bind_names);
  std::free(vya->defines);
  vya->binds = nullptr;
  vya->bind_names = nullptr;
  vya->defines = nullptr;
  vya->bind_allocated = vya->bind_names_used = vya->define_allocated = 0;
  vya->executed = 0;
  // Bind and define handles go with their statement handle.
  if (vya->statement) OCIHandleFree(vya->statement, OCI_HTYPE_STMT);
  if (vya->error) OCIHandleFree(vya->error, OCI_HTYPE_ERROR);
  vya->statement = nullptr;
  vya->error = nullptr;
  std::free(vya->sql);
  vya->sql = nullptr;
  vya->last_status = 0;
  vya->row_count = 0;
}

// A failed OCI call of a bind or define: its mapped status is what the caller gets.
int32_t mapped(DB_VYA* vya, sword rc) { return rc == OCI_SUCCESS ? 0 : db_vya_map_status(vya, rc); }

}  // namespace

std::u16string ora_redact_sql(std::u16string_view sql) {
  std::u16string out(sql);
  std::u16string upper(sql);
  for (auto& c : upper)
    if (c < 128) c = char16_t(std::toupper(int(c)));
  const std::u16string_view key = u"IDENTIFIED BY";
  size_t at = 0;
  while ((at = upper.find(key, at)) != std::u16string::npos) {
    size_t i = at + key.size();
    while (i < out.size() && (out[i] == u' ' || out[i] == u'\t' || out[i] == u'\n' || out[i] == u'\r')) ++i;
    size_t end = i;
    if (end < out.size() && out[end] == u'"') {
      end = out.find(u'"', end + 1);
      end = end == std::u16string::npos ? out.size() : end + 1;
    } else {
      while (end < out.size() && out[end] != u' ' && out[end] != u'\t' && out[end] != u'\n' && out[end] != u';')
        ++end;
    }
    out.replace(i, end - i, u"***");
    upper.replace(i, end - i, u"***");
    at = i + 3;
  }
  return out;
}

int32_t db_vya_init(DB_INSTANCE* inst, DB_VYA* vya) {
  std::memset(vya, 0, sizeof *vya);
  vya->instance = inst;
  if (inst) {
    vya->environment = inst->own.environment;
    vya->service = inst->own.service;
  }
  std::memcpy(vya->tag, kTag, 4);
  return 0;
}

int32_t db_vya_prepare_handles(DB_VYA* vya) {
  vya->last_status = 0;
  vya->row_count = 0;
  if (vya->bind_count > 0) {
    // The name table first: the slot count grows only once both arrays hold it.
    const int32_t old = vya->bind_allocated;
    if (vya->bind_count > old && !grow_names(vya, vya->bind_names ? old : 0, vya->bind_count))
      return QO_OUT_OF_MEMORY;
    if (!grow(&vya->binds, &vya->bind_allocated, vya->bind_count)) return QO_OUT_OF_MEMORY;
  }
  vya->bind_names_used = 0;
  if (vya->define_count > 0 && !grow(&vya->defines, &vya->define_allocated, vya->define_count))
    return QO_OUT_OF_MEMORY;
  if (!vya->statement) {
    sword rc = OCIHandleAlloc(vya->environment, reinterpret_cast<void**>(&vya->statement), OCI_HTYPE_STMT, 0, nullptr);
    if (rc != OCI_SUCCESS) return rc;
    rc = OCIHandleAlloc(vya->environment, reinterpret_cast<void**>(&vya->error), OCI_HTYPE_ERROR, 0, nullptr);
    if (rc != OCI_SUCCESS) return rc;
  }
  return 0;
}

int32_t db_vya_prepare_stmt(DB_VYA* vya, const VYRWCHAR* sql) {
  if (!tagged(vya) || !sql) return QO_INVALID_POINTER;
  if (int32_t rc = db_vya_prepare_handles(vya); rc != 0) return rc;
  // The handles of the text prepared before belong to it: a bind or define of the new
  // text gets its own.
  if (vya->binds) std::memset(vya->binds, 0, sizeof(OCIBind*) * size_t(vya->bind_allocated));
  if (vya->defines) std::memset(vya->defines, 0, sizeof(OCIDefine*) * size_t(vya->define_allocated));
  const size_t n = vyr::core::wlen(sql);
  std::free(vya->sql);
  vya->sql = static_cast<VYRWCHAR*>(std::calloc(n + 10, sizeof(VYRWCHAR)));
  if (!vya->sql) return QO_OUT_OF_MEMORY;
  std::memcpy(vya->sql, sql, n * sizeof(VYRWCHAR));
  const sword rc = OCIStmtPrepare(vya->statement, vya->error, reinterpret_cast<const OraText*>(sql),
                                  ub4(n * sizeof(VYRWCHAR)), OCI_NTV_SYNTAX, OCI_DEFAULT);
  if (rc == OCI_SUCCESS) {
    if (OraSessionTrace* t = ora_trace_counting(vya->instance)) {
      ++t->interval.parse;
      if (t->state == 2) db_session_trace_capture(vya->instance, std::u16string_view(sql, n), statement_type(vya));
    }
    return 0;
  }
  db_vya_map_status(vya, rc);
  const std::u16string shown = ora_redact_sql(std::u16string_view(sql, n));
  MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR, "db_vya_prepare_stmt: Error parsing SQL statement: %U.\n",
                   shown.c_str());
  DB_OCI_ERROR e;
  if (vya->last_status == OCI_INVALID_HANDLE) {
    e.code = OCI_INVALID_HANDLE;
    MUB_wsprintf(e.message, "db_vya_prepare_stmt::Invalid OCI handle (%d)\n", OCI_INVALID_HANDLE);
  } else {
    db_vya_get_error(&e, vya);
  }
  MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR,
                   "db_stream_prepare_stmt::db_vya_prepare_stmt: OCIStmtPrepare Error (%d).\n", e.code);
  db_instance_set_dbms_error(vya->instance, &e);
  return QO_DB_IO_ERROR;
}

static int32_t bind_named(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type, void* ind,
                          uint16_t* alen, uint32_t max_array, uint32_t* current, ub4 mode, OCIBind** out) {
  if (!tagged(vya) || !vya->statement || !name) return QO_INVALID_POINTER;
  if (std::strlen(name) >= size_t(kBindNameLen)) {
    MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR, "db_vya_bind_by_name: bind name %s longer than %d bytes\n",
                     name, kBindNameLen - 1);
    return vya->last_status = QO_DB_IO_ERROR;
  }
  if ((type == SQLT_STR || type == SQLT_VCS || type == SQLT_AFC) && size > kMaxStringBind) {
    // Cutting the text would store another value than the caller's.
    MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR,
                     "db_vya_bind_by_name: %s holds %d bytes, more than a string bind's %d\n", name, size,
                     kMaxStringBind);
    return vya->last_status = QO_DB_IO_ERROR;
  }
  const int32_t slot = vya->binds ? bind_slot(vya, name) : -1;
  if (slot < 0) {
    MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR, "db_vya_bind_by_name: no bind slot left for %s (%d slots)\n",
                     name, vya->bind_allocated);
    return vya->last_status = QO_DB_IO_ERROR;
  }
  const std::u16string wide = vyr::core::widen(name);
  const sword rc = OCIBindByName(vya->statement, &vya->binds[slot], vya->error,
                                 reinterpret_cast<const OraText*>(wide.data()), sb4(wide.size() * 2), value, size,
                                 type, ind, alen, nullptr, max_array, current, mode);
  if (out) *out = vya->binds[slot];
  return mapped(vya, rc);
}

int32_t db_vya_bind_by_name(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type, void* ind,
                            uint16_t* alen) {
  return bind_named(vya, name, value, size, type, ind, alen, 0, nullptr, OCI_DEFAULT, nullptr);
}

int32_t db_vya_bind_by_pos(DB_VYA* vya, int32_t pos, void* value, int32_t size, uint16_t type, void* ind,
                           uint16_t* alen) {
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  if (pos < 1 || pos > vya->bind_allocated) {
    MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR, "db_vya_bind_by_pos Error: nbnd = %d, pos = %d\n",
                     vya->bind_allocated, pos);
    return vya->last_status = QO_DB_IO_ERROR;
  }
  if ((type == SQLT_STR || type == SQLT_VCS || type == SQLT_AFC) && size > kMaxStringBind) {
    MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR,
                     "db_vya_bind_by_pos: position %d holds %d bytes, more than a string bind's %d\n", pos, size,
                     kMaxStringBind);
    return vya->last_status = QO_DB_IO_ERROR;
  }
  const sword rc = OCIBindByPos(vya->statement, &vya->binds[pos - 1], vya->error, ub4(pos), value, size, type, ind,
                                alen, nullptr, 0, nullptr, OCI_DEFAULT);
  return mapped(vya, rc);
}

int32_t db_vya_bind_array_of_struct(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type,
                                    void* ind, uint16_t* alen, uint32_t max_array, uint32_t* current, uint32_t skip,
                                    uint16_t*) {
  OCIBind* b = nullptr;
  if (int32_t rc = bind_named(vya, name, value, size, type, ind, alen, max_array, current, OCI_DEFAULT, &b); rc != 0)
    return rc;
  if (skip && max_array && current)
    return mapped(vya, OCIBindArrayOfStruct(b, vya->error, skip, ind ? 2 : 0, alen ? 2 : 0, 0));
  return 0;
}

int32_t db_vya_bind_dynamic(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type,
                            int32_t callbacks, OCICallbackInBind in_callback, OCICallbackOutBind out_callback) {
  OCIBind* b = nullptr;
  if (int32_t rc = bind_named(vya, name, value, size, type, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC, &b);
      rc != 0)
    return rc;
  if (!callbacks) return 0;
  void* context = vya->dynamic_context_set == 1 ? vya->dynamic_context : static_cast<void*>(&vya->dynamic);
  return mapped(vya, OCIBindDynamic(b, vya->error, context, in_callback, context, out_callback));
}

int32_t db_vya_bind_object(DB_VYA* vya, const char* name, const OCIType* tdo, void** object, uint16_t type,
                           void** ind) {
  OCIBind* b = nullptr;
  if (int32_t rc = bind_named(vya, name, nullptr, 0, type, nullptr, nullptr, 0, nullptr, OCI_DEFAULT, &b); rc != 0)
    return rc;
  // The object call reports into the connection's error handle.
  OCIError* err = vya->instance ? vya->instance->own.error : vya->error;
  const sword rc = OCIBindObject(b, err, tdo, object, nullptr, ind, nullptr);
  return rc == OCI_SUCCESS ? 0 : db_vya_map_instance_status(vya, rc);
}

namespace {
bool define_position_ok(DB_VYA* vya, int32_t pos) {
  if (pos >= 1 && pos <= vya->define_count && pos <= vya->define_allocated) return true;
  MUB_print_vyrerr(error_output(vya), VYR_LOG_ERROR, "db_vya_define_by_pos Error: ndfn_cols = %d, pos = %d\n\n",
                   vya->define_count, pos);
  return false;
}
}  // namespace

int32_t db_vya_define_object(DB_VYA* vya, int32_t pos, const OCIType* tdo, void** object, uint16_t type, void** ind) {
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  if (!define_position_ok(vya, pos)) return QO_DB_IO_ERROR;
  sword rc = OCIDefineByPos(vya->statement, &vya->defines[pos - 1], vya->error, ub4(pos), nullptr, 0, type, nullptr,
                            nullptr, nullptr, OCI_DEFAULT);
  if (rc != OCI_SUCCESS) return mapped(vya, rc);
  return mapped(vya, OCIDefineObject(vya->defines[pos - 1], vya->error, tdo, object, nullptr, ind, nullptr));
}

int32_t db_vya_define_by_pos(DB_VYA* vya, int32_t pos, void* value, int32_t size, uint16_t type, void* ind,
                             uint16_t* rlen, uint16_t* rcode) {
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  if (!define_position_ok(vya, pos)) return QO_DB_IO_ERROR;
  ub4 mode = OCI_DEFAULT;
  if (size == 0 && (type == SQLT_LBI || type == SQLT_LNG)) {
    size = 0x7fffffff;
    mode = OCI_DYNAMIC_FETCH;
  }
  return mapped(vya, OCIDefineByPos(vya->statement, &vya->defines[pos - 1], vya->error, ub4(pos), value, size, type,
                                    ind, rlen, rcode, mode));
}

int32_t db_vya_describe_column(DB_VYA* vya, DB_VYA_COLUMN* out, int32_t column) {
  std::memset(out, 0, sizeof *out);
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  ub2 kind = 0;
  if (sword rc = OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &kind, nullptr, OCI_ATTR_STMT_TYPE, vya->error); rc != 0)
    return db_vya_map_status(vya, rc);
  if (kind != OCI_STMT_SELECT) return 1007;
  if (column == 1) {
    sword rc = OCIStmtExecute(vya->service, vya->statement, vya->error, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY);
    if (rc != OCI_SUCCESS) return db_vya_map_status(vya, rc);
    ub4 count = 0;
    rc = OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, vya->error);
    if (rc != OCI_SUCCESS) return db_vya_map_status(vya, rc);
    vya->define_count = int32_t(count);
    if (!grow(&vya->defines, &vya->define_allocated, vya->define_count)) return QO_OUT_OF_MEMORY;
    if (OraSessionTrace* t = ora_trace_counting(vya->instance)) ++t->interval.describes;
  }
  OCIParam* p = nullptr;
  sword rc = OCIParamGet(vya->statement, OCI_HTYPE_STMT, vya->error, reinterpret_cast<void**>(&p), ub4(column));
  if (rc != OCI_SUCCESS) return db_vya_map_status(vya, rc);
  rc = db_describe_param(p, vya->error, out);
  OCIDescriptorFree(p, OCI_DTYPE_PARAM);
  if (rc != OCI_SUCCESS) return db_vya_map_status(vya, rc);
  return 0;
}

sword db_describe_param(OCIParam* p, OCIError* error, DB_VYA_COLUMN* out) {
  std::memset(out, 0, sizeof *out);
  sword rc = OCI_SUCCESS;
  ub1 char_used = 0;
  const VYRWCHAR* text = nullptr;
  ub4 text_len = 0;
  sb2 precision = 0;
  sb1 scale = 0;
  ub1 nullable = 0, form = 0;
  ub2 charset = 0;
  auto get = [&](void* into, ub4* len, ub4 attr) {
    return rc == OCI_SUCCESS ? (rc = OCIAttrGet(p, OCI_DTYPE_PARAM, into, len, attr, error)) : rc;
  };
  get(&char_used, nullptr, OCI_ATTR_CHAR_USED);
  get(&out->size, nullptr, char_used ? OCI_ATTR_CHAR_SIZE : OCI_ATTR_DATA_SIZE);
  get(&out->type, nullptr, OCI_ATTR_DATA_TYPE);
  if (get(&text, &text_len, OCI_ATTR_NAME) == OCI_SUCCESS) {
    vyr::core::wcopy(out->name, 32, std::u16string_view(text, text_len / 2));
    out->name_length = text_len;
  }
  get(&scale, nullptr, OCI_ATTR_SCALE);
  get(&precision, nullptr, OCI_ATTR_PRECISION);
  get(&nullable, nullptr, OCI_ATTR_IS_NULL);
  if (get(&text, &text_len, OCI_ATTR_TYPE_NAME) == OCI_SUCCESS && text_len)
    vyr::core::wcopy(out->type_name, 32, std::u16string_view(text, text_len / 2));
  if (get(&text, &text_len, OCI_ATTR_SCHEMA_NAME) == OCI_SUCCESS && text_len)
    vyr::core::wcopy(out->type_schema, 32, std::u16string_view(text, text_len / 2));
  get(&charset, nullptr, OCI_ATTR_CHARSET_ID);
  get(&form, nullptr, OCI_ATTR_CHARSET_FORM);
  if (rc != OCI_SUCCESS) return rc;
  out->precision = precision;
  out->scale = scale;
  out->nullable = nullable;
  out->charset_id = charset;
  out->charset_form = form;
  return OCI_SUCCESS;
}

namespace {
// The rows the cursor delivered since they were last counted (the row count is
// cumulative over the cursor).
void count_rows(DB_VYA* vya, OraTraceCounters* c) {
  const int64_t counted = int64_t(vya->rows_counted);
  if (vya->row_count > counted) c->rows_fetched += int32_t(vya->row_count - counted);
  vya->rows_counted = uint64_t(vya->row_count);
}
}  // namespace

void db_session_trace_capture(DB_INSTANCE* inst, std::u16string_view sql, int32_t kind) {
  OraSessionTrace* t = inst ? inst->session_trace : nullptr;
  if (!t || t->state != 2) return;
  std::string text = vyr::core::narrow(ora_redact_sql(sql));
  if (text.size() > ORA_TRACE_SQL_LEN) text.resize(ORA_TRACE_SQL_LEN);
  t->sql_text = std::move(text);
  t->statement_kind = kind;
}

int32_t db_vya_execute_stmt(DB_VYA* vya, int32_t iterations, int32_t kind) {
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  vya->last_status = 0;
  if (OraSessionTrace* t = vya->instance ? vya->instance->session_trace : nullptr) {
    vya->rows_counted = 0;
    if (t->state == 2 && t->write_sql) {
      // A statement executed again without a new prepare is written with its own text.
      if (t->sql_text.empty() && vya->sql) db_session_trace_capture(vya->instance, vya->sql, statement_type(vya));
      if (int32_t rc = t->write_sql(vya->instance); rc != 0) return rc;
    }
  }
  ub4 mode = OCI_DEFAULT;
  if (kind == kExecCommit) mode = OCI_COMMIT_ON_SUCCESS;
  if (kind == kExecDescribe) {
    mode = OCI_DESCRIBE_ONLY;
    iterations = 0;
  }
  if (kind == kExecExactFetch) mode = OCI_EXACT_FETCH;
  const sword rc =
      OCIStmtExecute(vya->service, vya->statement, vya->error, ub4(iterations), 0, nullptr, nullptr, mode);
  int32_t result = 0;
  if (rc != OCI_SUCCESS) {
    const int32_t status = db_vya_map_status(vya, rc);
    if (status == 99 || status == 1403) {
      result = status;
    } else if (status == 1406 || status == 24347) {
      result = 0;
    } else {
      DB_OCI_ERROR e;
      int32_t code;
      if (status == OCI_INVALID_HANDLE) {
        e.code = OCI_INVALID_HANDLE;
        MUB_wsprintf(e.message, "db_vya_execute_stmt::Invalid OCI handle (%d)\n", OCI_INVALID_HANDLE);
        code = QO_DB_IO_ERROR;
      } else {
        db_vya_get_error(&e, vya);
        code = db_map_execute_error(vya->instance, e.code);
      }
      db_instance_set_dbms_error(vya->instance, &e);
      return code;
    }
  }
  if ((kind == kExecCommit || kind == kExecEndsTransaction) && vya->instance) db_trans_end_reset(vya->instance);
  ub2 type = 0;
  if (OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, vya->error) == OCI_SUCCESS &&
      (type == OCI_STMT_SELECT || type == OCI_STMT_UPDATE || type == OCI_STMT_DELETE || type == OCI_STMT_INSERT ||
       type == OCI_STMT_BEGIN || type == OCI_STMT_DECLARE)) {
    ub4 rows = 0;
    vya->row_count =
        OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, vya->error) == OCI_SUCCESS
            ? int64_t(rows)
            : 0;
  }
  if (OraSessionTrace* t = ora_trace_counting(vya->instance)) {
    OraTraceCounters& c = t->interval;
    ++c.execute;
    if (type == OCI_STMT_SELECT) {
      ++c.selects;
      count_rows(vya, &c);
    }
    if (type == OCI_STMT_UPDATE) ++c.updates;
    if (type == OCI_STMT_DELETE) ++c.deletes;
    if (type == OCI_STMT_INSERT) ++c.inserts;
    t->last_kind = type;
  }
  vya->bind_names_used = 0;
  if (kind != kExecDescribe) vya->executed = 1;
  return result;
}

int32_t db_vya_fetch(DB_VYA* vya, int32_t rows) {
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  vya->last_status = 0;
  const sword rc = OCIStmtFetch(vya->statement, vya->error, ub4(rows), OCI_FETCH_NEXT, OCI_DEFAULT);
  int32_t result = 0;
  if (rc == OCI_NEED_DATA) {
    vya->last_status = 99;
    result = 99;
  } else if (rc != OCI_SUCCESS) {
    const int32_t status = db_vya_map_status(vya, rc);
    if (status == 1406) {
      vya->last_status = 0;
    } else if (status == 1403) {
      result = 1403;
    } else {
      return status;
    }
  }
  ub4 count = 0;
  if (OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, vya->error) == OCI_SUCCESS)
    vya->row_count = int64_t(count);
  if (OraSessionTrace* t = ora_trace_counting(vya->instance)) {
    ++t->interval.fetch;
    count_rows(vya, &t->interval);
  }
  return result;
}

namespace {
// Hands one piece to the handle OCI asked it for; `last` makes it the value's last.
int32_t hand_piece(DB_VYA* vya, void** handle, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                   uint16_t* rcode, bool last, int32_t as = -1) {
  if (!tagged(vya) || !vya->statement || !length_out) return QO_INVALID_POINTER;
  ub4 type = 0, iteration = 0, index = 0;
  ub1 direction = 0, piece = 0;
  sword rc = OCIStmtGetPieceInfo(vya->statement, vya->error, handle, &type, &direction, &iteration, &index, &piece);
  if (rc == OCI_SUCCESS) {
    *length_out = length;
    if (as >= 0) piece = ub1(as);
    else if (last) piece = ub1(OCI_LAST_PIECE);
    rc = OCIStmtSetPieceInfo(*handle, type, vya->error, buffer, length_out, piece, ind, rcode);
  }
  if (rc != OCI_SUCCESS) db_vya_map_status(vya, rc);
  return rc;
}
}  // namespace

int32_t db_vya_set_piece(DB_VYA* vya, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                         uint16_t* rcode) {
  return hand_piece(vya, tagged(vya) ? &vya->piece_handle : nullptr, buffer, length, ind, length_out, rcode, false);
}

int32_t db_vya_set_last_piece(DB_VYA* vya, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                              uint16_t* rcode) {
  void* handle = nullptr;
  return hand_piece(vya, &handle, buffer, length, ind, length_out, rcode, true);
}

int32_t db_vya_set_piece_as(DB_VYA* vya, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                            uint16_t* rcode, uint8_t piece) {
  void* handle = nullptr;
  return hand_piece(vya, &handle, buffer, length, ind, length_out, rcode, false, piece);
}

int32_t db_vya_set_bind_piece(DB_VYA* vya, int32_t pos, void* buffer, uint32_t* length, void* ind, uint16_t* rcode,
                              uint8_t piece) {
  if (!tagged(vya) || !vya->statement) return QO_INVALID_POINTER;
  if (pos < 1 || pos > vya->bind_allocated || !vya->binds[pos - 1]) return QO_INVALID_POINTER;
  const sword rc = OCIStmtSetPieceInfo(vya->binds[pos - 1], OCI_HTYPE_BIND, vya->error, buffer, length, piece, ind,
                                       rcode);
  if (rc != OCI_SUCCESS) db_vya_map_status(vya, rc);
  return rc;
}

int64_t db_vya_get_row_count(DB_VYA* vya) {
  if (!tagged(vya) || !vya->statement) return 0;
  ub4 rows = 0;
  if (OCIAttrGet(vya->statement, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, vya->error) != OCI_SUCCESS)
    return 0;
  return int64_t(rows);
}

void db_vya_reset_bind_names(DB_VYA* vya) {
  if (!tagged(vya)) return;
  if (vya->bind_names) std::memset(vya->bind_names, 0, size_t(kBindNameLen) * size_t(vya->bind_allocated));
  vya->bind_names_used = 0;
  vya->executed = 0;
}

void db_vya_close(DB_VYA* vya) {
  if (!tagged(vya)) return;
  release(vya);
  vya->tag[0] = 0;
}

void db_vya_free(DB_VYA* vya) {
  if (!tagged(vya)) return;
  release(vya);
}

int32_t db_execute_immediate(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t report_flag, int32_t kind) {
  if (!inst) return QO_INVALID_POINTER;
  inst->immediate_row_count = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t result = 0;
  if (db_vya_prepare_stmt(&vya, sql) != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    result = e.code;
  } else {
    const int32_t rc = db_vya_execute_stmt(&vya, 1, kind);
    if (rc == 0) {
      inst->immediate_row_count = vya.row_count;
    } else if (!report_flag) {
      if (rc == 99 || rc == 1403) {
        result = rc;
      } else {
        DB_OCI_ERROR e;
        db_vya_get_error(&e, &vya);
        result = e.code;
      }
    } else {
      const std::u16string shown = ora_redact_sql(sql);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL Stmt: <%U>\n", shown.c_str());
      result = rc;
    }
  }
  db_vya_free(&vya);
  return result;
}

int32_t db_execute_ddl(DB_INSTANCE* inst, const VYRWCHAR* sql) {
  const int32_t rc = db_execute_immediate(inst, sql, 1, kExecEndsTransaction);
  return rc > 0 ? QO_DB_IO_ERROR : rc;
}

int32_t db_trans_end_reset(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  ++inst->transaction_ends;
  inst->locked_deletes.clear();
  if (!inst->compress_mode) return 0;
  const DB_XERR kept = inst->common.xerr;
  const std::u16string sql = u"SET TRANSACTION USE ROLLBACK SEGMENT " + inst->rollback_segment;
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecDefault);
  if (rc == 1453) return QO_TRANS_IN_PROGRESS;
  if (rc == 0) inst->common.xerr = kept;
  return rc;
}


}  // namespace vyr::ora
