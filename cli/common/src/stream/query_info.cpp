// The stream's copy of a query description.
#include "vyr/cli/stream/query_info.h"

#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

void db_query_info_copy_clauses(const DB_QUERYINFO& query, QueryInfo* out, bool* literal_join) {
  vyr::common::db_query_copy_clauses(query, out);
  for (const QueryJoin& j : out->joins)
    if (j.left_kind == DB_JOIN_ITEM_LITERAL || j.right_kind == DB_JOIN_ITEM_LITERAL) *literal_join = true;
}

// The keyset's names enter the statement as written: each must be a plain name (the
// column may be qualified; its last part counts).
int db_query_info_copy_keyset(DB_INSTANCE* inst, bool has_keyset_table, const DB_KEYSET_RESTRICTION& k,
                              QueryKeyset* out) {
  if (!has_keyset_table) return QO_NO_KEYSET_TABLE;
  if (!k.value_column || !k.table || !k.column) return QO_INVALID_POINTER;
  std::u16string column = vyr::core::wstr(k.column);
  if (const size_t dot = column.rfind(u'.'); dot != std::u16string::npos) column.erase(0, dot + 1);
  if (DB_check_identifier(inst, k.value_column) != 0 || DB_check_identifier(inst, column.c_str()) != 0)
    return QO_INVALID_NAME;
  out->active = true;
  out->keyset_id = k.keyset_id;
  out->value_column = vyr::core::wstr(k.value_column);
  out->table = vyr::core::wstr(k.table);
  out->column = column;
  return 0;
}

}  // namespace vyr::cli
