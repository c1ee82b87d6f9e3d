// The state and version scans read a client's where text with the common grammar
// (vyr/common/where_grammar.h): "$n" markers, times cast to timestamp.
#pragma once

#include "vyr/common/where_grammar.h"

namespace vyr::pg {

using PgWhereKind = vyr::common::WhereKind;
using PgWhereColumn = vyr::common::WhereColumn;
using PgWhereValue = vyr::common::WhereValue;
using PgWhere = vyr::common::WhereText;
using vyr::common::db_where_parse;

}  // namespace vyr::pg
