/*
 * Fills a select description for exactly one table from plain arguments. The pieces point at one
 * another inside the caller's struct: the select at the table, the table at the column array.
 */
#include "vyr/common/state_select_one.h"

#include "vyr/core/wstring.h"

namespace vyr::common {

void db_state_select_one_table(int32_t registration_id, std::u16string_view alias, std::u16string_view rowid,
                               const std::vector<std::u16string>& columns, int32_t filter, int64_t state_id,
                               int64_t lineage_name, OneTableStateSelect* out) {
  out->columns.clear();
  for (const std::u16string& c : columns) out->columns.push_back(c.c_str());
  out->table = DB_STATE_SELECT_TABLE{};
  out->table.registration_id = registration_id;
  vyr::core::wcopy(out->table.alias, DB_STATE_SELECT_ALIAS_LEN, alias);
  vyr::core::wcopy(out->table.rowid_column, DB_STATE_SELECT_ALIAS_LEN, rowid);
  out->table.column_count = int16_t(out->columns.size());
  // Taken after the last push_back, since growth can move the array. As select.tables also points
  // into *out, a copied or moved struct would still refer to the old one.
  out->table.columns = out->columns.data();
  out->select = DB_STATE_SELECT{};
  out->select.filter_type = filter;
  out->select.state_id = state_id;
  out->select.lineage_name = lineage_name;
  out->select.table_count = 1;
  out->select.tables = &out->table;
}

}  // namespace vyr::common
