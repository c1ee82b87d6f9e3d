#include "shared_state/ora_package_call.h"

#include <string>

#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

constexpr int32_t kPackageErrorChars = 512;

std::u16string pkg_text(std::u16string_view s) { return std::u16string(s); }

}  // namespace

std::u16string db_package_block_end(std::u16string_view admin) {
  return u":sql_code := " + pkg_text(admin) +
         u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

std::u16string db_package_block(std::u16string_view admin, std::u16string_view declare, std::u16string_view body) {
  return pkg_text(declare) + u"BEGIN /* Wendal plsql */ " + pkg_text(body) + u" " + db_package_block_end(admin);
}

std::u16string db_package_call_text(std::u16string_view admin, std::u16string_view pkg, std::u16string_view proc,
                                    std::u16string_view args) {
  std::u16string call = pkg_text(admin) + u"." + pkg_text(pkg) + u"." + pkg_text(proc);
  if (!args.empty()) call += u" (" + pkg_text(args) + u")";
  return db_package_block(admin, u"", call + u";");
}

std::u16string db_package_record_call_text(std::u16string_view admin, std::u16string_view pkg,
                                           std::u16string_view proc, std::u16string_view record,
                                           std::u16string_view record_type, std::span<const char* const> fields) {
  const std::u16string rec(record);
  std::u16string body;
  for (const char* f : fields) {
    const std::u16string field = vyr::core::widen(f);
    body += rec + u"." + field + u" := :" + field + u"; ";
  }
  body += pkg_text(admin) + u"." + pkg_text(pkg) + u"." + pkg_text(proc) + u" (" + rec + u");";
  return db_package_block(admin,
                          u"DECLARE " + rec + u"  " + pkg_text(admin) + u"." + pkg_text(pkg) + u"." + pkg_text(record_type) +
                              u"; ",
                          body);
}

int32_t db_package_run(DB_INSTANCE* inst, std::u16string_view block, std::span<const OraPackageBind> binds,
                       const char* message, int32_t also_success) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t sql_code = 0;
  char16_t error_string[kPackageErrorChars] = {};
  sb2 code_ind = 0, error_ind = 0;
  ub2 error_len = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = int32_t(binds.size()) + 2;
  const std::u16string sql(block);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  for (const OraPackageBind& b : binds) {
    if (rc != 0) break;
    rc = b.max_array ? db_vya_bind_array_of_struct(&vya, b.name, b.value, b.size, b.type, b.ind, b.alen, b.max_array,
                                                   b.current, 0, nullptr)
                     : db_vya_bind_by_name(&vya, b.name, b.value, b.size, b.type, b.ind, b.alen);
  }
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":sql_code", &sql_code, sizeof sql_code, SQLT_INT, &code_ind, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":error_string", error_string, sizeof error_string, SQLT_STR, &error_ind,
                             &error_len);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc > 0) {
    // A prepare or bind the statement layer refused: its error is the connection's.
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
  }
  db_vya_free(&vya);
  if (rc != 0) {
    inst->common.xerr.code = QO_DB_IO_ERROR;
    return QO_DB_IO_ERROR;
  }
  if (code_ind == -1 || (also_success != 0 && sql_code == also_success)) sql_code = 0;
  int32_t bytes = 0;
  if (error_ind != -1) {
    while (bytes / 2 < kPackageErrorChars && error_string[bytes / 2]) bytes += 2;
  }
  return db_stored_procedure_result(inst, sql_code, message, error_string, bytes);
}

int32_t db_package_call(DB_INSTANCE* inst, std::u16string_view block, std::span<const OraPackageBind> binds,
                        const char* pkg, const char* proc) {
  const std::string message = std::string("Error executing stored procedure vyr.") + pkg + "." + proc;
  return db_package_run(inst, block, binds, message.c_str());
}

}  // namespace vyr::ora
