// The move of an SDO_GEOMETRY layer to ST_GEOMETRY: every shape read through the
// SDO_GEOMETRY reader and written through the ST_Geometry writer into the conversion
// column, then the columns swapped, the Oracle Spatial index, metadata and trigger
// dropped, the old column going only after the copy and the swap's first row write.
// Reached from the migration entry through the instance's hook (the entry sits in the
// layers folder below the registry code it needs).
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// *present 1 when the layer's business table has the column (a describe of it
// succeeds), 0 when Oracle says it has none (904); any other failure is returned with
// the DBMS error set, never counted as either.
int S_has_anno_text_column(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* present);
int S_has_anno_cad_column(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t* present);

// Every non-NULL SDO_GEOMETRY value of `table` (the business or adds table, owner
// qualified as SQL takes it) into its row's conversion column, by the row-id column; an
// adds table's rows by the row id and their state, since a row changed in several states
// has one row there for each.
// 0; -12; -51 with the DBMS error set; the readers' and the writer's codes.
int db_layer_copy_sdocad_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& table,
                                   const VYRWCHAR* keyword, bool adds_table = false);

// The whole move, from the lock and the mark to the new index. A failure gives the lock
// back and leaves the mark set: before the swap's first row write the next call cleans
// up and starts again; after it the layer row says ST_GEOMETRY and the next call
// finishes. -83 for a table with annotation text.
int db_layer_migrate_sdo_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);

// A binary layer's move (points in LONG RAW, made a BLOB first, or in a BLOB): the
// feature rows copied into the conversion column by one PL/SQL block, or row by row
// through the binary codec and the ST_Geometry writer for a layer with a secondary
// spatial reference; then the swap, the side tables and the trigger dropped last.
int db_layer_migrate_lraw_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);
int db_layer_migrate_blob_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);
// The block copy: every feature row the table references into its rows' conversion
// column, 100 rows an array bind, the srid bound once. The block's answer by the
// stored-procedure convention.
int S_copy_feat_rows_to_stgeom(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& feature_table,
                               const VYRWCHAR* conversion, const VYRWCHAR* spatial_column, int32_t srid);

// The row-by-row copy of a layer with a secondary spatial reference: each feature row
// the table references decoded with the layer's references and written for the
// primary one into the conversion column; rows without points are skipped.
int S_copy_mixed_precision_lob_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& table);

// The finishing of a move to ST_GEOMETRY whose layer row says ST_GEOMETRY already: the
// column's old name back on the registry, the row and the table, the source's leftovers
// dropped (the SDO source's index, metadata and column; a binary source's side tables),
// the mark cleared. An SDO source is recognised by its old column still being an
// SDO_GEOMETRY while the row names the conversion column.
int db_layer_finish_move_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);
int db_layer_finish_sdo_to_stgeom(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);

// Registration flags of the precision rewrite: both set while the copy is pending, the
// second alone once it is done and the end steps remain.
constexpr int32_t kRegPrecisionCopyPending = 0x800000;
constexpr int32_t kRegPrecisionStarted = 0x1000000;
// An ST_GEOMETRY layer with a secondary spatial reference: every value of the business
// (and adds) table decoded and encoded again for the primary reference, then the
// secondary reference removed from the layer and its index built again. The state bits
// let a later call skip a rewrite that finished.
int db_layer_migrate_stgeom_precision(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);
// One table's rewrite, row by row, committing every 100 rows; an adds table's rows by
// their row id and state. -142 for a value without srid.
int S_update_mixed_precision(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& table,
                             bool adds_table = false);

// The migration entry's hook: the move of the given path (the entry's MigrationPath
// value) for the layer; -83 for a path this code does not hold.
int db_layer_move_to_stgeom(DB_INSTANCE* inst, int32_t path, QO_LAYER* layer, const VYRWCHAR* keyword);

}  // namespace vyr::ora
