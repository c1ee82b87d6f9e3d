// The spatial predicate a client's own SQL takes on a CLI back-end: the relation's
// function over the search shape (its WKB and SRID markers) first and the column second,
// the matrix of a relate last. Kind 5 calls the functions of a spatial schema, kind 6
// bare ones; the schema, what ends the predicate and which columns the DBMS takes are
// the build's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"

namespace vyr::cli {

struct FilterSqlPolicy {
  // The schema of kind 5's functions.
  const char16_t* schema;
  // Written behind the closing parenthesis.
  const char16_t* tail;
  // A column the DBMS reads as a column: nothing else may go into the text.
  bool (*column_ok)(DB_INSTANCE* inst, const std::u16string& column);
};

// A filter's column as a DBMS takes it: dotted parts, each one the build's rule accepts,
// 259 characters at most in all.
bool db_filter_column_parts_ok(const std::u16string& column, bool (*part_ok)(std::u16string_view part));

// The predicate of `method` (0 envelope, 2-7 the named relations, 8 a relate with a
// DE-9IM matrix): -66 for another kind or method, a column the policy refuses or a bad
// matrix; -1008 for method 1.
int db_filter_predicate_text(const FilterSqlPolicy& policy, DB_INSTANCE* inst, const std::u16string& column,
                             int32_t kind, int32_t method, const VYRWCHAR* matrix, std::u16string* out);

// DB_connection_get_spatial_filter_sql with the build's policy.
int db_connection_spatial_filter_sql(const FilterSqlPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* column,
                                     int32_t kind, int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql);

}  // namespace vyr::cli
