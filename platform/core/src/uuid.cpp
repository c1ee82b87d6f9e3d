// Version 4 UUIDs from getrandom(2).
#include "vyr/core/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <new>

#include "vyr/errors.h"

struct MUB_UUID_GENERATOR {
  int unused = 0;
};

namespace {

bool fill_random(uint8_t* out, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = getrandom(out + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" {

int32_t MUB_UUID_create_generator(MUB_UUID_GENERATOR** out) {
  if (!out) return QO_CORE_OUT_OF_MEMORY;
  *out = new (std::nothrow) MUB_UUID_GENERATOR;
  return *out ? QO_SUCCESS : QO_CORE_OUT_OF_MEMORY;
}

int32_t MUB_UUID_generate(MUB_UUID_GENERATOR* gen, int32_t count, uint8_t* out, void* /*state*/) {
  if (!gen || !out) return QO_INVALID_POINTER;
  if (count < 1) return QO_INVALID_PARAM_VALUE;
  size_t len = static_cast<size_t>(count) * MUB_UUID_SIZE;
  if (!fill_random(out, len)) return QO_FAILURE;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* u = out + static_cast<size_t>(i) * MUB_UUID_SIZE;
    u[6] = static_cast<uint8_t>((u[6] & 0x0f) | 0x40);  // version 4
    u[8] = static_cast<uint8_t>((u[8] & 0x3f) | 0x80);  // RFC 4122 variant
  }
  return QO_SUCCESS;
}

int32_t MUB_UUID_to_string(const uint8_t* uuid, char* out, size_t capacity) {
  if (!uuid || !out) return QO_INVALID_POINTER;
  if (capacity < MUB_UUID_STRING_SIZE) return QO_ICU_CAPACITY;
  static const char hex[] = "0123456789ABCDEF";
  char* p = out;
  *p++ = '{';
  for (int i = 0; i < MUB_UUID_SIZE; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
    *p++ = hex[uuid[i] >> 4];
    *p++ = hex[uuid[i] & 0x0f];
  }
  *p++ = '}';
  *p = '\0';
  return QO_SUCCESS;
}

void MUB_UUID_free_generator(MUB_UUID_GENERATOR* gen) { delete gen; }

}  // extern "C"
