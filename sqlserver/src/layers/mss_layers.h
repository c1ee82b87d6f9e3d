// Layer rows of VYR_layers (with their spatial references) read into QO_LAYER records for
// the common layer cache: one layer, every layer at once, the layers of a query's tables,
// the layer listing with the user's privileges, the view layers of a base layer, and the
// srid of a coordinate reference. Without the engine's tables the geometry and geography
// columns of INFORMATION_SCHEMA stand in for layers.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

// The 48 layer columns from `position` on (or the five INFORMATION_SCHEMA columns) into
// the record; -161 for a spatial column name of 32 characters or more.
int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position);
// One layer for the cache (caching) or into *layer; -20 without a row. A lost connection
// is reconnected and the read tried again, three reads at most.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* request, int32_t store_mode, bool caching);
// The layers a query's select list names, added to the cache for the stream; -133 when
// more than one matches.
int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* requests,
                               int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t request_count);
// Every layer into the cache; the privilege mask of a layer of another owner is its
// registration's (found by id in the sorted array), 0 without one.
int db_cache_all_layers(DB_INSTANCE* inst, int32_t count, DB_REGINFO* registrations);
// The listing: with a text opens it, then one layer per call; -4 at the end, -25 for a
// layer the user holds nothing on.
int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out);
void db_layer_list_free(DB_INSTANCE* inst);
// The listing's privileges: sorted by database, owner and table; the user's own layers
// all four, the others what one query per database gives.
int db_layer_list_get_privileges(DB_INSTANCE* inst);
int db_layer_list_read_privileges(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const std::u16string& user,
                                  const std::u16string& database);
// ORs a table's mask into its records of the sorted listing.
void db_layer_list_set_privileges(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, int32_t mask, LAYER_LISTING* list);
// A reference's values into another, which keeps its own text buffer (1,024 bytes).
using vyr::cli::db_layer_copy_coordref;
// 0 found, -4 found without an authority srid, -1 none.
int db_srid_lookup(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid, int32_t* auth_srid);
// The srid of a stored reference equal to ref, or of a new row (the highest plus one, under
// an exclusive table lock the caller's commit releases). auth_srid is the authority srid
// asked for (null: none; -1: the definition text's), epsg names its authority; on success
// it holds the authority srid of the row given.
int db_find_srid(DB_INSTANCE* inst, KxCoordRef* ref, bool epsg, int32_t* auth_srid, int32_t* srid);
// The layer's record in the common cache (read into it when missing); -20 without one.
int db_layer_cached(DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** layer);
// -162 when the layer is known and the current database is not its database.
int db_layer_check_database(DB_INSTANCE* inst, int32_t layer_id);
// The layer's row rewritten through VYR_layer_def_update and its spatial reference kept
// (changed in place when the layer alone uses it, else moved); no commit.
int db_layer_def_update(DB_INSTANCE* inst, QO_LAYER* layer, int32_t cursor_kind);

}  // namespace vyr::sqlserver
