/*
 * Stores the instance and user pointers in the cache, then initialises it.
 */
#include "vyr/common/desc_cache_take_over.h"

int db_desc_cache_take_over(DESC_CACHE* cache, DB_INSTANCE* instance, const VYRWCHAR* user) {
  cache->instance = instance;
  cache->user = user;
  return db_desc_cache_init(cache);
}
