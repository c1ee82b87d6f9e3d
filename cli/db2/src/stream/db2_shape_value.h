// Shapes as DB2's spatial functions take them: the engine's transfer form followed by a
// trailer of what the spatial type keeps beside the points (z and m marks, byte order,
// srid, extent, ranges, area, length), and the constructor call that turns the value and
// the shape's annotation text into the column's type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/db2_shape_constructor_form.h"
#include "vyr/layer_record.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

// The width of the annotation text's parameter.
constexpr int32_t kShapeAnnoWidth = 255;

// The shape's value: the transfer form (cli/common's prefix and compressed points) and the
// trailer. The z and m marks are the layer's flags cleared for a shape without z or m; a
// NaN measure bound is written as -1. The srid is the layer's reference's. The shape's
// own reference, or else the layer's, turns its extent into plane units. -27 for a shape
// whose bytes do not hold what they say, the shape library's failure mapped, -12.
int db_shape_value_encode(const COMPRESSED_FEATURE* shape, const QO_LAYER& layer, std::vector<unsigned char>* out);

// The spatial type's constructor function of a layer's shapes, by the kinds its flags allow.
const char16_t* db_shape_constructor_function(int32_t eflags);
// "DB2GSE.<function>(cast (? as blob(4M)),cast (? as varchar(255))[,<srid>])": the srid
// is written only for the Spatial Extender's own range (2000000000..2000001000). The
// annotation's marker and the srid only where the constructor form takes them.
std::u16string db_shape_constructor_sql(int32_t eflags, int64_t srid);

// The parameter number of edit column `index` whose own number would be `number`: the
// columns after the shape column move up by the constructor's markers beyond the first.
int16_t db_edit_param_number(int16_t index, int16_t shape_index, int16_t number);

}  // namespace vyr::db2
