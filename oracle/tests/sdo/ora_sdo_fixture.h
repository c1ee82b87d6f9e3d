// Small helpers of the SDO_GEOMETRY codec tests: records sized exactly to their values
// (so that a read past an array shows under the address sanitizer), binary shapes built
// from their parts, and the reader's output parsed back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sdo/ora_sdo_convert.h"
#include "sdo/ora_sdo_geometry.h"

namespace vyr::ora::testing {

struct RecordFree {
  void operator()(SdoGEOMETRY* r) const { db_sdo_header_free(r); }
};
using Record = std::unique_ptr<SdoGEOMETRY, RecordFree>;

// A record as the fetch fills it: the arrays hold exactly the given values.
inline Record make_record(int32_t gtype, const std::vector<int32_t>& elements, const std::vector<double>& ordinates,
                          bool layer_z = false, bool layer_m = false) {
  Record r(db_sdo_header_new());
  r->gtype = gtype;
  r->has_z = layer_z;
  r->has_measures = layer_m;
  if (!elements.empty()) {
    r->elements = static_cast<int32_t*>(std::malloc(elements.size() * sizeof(int32_t)));
    std::memcpy(r->elements, elements.data(), elements.size() * sizeof(int32_t));
    r->element_capacity = r->element_count = static_cast<int32_t>(elements.size() / 3);
  }
  if (!ordinates.empty()) {
    r->ordinates = static_cast<double*>(std::malloc(ordinates.size() * sizeof(double)));
    std::memcpy(r->ordinates, ordinates.data(), ordinates.size() * sizeof(double));
    r->ordinate_capacity = r->ordinate_count = static_cast<int32_t>(ordinates.size());
  }
  return r;
}

inline std::vector<int32_t> elements_of(const SdoGEOMETRY* r) {
  return std::vector<int32_t>(r->elements, r->elements + r->element_count * 3);
}
// The values the record stores: for a point value the one vertex's values.
inline std::vector<double> ordinates_of(const SdoGEOMETRY* r) {
  int32_t n = r->ordinate_count;
  if (r->gtype % 100 == 1 && n == 1) n = db_sdo_dims(r->gtype);
  return std::vector<double>(r->ordinates, r->ordinates + n);
}

// The record as a fetch of the stored value would fill it (what the object binds store
// for a point value is its vertex's values).
inline Record as_fetched(const SdoGEOMETRY* written, bool layer_z, bool layer_m) {
  return make_record(written->gtype, elements_of(written), ordinates_of(written), layer_z, layer_m);
}

// The reader's binary shape, parsed; rc is the reader's answer.
struct ReadShape {
  int rc = 0;
  int32_t size = 0, type = 0;
  ShapeBinary shape;
};
inline ReadShape read_shape(SdoGEOMETRY* r, bool arcs_by_vertex = true) {
  ReadShape out;
  int32_t capacity = 0;
  uint8_t* buffer = nullptr;
  out.rc = db_sdo_to_shape_buffer(r, arcs_by_vertex, &capacity, &buffer, &out.size, &out.type);
  if (!out.rc && out.size > 0) {
    EXPECT_EQ(capacity, out.size);
    EXPECT_EQ(db_shape_buffer_parse(buffer, static_cast<size_t>(out.size), &out.shape), 0);
  }
  std::free(buffer);
  return out;
}

inline ShapeBinary polyline(uint32_t type, std::vector<int32_t> parts, std::vector<double> xy) {
  ShapeBinary s;
  s.type = type;
  s.info = db_shape_type_info(type);
  s.parts = std::move(parts);
  s.xy = std::move(xy);
  return s;
}

inline Record write_shape(const ShapeBinary& s, const SdoWriteOptions& o, SdoWindowResult* w = nullptr) {
  const std::vector<uint8_t> bytes = db_shape_buffer_write(s);
  return Record(db_sdo_from_shape_buffer(bytes.data(), bytes.size(), o, w));
}

}  // namespace vyr::ora::testing
