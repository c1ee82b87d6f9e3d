#include "vyr/common/string_slots.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

template <typename C>
C* question_marks(size_t len) {
  size_t n = len < 10 ? len : 10;
  C* q = static_cast<C*>(std::calloc(n + 1, sizeof(C)));
  if (q)
    for (size_t i = 0; i < n; ++i) q[i] = C('?');
  return q;
}

}  // namespace

int32_t db_string_slots_reserve(DB_STRING_SLOTS* p, int32_t n, int32_t len, size_t unit) {
  if (!p) return QO_INVALID_POINTER;
  if (n < 1 || len < 0) return QO_INVALID_PARAM_VALUE;
  if (p->count < n) {
    int32_t count = p->count == 0 ? (n > 10 ? n : 10) : n;
    auto* sizes = static_cast<int32_t*>(std::realloc(p->sizes, size_t(count) * sizeof(int32_t)));
    if (!sizes) return QO_OUT_OF_MEMORY;
    p->sizes = sizes;
    auto* bufs = static_cast<void**>(std::realloc(p->buffers, size_t(count) * sizeof(void*)));
    if (!bufs) return QO_OUT_OF_MEMORY;
    p->buffers = bufs;
    int32_t units = len > 1024 ? len : 1024;
    for (int32_t i = p->count; i < count; ++i) {
      p->buffers[i] = std::calloc(size_t(units), unit);
      if (!p->buffers[i]) return QO_OUT_OF_MEMORY;
      p->sizes[i] = units;
      p->count = i + 1;
    }
    return 0;
  }
  if (p->sizes[n - 1] < len) {
    void* b = std::realloc(p->buffers[n - 1], size_t(len) * unit);
    if (!b) return QO_OUT_OF_MEMORY;
    p->buffers[n - 1] = b;
    p->sizes[n - 1] = len;
  }
  return 0;
}

VYRWCHAR* db_string_slots_widen(DB_STRING_SLOTS* p, const char* literal, int32_t n) {
  size_t len = literal ? std::strlen(literal) : 0;
  if (db_string_slots_reserve(p, n, int32_t(len + 1), sizeof(VYRWCHAR)) != 0)
    return question_marks<VYRWCHAR>(len);
  auto* slot = static_cast<VYRWCHAR*>(p->buffers[n - 1]);
  for (size_t i = 0; i < len; ++i) slot[i] = static_cast<unsigned char>(literal[i]);
  slot[len] = 0;
  return slot;
}

char* db_string_slots_narrow(DB_STRING_SLOTS* p, const VYRWCHAR* text, int32_t n) {
  std::u16string_view w = text ? std::u16string_view(text) : std::u16string_view();
  std::string u;
  try {
    u = vyr::core::utf16_to_utf8(w);
  } catch (...) {
    return question_marks<char>(w.size());
  }
  if (db_string_slots_reserve(p, n, int32_t(u.size() + 1), 1) != 0)
    return question_marks<char>(w.size());
  auto* slot = static_cast<char*>(p->buffers[n - 1]);
  std::memcpy(slot, u.c_str(), u.size() + 1);
  return slot;
}

void db_string_slots_free(DB_STRING_SLOTS* p) {
  if (!p) return;
  for (int32_t i = 0; i < p->count; ++i) std::free(p->buffers[i]);
  std::free(p->buffers);
  std::free(p->sizes);
  p->count = 0;
  p->sizes = nullptr;
  p->buffers = nullptr;
}
