// The SQL expression of one shape attribute of a layer's spatial column: a function of
// the Spatial Extender's schema over the column, or the registration's row-id column for
// the feature id.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/cli/catalog/shape_attr_names.h"
#include "vyr/instance_hooks.h"
#include "vyr/types.h"

namespace vyr::db2 {

constexpr int32_t kShapeAttrFeatureId = vyr::cli::kShapeAttrFeatureId;

// Attributes 0 to 12: "DB2GSE.<function>(<column>)"; 13: the row-id column the server's
// registration look-up gives for the table (its failure returned, nothing taken from a
// record it did not fill). QO_INVALID_PARAM_VALUE for another attribute.
int db_shape_attr_expression(const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table, const VYRWCHAR* column,
                             int32_t attribute, std::u16string* out);

}  // namespace vyr::db2
