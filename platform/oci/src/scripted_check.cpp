// The test's reset of the scripted Oracle client: what a case left unchecked fails it.
#include <gtest/gtest.h>

#include "vyr/oci/scripted.h"

namespace vyr::oci {

void ScriptedOci::reset() {
  const std::string dropped = faults();
  if (!dropped.empty()) ADD_FAILURE() << "the scripted Oracle client's reset drops what the test left unchecked:\n" << dropped;
  discard();
}

}  // namespace vyr::oci
