/*
 * Turns OCI statuses and Oracle error numbers into the product's codes and fills the error records
 * callers read. A failed statement call is first mapped into last_status, the getters then use
 * that to decide whether to read the message from an OCI error handle, and
 * db_instance_set_dbms_error copies the result into the instance's extended error. Two separate
 * tables map Oracle numbers to product codes, and they differ for some numbers, so the choice of
 * function matters.
 */
#include "statement/ora_error.h"

#include <cstring>
#include <string>

#include "statement/ora_vya.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// OCIErrorGet of record 1 into the record; false when it cannot be read.
bool read_error(OCIError* handle, DB_OCI_ERROR* out, ub4 bytes) {
  // The code goes through a local, so the record's own code changes only on success. The capacity
  // is in bytes, not in UTF-16 units.
  sb4 code = 0;
  if (!handle || OCIErrorGet(handle, 1, nullptr, &code, reinterpret_cast<OraText*>(out->message), bytes,
                             OCI_HTYPE_ERROR) != OCI_SUCCESS)
    return false;
  out->code = code;
  return true;
}

void put(VYRWCHAR* dst, size_t cap, const char* text) { vyr::core::wcopy(dst, cap, vyr::core::widen(text)); }

}  // namespace

void db_vya_get_error(DB_OCI_ERROR* out, const DB_VYA* vya) {
  std::memset(out->message, 0, sizeof out->message);
  out->code = 0;
  // The answer depends on the status stored by the last mapping, not on the handle alone. Status 0
  // gives code 0 and an empty message without calling OCI.
  if (vya->last_status == 0) return;
  if (vya->last_status == 100 || vya->last_status == 1403) {
    out->code = 1403;
    put(out->message, DB_XERR_MSG_LEN, "No Data Found");
    return;
  }
  // One unit less than the buffer holds is offered, so the zero written by the memset above stays
  // as terminator.
  if (!read_error(vya->error, out, (DB_XERR_MSG_LEN - 1) * 2)) {
    out->code = QO_DB_IO_ERROR;
    return;
  }
  const size_t n = vyr::core::wlen(out->message);
  if (n > 0 && out->message[n - 1] == u'\n') out->message[n - 1] = 0;
}

void db_vya_get_instance_error(DB_OCI_ERROR* out, const DB_VYA* vya) {
  std::memset(out->message, 0, sizeof out->message);
  out->code = 0;
  if (vya->last_status == 0) return;
  if (vya->last_status == 100 || vya->last_status == 1403) {
    out->code = 1403;
    put(out->message, DB_XERR_MSG_LEN, "No Data Found");
    return;
  }
  if (!vya->instance || !read_error(vya->instance->own.error, out, (DB_XERR_MSG_LEN - 1) * 2))
    out->code = QO_DB_IO_ERROR;
}

void db_instance_get_oci_error(DB_OCI_ERROR* out, const DB_INSTANCE* inst) {
  std::memset(out->message, 0, sizeof out->message);
  out->code = 0;
  if (!inst || !read_error(inst->own.error, out, sizeof out->message)) out->code = QO_DB_IO_ERROR;
}

// Stores the status and returns the same number, except while a call is still executing: 3123 is
// stored but OCI's own constant is returned. OCI_SUCCESS has no case here and would be looked up
// in the handle like a failure.
static int32_t map_with(DB_VYA* vya, sword status, OCIError* handle) {
  switch (status) {
    case OCI_NEED_DATA: return vya->last_status = 99;
    case OCI_NO_DATA: return vya->last_status = 1403;
    case OCI_STILL_EXECUTING: vya->last_status = 3123; return OCI_STILL_EXECUTING;
    case OCI_INVALID_HANDLE: return vya->last_status = OCI_INVALID_HANDLE;
    default: break;
  }
  sb4 code = 0;
  if (!handle || OCIErrorGet(handle, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR) != OCI_SUCCESS)
    code = QO_DB_IO_ERROR;
  // Both numbers report a cut value, so callers need to test for 1406 only.
  if (code == 24345) code = 1406;
  return vya->last_status = code;
}

int32_t db_vya_map_status(DB_VYA* vya, sword status) { return map_with(vya, status, vya->error); }

int32_t db_vya_map_instance_status(DB_VYA* vya, sword status) {
  return map_with(vya, status, vya->instance ? vya->instance->own.error : nullptr);
}

void db_break_and_reset(DB_INSTANCE* inst) {
  if (!inst) return;
  OCISvcCtx* svc = inst->own.service;
  // OCIReset is called only after a successful OCIBreak. A failure of either is logged and not
  // returned.
  if (OCIBreak(svc, inst->own.error) != OCI_SUCCESS || OCIReset(svc, inst->own.error) != OCI_SUCCESS) {
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "VYR_Oracle Error: %d  %U\n", e.code, e.message);
  }
}

