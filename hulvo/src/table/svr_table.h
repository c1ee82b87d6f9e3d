// Workers of the table requests: whole tables, their columns and indexes, and what the
// DBMS itself says of a table or a query. Each returns a product code; a failed back-end
// call leaves the instance's extended error in the connection's last error.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_query.h>
#include <vyr/backend/tables.h>
#include <vyr/shape/coordref.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// The owner named in a client's table name is the connection's user or the user is the
// administrator (an unqualified name is the user's own); -25 otherwise.
int32_t table_owner_check(SVR_HANDLE* h, const VYRWCHAR* table);
// Every name of a comma-separated column list passes the identifier rule.
int32_t column_list_check(SVR_HANDLE* h, const VYRWCHAR* columns);
// No index on, and no rename of, a layer's spatial column: -405 and -555.
int32_t index_column_check(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns);
int32_t column_rename_check(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns);

int32_t svr_table_create(SVR_HANDLE* h, const VYRWCHAR* table, int16_t count, const DB_COLUMN_DEF* columns,
                         const VYRWCHAR* keyword);
// mode 1 drops the table, 0 empties it.
int32_t svr_table_delete(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode);
// Drops the table, or the view of that name.
int32_t svr_table_delete2(SVR_HANDLE* h, const VYRWCHAR* table);
// The caller frees the definitions (free).
int32_t svr_table_describe(SVR_HANDLE* h, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns);
// The same with the engine's own column types, for any client release.
int32_t svr_table_columns_describe(SVR_HANDLE* h, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns);
// Names and the array are malloc'ed for the caller.
int32_t svr_table_list(SVR_HANDLE* h, int32_t mask, int32_t* count, VYRWCHAR*** names);
int32_t svr_table_get_permissions(SVR_HANDLE* h, const VYRWCHAR* table, int32_t* mask);
int32_t svr_table_get_user_permissions(SVR_HANDLE* h, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask);
int32_t svr_table_rename(SVR_HANDLE* h, const VYRWCHAR* old_name, const VYRWCHAR* new_name);

int32_t svr_table_create_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns, int32_t unique,
                               int32_t option, const VYRWCHAR* index, const VYRWCHAR* keyword);
int32_t svr_table_drop_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* index);
int32_t svr_table_create_indexes(SVR_HANDLE* h, const VYRWCHAR* table, int16_t count, const DB_INDEX_DESC* indexes,
                                 const VYRWCHAR* keyword);
int32_t svr_table_describe_indexes(SVR_HANDLE* h, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes);
int32_t svr_table_add_column(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_DEF* column);
int32_t svr_table_drop_column(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
// A registered column's definition changed under the table lock (request 229): -220 for
// an unregistered table, -251 for a view, -53 for an XML column whose keyword keeps
// documents in side tables.
int32_t svr_registered_column_alter(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_REGINFO* column);
// The storage of a registered XML column (request of the XML family, served by the table
// requests).
int32_t xmlcolumn_set_storage(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_REGINFO* column);
int32_t svr_table_rename_column(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                const VYRWCHAR* new_column);

int32_t svr_kwxtable_get_timestamp(SVR_HANDLE* h, const VYRWCHAR* table, uint32_t* counter);
int32_t svr_kwxtable_get_timestamp_list(SVR_HANDLE* h, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count);

int32_t svr_table_list_tables(SVR_HANDLE* h, int32_t flags, int32_t* count, VYRWCHAR*** names,
                              VYRWCHAR*** spatial_columns, int32_t** kinds);
// values: shape type, srid, coordinate-system kind, shape flags, index dimensions;
// extent: minimum x, y, maximum x, y; zm: minimum z, minimum m, maximum z, maximum m.
int32_t svr_table_get_shape_type(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t values[5],
                                 double extent[4], double zm[4]);
int32_t svr_table_get_spatial_extent(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t option1,
                                     int32_t option2, double extent[4], double zm[4]);
int32_t svr_table_get_dbms_metadata(SVR_HANDLE* h, const VYRWCHAR* table, int32_t flags, DB_TABLE_METADATA* out);
int32_t svr_table_get_owner(SVR_HANDLE* h, const VYRWCHAR* table, VYRWCHAR* owner);
int32_t svr_table_get_next_aincr_id(SVR_HANDLE* h, const VYRWCHAR* table, int64_t* value);
int32_t svr_table_add_column_with_metadata(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_METADATA* column);
int32_t svr_table_alter_column_with_metadata(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                             const DB_COLUMN_METADATA* new_column);
int32_t svr_table_rebuild_spatial_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
int32_t svr_database_list(SVR_HANDLE* h, int32_t* count, VYRWCHAR*** names);
int32_t svr_database_use(SVR_HANDLE* h, const VYRWCHAR* database);
int32_t svr_table_get_coordref(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t option,
                               KxCoordRef* ref);
int32_t svr_srid_get_valid(SVR_HANDLE* h, int32_t kind, KxCoordRef* ref, int32_t* srid);
// Only for a table that is not registered (-210 for a registered one).
int32_t svr_table_create_spatial_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
// -47 (no spatial column) and -133 (several) leave the connection's last error as it was.
int32_t svr_query_get_shape_type(SVR_HANDLE* h, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                                 int32_t values[4], KxCoordRef* ref);
// A table from column metadata; the reference gives a spatial column its system.
int32_t svr_table_create_with_metadata(SVR_HANDLE* h, const DB_TABLE_METADATA* metadata, KxCoordRef* ref);
// The last two outputs of a query's shape-type search (starting as 0 and 2); -1008 where
// the DBMS does not offer the search on its own. No spatial column or several count as
// success.
int32_t svr_query_get_shape_type2(SVR_HANDLE* h, const VYRWCHAR* sql, int32_t option, int32_t out[2]);
// Statistics of a column over the construct's tables, in a definition transaction; the
// limit of distinct values is capped by the configured one. -1003 (the distinct values
// exceeded the limit) counts as success.
int32_t svr_table_calculate_stats(SVR_HANDLE* h, const VYRWCHAR* column, int32_t flags, const DB_SQL_CONSTRUCT* construct,
                                  int32_t max_distinct, int32_t* width, DB_COLUMN_STATS* stats);
// What a table-metadata record points at.
void table_metadata_free(DB_TABLE_METADATA* m);

// ---- table_views.cpp: the multiversioned view of a registered table (the owner's) ----
// -178 neither multiversioned nor archived, -238 one exists, -239 none to delete, -96
// not the owner.
int32_t svr_table_create_imv_view(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* view);
int32_t svr_table_delete_imv_view(SVR_HANDLE* h, const VYRWCHAR* table);
// The DBMS's statistics of the table (read-only connections: their code).
int32_t svr_table_update_dbms_stats(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* options, int32_t flags);

// A new UUID in every row of the table's UUID column, under the exclusive table lock.
int32_t svr_table_populate_uuid_column(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);

// The table requests: tables, their columns and indexes, DBMS metadata (table/table_requests.cpp).
extern const SvrRequestEntry svr_table_requests[];
extern const int32_t svr_table_request_count;
