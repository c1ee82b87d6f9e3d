#include "vyr/cli/shared_state/table_figures.h"

#include <iterator>
#include <string>

#include "vyr/backend/registry.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_shared_row_count(const TableFigurePolicy& p, DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) {
  static const char16_t* const kTables[] = {u"VYR_process_information", u"VYR_layer_locks", u"VYR_layers",
                                            u"VYR_table_registry",      u"VYR_state_locks", u"VYR_table_locks",
                                            u"VYR_object_locks"};
  *count = 0;
  if (!inst || table < 0 || table >= int32_t(std::size(kTables))) return QO_INVALID_PARAM_VALUE;
  return p.calls->fetch_int64(inst, u"select count(*) from " + p.table(inst, kTables[table]), count);
}

int db_shared_largest_id(const TableFigurePolicy& p, DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) {
  static const char16_t* const kTables[][2] = {{u"VYR_layers", u"layer_id"},
                                               {u"VYR_table_registry", u"registration_id"},
                                               {u"VYR_raster_columns", u"rastercolumn_id"}};
  *id = 0;
  if (!inst || which < 0 || which >= int32_t(std::size(kTables))) return QO_INVALID_PARAM_VALUE;
  return p.calls->fetch_int64(inst,
                              u"select max(" + std::u16string(kTables[which][1]) + u") from " +
                                  p.table(inst, kTables[which][0]),
                              id);
}

int db_shared_default_state(const TableFigurePolicy& p, DB_INSTANCE* inst, int64_t* state_id) {
  *state_id = 0;
  if (!inst) return QO_INVALID_POINTER;
  DB_VERSION_INFO v{};
  const int rc = DB_version_get_by_name(inst, p.admin_schema(inst), u"DEFAULT", &v);
  if (rc == 0) *state_id = v.state_id;
  return rc;
}

}  // namespace vyr::cli
