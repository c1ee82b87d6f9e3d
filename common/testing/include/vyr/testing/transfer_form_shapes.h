// The engine's transfer form of a shape as a model of a DBMS makes and reads it: the
// points' count and kind as var-ints in 8 bytes, then the compressed shape in the integer
// plane of its reference. The references' origins and scales the model knows by srid:
// 4326's system defaults, then those a case makes.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "vyr/core/varint.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::testing {

struct PlaneUnits {
  double falsex = 0, falsey = 0, xyunits = 1, falsez = 0, zunits = 1, falsem = 0, munits = 1;
};

class TransferReferences {
 public:
  static void keep(int32_t srid, const PlaneUnits& u) {
    std::lock_guard<std::mutex> hold(lock());
    units()[srid] = u;
  }
  static bool of(int32_t srid, PlaneUnits* u) {
    std::lock_guard<std::mutex> hold(lock());
    auto it = units().find(srid);
    if (it == units().end()) return false;
    *u = it->second;
    return true;
  }
  // A reference of the srid's units, or none; the caller frees it.
  static KxCoordRef* plane(int32_t srid) {
    PlaneUnits u;
    KxCoordRef* ref = nullptr;
    if (!of(srid, &u) || KxCoordRefCreate(&ref) != 0) return nullptr;
    if (KxCoordRefSetOriginsUnits(ref, u.falsex, u.falsey, u.xyunits, u.falsez, u.zunits, u.falsem, u.munits) != 0) {
      KxCoordRefFree(ref);
      return nullptr;
    }
    return ref;
  }

 private:
  static std::map<int32_t, PlaneUnits>& units() {
    static std::map<int32_t, PlaneUnits> known = {{0, {}},
                                                  {4326, {-400, -400, 1e9, -100000, 10000, -100000, 10000}}};
    return known;
  }
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
};

constexpr size_t kTransferPrefixSize = 8;

// WKB as the transfer form in the reference `srid`; "" when it is no shape of it.
inline std::string transfer_form_of_wkb(const std::string& wkb, int32_t srid) {
  KxCoordRef* ref = TransferReferences::plane(srid);
  if (!ref) return "";
  KxShape shape = nullptr;
  std::string out;
  if (KxShapeCreate(ref, &shape) == 0 &&
      KxShapeFromWkb(reinterpret_cast<const uint8_t*>(wkb.data()), int32_t(wkb.size()), nullptr, shape) == 0 &&
      MUB_feature_compress(shape, 0) == 0) {
    const int32_t size = MUB_get_compressed_buffer_size(shape);
    if (size > 0 && size <= shape->data_size) {
      out.assign(kTransferPrefixSize, '\0');
      auto* at = reinterpret_cast<uint8_t*>(out.data());
      const auto* end = at + kTransferPrefixSize;
      at = MUB_encode_varLONG(shape->numofpts, at, end);
      if (at) at = MUB_encode_varLONG(shape->entity, at, end);
      if (!at) out.clear();
      else out.append(reinterpret_cast<const char*>(shape->data), size_t(size));
    }
  }
  if (shape) KxShapeFree(shape);
  KxCoordRefFree(ref);
  return out;
}

// The transfer form's size at the start of `value` (prefix and compressed shape), 0 for
// none.
inline size_t transfer_form_size(const std::string& value) {
  if (value.size() < kTransferPrefixSize) return 0;
  const int32_t size = MUB_compressed_size_from_bytes(
      reinterpret_cast<const uint8_t*>(value.data()) + kTransferPrefixSize, int32_t(value.size() - kTransferPrefixSize));
  return size <= 0 || size_t(size) > value.size() - kTransferPrefixSize ? 0 : kTransferPrefixSize + size_t(size);
}

// The prefix's count of points (0) or kind (1); -1 for no transfer form.
inline int64_t transfer_form_header(const std::string& value, int which) {
  if (transfer_form_size(value) == 0) return -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  int32_t points = 0, kind = 0;
  const uint8_t* at = MUB_decode_varLONG(bytes, bytes + kTransferPrefixSize, &points);
  if (at) at = MUB_decode_varLONG(at, bytes + kTransferPrefixSize, &kind);
  return !at ? -1 : which == 0 ? points : kind;
}

// The transfer form at the start of `value`, in the reference `srid`, as WKB; "" for
// bytes of no such form.
inline std::string wkb_of_transfer_form(const std::string& value, int32_t srid) {
  const size_t size = transfer_form_size(value);
  const int64_t points = transfer_form_header(value, 0), kind = transfer_form_header(value, 1);
  if (size == 0 || points < 0 || kind < 0) return "";
  KxCoordRef* ref = TransferReferences::plane(srid);
  if (!ref) return "";
  const int32_t compressed = int32_t(size - kTransferPrefixSize);
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  std::string wkb;
  if (MUB_comp_feature_alloc_by_size(&f, 0, compressed) == 0) {
    std::memcpy(f.data, value.data() + kTransferPrefixSize, size_t(compressed));
    f.data_size = compressed;
    f.numofpts = int32_t(points);
    f.entity = int16_t(kind);
    f.coordref = ref;
    int32_t length = 0;
    if (MUB_feature_uncompress(1, &f, nullptr) == 0 && KxShapeGetWkbSize(&f, &length) == 0 && length > 0) {
      wkb.assign(size_t(length), '\0');
      if (KxShapeToWkb(&f, length, &length, reinterpret_cast<uint8_t*>(wkb.data())) != 0) wkb.clear();
      else wkb.resize(size_t(length));
    }
    f.coordref = nullptr;
    MUB_comp_feature_free(&f);
  }
  KxCoordRefFree(ref);
  return wkb;
}

}  // namespace vyr::testing
