// DB_connection_get_spatial_filter_sql: the predicate of one spatial relation on a
// geometry or geography column, the search shape as a WKB and SRID marker pair. The
// column and the matrix come from the client and are written into SQL: the column must
// be a dotted list of identifiers and the matrix a DE-9IM pattern, else -66.
#include <string>

#include "vyr/backend/registration.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kGeographyColumn = 1;
constexpr int32_t kGeometryColumn = 2;

// The T-SQL predicate of a checked column.
int predicate(DB_INSTANCE* inst, const std::u16string& x, int32_t column_kind, int32_t method,
              const VYRWCHAR* matrix, std::u16string* out) {
  if (method == 0) return QO_OPERATION_NOT_AVAILABLE;
  if (method < 0 || method > 8) return QO_INVALID_PARAM_VALUE;
  if (column_kind == kGeographyColumn && method >= 3) return QO_OPERATION_NOT_AVAILABLE;
  const bool shape_first = method == 6 || method == 7;
  if (!shape_first && column_kind != kGeographyColumn && column_kind != kGeometryColumn)
    return QO_INVALID_PARAM_VALUE;
  if (!vyr::common::db_filter_column_ok(inst, x)) return QO_INVALID_PARAM_VALUE;
  if (method == 8 && !vyr::common::db_filter_matrix_ok(matrix)) return QO_INVALID_PARAM_VALUE;
  const std::u16string w =
      std::u16string(column_kind == kGeographyColumn ? u"geography" : u"geometry") + u"::STGeomFromWKB(?,?)";
  std::u16string& text = *out;
  switch (method) {
    case 1: text = x + u".Filter(" + w; break;
    case 2: text = x + u".STIntersects(" + w; break;
    case 3: text = x + u".STTouches(" + w; break;
    case 4: text = x + u".STOverlaps(" + w; break;
    case 5: text = x + u".STCrosses(" + w; break;
    case 6: text = u"geometry::STGeomFromWKB(?,?).STWithin(" + x; break;
    case 7: text = u"geometry::STGeomFromWKB(?,?).STContains(" + x; break;
    case 8: text = x + u".STRelate(" + w + u",'" + vyr::core::wstr(matrix) + u"'"; break;
  }
  text += u") = 1";
  return 0;
}

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::common::db_spatial_filter_export(inst, column, sql, [&](const std::u16string& x, std::u16string* text) {
    return predicate(inst, x, column_kind, method, matrix, text);
  });
}

}  // extern "C"
