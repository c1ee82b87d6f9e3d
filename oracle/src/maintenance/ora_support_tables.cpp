// Whether a table a client names is one of the engine's own.
#include <new>

#include "catalog/ora_names.h"
#include "stream/ora_stream.h"
#include "tables/ora_engine_tables.h"
#include "vyr/backend/admin_entries.h"

using namespace vyr::ora;

extern "C" {

int DB_table_is_support_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* owner) {
  if (!stream || !stream->common.instance || !table) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    OraTableName name;
    if (db_parse_table_name(table, inst->current_user, &name) != 0) return 0;
    if (owner && owner[0]) name.owner = owner;
    return db_is_support_table(inst, name.owner, name.table, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // extern "C"
