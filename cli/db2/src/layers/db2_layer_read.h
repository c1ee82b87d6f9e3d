// The layer cache's reads on DB2: LAYERS rows joined to the Spatial Extender's reference
// systems and the engine's auxiliary rows, or, in a database without the engine's
// tables, layers made up from the Spatial Extender's geometry columns; the users'
// privileges on them from SYSCAT.TABAUTH, ROLEAUTH and DBAUTH.
#pragma once

#include <cstdint>

#include "connection/db2_instance.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

// The current row's layer from column `position` on into the record (which gets its
// references where it has none), its grid sizes read after.
int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position);
// One layer of the request's keys: stored in the cache (*layer the cached record) or
// copied into *layer. -20 without a row (and for a layer id without the engine's
// tables), -25 without the LAYERS table, -51 for a driver failure.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* request, int32_t store_mode, bool caching);
// The layers of a query's tables in blocks of 500 rows into the cache for the stream:
// -37 when the statement gives no row at all, -133 when more than one spatial column
// matched, -51 for a driver failure.
int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* requests,
                               int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t request_count);
// The layer listing: with a text opens it, then the next layer with the user's
// privileges; -4 after the last, -25 for a layer the user holds nothing on.
int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out);

// The connected user's privilege bits on a table ("[owner.]table"): 30 for the owner and
// for a DBADM, else the grants to the user, its groups, its roles and PUBLIC; -25 when
// there are none.
int db_get_access_info_tableEx(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits);
// The bits a grantee holds on owner.table; with an empty user the connected one. 30 in
// the schema SESSION and for the owner; 0 or -51.
int S_execute_permission_query(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view owner,
                               std::u16string_view table, std::u16string_view user, int32_t* bits);
// The privileges of every entry of the open listing.
int S_set_all_layer_permissions(DB_INSTANCE* inst);
// The connection's database-wide bits (30 for a DBADM), read once.
int db_layer_global_privileges(DB_INSTANCE* inst, int32_t* bits);

}  // namespace vyr::db2
