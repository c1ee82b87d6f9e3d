// The names of the objects behind an autoincrement column.
#include <cstdio>

#include "connection/ab_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

int id_name(const char* prefix, int32_t table_id, VYRWCHAR* out) {
  if (!out) return QO_INVALID_POINTER;
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, table_id);
  vyr::core::wcopy(out, sizeof text, vyr::core::widen(text));
  return 0;
}

}  // namespace

namespace vyr::altibase {

// The sequence and the trigger of a table's autoincrement column, named by its table id.
int db_make_aincr_sequence_name(int32_t table_id, VYRWCHAR* name) { return id_name("SEQ_", table_id, name); }
int db_make_aincr_trigger_name(int32_t table_id, VYRWCHAR* name) { return id_name("BIFER_", table_id, name); }

}  // namespace vyr::altibase
