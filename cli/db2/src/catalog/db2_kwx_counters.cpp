// The kwexstore tables' change counters, over DB2's table of them in the engine's schema;
// DB2 keeps the tables' names in upper case.
#include <string>

#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/kwx_counters.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char16_t* kCounters = u"VYR.KWX_tables_last_modified";
constexpr size_t kTableNameFold = 160;

}  // namespace

extern "C" {

int DB_kwxtable_get_timestamp(DB_INSTANCE* inst, const VYRWCHAR* table, uint32_t* counter) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    std::u16string name = vyr::core::wstr(table);
    for (size_t i = 0; i < name.size() && i < kTableNameFold; ++i) name[i] = vyr::core::ascii_upper(name[i]);
    return vyr::cli::db_kwxtable_get_timestamp(inst, kCounters, name.c_str(), counter);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_kwxtable_get_timestamp_list(DB_INSTANCE* inst, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::cli::db_kwxtable_get_timestamp_list(inst, kCounters, list, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
