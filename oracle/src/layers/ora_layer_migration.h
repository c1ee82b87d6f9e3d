// Moves of a layer's shapes from one storage kind to another, in place. A move marks the
// table's registration, holds the table's conversion lock while it works and ends by
// clearing the mark; a mark whose lock is free is a move that stopped, which the next
// call finishes or cleans up.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

constexpr int32_t kRegConverting = 0x200000;
inline constexpr char16_t kConversionColumn[] = u"VYR_CONVERSION";

// The mark of a table of the current user set (clear 0) or cleared (clear 1), written
// as wanted whatever it was; a failed read of the registration is returned unwritten.
int db_conversion_mark_set(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t clear);
// *interrupted 1 when the table is marked and its conversion lock is free (no live
// connection converts it), else 0. A failed lookup is returned as the failure it is,
// never read as an interrupted move.
int db_conversion_interrupted(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* interrupted);

// What a call does for a layer's storage kind, the target kind and whether a move of the
// table stopped.
enum class MigrationPath {
  kNothing,            // the layer has the storage asked for
  kUnsupported,        // -83
  kFinishLob,          // LONG RAW to BLOB stopped after the layer row was switched
  kFinishStGeometry,   // a move to ST_GEOMETRY stopped after its swap
  kLongRawToBlob,
  kLongRawToStGeometry,
  kBlobToStGeometry,
  kSdoToStGeometry,
  kStGeometryPrecision,
};
// The storage kind is the first of binary (LONG RAW), BLOB, ST_GEOMETRY, SDO_GEOMETRY
// that the eflags carry; the target one of "VYRBINARY", "VYRLOB", "ST_GEOMETRY",
// "SDO_GEOMETRY" in any case.
MigrationPath db_layer_migration_path(int32_t eflags, std::u16string_view target, bool interrupted,
                                      bool secondary_reference);
// The moves to ST_GEOMETRY need a layer made with the 64-bit precision (-375) and a
// registration with a row-id column (-186).
int db_layer_migration_checks(const QO_LAYER& layer, const DB_REGINFO& registration);

// LONG RAW points of a binary layer's feature table to a BLOB, and its finishing and
// clean-up after an interruption.
int db_layer_migrate_lraw_to_lob(DB_INSTANCE* inst, QO_LAYER* layer, const VYRWCHAR* keyword);
int S_migrate_feat_points_to_blob(DB_INSTANCE* inst, const QO_LAYER& layer, const VYRWCHAR* keyword);
int S_finish_lob_conversion(DB_INSTANCE* inst, const QO_LAYER& layer);
int S_clean_interrupted_lob_conversion(DB_INSTANCE* inst, const QO_LAYER& layer);
// The clean-ups of a move to ST_GEOMETRY that stopped before the layer row was switched:
// the conversion column dropped from the business and adds tables (the binary source's
// copy table too), lock released, mark cleared. The BLOB source's takes the lock, also
// deletes a registry row named like the conversion column, and answers its failures.
int S_clean_interrupted_lraw_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer);
int S_clean_interrupted_blob_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer);
int S_clean_interrupted_sdo_to_stgeom(DB_INSTANCE* inst, const QO_LAYER& layer);

// The tablespace that a DBTUNE storage parameter's "STORE AS (... TABLESPACE <name>" names,
// upper-cased; *tablespace unchanged when it names none. The keyword read's failure.
int db_dbtune_get_lob_tablespace(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t parameter,
                                 std::u16string* tablespace);
// "ALTER INDEX <index> REBUILD PARALLEL" for every index of the table, in list order.
int db_table_rebuild_indexes_parallel(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table);

}  // namespace vyr::ora
