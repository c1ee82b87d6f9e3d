// The SQL expression behind one shape attribute (0 to 13) of a layer's spatial column, as
// every back-end answers DB_dbms_shape_attr_name_resolve: the layer of the table and
// column must exist; the feature id, where the layer's storage has none of its own, is a
// column of the table's registration; the rest is the back-end's expression.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::common {

constexpr int32_t kShapeAttrLast = 13;  // the feature id

// What differs per back-end.
struct ShapeAttrResolvePolicy {
  // The default owner of the layer look-up: the connected user.
  std::u16string (*user)(DB_INSTANCE* instance);
  // True when the attribute of this layer is answered by its registration.
  bool (*from_registration)(const QO_LAYER& layer, int32_t attribute);
  // The column the registration gives (null: its row-id column).
  const VYRWCHAR* (*registration_column)(const QO_LAYER& layer, const DB_REGINFO& registration);
  // The expression of the attribute over the column, or the code of an attribute the
  // layer's storage cannot answer.
  int (*expression)(const QO_LAYER& layer, std::u16string_view column, int32_t attribute, std::u16string* out);
};

// `out` (DB_TEXT_OUT_LEN units) cleared first; QO_INVALID_POINTER for a missing argument,
// QO_INVALID_PARAM_VALUE for an attribute outside 0 to 13, the look-up's code, or
// QO_LAYER_NOEXIST; a registration without the server's look-up is
// QO_TABLE_NOREGISTERED, its failure returned (nothing taken from a record it did not
// fill). No exception leaves it: QO_OUT_OF_MEMORY, `out` cleared.
int db_shape_attr_name_resolve(const ShapeAttrResolvePolicy& policy, DB_INSTANCE* instance, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t attribute, VYRWCHAR* out);

}  // namespace vyr::common
