// A layer's table and spatial column checked before the layer is made, and the maps
// between the Spatial Extender's types and a layer's shape flags.
#pragma once

#include <cstdint>

#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// Whether a column of a Spatial Extender type (its shape flags) may hold the layer's shapes.
bool db_column_type_fits(int32_t type_flags, int32_t eflags);
// Whether the layer's table is a view: -37 without the table.
int db_is_layer_a_view(DB_INSTANCE* inst, const QO_LAYER& layer, bool* view);
// -29 when the spatial column's type cannot hold the layer's shapes.
int db_layer_check_column_type(DB_INSTANCE* inst, const QO_LAYER& layer);
// The srid, extent and spatial reference of the column's shapes into the layer; nothing
// changed when it holds no shape in a reference system.
int db_layer_read_column_extent(DB_INSTANCE* inst, QO_LAYER* layer);
// The layer's spatial column added to its table where it has none (the Spatial Extender
// type of its one kind of shape, else ST_Geometry), and to the adds table of a
// multiversioned registration, with the keyword's inline storage; -37 stays -37.
// A table that has the column already: its first NOT NULL integer column becomes the
// registration's row-id column (when it has none), and the registration takes the
// layer's names.
int db_alter_table(DB_INSTANCE* inst, const QO_LAYER& layer, DB_REGINFO* registration);
// The registration's row-id column found in the catalogue where it has none; none found
// changes nothing.
int db_sqltype_find_rowid_column(DB_INSTANCE* inst, const QO_LAYER& layer, DB_REGINFO* registration);
// The engine's row-id column OBJECTID added to `table` (and to `adds`, the adds table of
// a multiversioned registration, when given) unless the registration has a row-id
// column: an OBJECTID there already becomes the row-id column where there is none. A
// registration with an id is rewritten; *added (when given) 1 when it was given the
// column. A multiversioned view over the table is not made again here: -83.
int db_table_add_objectid_column(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& table,
                                 const std::u16string& adds, DB_REGINFO* registration, int32_t* added);
int db_layer_verify_table(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration);

}  // namespace vyr::db2
