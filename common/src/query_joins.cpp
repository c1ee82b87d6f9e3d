#include "vyr/common/query_joins.h"

namespace vyr::common {

std::vector<QueryJoin> db_query_joins(const DB_QUERYINFO* query) {
  auto text = [](const VYRWCHAR* t) { return std::u16string(t ? t : u""); };
  std::vector<QueryJoin> joins;
  for (int32_t i = 0; query && query->joins && i < query->join_count; ++i) {
    const DB_QUERY_JOIN& j = query->joins[i];
    joins.push_back({j.left_kind, text(j.left), j.join_kind, text(j.hint), text(j.condition), j.right_kind,
                     text(j.right)});
  }
  return joins;
}

}  // namespace vyr::common
