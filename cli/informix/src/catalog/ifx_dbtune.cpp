// The DBTUNE table and what the engine reads and writes of it on Informix.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_routine_result.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

constexpr char16_t kDbtuneColumns[] =
    u"keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, config_string CHAR(2048), UNIQUE "
    u"(keyword,parameter_name) CONSTRAINT dbtune_uk";

// The delete routine reaches one code further down than the family: "no row deleted".
constexpr int32_t kDeleteLowest = -21998;

void print_delete_failure(DB_INSTANCE* inst, const std::u16string& keyword, const std::u16string& parameter) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error deleting following data from DBTUNE table:\n");
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tConfig keyword: %U\n", keyword.c_str());
  if (!parameter.empty())
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\tParameter name: %U\n", parameter.c_str());
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_dbtune_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  return create_printing(inst, st, u"dbtune", kDbtuneColumns,
                         "DB_instance_dbtune_table_create()::\n\t                     Error creating dbtune table: %d\n",
                         "DB_instance_dbtune_table_create()::\n\t          Error GRANT permission on dbtune table to PUBLIC: %d\n");
}

int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (!inst) return QO_INVALID_POINTER;
  if (!keyword || !keyword[0]) return QO_INVALID_PARAM_VALUE;
  const std::u16string key = vyr::common::db_dbtune_keyword_name(keyword);
  const std::u16string name = parameter && parameter[0] ? vyr::common::db_dbtune_keyword_name(parameter) : u"";
  const std::u16string routine = db_make_vyr_object_name(inst, u"delete_dbtune", true);
  vyr::odbc::CliCursor cursor;
  const int32_t pairs[] = {DB_CT_NSTRING, DBTUNE_NAME_LEN, DB_CT_NSTRING, DBTUNE_NAME_LEN};
  int rc = cursor.prepareParamsKind(inst, nullptr, u"{call " + routine + u" (?,?)}", 2, pairs, true,
                                    vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor.setWString(1, 0, key.c_str());
  // An empty parameter name deletes the whole keyword.
  if (rc == 0) rc = cursor.setWString(2, name.empty() ? 1 : 0, name.c_str());
  if (rc == 0) rc = cursor.executeQuery();
  int32_t answer = 0;
  int null = 0;
  if (rc == 0) rc = cursor.getInt(1, &null, &answer);
  if (rc != 0) {
    if (rc == QO_NO_MORE_ROWS) rc = QO_DB_IO_ERROR;
    db_cli_set_instance_xerr(inst, cursor.lastError());
    print_delete_failure(inst, key, name);
    return rc;
  }
  cursor.close();
  if ((rc = db_routine_result(inst, answer, routine, kDeleteLowest)) != 0) {
    print_delete_failure(inst, key, name);
    return rc;
  }
  return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true)) ? 0 : QO_DB_IO_ERROR;
}

}  // extern "C"
