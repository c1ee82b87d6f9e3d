// The instance's STATUS row of server_config, read and written as the CLI family does,
// and the counts, highest state id and number bitmaps of its catalogue, in the engine's
// tables of the connection's database.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/client_condition.h"
#include "vyr/cli/catalog/instance_counts.h"
#include "vyr/errors.h"

namespace {

const vyr::cli::InstanceCountsPolicy& counts_policy() {
  static const vyr::cli::InstanceCountsPolicy policy{
      .calls = &vyr::informix::ifx_primary_calls(),
      .table = [](const DB_INSTANCE* inst, vyr::cli::CatalogTable which) {
        using vyr::cli::CatalogTable;
        const char16_t* table = u"server_config";
        switch (which) {
          case CatalogTable::metadata: table = u"metadata"; break;
          case CatalogTable::raster_columns: table = u"raster_columns"; break;
          case CatalogTable::states: table = u"states"; break;
          case CatalogTable::locators: table = u"locators"; break;
          case CatalogTable::versions: table = u"versions"; break;
          case CatalogTable::layers: table = u"layers"; break;
          case CatalogTable::server_config: break;
        }
        return vyr::informix::db_make_system_table_name(inst, table);
      },
      // The build keeps no pooled connections: the status is read on the primary.
      .status_read_role = vyr::odbc::kCursorPrimary};
  return policy;
}

}  // namespace

extern "C" {

int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  return vyr::cli::db_instance_get_status(counts_policy(), inst, status);
}

// Written and committed on the primary connection whatever the update answered; the
// server sets it at start-up and on the administrator's request, outside any user
// transaction.
int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  return vyr::cli::db_instance_set_status(counts_policy(), inst, status);
}

int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count) {
  return vyr::cli::db_instance_get_state_count(counts_policy(), inst, count);
}

int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count) {
  return vyr::cli::db_instance_get_rascol_count(counts_policy(), inst, count);
}

// The client's filter is one condition over the metadata table, nothing more.
int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count) {
  if (count) *count = 0;
  if (!vyr::cli::db_one_condition(where)) return QO_INVALID_PARAM_VALUE;
  return vyr::cli::db_instance_get_metadata_count(counts_policy(), inst, where, count);
}

int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  return vyr::cli::db_instance_get_metadata_count_by_table(counts_policy(), inst, table, count);
}

int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id) {
  return vyr::cli::db_instance_get_max_state_id(counts_policy(), inst, id);
}

int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return vyr::cli::db_instance_get_layer_number_bitmap(counts_policy(), inst, n, bitmap);
}

int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return vyr::cli::db_instance_get_rascol_number_bitmap(counts_policy(), inst, n, bitmap);
}

}  // extern "C"
