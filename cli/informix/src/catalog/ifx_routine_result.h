// The integer answer of an engine routine installed in the database, as the product's
// code: 0 is success, -20998 to -20001 (a family may reach lower) carry a product code
// shifted by 20000, any other answer is the DBMS's own and becomes -51.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// 0 for 0; else the code, set as the instance's extended error with the message "Error
// executing stored procedure <routine>" (the DBMS code 0 for a shifted product code, the
// answer itself otherwise).
int db_routine_result(DB_INSTANCE* inst, int32_t answer, std::u16string_view routine, int32_t lowest = -20998);

}  // namespace vyr::informix
