// The connection's numbered wide-string slots.
#include <cstdlib>
#include <cstring>

#include "connection/hn_instance.h"

namespace {

const VYRWCHAR kUnknownSlot[] = u"?";

}  // namespace

namespace vyr::hana {

const VYRWCHAR* db_wstr_from_ascii(DB_INSTANCE* inst, const char* text, int32_t slot) {
  if (!inst || !text || slot < 1) return kUnknownSlot;
  const int32_t needed = static_cast<int32_t>(std::strlen(text)) + 1;
  if (slot > inst->wide_slot_count) {
    auto** slots = static_cast<VYRWCHAR**>(std::realloc(inst->wide_slots, slot * sizeof(VYRWCHAR*)));
    if (!slots) return kUnknownSlot;
    inst->wide_slots = slots;
    auto* sizes = static_cast<int32_t*>(std::realloc(inst->wide_slot_sizes, slot * sizeof(int32_t)));
    if (!sizes) return kUnknownSlot;
    inst->wide_slot_sizes = sizes;
    for (int32_t i = inst->wide_slot_count; i < slot; ++i) {
      slots[i] = nullptr;
      sizes[i] = 0;
    }
    inst->wide_slot_count = slot;
  }
  VYRWCHAR*& buffer = inst->wide_slots[slot - 1];
  if (inst->wide_slot_sizes[slot - 1] < needed) {
    auto* grown = static_cast<VYRWCHAR*>(std::realloc(buffer, needed * sizeof(VYRWCHAR)));
    if (!grown) return kUnknownSlot;
    buffer = grown;
    inst->wide_slot_sizes[slot - 1] = needed;
  }
  for (int32_t i = 0; i < needed; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  return buffer;
}

void db_wstr_slots_free(DB_INSTANCE* inst) {
  for (int32_t i = 0; i < inst->wide_slot_count; ++i) std::free(inst->wide_slots[i]);
  std::free(inst->wide_slots);
  std::free(inst->wide_slot_sizes);
  inst->wide_slots = nullptr;
  inst->wide_slot_sizes = nullptr;
  inst->wide_slot_count = 0;
}

}  // namespace vyr::hana
