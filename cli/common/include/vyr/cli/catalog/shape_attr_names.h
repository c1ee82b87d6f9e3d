// The SQL expression behind one shape attribute of a layer's spatial column: the build's
// function over the column for attributes 0 to 12, the registration's row-id column for
// the feature id (13).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/common/shape_attr_resolve.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::cli {

constexpr int32_t kShapeAttrFeatureId = vyr::common::kShapeAttrLast;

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

// "<prefix><function>(<column>)" for attributes 0 to 12.
std::u16string db_shape_attr_call(const ShapeAttrPolicy& policy, std::u16string_view column, int32_t attribute);

// What the common resolve asks of a build of the family: the connected user as the
// default owner of the layer look-up, the feature id from the registration's row-id
// column, the build's function over the column for the rest.
std::u16string db_shape_attr_user(DB_INSTANCE* inst);
inline bool db_shape_attr_is_feature_id(const QO_LAYER&, int32_t attribute) {
  return attribute == kShapeAttrFeatureId;
}
template <const ShapeAttrPolicy& P>
int db_shape_attr_call_of(const QO_LAYER&, std::u16string_view column, int32_t attribute, std::u16string* out) {
  *out = db_shape_attr_call(P, column, attribute);
  return 0;
}

// DB_dbms_shape_attr_name_resolve's policy for the build whose functions are P.
template <const ShapeAttrPolicy& P>
inline constexpr vyr::common::ShapeAttrResolvePolicy kShapeAttrResolvePolicy{
    db_shape_attr_user, db_shape_attr_is_feature_id, nullptr, db_shape_attr_call_of<P>};

}  // namespace vyr::cli
