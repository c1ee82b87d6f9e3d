// Kinds of ids and the generator that hands each out, and the blocks a connection takes
// at once and hands out from its cache (common/sm). The back-end keeps the generators'
// tables and functions.
#pragma once

#include <cstdint>

namespace vyr::common {

enum IdKind : int32_t {
  kIdProbe = -1,         // asks the object-ids function whether it answers
  kIdRegistration = 1,   // served from the row ids
  kIdRows = 2,
  kIdRasters = 3,
  kIdBands = 4,
  kIdLayers = 5,         // 5 .. 12: the instance's object ids
  kIdConnections = 12,
  kIdXmlBase = 1000,     // + column id: document ids of an XML column
};

enum class IdGenerator : int32_t {
  kNone = 0,
  kRegistration = 1,  // the registration's own generator table
  kObjectIds = 2,     // the instance's object-ids table
};

constexpr IdGenerator id_generator_of(int32_t id_type) {
  if ((id_type >= kIdRegistration && id_type <= kIdBands) || id_type > kIdXmlBase) return IdGenerator::kRegistration;
  if ((id_type >= kIdLayers && id_type <= kIdConnections) || id_type == kIdProbe) return IdGenerator::kObjectIds;
  return IdGenerator::kNone;
}

// The type a registration's generator keeps for an id type.
constexpr int32_t id_generator_row_type(int32_t id_type) { return id_type == kIdRegistration ? kIdRows : id_type; }

// Row ids a connection takes from a registration's generator at once (at least), keeping
// the surplus for the next take; XML document ids taken at once per column.
constexpr int64_t kRowIdBlock = 400;
constexpr int64_t kXmlIdBlock = 400;

}  // namespace vyr::common
