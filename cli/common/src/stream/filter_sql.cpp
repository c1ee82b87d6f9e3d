/*
 * Builds the SQL text of a spatial predicate on a column, with the filter shape left as two
 * parameter markers. The exported function hands a callback to the shared export routine, and the
 * callback composes the text. The policy supplies the column check, the schema name and the tail
 * that ends the predicate.
 */
#include "vyr/cli/stream/filter_sql.h"

#include "vyr/common/spatial_filter_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int32_t kSchemaFunctions = 5;
constexpr int32_t kBareFunctions = 6;
constexpr int32_t kRelate = 8;
// The longest column the server passes on.
constexpr size_t kFilterColumnMax = 259;

}  // namespace

bool db_filter_column_parts_ok(const std::u16string& column, bool (*part_ok)(std::u16string_view part)) {
  if (column.empty() || column.size() > kFilterColumnMax) return false;
  size_t at = 0;
  while (true) {
    const size_t dot = column.find(u'.', at);
    const std::u16string_view part =
        std::u16string_view(column).substr(at, dot == std::u16string::npos ? std::u16string::npos : dot - at);
    // An empty part fails, so "a..b", ".a" and "a." are all refused.
    if (part.empty() || !part_ok(part)) return false;
    if (dot == std::u16string::npos) return true;
    at = dot + 1;
  }
}

int db_filter_predicate_text(const FilterSqlPolicy& policy, DB_INSTANCE* inst, const std::u16string& column,
                             int32_t kind, int32_t method, const VYRWCHAR* matrix, std::u16string* out) {
  if (kind != kSchemaFunctions && kind != kBareFunctions) return QO_INVALID_PARAM_VALUE;
  // Indexed by method. The null entry keeps the numbering and is answered as not available.
  static const char16_t* const kFunctions[] = {u"EnvelopesIntersect", nullptr,       u"ST_Intersects",
                                               u"ST_Touches",         u"ST_Overlaps", u"ST_Crosses",
                                               u"ST_Within",          u"ST_Contains", u"ST_Relate"};
  if (method < 0 || method > kRelate) return QO_INVALID_PARAM_VALUE;
  if (!kFunctions[method]) return QO_OPERATION_NOT_AVAILABLE;
  // Column and matrix are pasted into the statement as text, so both are checked before anything
  // is composed.
  if (!policy.column_ok(inst, column)) return QO_INVALID_PARAM_VALUE;
  if (method == kRelate && !vyr::common::db_filter_matrix_ok(matrix)) return QO_INVALID_PARAM_VALUE;
  const std::u16string function(kFunctions[method]);
  std::u16string& text = *out;
  if (kind == kBareFunctions) {
    // Method 2 on t.shape gives "ST_Intersects( ST_GeomFromWKB(?,?), t.shape )" followed by the
    // tail. Only method 0 takes the QO_ prefix.
    text = (method == 0 ? u"QO_" + function : function) + u"( ST_GeomFromWKB(?,?), " + column;
  } else {
    const std::u16string schema(policy.schema);
    text = schema + u"." + function + u"( " + schema + u".ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), " +
           column;
  }
  if (method == kRelate) text += u", '" + vyr::core::wstr(matrix) + u"'";
  text += u" )";
  text += policy.tail;
  return 0;
}

int db_connection_spatial_filter_sql(const FilterSqlPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* column,
                                     int32_t kind, int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::common::db_spatial_filter_export(inst, column, sql, [&](const std::u16string& x, std::u16string* text) {
    return db_filter_predicate_text(policy, inst, x, kind, method, matrix, text);
  });
}

}  // namespace vyr::cli
