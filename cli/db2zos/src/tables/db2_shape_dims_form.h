// The sampling select's dimension term on DB2 for z/OS: a shape has Z values or measures
// when its ST_MINZ or ST_MINM is not NULL.
#pragma once

#include <string>

namespace vyr::db2 {

inline std::u16string db_shape_dims_term(const std::u16string& column, const std::u16string& z,
                                         const std::u16string& m) {
  return u"( CASE      WHEN DB2GSE.ST_MINZ ( " + column + u" ) IS NOT NULL THEN " + z +
         u" /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE      WHEN DB2GSE.ST_MINM ( " + column +
         u" ) IS NOT NULL THEN " + m + u" /* QO_MEASURED_TYPE_MASK */      ELSE 0    END )";
}

}  // namespace vyr::db2
