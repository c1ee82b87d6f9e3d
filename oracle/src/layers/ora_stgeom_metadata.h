// The ST_Geometry type's metadata schema in the master schema: coordinate systems,
// spatial references, geometry columns, index and partition-index descriptions, units,
// their sequences, row triggers, views and synonyms; the collection types of array binds
// and the event triggers that follow users' DDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/dbtune_records.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// The statements that make the schema, in order, with DBTUNE's DATA_DICTIONARY clauses
// when the keyword was read and the text is given (exposed for its tests).
std::vector<std::u16string> db_stgeom_metadata_statements(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// Makes the schema, then the event triggers (strict) and the collection types; records
// the admin schema as the type's owner. The first failure's code, after everything made
// was dropped again.
int32_t db_stgeom_create_metadata_tables(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st);
// Drops the metadata objects, every result ignored; the extended error stays as it was.
void db_stgeom_drop_metadata_tables(DB_INSTANCE* inst);
// The four collection types, when FLT_ARRAY_TAB is missing; 0, or -51 when the probe fails.
int32_t db_stgeom_create_array_types(DB_INSTANCE* inst);
// The three event triggers, when DB_EV_DROP_ST_METADATA is missing (none before Oracle
// 10.1); strict: the first failing creation's code.
int32_t db_stgeom_create_event_triggers(DB_INSTANCE* inst, bool strict);
// The rename trigger alone, made again in its current form (the upgrade replaces an older
// release's); the creation's code.
int32_t db_stgeom_create_rename_trigger(DB_INSTANCE* inst);

// An ST_GEOMETRY_COLUMNS of an older release given its geom_id column: filled from the
// index rows, the rest numbered by a new ST_GEOM_ID_SEQ, the two row triggers of this
// release; the first failing statement's code.
int32_t db_stgeom_repair_geom_id(DB_INSTANCE* inst);
// ALTER TRIGGER ... ENABLE|DISABLE: 0; 4080 (Oracle's, unchanged) for a missing trigger;
// -51 for another failure.
int32_t db_trigger_enable(DB_INSTANCE* inst, const std::u16string& trigger, bool enable);

// The registered ST_Geometry column of a layer follows its table's new name (within the
// caller's transaction). 0 (the package's 0 or 100), the package's code, or -51.
int32_t db_stgeom_rename_gcol_table(DB_INSTANCE* inst, const QO_LAYER* layer, const std::u16string& new_table);
// The ST_Geometry metadata of one column goes; an owner in double quotes is passed bare.
// 0 only for the package's 0.
// A column's srid in ST_GEOMETRY_COLUMNS, through the type owner's package (a user
// schema cannot write the owner's table); the package's answer as a product code.
int32_t db_stgeom_update_column_srid(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                     const std::u16string& column, int32_t srid);
int32_t db_stgeom_delete_column_metadata(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                         const std::u16string& column);

}  // namespace vyr::ora
