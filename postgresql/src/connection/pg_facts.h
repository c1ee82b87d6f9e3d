// What the common code needs to know of PostgreSQL, handed over through the back-end's root.
#pragma once

#include "vyr/common/backend_facts.h"

namespace vyr::pg {

const vyr::common::BackendFacts& db_backend_facts();

}  // namespace vyr::pg
