// DB_connection_get_spatial_filter_sql: the predicate of one spatial relation for a
// client's own SQL, a bare call of the spatial type's function with the search shape
// first, as its WKB and SRID markers, and the column second. The column and the matrix
// come from the client and go into SQL: the column must be a dotted list of plain names
// and the matrix a DE-9IM pattern, else -66.
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/common/spatial_filter_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kDb2Geometry = 5;
constexpr int32_t kInformixGeometry = 6;
constexpr int32_t kRelate = 8;
// The longest column the server passes on.
constexpr size_t kFilterColumnMax = 259;

bool filter_column(const std::u16string& column) {
  if (column.empty() || column.size() > kFilterColumnMax) return false;
  size_t at = 0;
  while (true) {
    const size_t dot = column.find(u'.', at);
    const std::u16string_view part =
        std::u16string_view(column).substr(at, dot == std::u16string::npos ? std::u16string::npos : dot - at);
    if (part.empty() || !vyr::informix::db_plain_name(part)) return false;
    if (dot == std::u16string::npos) return true;
    at = dot + 1;
  }
}

int predicate(const std::u16string& column, int32_t kind, int32_t method, const VYRWCHAR* matrix,
              std::u16string* out) {
  if (kind != kDb2Geometry && kind != kInformixGeometry) return QO_INVALID_PARAM_VALUE;
  static const char16_t* const kFunctions[] = {u"EnvelopesIntersect", nullptr,       u"ST_Intersects",
                                               u"ST_Touches",         u"ST_Overlaps", u"ST_Crosses",
                                               u"ST_Within",          u"ST_Contains", u"ST_Relate"};
  if (method < 0 || method > kRelate) return QO_INVALID_PARAM_VALUE;
  if (!kFunctions[method]) return QO_OPERATION_NOT_AVAILABLE;
  if (!filter_column(column)) return QO_INVALID_PARAM_VALUE;
  if (method == kRelate && !vyr::common::db_filter_matrix_ok(matrix)) return QO_INVALID_PARAM_VALUE;
  const std::u16string function(kFunctions[method]);
  std::u16string& text = *out;
  if (kind == kInformixGeometry)
    text = (method == 0 ? u"QO_" + function : function) + u"( ST_GeomFromWKB(?,?), " + column;
  else
    text = u"vyr." + function + u"( vyr.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), " + column;
  if (method == kRelate) text += u", '" + vyr::core::wstr(matrix) + u"'";
  text += u" )";
  return 0;
}

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::common::db_spatial_filter_export(inst, column, sql, [&](const std::u16string& x, std::u16string* text) {
    return predicate(x, column_kind, method, matrix, text);
  });
}

}  // extern "C"
