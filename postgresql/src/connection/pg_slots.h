// The connection's numbered scratch strings (pools in the instance record).
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

namespace vyr::pg {

int db_wstr_slot_reserve(DB_INSTANCE* inst, int32_t n, int32_t len);
int db_astr_slot_reserve(DB_INSTANCE* inst, int32_t n, int32_t len);
VYRWCHAR* db_wstr_from_astr(DB_INSTANCE* inst, const char* literal, int32_t n);
char* db_astr_from_wstr(DB_INSTANCE* inst, const VYRWCHAR* text, int32_t n);
void db_string_slots_release(DB_INSTANCE* inst);

}  // namespace vyr::pg
