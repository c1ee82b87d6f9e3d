// Coordinate reference encoding, shared by the channel and the stream buffers.
#pragma once

#include <cstring>

#include <vyr/shape/coordref.h>

#include "field_table.h"

namespace vyr::chan {

#define F(f) VYR_FIELD(KxCoordRef, f)
inline const std::initializer_list<Field> kCoordRefFields = {
    F(falsex),    F(falsey),       F(xyunits),     F(falsez),         F(zunits),
    F(falsem),    F(munits),       F(xy_round),    F(xy_half),        F(z_round),
    F(z_half),    F(m_round),      F(m_half),      F(srid),           F(object_flags),
    F(state_flags), F(precision),  F(xy_cluster_tol), F(z_cluster_tol), F(m_cluster_tol)};
#undef F

inline void encode_coordref(Sink& s, const KxCoordRef& ref, size_t text_len) {
  encode_fields(s, &ref, kCoordRefFields);
  s.nstr(ref.description, text_len);
}

// The description goes into the caller's buffer of `cap` bytes; the system objects and
// the description pointer stay as they were.
template <class Src>
bool decode_coordref(Src& src, KxCoordRef* ref, int32_t cap) {
  KxCoordRef got;
  if (!decode_fields(src, &got, sizeof got, kCoordRefFields)) return false;
  uint32_t n;
  if (!get_u32(src, n)) return false;
  if (n != kNullCount && n > 0) {
    if (!ref->description || cap <= 0 || n >= uint32_t(cap) || !src.get(ref->description, n))
      return false;
    ref->description[n] = 0;
  } else if (ref->description && cap > 0) {
    ref->description[0] = 0;
  }
  got.description = ref->description;
  got.coordsys = ref->coordsys;
  got.vertcs = ref->vertcs;
  *ref = got;
  return true;
}

}  // namespace vyr::chan
