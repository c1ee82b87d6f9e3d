// The layer cache filled from an executed layer SELECT on a CLI back-end: the layers a
// query names for its stream, and every layer at once with the user's privileges. The
// statements, their binding and how a select item names a layer are the build's.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/common/backend.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

using LayerRowFetch = std::function<int(QO_LAYER* layer)>;

// Every row of the executed statement whose layer a select item names (each item that
// names it adds it), else, while no row matched yet, whose spatial column a query table
// names (once), added to the cache for the stream; -133 when more than one matched.
int db_layer_cache_fill_for_query(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& cursor,
                                  const LayerRowFetch& fetch_row, int32_t item_count,
                                  const std::function<bool(int32_t item, const QO_LAYER& layer)>& item_names,
                                  int32_t table_count,
                                  const std::function<bool(int32_t table, const QO_LAYER& layer)>& table_names);

// Every row of the executed statement (its registration id in column 1, the layer from
// `fetch_row`) into the cache in bulk: the user's own layers get `own_privileges`, the
// others the permissions of their registration in `registrations` (sorted here by id),
// 0 without one. The cache is emptied first and leaves bulk mode at the end.
int db_layer_cache_fill_all(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc, const LayerRowFetch& fetch_row,
                            const std::function<bool(const QO_LAYER& layer)>& own, int32_t own_privileges,
                            int32_t count, DB_REGINFO* registrations);

// The registration of a query's table through the server's hook (the layers of a query
// are read for its registered layer tables); -220 without the hook.
int db_layer_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, vyr::common::RegistrationSummary* out);

// The integers of column 1 of every row of an executed statement into a new array (the
// caller frees it); nothing is handed out on a failure.
int db_layer_read_id_array(vyr::odbc::CliCursor& cursor, int rc, int32_t* count, int32_t** ids);

}  // namespace vyr::cli
