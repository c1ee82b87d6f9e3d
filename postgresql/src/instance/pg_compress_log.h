// The log of state-tree compress runs (vyr_compress_log, made on first use). The record
// and the exports are declared with the state-tree part of the interface.
#pragma once

#include <cstdint>

#include <vyr/backend/state_tree.h>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
