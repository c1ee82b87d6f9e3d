// The grid rows of a list of features deleted by one statement: the ids travel in the
// admin schema's number collection, never in a text that grows with the list, on the
// connection's generic cursor of (registration, 4), prepared once per registration.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;
struct DB_STREAM;

namespace vyr::ora {

// Generic-cursor query type of the delete.
constexpr int32_t kGridDeleteQueryType = 4;

// The delete's text for the index table `grid_table` (written as the caller names it).
std::u16string db_delete_spix_array_sql(DB_INSTANCE* inst, const std::u16string& grid_table);

// The cached cursor of the registration made and prepared with `sql` when missing.
// -51 with the DBMS error in the instance; -12.
int32_t S_prepare_delete_spix_array(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::u16string& sql);
// The cached cursor's delete run for `count` ids. -1 when the cursor is not there;
// -51 with the DBMS error in the instance.
int32_t S_execute_delete_spix_array(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t count, const int64_t* ids);

// Prepares the delete of the layer's index rows under the registration of its table:
// `known` when the caller holds it, else read through the server's hook (its failure
// returned); `reg` takes it.
int32_t db_init_delete_spix_array(DB_STREAM* stream, const QO_LAYER* layer, const DB_REGINFO* known,
                                  DB_REGINFO* reg);
// Deletes the index rows of `count` feature ids; the failure's DBMS error in the stream.
int32_t db_execute_delete_spix_array(DB_STREAM* stream, const DB_REGINFO& reg, int32_t count, const int64_t* ids);

}  // namespace vyr::ora
