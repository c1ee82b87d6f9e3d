// The sampling select's dimension term on DB2: the Spatial Extender's ST_Is3D and
// ST_IsMeasured of the shape, each worth its mask.
#pragma once

#include <string>

namespace vyr::db2 {

inline std::u16string db_shape_dims_term(const std::u16string& column, const std::u16string& z,
                                         const std::u16string& m) {
  return u"( CASE DB2GSE.ST_Is3D ( " + column + u" )      WHEN 1 THEN " + z +
         u" /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE DB2GSE.ST_IsMeasured ( " + column +
         u" )      WHEN 1 THEN " + m + u" /* QO_MEASURED_TYPE_MASK */      ELSE 0      END )";
}

}  // namespace vyr::db2
