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
#include "vyr/cli/stream/filter_sql.h"

namespace {

bool filter_part_ok(std::u16string_view part) { return vyr::informix::db_plain_name(part); }
bool filter_column_ok(DB_INSTANCE*, const std::u16string& column) {
  return vyr::cli::db_filter_column_parts_ok(column, filter_part_ok);
}

// Informix's DB2-family kind keeps the engine's schema; nothing ends the predicate.
const vyr::cli::FilterSqlPolicy kFilterSql{u"vyr", u"", filter_column_ok};

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t column_kind,
                                         int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::cli::db_connection_spatial_filter_sql(kFilterSql, inst, column, column_kind, method, matrix, sql);
}

}  // extern "C"
