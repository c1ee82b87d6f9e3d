#include "vyr/cli/catalog/qualified_names.h"

#include "vyr/backend/registration_spine.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

int db_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column,
                                 bool (*is_user)(DB_INSTANCE* inst, const VYRWCHAR* owner)) {
  if (int rc = DB_column_parse_name(inst, text, database, owner, table, column)) return rc;
  if (is_user(inst, owner)) {
    if (database) database[0] = 0;
    owner[0] = 0;
  }
  return 0;
}

void db_qualify_layer_table(const QO_LAYER* layer, VYRWCHAR* name, bool (*qualified)(const std::u16string& table)) {
  if (!name) return;
  name[0] = 0;
  if (!layer) return;
  const std::u16string table = vyr::core::wstr(layer->table_name);
  const std::u16string out = qualified(table) ? table : vyr::core::wstr(layer->owner) + u"." + table;
  if (out.size() < DB_REGINFO_TABLE_LEN) vyr::core::wcopy(name, DB_REGINFO_TABLE_LEN, out);
}

}  // namespace vyr::cli
