// DB_table_get_shape_type of the light builds: the client's table named as the build's
// parser splits it, then the build's probe of the column.
#pragma once

#include <cstdint>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::light {

// What the walk asks of a build: its answer for an SRID nothing tells, its table-name
// parser ("owner.table", an absent owner the default one; no database) and its sampling
// probe of a table's column (dimension: the column's 3D flag, 0 where the build has none).
struct TableShapeProbe {
  int32_t no_srid;
  int (*parse)(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
               VYRWCHAR* owner, VYRWCHAR* table);
  int (*properties)(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                    int32_t* shape_type, int32_t* srid, int32_t* dimension);
};

// The shape type, SRID and dimension (into shape_flags) of a table's column; an
// unqualified table is the user's, else the connection's user's. cs_kind, index_dims and
// both envelopes get the client protocol's reserved answers; before the probe the shape
// type and flags are 0 and the SRID the build's "none".
int db_table_shape_type_with(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, const VYRWCHAR* column,
                             int32_t* shape_type, int32_t* srid, int32_t* cs_kind, int32_t* shape_flags,
                             int32_t* index_dims, double* envelope, double* envelope2, const TableShapeProbe& probe);

}  // namespace vyr::light
