// A table without registration takes its deletes by ids by the key column of the
// stream's no-registration DML mode, on the table the mode named.
#include "stream/db2_noreg_delete.h"

#include "catalog/db2_names.h"
#include "stream/db2_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_noreg_delete_target(const DB_STREAM* s, std::u16string* table, std::u16string* column) {
  if (!s->noreg_dml_mode || !s->noreg_key_column[0] || !s->table_name[0]) return QO_NOT_SET_UP;
  *column = db_delimited_identifier(vyr::core::wstr(s->noreg_key_column));
  if (column->empty()) return QO_INVALID_NAME;
  const std::u16string owner = vyr::core::wstr(s->table_owner);
  *table = (owner.empty() ? std::u16string() : owner + u".") + vyr::core::wstr(s->table_name);
  return 0;
}

}  // namespace vyr::db2
