// A binary layer's feature and spatial-index table indexes, dropped before a bulk load
// and built again after it, and the key constraints through which a loaded layer's
// feature ids are proved: F<n>_PK on the feature table and A<n>_FK1 from the business
// table, violations recorded in the layer owner's VYR_EXCEPTIONS.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// The storage tables' names as the index and key statements write them: owner-qualified
// when the layer's owner is not the connected user.
std::u16string db_layer_feature_table(const DB_INSTANCE* inst, const QO_LAYER& layer);
std::u16string db_layer_spix_table(const DB_INSTANCE* inst, const QO_LAYER& layer);
// The spatial-index table of a layer by its storage: <owner>.S<id> for binary storage
// (the bare S<id> when the layer cannot be read), the ST_Geometry index table, the
// SDO_GEOMETRY index table of the spatial column; empty for any other storage. An
// SDO_GEOMETRY lookup that fails is logged and leaves the name as it was.
void db_make_spix_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, std::u16string* out);

// Drops (a missing index no failure): 0, or -1 after a rollback at the first other
// failure, later indexes not tried.
int db_layer_drop_feat_indices(DB_INSTANCE* inst, const QO_LAYER& layer);
int db_layer_drop_spix_indices(DB_INSTANCE* inst, const QO_LAYER& layer);
// Creations with the keyword's storage (none without a record): 0, or -51 after a
// rollback with the index named in the extended error.
int db_layer_create_feat_indices(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);
int db_layer_create_spix_indices(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);

// The business table's attribute index A<n>_IX1 on the spatial column (not unique for a
// history table, whose spatial column repeats), its twin A<n>_IX1_a on the adds table
// A<r>, and the registration's row-id index R<r>_VYR_ROWID_UK. Creations: 0 or the
// statement's product code with the index named, no rollback; the row-id index also 0
// when its name is taken (-62), while a missing row-id column (-38) is returned.
// Drops: 0 also when the index is not there.
int db_layer_create_attr_index(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k, bool unique);
// The history table's attribute index.
int S_layer_enable_nonunique_attr_index(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);
int db_layer_create_adds_index(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t registration_id,
                               const DB_DBTUNE_KEYWORD* k);
int S_layer_enable_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& registration, const DB_DBTUNE_KEYWORD* k);
int db_layer_drop_attr_index(DB_INSTANCE* inst, int32_t layer_id);
int db_layer_drop_adds_index(DB_INSTANCE* inst, int32_t layer_id);
int S_layer_disable_rowid_index(DB_INSTANCE* inst, const VYRWCHAR* owner, int64_t registration_id);

// <owner>.VYR_EXCEPTIONS made, or emptied when it is there: 0 or -51.
int S_create_Exceptions_table(DB_INSTANCE* inst, const std::u16string& owner);
// The key steps; each failure rolls back and gives -51 with the object named.
int S_add_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);
int S_enable_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);
int db_drop_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer);
int S_disable_primary_constraint(DB_INSTANCE* inst, const QO_LAYER& layer);
// Always 0: a key's index that is not there is what this wants.
int S_drop_primary_index(DB_INSTANCE* inst, const QO_LAYER& layer);
int S_add_foreign_key_constraint(DB_INSTANCE* inst, const QO_LAYER& layer);
int S_enable_foreign_constraint(DB_INSTANCE* inst, const QO_LAYER& layer);
// The proof of a loaded layer: both keys added (the data must satisfy them), then both
// disabled and the key's index dropped, so that later edits pay no constraint cost.
int db_layer_prove_keys(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);

}  // namespace vyr::ora
