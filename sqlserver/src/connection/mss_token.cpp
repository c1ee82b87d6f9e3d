/*
 * Draws a 64-bit token from the instance's source, or joins two random_device draws.
 */
#include "connection/mss_token.h"

#include <random>

namespace vyr::sqlserver {

uint64_t db_unguessable_token(DB_INSTANCE* inst) {
  if (inst && inst->random) return inst->random(inst);
  std::random_device source;
  return (uint64_t(source()) << 32) | source();
}

}  // namespace vyr::sqlserver
