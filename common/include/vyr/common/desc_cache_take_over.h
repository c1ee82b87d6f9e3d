// A connection's describe cache made anew for the instance and the user that own it now
// (at open, and when a pooled connection is taken over).
#pragma once

#include "vyr/common/desc_cache.h"
#include "vyr/common/state.h"

// Points the cache at the instance and its user and creates its slots: 0 or -12.
int db_desc_cache_take_over(DESC_CACHE* cache, DB_INSTANCE* instance, const VYRWCHAR* user);
