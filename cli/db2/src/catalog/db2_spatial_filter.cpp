// DB_connection_get_spatial_filter_sql: the Spatial Extender predicate of one relation
// for a client's own SQL, the search shape's markers first and the column second, with
// the tail of the build's spatial predicates (on DB2 the selectivity its optimizer takes
// for a spatial index). The column and the matrix come from the client and go into SQL:
// the column must be a chain of ordinary identifiers and the matrix a DE-9IM pattern,
// else -66.
#include <string>
#include <string_view>

#include "catalog/db2_names.h"
#include "catalog/db2_spatial_tail.h"
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/filter_sql.h"

namespace {

// The widest identifier.
constexpr size_t kPartMax = 128;

// An ordinary identifier: nothing DB2 would read as anything but a name.
bool filter_part_ok(std::u16string_view part) {
  if (part.size() > kPartMax || vyr::db2::db_identifier_needs_quotes(part)) return false;
  for (char16_t c : part)
    if (c < 0x21 || c == 0x7f) return false;
  return true;
}
bool filter_column_ok(DB_INSTANCE*, const std::u16string& column) {
  return vyr::cli::db_filter_column_parts_ok(column, filter_part_ok);
}

const vyr::cli::FilterSqlPolicy kFilterSql{u"DB2GSE", vyr::db2::kEnvelopePredicateTail, filter_column_ok};

}  // namespace

extern "C" {

int DB_connection_get_spatial_filter_sql(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t kind, int32_t method,
                                         const VYRWCHAR* matrix, VYRWCHAR* sql) {
  return vyr::cli::db_connection_spatial_filter_sql(kFilterSql, inst, column, kind, method, matrix, sql);
}

}  // extern "C"
