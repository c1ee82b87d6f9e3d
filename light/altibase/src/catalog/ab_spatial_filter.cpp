// The text of a spatial predicate on one Altibase geometry column: the search shape as
// WKB first, the column second, and a second condition with one more marker whose value
// only has to be non-NULL.
#include "connection/ab_instance.h"
#include "vyr/backend_api.h"
#include "vyr/light/light_spatial_filter.h"

namespace {

// Storage kind of Altibase GEOMETRY columns. With the shape first, "contains" and
// "within" change places to keep their meaning.
const vyr::light::ShapeFirstFilter kFilter{
    13,
    {u"ISMBRINTERSECTS(", nullptr, u"INTERSECTS(", u"TOUCHES(", u"OVERLAPS(", u"CROSSES(", u"WITHIN(", u"CONTAINS(",
     u"RELATE("},
    u" GEOMFROMWKB(?), ",
    u" ) AND (? IS NOT NULL)"};

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t relation, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::light::db_shape_first_filter_answer(inst, kFilter, column, column_kind, relation, matrix, sql);
}

}  // extern "C"
