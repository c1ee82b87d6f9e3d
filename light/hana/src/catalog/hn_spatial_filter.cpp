// The text of a spatial predicate on one geometry column: the client writes it into the
// WHERE clause of its own query. Its markers take the search shape: two EWKT points for
// the envelope test, one WKB shape for the relations.
#include <string>

#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

#define HN_FAMILY "dbspat_io"

namespace {

// The longest column name the server reads.
constexpr size_t kColumnMax = 259;

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  if (!inst || !sql) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  sql[0] = 0;
  if (column_kind != HN_STORAGE_ST_GEOMETRY) return HN_EXIT(inst, QO_INVALID_PARAM_VALUE);
  // The column goes into the text as the client wrote it, so it must be a name.
  if (!column || vyr::core::wlen(column) > kColumnMax) return HN_EXIT(inst, QO_NAME_TOO_LONG);
  if (int rc = light_check_sql_name(column)) return HN_EXIT(inst, rc);
  std::u16string text = u" " + vyr::core::wstr(column) + u".";
  const char16_t* call = nullptr;
  switch (method) {
    case 0: call = u"ST_IntersectsRect(ST_GeomFromEWKT(?), ST_GeomFromEWKT(?)"; break;
    case 1: return HN_EXIT(inst, QO_OPERATION_NOT_AVAILABLE);
    case 2: call = u"ST_Intersects(ST_GeomFromWKB(?)"; break;
    case 3: call = u"ST_Touches(ST_GeomFromWKB(?)"; break;
    case 4: call = u"ST_Overlaps(ST_GeomFromWKB(?)"; break;
    case 5: call = u"ST_Crosses(ST_GeomFromWKB(?)"; break;
    case 6: call = u"ST_Contains(ST_GeomFromWKB(?)"; break;
    case 7: call = u"ST_Within(ST_GeomFromWKB(?)"; break;
    case 8: call = u"ST_Relate(ST_GeomFromWKB(?)"; break;
    default:
      vyr::core::wcopy(sql, DB_TEXT_OUT_LEN, text);
      return HN_EXIT(inst, QO_INVALID_PARAM_VALUE);
  }
  text += call;
  if (method == 8) {
    // The matrix is written between quotes: only the nine matrix characters may stand there.
    if (!light_de9im_matrix_ok(matrix)) return HN_EXIT(inst, QO_INVALID_PARAM_VALUE);
    text += u", '" + vyr::core::wstr(matrix) + u"'";
  }
  text += u") = 1 ";
  // The server's buffer holds DB_TEXT_OUT_LEN units; the longest text is far below.
  if (text.size() >= DB_TEXT_OUT_LEN) return HN_EXIT(inst, QO_NAME_TOO_LONG);
  vyr::core::wcopy(sql, DB_TEXT_OUT_LEN, text);
  return HN_EXIT(inst, 0);
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
