#include "vyr/common/query_text.h"

namespace vyr::common {

void db_query_text_copy(const DB_QUERYINFO& query, QueryText* out) {
  auto text = [](const VYRWCHAR* t) { return std::u16string(t ? t : u""); };
  for (int32_t i = 0; query.tables && i < query.table_count; ++i) out->tables.push_back(text(query.tables[i]));
  for (int32_t i = 0; query.columns && i < query.column_count; ++i) out->columns.push_back(text(query.columns[i]));
  out->where = text(query.where);
  out->prefix = text(query.prefix);
  out->postfix = text(query.postfix);
  out->order = text(query.order);
  out->joins = db_query_joins(&query);
  if (query.paginate) {
    out->paginate = 1;
    out->row_offset = query.row_offset;
    out->row_limit = query.row_limit;
  }
}

}  // namespace vyr::common
