// Rows copied into a history table: SQL Server's texts and layer facts for the shared copy.
#include "archive/mss_history_rows.h"

#include <string>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_procedures.h"
#include "editing/mss_edit.h"
#include "stream/mss_layer_sql.h"
#include "versioning/mss_registration_generators.h"
#include "vyr/backend/layers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;

// The cache is searched by the history table's plain registered name. On a nonzero code `*out` is
// left as it was, so callers must check the code before using the layer.
int history_layer(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER** out) {
  QO_LAYER* read = nullptr;
  const U name = db_registered_plain_name(inst, history, vyr::core::wstr(history.table_name));
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, nullptr, &read)) return rc;
  *out = read;
  return 0;
}

bool native(const QO_LAYER& layer) { return (layer.eflags & kLayerNativeStorage) != 0; }
// A layer with both the CAD bit and the geometry-column bit set does not count. Native storage is
// not tested here, unlike in db_layer_cad_table_in_use; the policy carries `native` as a separate
// test.
bool cad_side_table(const QO_LAYER& layer) {
  return (layer.layer_mask & kLayerMaskCadData) && !(layer.layer_mask & DB_HAS_GEOM_COL_MASK);
}

// The text stops inside the open VALUES list, so values must follow in this order: `columns`, row
// id, from-date, to-date, then the closing parenthesis. Only the row id column is bracketed here;
// the other names go in as given.
U insert_head(DB_INSTANCE* inst, const DB_REGINFO& history, const U& columns, const U& from_column,
              const U& to_column) {
  return u"INSERT INTO " + db_edit_registered_name(inst, history) + u" (" + columns + u", " +
         db_bracket_identifier(vyr::core::wstr(history.rowid_column)) + u", " + from_column + u", " + to_column +
         u") VALUES (";
}

// Layer id 12 gives the table VYR_GEOMETRY12. The first marker takes the geometry id, the second
// the CAD data.
U cad_insert(DB_INSTANCE* inst, const QO_LAYER& layer) {
  return u"INSERT INTO " +
         db_edit_beside_layer(inst, layer, u"VYR_GEOMETRY" + vyr::common::db_decimal(layer.layer_id)) +
         u" (GEOMETRY_ID, CAD) VALUES (?,?)";
}

// Entries are matched by position; `native` and `cad_side_table` share a signature, so swapping
// them would still compile.
const vyr::cli::HistoryCopyPolicy kCopy{history_layer, native, cad_side_table, insert_head, cad_insert,
                                        db_registration_init_id_generators};

}  // namespace

int S_history_table_insert(DB_INSTANCE* inst, int32_t column_count, const U& columns, const U& from_column,
                           const U& to_column, const U& from_text, const DB_REGINFO& history,
                           const SQL_TIMESTAMP_STRUCT& from_date, const std::vector<int64_t>& values) {
  return vyr::cli::history_table_insert(inst, kCopy, column_count, columns, from_column, to_column, from_text, history,
                                        from_date, values);
}

}  // namespace vyr::sqlserver
