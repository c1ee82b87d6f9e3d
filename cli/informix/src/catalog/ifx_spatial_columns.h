// What Informix's catalogue and a table's rows tell of a spatial column: its SRID from
// geometry_columns, a spatial reference's tolerances, and the shape type, SRID and
// dimensions of the first non-empty shape of a table or a query; and whether a table is
// a view.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// No SRID known; no SRID from the sample nor the catalogue.
constexpr int32_t kSridUnknown = -999;
constexpr int32_t kSridNone = -998;
// The dimension mask's bits: the shapes have z values, measures.
constexpr int32_t kShapeHasZ = 0x10000;
constexpr int32_t kShapeHasM = 0x80000;

// The spatial types' names as the catalogue lists them, an SQL list in parentheses.
extern const char16_t kSpatialTypeList[];
// "a" and a non-zero registration number: the name of an adds table.
bool db_is_adds_table_name(const std::u16string& name);

// Prepares a catalogue read on the primary connection with its (client type, size)
// pairs, binds the values and runs it: 0 with its first row current, -4 without one;
// any other failure -51 (the cursor keeps the driver's error in the instance), a lost
// connection -409.
int db_catalog_query(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const std::u16string& sql,
                     std::vector<int32_t> pairs, const std::function<int(vyr::odbc::CliCursor*)>& bind);
// The pairs of `n` names bound as text, and their values in marker order.
std::vector<int32_t> db_name_pairs(int n);
int db_bind_names(vyr::odbc::CliCursor* c, std::initializer_list<std::u16string_view> names);
// A column of the current row; NULL reads 0.
int db_read_int(vyr::odbc::CliCursor* c, int column, int32_t* value);
int db_read_double(vyr::odbc::CliCursor* c, int column, double* value);

// The SRID geometry_columns records for the column; -999 without a row.
int db_geocol_get_srid(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                       std::u16string_view column, int32_t* srid);
// The first spatial column geometry_columns records for the table and its SRID; an
// empty column and -999 without a row.
int db_geocol_get_column_srid(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                              std::u16string* column, int32_t* srid);

struct SridTolerances {
  int32_t flags = 0;
  double xy = 0, z = 0, m = 0;  // a NULL tolerance is 0
};
// The engine's flags and cluster tolerances of a spatial reference; -4 without a row.
int db_srid_get_tolerances(DB_INSTANCE* inst, int32_t srid, SridTolerances* out);

struct ShapeSample {
  int32_t entity = 0;
  int32_t srid = kSridUnknown;
  int32_t dims = 0;  // kShapeHasZ | kShapeHasM
};
// The first non-empty shape of the table's column. Without one: entity 0 and the
// catalogue's SRID, -998 where it has none.
int db_table_sample_shape_type(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                               std::u16string_view column, ShapeSample* out);
// The same over a client's query; without a shape entity 0, SRID -999 and no dimensions.
int db_query_sample_shape_type(DB_INSTANCE* inst, std::u16string_view query, std::u16string_view column,
                               ShapeSample* out);

// 1 in *is_view when the owner's table is a view in the catalogue, else 0.
int db_table_is_view(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view owner, int32_t* is_view);
// The registration's object marked a view (DB_REG_VIEW) when the catalogue says it is
// one; no row leaves it as it is. A failed read is logged and gives -51.
int db_is_object_view(DB_INSTANCE* inst, DB_REGINFO* reg);

}  // namespace vyr::informix
