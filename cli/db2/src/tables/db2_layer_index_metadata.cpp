#include "tables/db2_layer_index_metadata.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "catalog/db2_index_catalogue.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "shared_state/db2_sequences.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr char16_t kProperty[] = u"VYRSpatialIndex";

// The layer table's row of that property: 0 with it (*found), or the scan's failure.
int find_row(DB_INSTANCE* inst, const QO_LAYER& layer, DB_METADATA_RECORD* row, bool* found) {
  *found = false;
  const Text object = vyr::core::wstr(layer.database_name) + u"." + vyr::core::wstr(layer.owner) + u"." +
                      vyr::core::wstr(layer.table_name);
  DB_METADATA_RECORD r{};
  int rc = DB_metadata_first(inst, &r, nullptr, object.c_str());
  for (; rc == 0; rc = DB_metadata_next(inst, &r, nullptr, object.c_str())) {
    if (*found || vyr::core::wstr(r.property) != kProperty) continue;
    *row = r;
    *found = true;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The next record id; a database without the id sequence gets it first, started after
// the largest id in use.
int next_record_id(DB_INSTANCE* inst, int64_t* id) {
  int rc = db_sequence_exists(inst, kMetadataIdSequence);
  if (rc == QO_SEQUENCE_NOEXIST) {
    int64_t largest = 0;
    if ((rc = db_table_get_max_id(inst, db_make_system_table_name(inst, SystemTable::kMetadata), u"RECORD_ID",
                                  &largest)) != 0)
      return rc;
    // Another connection may have made it meanwhile.
    rc = db_sequence_create(inst, kMetadataIdSequence, largest + 1, 1, INT64_MAX, false, -1);
    if (rc != 0 && rc != QO_SEQUENCE_EXISTS) return rc;
  } else if (rc != 0) {
    return rc;
  }
  return db_sequence_get_next(inst, kMetadataIdSequence, id);
}

// Three numbers separated by two commas, each read whole.
bool parse_sizes(const std::string& value, double sizes[3]) {
  const size_t last = value.rfind(','), first = last == std::string::npos ? last : value.rfind(',', last - 1);
  if (first == std::string::npos) return false;
  const std::string parts[] = {value.substr(0, first), value.substr(first + 1, last - first - 1), value.substr(last + 1)};
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    sizes[i] = std::strtod(parts[i].c_str(), &end);
    if (parts[i].empty() || end != parts[i].c_str() + parts[i].size()) return false;
  }
  return true;
}

}  // namespace

int S_get_index_parms_from_metadata(DB_INSTANCE* inst, QO_LAYER* layer) {
  DB_METADATA_RECORD row{};
  bool found = false;
  if (int rc = find_row(inst, *layer, &row, &found)) return rc;
  double sizes[3] = {};
  if (!found || !parse_sizes(vyr::core::narrow(vyr::core::wstr(row.prop_value)), sizes)) return QO_INDEX_NOEXIST;
  layer->gsize1 = sizes[0];
  layer->gsize2 = sizes[1];
  layer->gsize3 = sizes[2];
  return 0;
}

int S_get_spatial_index_parms(DB_INSTANCE* inst, QO_LAYER* layer) {
  const Text sql = kGridSizesQuery;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, params, vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.setWString(1, 0, layer->owner);
  if (rc == 0) rc = st.setWString(2, 0, layer->table_name);
  if (rc == 0) rc = st.setWString(3, 0, layer->spatial_column);
  if (rc == 0) rc = st.execute();
  double sizes[3] = {};
  for (int i = 0; i < 3 && rc == 0; ++i) {
    bool null = false;
    rc = db2_primary_calls().real(st, i + 1, &null, &sizes[i]);
    if (null) sizes[i] = 0;
  }
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    const DB_XERR kept = inst->common.xerr;
    (void)st.rollback();
    inst->common.xerr = kept;
    return rc;
  }
  const bool from_index = rc == 0;
  rc = st.commit();
  st.close();
  if (from_index) {
    layer->gsize1 = sizes[0];
    layer->gsize2 = sizes[1];
    layer->gsize3 = sizes[2];
    return rc == 0 ? 0 : QO_DB_IO_ERROR;
  }
  const int found = S_get_index_parms_from_metadata(inst, layer);
  if (found != 0) layer->gsize1 = layer->gsize2 = layer->gsize3 = 0;
  return found;
}

std::u16string db_grid_size_text(double size) {
  char text[64] = {};
  std::snprintf(text, sizeof text, "%e", size);
  return vyr::core::widen(text);
}

int db_layer_store_spatial_index_metadata(DB_INSTANCE* inst, const QO_LAYER& layer) {
  DB_METADATA_RECORD row{};
  bool found = false;
  if (int rc = find_row(inst, layer, &row, &found)) return rc;
  if (!found) {
    int64_t id = 0;
    if (int rc = next_record_id(inst, &id)) return rc;
    if (id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    row.record_id = int32_t(id);
    vyr::core::wcopy(row.object_name, DB_METADATA_OBJECT_LEN, vyr::core::wstr(layer.table_name));
    vyr::core::wcopy(row.object_owner, DB_METADATA_PART_LEN, vyr::core::wstr(layer.owner));
    vyr::core::wcopy(row.object_database, DB_METADATA_PART_LEN, vyr::core::wstr(layer.database_name));
    row.object_type = 2;
    vyr::core::wcopy(row.class_name, DB_METADATA_PART_LEN, u"VYR internal");
    vyr::core::wcopy(row.property, DB_METADATA_PART_LEN, kProperty);
  }
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  row.creation_date = now;
  char value[128] = {};
  std::snprintf(value, sizeof value, "%e,%e,%e", layer.gsize1, layer.gsize2, layer.gsize3);
  vyr::core::wcopy(row.prop_value, DB_METADATA_VALUE_LEN, vyr::core::widen(value));
  if (found) return DB_sp_metadata_def_update(inst, &row);
  DB_METADATA_RECORD* rows[] = {&row};
  return DB_sp_metadata_def_insert(inst, rows, 1);
}

}  // namespace vyr::db2