// Expects the positive Oracle number; a negative one ends in the default. The instance is needed
// only for 3123, where the pending call is broken off before the caller is told that it would
// block.
int32_t db_map_execute_error(DB_INSTANCE* inst, int32_t oracle_code) {
  switch (oracle_code) {
    case 28: case 1012: case 1089: case 1092: case 3113: case 3114: case 12152: case 12514:
      return QO_DB_CONNECTION_LOST;
    case 904: return QO_COLUMN_NOEXIST;
    case 920: return QO_SQL_SYNTAX_ERROR;
    case 942: case 2289: return QO_TABLE_NOEXIST;
    case 955: case 8002: return QO_OBJECT_EXISTS;
    case 1031: return QO_NO_PERMISSIONS;
    case 1408: return QO_INDEX_EXISTS;
    case 1418: return QO_INDEX_NOEXIST;
    case 1453: return QO_TRANS_IN_PROGRESS;
    case 2431: return QO_CONSTRAINT_MISSING;
    case 3123:
      db_break_and_reset(inst);
      return QO_CALL_WOULD_BLOCK;
    default: return QO_DB_IO_ERROR;
  }
}

// Besides mapping, this stores the number in the instance's extended error. A negative SQLCODE is
// turned positive first, so -942 is stored as 942 and gives QO_LAYER_NOEXIST, where
// db_map_execute_error gives QO_TABLE_NOEXIST for 942.
int32_t db_map_dbms_error(DB_INSTANCE* inst, int32_t oracle_code) {
  int32_t product = QO_DB_IO_ERROR;
  int32_t dbms = oracle_code;
  if (oracle_code == 1403) {
    product = QO_NO_MORE_ROWS;
  } else if (oracle_code == 955) {
    product = QO_NAME_IN_USE;
  } else {
    dbms = oracle_code < 0 ? -oracle_code : oracle_code;
    switch (dbms) {
      case 0: product = 0; break;
      case 28: case 1012: case 1089: case 1092: case 3113: case 3114: case 12514:
        product = QO_DB_CONNECTION_LOST;
        break;
      case 904: case 920: product = QO_SQL_SYNTAX_ERROR; break;
      case 942: product = QO_LAYER_NOEXIST; break;
      case 1405: case 1430: product = QO_NO_MORE_ROWS; break;
      case 1418: product = QO_INDEX_NOEXIST; break;
      default: product = QO_DB_IO_ERROR; break;
    }
  }
  if (inst) inst->common.xerr.dbms_code = dbms;
  return product;
}

namespace {
void set_dbms_error(VYR_ERRLOG* log, DB_XERR* x, const DB_OCI_ERROR* err) {
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "VYR_Oracle Error: %d  %U\n", err->code, err->message);
  // The general code is set whatever the Oracle number is; a caller that wants a finer one maps
  // the number itself. The second text is emptied so it cannot belong to an earlier failure.
  x->code = QO_DB_IO_ERROR;
  x->dbms_code = err->code;
  vyr::core::wcopy(x->message, DB_XERR_MSG_LEN, std::u16string_view(err->message));
  x->text[0] = 0;
}
}  // namespace

void db_instance_set_dbms_error(DB_INSTANCE* inst, const DB_OCI_ERROR* err) {
  if (inst && err) set_dbms_error(inst->common.log, &inst->common.xerr, err);
}

int32_t db_instance_xerr_clear(DB_INSTANCE* inst) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return 0;
}

int32_t db_instance_xerr_append_name(DB_INSTANCE* inst, const VYRWCHAR* text) {
  if (!inst || !text) return 0;
  // Built in a separate string because the message is both source and target. "no table" with
  // ROADS becomes "no table(ROADS)", cut if it exceeds the field.
  std::u16string m(inst->common.xerr.message);
  m += u"(";
  m += text;
  m += u")";
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, m);
  return 0;
}

int32_t db_stored_procedure_result(DB_INSTANCE* inst, int32_t sql_code, const char* message,
                                   const VYRWCHAR* error_string, int32_t error_bytes) {
  if (sql_code == 0) return 0;
  int32_t code = QO_DB_IO_ERROR;
  int32_t dbms = sql_code;
  // Procedures raise product codes shifted by -20000: -20001 comes back as -1 with no Oracle
  // number. -20010 would be -10, so it is reported as QO_DB_IO_ERROR and keeps -20010 as the
  // Oracle number. -20999 lies outside the range and is treated as a plain Oracle error.
  if (sql_code >= -20998 && sql_code <= -20001) {
    code = sql_code + 20000;
    dbms = 0;
    // -10 is the client channel's alone.
    if (code == QO_NET_FAILURE) {
      code = QO_DB_IO_ERROR;
      dbms = sql_code;
    }
  }
  if (inst) {
    inst->common.xerr.code = code;
    inst->common.xerr.dbms_code = dbms;
    put(inst->common.xerr.message, DB_XERR_MSG_LEN, message ? message : "");
    // An empty SQLERRM leaves the text an earlier failure wrote.
    if (error_string && error_bytes > 0)
      vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN,
                       std::u16string_view(error_string, size_t(error_bytes) / 2));
  }
  return code;
}

}  // namespace vyr::ora
