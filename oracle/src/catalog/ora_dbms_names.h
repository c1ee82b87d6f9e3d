// The small name, case and id calls the rest of the back-end shares: names compared
// under Oracle's rule, case folds with the instance's locale, the connection id in
// effect and the array size of the server configuration.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Without regard to case; where either name is given bare although it needs quotes,
// both compare without their quotes. <0, 0 or >0.
int32_t db_compare_names(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
// 1 when a is not empty, both are as long and db_compare_names finds them equal.
int32_t db_names_equal(DB_INSTANCE* inst, const void* unused, const VYRWCHAR* a, const VYRWCHAR* b);
// At most n characters (n < 0: all) folded in place with the instance's locale.
VYRWCHAR* db_wstr_toupper(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n);
VYRWCHAR* db_wstr_tolower(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n);
int32_t db_wstr_casecmp(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);

// The connection id in effect: the proxy session's while one is, else the own.
int32_t db_get_current_vyr_id(DB_INSTANCE* inst);
void db_set_current_vyr_id(DB_INSTANCE* inst, int32_t id);
// MAXARRAYSIZE of the server configuration the init took.
int32_t db_get_max_array_size(DB_INSTANCE* inst);

}  // namespace vyr::ora
