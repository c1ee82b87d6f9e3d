// The facts the fake back-end hands over for the DBMS it plays: each DBMS the common code's
// tests exercise, as its back-end would describe it.
#pragma once

#include <cstdint>

#include "vyr/common/backend_facts.h"

namespace fakefacts {
const vyr::common::BackendFacts& facts_of(int32_t dbms_id);
}
