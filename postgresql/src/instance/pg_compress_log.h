// The log of state-tree compress runs (vyr_compress_log, made on first use).
#pragma once

#include <cstdint>

#include "pg_instance.h"
#include "vyr/backend_api.h"
