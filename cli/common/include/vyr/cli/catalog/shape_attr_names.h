// The SQL expression behind one shape attribute of a layer's spatial column: the build's
// function over the column for attributes 0 to 12, the registration's row-id column for
// the feature id (13).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/instance_hooks.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::cli {

constexpr int32_t kShapeAttrFeatureId = 13;

// What differs per build: the function of each attribute 0 to 12 and the text written
// before it (a schema and its period, or nothing).
struct ShapeAttrPolicy {
  const char16_t* const* functions;
  std::u16string_view prefix;
};

// "<prefix><function>(<column>)"; 13: the row-id column the server's registration
// look-up gives for the table (its failure returned, nothing taken from a record it did
// not fill; QO_TABLE_NOREGISTERED without a look-up). QO_INVALID_PARAM_VALUE for another
// attribute.
int db_shape_attr_expression(const ShapeAttrPolicy& policy, const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table,
                             const VYRWCHAR* column, int32_t attribute, std::u16string* out);

// DB_dbms_shape_attr_name_resolve: the layer of the table and column must exist (looked
// up with `user` as the default owner), then the expression into `out`
// (DB_TEXT_OUT_LEN units), cleared first.
int db_shape_attr_name_resolve(const ShapeAttrPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* user,
                               const VYRWCHAR* table, const VYRWCHAR* column, int32_t attribute, VYRWCHAR* out);

}  // namespace vyr::cli
