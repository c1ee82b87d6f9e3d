#include "catalog/ifx_routine_result.h"

#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

int db_routine_result(DB_INSTANCE* inst, int32_t answer, std::u16string_view routine, int32_t lowest) {
  if (answer == 0) return 0;
  const bool shifted = answer >= lowest && answer <= -20001;
  const int code = shifted ? answer + 20000 : QO_DB_IO_ERROR;
  DB_XERR& x = inst->common.xerr;
  vyr_xerr_clear(&x);
  x.code = code;
  x.dbms_code = shifted ? 0 : answer;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, u"Error executing stored procedure " + std::u16string(routine));
  return code;
}

}  // namespace vyr::informix
