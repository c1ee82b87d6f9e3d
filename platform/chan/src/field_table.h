// Record codecs driven by one field table per record: the same table encodes and
// decodes, so the two sides of the channel cannot drift apart.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "codec.h"

namespace vyr::chan {

enum class FieldKind { I16, I32, I64, F64, WSTR };

struct Field {
  FieldKind kind;
  size_t offset;
  size_t cap;  // units of a wide text area
};

template <class R, class M>
constexpr Field field_of(M R::*, size_t off) {
  if constexpr (std::is_same_v<M, int16_t>) return {FieldKind::I16, off, 0};
  else if constexpr (std::is_same_v<M, int32_t>) return {FieldKind::I32, off, 0};
  else if constexpr (std::is_same_v<M, int64_t>) return {FieldKind::I64, off, 0};
  else if constexpr (std::is_same_v<M, double>) return {FieldKind::F64, off, 0};
  else {
    static_assert(std::is_array_v<M> && std::is_same_v<std::remove_extent_t<M>, VYRWCHAR>,
                  "field kind not supported");
    return {FieldKind::WSTR, off, std::extent_v<M>};
  }
}
#define VYR_FIELD(R, f) ::vyr::chan::field_of(&R::f, offsetof(R, f))

// False when a wide text has no terminator inside its area.
inline bool encode_fields(Sink& s, const void* rec, std::initializer_list<Field> fields) {
  const uint8_t* base = static_cast<const uint8_t*>(rec);
  for (const Field& f : fields) {
    const uint8_t* p = base + f.offset;
    switch (f.kind) {
      case FieldKind::I16: { int16_t v; std::memcpy(&v, p, 2); s.i16(v); break; }
      case FieldKind::I32: { int32_t v; std::memcpy(&v, p, 4); s.i32(v); break; }
      case FieldKind::I64: { int64_t v; std::memcpy(&v, p, 8); s.i64(v); break; }
      case FieldKind::F64: { double v; std::memcpy(&v, p, 8); s.f64(v); break; }
      case FieldKind::WSTR: {
        const VYRWCHAR* w = reinterpret_cast<const VYRWCHAR*>(p);
        size_t n = wnlen(w, f.cap);
        if (n == f.cap) return false;
        s.wstr(w, n);
        break;
      }
    }
  }
  return true;
}

template <class Src>
bool decode_fields(Src& src, void* rec, size_t rec_size, std::initializer_list<Field> fields) {
  uint8_t* base = static_cast<uint8_t*>(rec);
  std::memset(base, 0, rec_size);
  for (const Field& f : fields) {
    uint8_t* p = base + f.offset;
    switch (f.kind) {
      case FieldKind::I16: { int16_t v; if (!get_i16(src, v)) return false; std::memcpy(p, &v, 2); break; }
      case FieldKind::I32: { int32_t v; if (!get_i32(src, v)) return false; std::memcpy(p, &v, 4); break; }
      case FieldKind::I64: { int64_t v; if (!get_i64(src, v)) return false; std::memcpy(p, &v, 8); break; }
      case FieldKind::F64: { double v; if (!get_f64(src, v)) return false; std::memcpy(p, &v, 8); break; }
      case FieldKind::WSTR:
        if (!get_wstr_fixed(src, reinterpret_cast<VYRWCHAR*>(p), f.cap)) return false;
        break;
    }
  }
  return true;
}

}  // namespace vyr::chan
