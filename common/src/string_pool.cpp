// The string pool of a connection, kept in the connection's common state.
#include <vyr/common/sql_string.h>
#include <vyr/common/state.h>

#include <vyr/errors.h>

#include <cstdlib>

int db_string_pool_get(DB_INSTANCE* instance, SQL_STRING** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  CommonInstanceState* st = instance ? common_state(instance) : nullptr;
  if (!st) return QO_INVALID_POINTER;
  if (!st->string_pool) {
    st->string_pool = static_cast<DB_STRING_POOL*>(std::calloc(1, sizeof(DB_STRING_POOL)));
    if (!st->string_pool) return QO_OUT_OF_MEMORY;
  }
  return db_string_pool_node_get(&st->string_pool->first, out);
}

void db_string_pool_release(DB_INSTANCE* instance, SQL_STRING* s) {
  CommonInstanceState* st = instance ? common_state(instance) : nullptr;
  if (st && st->string_pool) db_string_pool_node_release(&st->string_pool->first, s);
}

void db_string_pool_free(DB_INSTANCE* instance) {
  CommonInstanceState* st = instance ? common_state(instance) : nullptr;
  if (!st || !st->string_pool) return;
  db_string_pool_node_free(&st->string_pool->first);
  std::free(st->string_pool);
  st->string_pool = nullptr;
}
