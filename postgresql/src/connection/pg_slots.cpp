#include "connection/pg_slots.h"
#include "vyr/errors.h"

namespace vyr::pg {

int db_wstr_slot_reserve(DB_INSTANCE* inst, int32_t n, int32_t len) {
  return inst ? db_string_slots_reserve(&inst->wslots, n, len, sizeof(VYRWCHAR)) : QO_INVALID_POINTER;
}

int db_astr_slot_reserve(DB_INSTANCE* inst, int32_t n, int32_t len) {
  return inst ? db_string_slots_reserve(&inst->aslots, n, len, 1) : QO_INVALID_POINTER;
}

VYRWCHAR* db_wstr_from_astr(DB_INSTANCE* inst, const char* literal, int32_t n) {
  return db_string_slots_widen(inst ? &inst->wslots : nullptr, literal, n);
}

char* db_astr_from_wstr(DB_INSTANCE* inst, const VYRWCHAR* text, int32_t n) {
  return db_string_slots_narrow(inst ? &inst->aslots : nullptr, text, n);
}

void db_string_slots_release(DB_INSTANCE* inst) {
  if (!inst) return;
  db_string_slots_free(&inst->wslots);
  db_string_slots_free(&inst->aslots);
}

}  // namespace vyr::pg
