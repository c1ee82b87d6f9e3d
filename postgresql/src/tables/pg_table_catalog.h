// The connection's table catalogue: name tests of the table listing, view checks,
// keyset record, auto-increment sequences, locator and metadata helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/metadata_record.h"

namespace vyr::pg {

class DBCursor;
struct PgWarmStatement;

// The catalogue read of a table's columns ($1 table, $2 and $3 its owner, as user and
// as schema): the describe's statement, which the session's warming also sends.
extern const char16_t kTableColumnsSql[];
// Sends the table-columns statement of `name` on the primary without waiting (pg_warm.h),
// so that it runs while the caller reads on the secondary; the next describe of the same
// table takes its rows when no other statement ran on the primary since (or only a layer
// read, below); `also`, when given, goes in the same pipeline. Rows of the same table
// that still serve are not asked for again: `also` goes alone. False: not sent.
bool db_table_columns_send_ahead(DB_INSTANCE* inst, const VYRWCHAR* name, const PgWarmStatement* also = nullptr);
// After a layer read on the primary that began while the rows asked for ahead were on
// their way (`were_pending`) and took their answer: the rows serve the next describe still,
// in the same transaction, while no other statement goes on the primary. A layer read
// changes no table, and a query's layer read comes between its registration, where the
// rows are asked for, and its describe.
void db_table_columns_keep_through_read(DB_INSTANCE* inst, bool were_pending);
// Whether rows asked for ahead are on their way now (the state a layer read starts in).
bool db_table_columns_on_their_way(const DB_INSTANCE* inst);
// Reads the answer of rows asked for ahead that are on their way, which then serve as
// before while no other statement goes on the primary.
void db_table_columns_settle_ahead(DB_INSTANCE* inst);
// Forgets rows asked for ahead that were not used (their answer, when it comes, is dropped).
void db_table_columns_ahead_drop(DB_INSTANCE* inst);

// Per-connection catalogue state: the keyset table and the metadata scan.
struct PgCatalogState;
// Made on first use; freed at close.
PgCatalogState* db_catalog_state(DB_INSTANCE* inst);
void db_catalog_state_free(DB_INSTANCE* inst);
// The statement of the connection's open metadata scan (null when none).
DBCursor*& db_catalog_metadata_scan(DB_INSTANCE* inst);

// 1 for the engine's per-table objects (adds, deletes and id tables, keyset and
// session tables, ...).
int db_table_is_internal_name(DB_INSTANCE* inst, const VYRWCHAR* table);
// 1 for catalogue, PostGIS, topology and engine system tables.
int db_table_is_system_table(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* table);
// 1 for the data-model tables of the admin schema.
int db_table_is_kwx_table(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* table);
// *flag 1 when schema.name is a view.
int db_table_is_view(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* name, int32_t* flag);

// Keyset tables.
int db_keysettable_create_by_function(DB_INSTANCE* inst, VYRWCHAR* name);
// The columns of a keyset table (none for another table); malloc'ed for the caller.
int db_keysettable_describe(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns);

// Drops, renames and grants.
int db_table_drop_plain(DB_INSTANCE* inst, const VYRWCHAR* table);
int db_geometry_columns_rename(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* new_table,
                               const VYRWCHAR* column, const VYRWCHAR* new_column);
int db_table_rename_column_sql(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               const VYRWCHAR* new_column);
int db_grantinfo_add_privilege(const VYRWCHAR* grantee, const VYRWCHAR* privilege, int grantable,
                               DB_GRANTINFO** list, int32_t* count);
int db_table_grant_access(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, int32_t with_grant_option,
                          const VYRWCHAR* grantee);
int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);
// The archive-id sequence follows a renamed table (called by DB_table_rename).
int db_table_rename_registered(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* new_table,
                               int* rename_sequence, DB_REGINFO* reg);
void db_table_rename_archive_sequence(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* table,
                                      const VYRWCHAR* new_table);
// After the table is dropped: the id-generator table and id functions of a registered table.
int db_table_drop_registered_objects(DB_INSTANCE* inst, const VYRWCHAR* table, int drop_rc);

// Views.
int db_view_find_layer_column(DB_INSTANCE* inst, int32_t n, int32_t a, const VYRWCHAR* const* view_columns,
                              const VYRWCHAR* const* select, const DB_QUERYINFO* tables, int32_t* layer_id,
                              VYRWCHAR* spatial_column, int32_t* position, int32_t* raster_id,
                              VYRWCHAR* raster_column);
int db_view_expand_star(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* table, const VYRWCHAR* owner,
                        VYRWCHAR* spatial_column, VYRWCHAR* raster_column, int32_t* layer_id, int32_t* raster_id,
                        int32_t a, const VYRWCHAR* const* view_columns, int32_t* cursor);
int db_view_find_rowid_column(DB_INSTANCE* inst, int32_t n, const VYRWCHAR* const* select,
                              const DB_QUERYINFO* tables, int32_t a, int32_t layer_id, int32_t position,
                              int32_t* must_add, std::u16string* rowid_text, int32_t* need_aliases,
                              std::u16string* rowid_column);
int db_view_make_column_aliases(DB_INSTANCE* inst, int32_t n, const VYRWCHAR* const* select,
                                const std::u16string& rowid_column, std::vector<std::u16string>* aliases);

// Auto-increment columns. Sequence names come back as "owner.sequence".
int db_parse_nextval_default(DB_INSTANCE* inst, const void*, const void*, const VYRWCHAR* text,
                             std::u16string* sequence);
int db_column_get_default_sequence(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   const VYRWCHAR* column, std::u16string* sequence);
int db_table_get_autoincrement_sequence(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* sequence);
int db_trans_autocommit_due(DB_INSTANCE* inst);

// Metadata rows.
int db_locator_read(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<std::u16string>& params,
                    DB_LOCATOR_INFO* out);
int db_metadata_delete_by_query(DB_INSTANCE* inst, const std::u16string& query, int param_count,
                                const std::u16string* params);

// A client condition for the caller's own query: one expression, no statement
// separator or comment, balanced parentheses and quotes. The text without a leading
// "where " is returned in *out (empty when nothing is left). -66 when refused.
int db_client_condition(const VYRWCHAR* text, std::u16string* out);

// Locators.
int db_locator_def_execute(DB_INSTANCE* inst, const char* statement, const DB_LOCATOR_INFO* locator,
                           const int32_t* record_ids, const VYRWCHAR* const* names, const VYRWCHAR* const* values,
                           int insert);
int db_locator_registrations_only(DB_INSTANCE* inst, int32_t locator_id, int32_t** ids, int32_t* count);
int db_table_has_any_locator(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database,
                             const VYRWCHAR* owner, int32_t locator_id, int32_t* flag);
int db_select_int_secondary_commit(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* out);
int db_prepare_secondary(DB_INSTANCE* inst, const VYRWCHAR* sql);
int db_execute_direct_secondary_mapped(DB_INSTANCE* inst, const VYRWCHAR* sql, int print, int commit_mode);

}  // namespace vyr::pg
