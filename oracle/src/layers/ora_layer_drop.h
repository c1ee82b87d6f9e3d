// Removing a binary layer's storage and its shapes: the tables locked and dropped, the
// spatial column set to NULL for shapes of chosen entity types, the highest feature id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

// LOCK TABLE of the storage tables, then of the business table, exclusive without
// waiting: 0, -21 when another session holds one, -51. A failure after the first lock
// rolls back to release it; the caller's work is never committed here.
int S_lock_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer);
// The binary storage dropped: locked, its key dropped and both tables dropped (those
// results ignored). 0 or the lock's failure.
int S_drop_layer_tables(DB_INSTANCE* inst, const QO_LAYER& layer);
// The condition on the feature table's entity column of an entity mask (0x1 nil, 0x2
// point, 0x4 line, 0x8 simple line, 0x10 area, 0x40000 multipart), each part prefixed
// by `qualifier` ("a.SHAPE." for ST_Geometry).
std::u16string db_entity_condition(int32_t mask, const std::u16string& qualifier);
// The UPDATE that sets the spatial column NULL for those shapes (binary storage and
// ST_Geometry); empty for another kind.
std::u16string db_delete_by_entity_text(const QO_LAYER& layer, int32_t mask);
// The SDO_GEOMETRY form: one positional placeholder (":0" on) per geometry type of
// points, lines and areas, `gtypes` their values (the chosen kinds' first, 0 for the
// rest), and the nil bit as "SDO_GTYPE is NULL".
std::u16string db_sdo_delete_by_entity_text(const QO_LAYER& layer, int32_t mask, std::vector<int32_t>* gtypes);
// That UPDATE run and committed; -51 with the DBMS error on any failure.
int S_delete_sdo_feat_by_entity(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t mask);

}  // namespace vyr::ora
