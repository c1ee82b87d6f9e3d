// The text of a spatial predicate on one geometry column of Netezza: the function first,
// the search shape (its two markers) as its first argument and the column as its
// second; the client writes it into its WHERE clause. The shape travels as WKB with the
// maker's package and as text without it.
#include <string>

#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define NZ_FAMILY "dbspat_io"

namespace {

// Storage kind of Netezza ST_GEOMETRY columns.
constexpr int32_t kStGeometryKind = 9;
// The longest column name the server reads.
constexpr int32_t kColumnMax = 259;

int filter_text(const DB_INSTANCE* inst, const VYRWCHAR* column, int32_t storage_kind, int32_t method,
                const VYRWCHAR* matrix, std::u16string* out) {
  out->clear();
  if (storage_kind != kStGeometryKind) return QO_INVALID_PARAM_VALUE;
  const char16_t* call = nullptr;
  // With the shape first, "contains" and "within" change places to keep their meaning.
  switch (method) {
    case 0: call = u"ST_MBRINTERSECTS("; break;
    case 1: return QO_OPERATION_NOT_AVAILABLE;
    case 2: call = u"ST_Intersects("; break;
    case 3: call = u"ST_Touches("; break;
    case 4: call = u"ST_Overlaps("; break;
    case 5: call = u"ST_Crosses("; break;
    case 6: call = u"ST_Within("; break;
    case 7: call = u"ST_Contains("; break;
    case 8: call = u"ST_Relate("; break;
    default: return QO_INVALID_PARAM_VALUE;
  }
  // The column goes into the text as the client wrote it, so it must be a name.
  if (!column || MUB_wstrlen(column) > kColumnMax) return QO_NAME_TOO_LONG;
  if (int rc = light_check_sql_name(column)) return rc;
  if (method == 8 && !light_de9im_matrix_ok(matrix)) return QO_INVALID_PARAM_VALUE;
  *out = call;
  *out += inst->vyr_st_functions ? u" ST_WKBTOSQL(CAST (? AS VARBINARY(64000)), ?), " : u" ST_WKTTOSQL(?,?), ";
  *out += column;
  if (method == 8) {
    *out += u", '";
    *out += matrix;
    *out += u"'";
  }
  *out += u" )";
  return 0;
}

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t relation, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  if (!inst || !sql) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  sql[0] = 0;
  std::u16string text;
  int rc = filter_text(inst, column, column_kind, relation, matrix, &text);
  // The server's buffer holds DB_TEXT_OUT_LEN units; the longest text is far below.
  if (rc == 0 && text.size() >= DB_TEXT_OUT_LEN) rc = QO_NAME_TOO_LONG;
  if (rc == 0) MUB_wstrcpy(sql, text.c_str());
  return NZ_EXIT(inst, rc);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
