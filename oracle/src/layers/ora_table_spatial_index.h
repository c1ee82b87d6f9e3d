// The spatial index of a table's spatial column, addressed by table and column: the
// table's layer, its registration and the owner rule the spatial-index exports share.
#pragma once

#include <string>

#include "catalog/ora_names.h"
#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

struct OraIndexTarget {
  OraTableName name;        // owner and table, unquoted parts upper case
  std::u16string column;
  QO_LAYER* layer = nullptr;  // the cached layer, null for a column of no layer
  DB_REGINFO reg{};           // zero when the table is not registered
};

// The attribute index on the spatial column stays while an I/O mode switches.
struct KeepRowIdIndex {
  explicit KeepRowIdIndex(DB_INSTANCE* i) : inst(i), was(i->keep_rowid_index) { inst->keep_rowid_index = 1; }
  ~KeepRowIdIndex() { inst->keep_rowid_index = was; }
  KeepRowIdIndex(const KeepRowIdIndex&) = delete;
  KeepRowIdIndex& operator=(const KeepRowIdIndex&) = delete;
  DB_INSTANCE* inst;
  int32_t was;
};

// -96 for a table of another owner than the current user (every spatial-index export
// refuses it, so that one user never changes another's index through the engine).
int db_spatial_index_target(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, OraIndexTarget* out);

// The domain index of a column of no layer: for SDO_GEOMETRY the column's metadata from
// the extent given (min x, min y, max x, max y; z/m as min z, min m, max z, max m, each
// counting when its minimum does not exceed its maximum), else from its shapes' extent,
// else from the coordinate reference's domain, replaced, then the index made under the
// name the DBMS derives. -114 for a column that is not spatial; an ST_Geometry column is
// not made here (-1008). A failed step leaves what the earlier ones did.
// The ST_Geometry half of it: with shapes, the extent (given or the values'), the first
// value's shape type and srid and the grid sizes (given or computed) make the index; an
// empty column is listed with the type first, and on a schema of release 10.0 or older
// nothing is made without sizes. `remake` (a rebuild) makes nothing without sizes.
int S_stgeom_column_index(DB_INSTANCE* inst, const OraIndexTarget& t, const std::u16string& index, int64_t shapes,
                          int32_t dims, const KxCoordRef* ref, const double extent[4], const double zm[4],
                          const double grids[3], bool remake);
int db_table_create_column_spatial_index(DB_INSTANCE* inst, const OraIndexTarget& t, int32_t dims,
                                         const KxCoordRef* ref, const double extent[4], const double zm[4],
                                         const double grids[3]);

}  // namespace vyr::ora
