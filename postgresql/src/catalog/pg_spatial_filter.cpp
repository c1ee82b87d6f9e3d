// The predicate text of a spatial relation on a column, for the server's filters.
#include <cstring>
#include <string>

#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

using U = std::u16string;

bool is_relate_pattern(const VYRWCHAR* m) {
  if (!m || wlen(m) != 9) return false;
  for (const VYRWCHAR* p = m; *p; ++p)
    if (!std::strchr("TtFf*012", char(*p))) return false;
  return true;
}

}  // namespace

extern "C" {

// The predicate text for one relation on a spatial column, with $1 for the search shape
// in well-known binary form and $2 for its SRID. Column kinds: 7 ST_Geometry, 8 PostGIS.
int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t kind, int32_t relation,
                                         const VYRWCHAR* matrix, VYRWCHAR* sql) {
  if (sql) sql[0] = 0;
  if (!inst || !sql || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (relation == 1) return QO_OPERATION_NOT_AVAILABLE;
  if (relation < 0 || relation > 8 || (kind != 7 && kind != 8)) return QO_INVALID_PARAM_VALUE;
  // The pattern is written between quotes: only a nine-character DE-9IM pattern passes.
  if (relation == 8 && !is_relate_pattern(matrix)) return QO_INVALID_PARAM_VALUE;
  size_t column_len = wlen(column);
  if (column_len == 0 || column_len > 256) return QO_INVALID_PARAM_VALUE;
  const U col(column);
  // PostGIS functions live in the schema that holds its type, wherever that is.
  if (kind == 8 && !inst->postgis_schema[0])
    if (int rc = db_get_postgis_schema(inst)) return rc;
  const U schema = kind == 7 ? U(u"vyr") : U(inst->postgis_schema);
  const U shape = kind == 7 ? schema + u".ST_GeomFromWKB($1,$2)"
                            : schema + u".ST_setSRID(" + schema + u".ST_GeomFromWKB($1),$2)";
  U text;
  switch (relation) {
    // PostGIS's operator by its schema, whatever the search path puts first.
    case 0: text = u"(" + col + (kind == 8 ? u" OPERATOR(" + schema + u".&&) " : U(u" && ")) + shape; break;
    case 2: text = schema + u".ST_Intersects(" + col + u"," + shape; break;
    case 3: text = schema + u".ST_Touches(" + col + u"," + shape; break;
    case 4: text = schema + u".ST_Overlaps(" + col + u"," + shape; break;
    case 5: text = schema + u".ST_Crosses(" + col + u"," + shape; break;
    case 6: text = schema + u".ST_Within(" + shape + u"," + col; break;
    case 7: text = schema + u".ST_Contains(" + shape + u"," + col; break;
    case 8: text = schema + u".ST_Relate(" + col + u"," + shape + u",'" + U(matrix) + u"'"; break;
  }
  text += u") = 't'";
  wcopy(sql, DB_TEXT_OUT_LEN, text.c_str());
  return 0;
}

}  // extern "C"
