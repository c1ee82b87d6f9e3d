// The text of a spatial predicate on one geometry column: the client writes it into the
// WHERE clause of its own query and binds the search shape to its two markers. The
// DBMS's own ST_Geometry evaluates it; nothing else of the spatial search lives here.
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

#define TD_FAMILY "dbspat_io"

namespace vyr::teradata {

namespace spatial_filter {

// Storage kind of ST_Geometry columns.
constexpr int32_t kStGeometryKind = 10;
// The longest column name the server reads.
constexpr int32_t kColumnMax = 259;

// The last DBMS version whose MBR test is ST_MBR().Intersects: 14.10.205.
bool has_mbr_filter(const DB_INSTANCE* inst) {
  if (inst->dbms_major != 14) return inst->dbms_major > 14;
  if (inst->dbms_minor != 10) return inst->dbms_minor > 10;
  return inst->dbms_release > 205;
}

}  // namespace spatial_filter

int db_spatial_filter_text(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t storage_kind, int32_t method,
                           const VYRWCHAR* matrix, std::u16string* out) {
  using namespace spatial_filter;
  out->clear();
  if (storage_kind != kStGeometryKind) return QO_INVALID_PARAM_VALUE;
  if (method == 1) return QO_OPERATION_NOT_AVAILABLE;
  const char16_t* call = nullptr;
  const bool mbr = has_mbr_filter(inst);
  switch (method) {
    case 0: call = mbr ? u".MBR_Filter(" : u".ST_MBR().Intersects("; break;
    case 2: call = u".ST_Intersects("; break;
    case 3: call = u".ST_Touches("; break;
    case 4: call = u".ST_Overlaps("; break;
    case 5: call = u".ST_Crosses("; break;
    case 6: call = u".ST_Contains("; break;
    case 7: call = u".ST_Within("; break;
    case 8: call = u".ST_Relate("; break;
    default: return QO_INVALID_PARAM_VALUE;
  }
  // The column goes into the text as the client wrote it, so it must be a name.
  if (!column || MUB_wstrlen(column) > kColumnMax) return QO_NAME_TOO_LONG;
  if (int rc = light_check_sql_name(column)) return rc;
  if (method == 8 && !light_de9im_matrix_ok(matrix)) return QO_INVALID_PARAM_VALUE;
  *out = u"(";
  *out += column;
  *out += call;
  *out += u"NEW ST_Geometry(?,?) ";
  if (method == 0 && !mbr) *out += u".ST_MBR()";
  if (method == 8) {
    *out += u", '";
    *out += matrix;
    *out += u"'";
  }
  *out += u") ) = 1";
  return 0;
}

}  // namespace vyr::teradata

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t relation, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  if (!inst || !sql) return QO_INVALID_POINTER;
  vyr::teradata::db_instance_xerr_clear(inst);
  sql[0] = 0;
  std::u16string text;
  int rc = vyr::teradata::db_spatial_filter_text(inst, column, column_kind, relation, matrix, &text);
  // The server's buffer holds DB_TEXT_OUT_LEN units; the longest text is far below.
  if (rc == 0 && text.size() >= DB_TEXT_OUT_LEN) rc = QO_NAME_TOO_LONG;
  if (rc == 0) MUB_wstrcpy(sql, text.c_str());
  return TD_EXIT(inst, rc);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
