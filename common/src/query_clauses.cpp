#include "vyr/common/query_clauses.h"

namespace vyr::common {

namespace {

std::u16string text(const VYRWCHAR* t) { return std::u16string(t ? t : u""); }

}  // namespace

std::vector<QueryJoin> db_query_joins(const DB_QUERYINFO* query) {
  std::vector<QueryJoin> joins;
  for (int32_t i = 0; query && query->joins && i < query->join_count; ++i) {
    const DB_QUERY_JOIN& j = query->joins[i];
    joins.push_back({j.left_kind, text(j.left), j.join_kind, text(j.hint), text(j.condition), j.right_kind,
                     text(j.right)});
  }
  return joins;
}

void db_query_copy_clauses(const DB_QUERYINFO& query, QueryClauses* out) {
  QueryClauses& q = *out;
  q.prefix = text(query.prefix);
  q.where = text(query.where);
  q.postfix = text(query.postfix);
  q.order = text(query.order);
  if (query.paginate) {
    // The two markers stand at the very end, behind the order-by text.
    q.paginate = 1;
    q.row_offset = query.row_offset;
    q.row_limit = query.row_limit;
  }
  q.query_kind = query.query_kind;
  q.joins = db_query_joins(&query);
}

}  // namespace vyr::common
