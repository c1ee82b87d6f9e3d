// A binary layer's move to a native geometry or geography column of its business table.
// The shapes go into a conversion column first, committed in batches of rows; the registration
// carries the migration mark while the move runs, and the table's exclusive lock is held.
// The old storage stays whole until one transaction replaces the column and rewrites the
// layer's row, so a move cut short leaves either the binary layer readable (the next call
// takes the conversion back or fills it again) or the native column in place (the next
// call finishes the keys, index and mark).
#pragma once

#include <cstdint>

#include "connection/mss_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// *pending 1 when the table carries the mark and its exclusive lock can be taken (the
// lock is released at once); else 0.
int db_layer_migration_pending(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* pending);
// Sets the mark (clear 0) or clears it (clear 1); never turns it over.
int db_layer_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t clear);

// One layer's move as the steps share it: the layer, its registration, the target and
// whether this call holds the table's exclusive lock.
struct LayerMigration {
  QO_LAYER layer{};             // the layer as it is stored now
  QO_LAYER next{};              // the new layer record
  DB_REGINFO reg{};
  const DB_DBTUNE_KEYWORD* keyword = nullptr;
  const VYRWCHAR* keyword_name = nullptr;
  bool geometry = true;         // target GEOMETRY, else GEOGRAPHY
  int32_t srid = 0;             // SRID of the values written
  // The spatial reference is shared with other layers: the one the layer moves to (found
  // or made equal to its own), else -1.
  int32_t moved_srid = -1;
  // The layer alone uses its spatial reference: the authority written into it with the
  // SRID of the values, else null.
  const char16_t* authority = nullptr;
  bool locked = false;
  bool history = false;         // the history table of an archiving table: no view of its own
};

// The conversion column made (or kept from an earlier call) and filled, and the layer's
// spatial reference made to name the SRID of the values (uncommitted); the mark is set
// and the lock held on return, also after a failure (the caller resets).
int db_layer_migrate_convert(DB_INSTANCE* inst, LayerMigration* m);
// The copy, and once more after "ALTER TABLE ... REBUILD" when it failed with DBMS
// error 511 (a row too large for the table's present layout).
int db_layer_copy_shapes_with_rebuild(DB_INSTANCE* inst, LayerMigration* m, bool adds);
// Every referenced shape of the feature table as the native value of its rows in the
// business table's (or adds table's) conversion column; commits every 1,001 rows and at
// the end.
int db_layer_copy_shapes_to_conversion_column(DB_INSTANCE* inst, LayerMigration* m, bool adds);
// The binary column, its index, triggers, feature and spatial-index tables replaced by
// the conversion column under the spatial column's name, and m->next completed; nothing
// is committed.
int db_layer_migrate_replace_column(DB_INSTANCE* inst, LayerMigration* m);
// resume 1: conversion values of rows without a shape cleared for another fill; resume
// 0: the conversion column dropped. Both release the lock and clear the mark.
int db_layer_migrate_reset(DB_INSTANCE* inst, LayerMigration* m, int32_t resume);
// The native layer's column registry entry, clustered row-id key, spatial index and
// multiversioned view, then the mark cleared.
int db_layer_migrate_finish(DB_INSTANCE* inst, LayerMigration* m);

}  // namespace vyr::sqlserver
