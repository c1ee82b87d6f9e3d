// Typed helpers of the table requests: tables, their columns and indexes, and what the
// DBMS says of a table. Each answers the server's return code or -10.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/backend/layers.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/backend/tables.h>
#include <vyr/client/client.h>
#include <vyr/column_reginfo.h>
#include <vyr/shape/coordref.h>

namespace vyr::client {

struct IndexInfo {
  std::u16string name;
  int32_t unique = 0;
  std::vector<std::u16string> columns;
};

// Column metadata with its default text held by the client.
struct ColumnMetadata {
  DB_COLUMN_METADATA record{};  // default_text is set from default_text below when sent
  std::u16string default_text;
  bool has_default = false;
};

struct TableMetadata {
  int32_t kind = 0;
  std::u16string database, owner, table;
  int32_t column_count = 0, registered = 0, view_flags = 0;
  int32_t privileges = -1;       // -1 not sent
  int32_t key_count = -1;        // -1 not sent
  std::u16string key_name;
  std::vector<std::u16string> key_columns;
  std::vector<ColumnMetadata> columns;
  bool columns_sent = false;
};

struct ShapeType {
  int32_t values[5] = {};  // type, srid, coordinate-system kind, shape flags, index dimensions
  double extent[4] = {};   // minimum x, y, maximum x, y
  double zm[4] = {};       // as sent: minimum z, maximum z, minimum m, maximum m
};

struct ListedTable {
  std::u16string name;
  int32_t kind = 0;
  std::u16string spatial_column;
  int32_t spatial_type = 0;
};

// A registering server answers -68 inside a user transaction: the table is made and
// registered outside one.
int32_t table_create(Client& c, const std::u16string& table, const std::vector<DB_COLUMN_DEF>& columns,
                     const std::u16string& keyword = u"");
int32_t table_delete(Client& c, const std::u16string& table, int32_t mode);
int32_t table_delete2(Client& c, const std::u16string& table);
int32_t table_describe(Client& c, const std::u16string& table, std::vector<DB_COLUMN_DEF>* columns);
int32_t table_list(Client& c, int32_t mask, std::vector<std::u16string>* names);
int32_t table_get_permissions(Client& c, const std::u16string& table, int32_t* mask);
int32_t table_get_user_permissions(Client& c, const std::u16string& user, const std::u16string& table,
                                   int32_t* mask);
int32_t table_rename(Client& c, const std::u16string& old_name, const std::u16string& new_name);

// code 31 (column list bounded) or 217.
int32_t table_create_index(Client& c, SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& columns,
                           int32_t unique, const std::u16string& index, const std::u16string& keyword = u"");
int32_t table_drop_index(Client& c, const std::u16string& table, const std::u16string& index);
int32_t table_create_indexes(Client& c, const std::u16string& table, const std::vector<IndexInfo>& indexes,
                             const std::u16string& keyword = u"");
int32_t table_describe_indexes(Client& c, const std::u16string& table, std::vector<IndexInfo>* indexes);
// mask 0 sends no registration record.

int32_t table_add_column(Client& c, const std::u16string& table, const DB_COLUMN_DEF& column);
int32_t table_drop_column(Client& c, const std::u16string& table, const std::u16string& column);
int32_t table_rename_column(Client& c, const std::u16string& table, const std::u16string& column,
                            const std::u16string& new_column);
// Request 229: a registered column's new definition.
int32_t registered_column_alter(Client& c, const std::u16string& table, const DB_COLUMN_REGINFO& column);

int32_t keysettable_create(Client& c, std::u16string* name);
int32_t keysettable_remove(Client& c, const std::u16string& name);
int32_t keysettable_delete_keyset(Client& c, int32_t id);
int32_t keysettable_get_keyset_id(Client& c, int32_t* id);
int32_t kwxtable_get_timestamp(Client& c, const std::u16string& table, uint32_t* counter);
int32_t kwxtable_get_timestamp_list(Client& c, std::vector<std::pair<std::u16string, uint32_t>>* list);

int32_t table_list_tables(Client& c, int32_t flags, std::vector<ListedTable>* tables);
int32_t table_get_shape_type(Client& c, const std::u16string& table, const std::u16string& column, ShapeType* out);
// `kind` and `srid` are the request's two numbers, which a back-end may read (SQL
// Server's spatial kind of the column and a geography's SRID).
int32_t table_get_spatial_extent(Client& c, const std::u16string& table, const std::u16string& column,
                                 ShapeType* out, int32_t kind = 0, int32_t srid = 0);
int32_t table_get_dbms_metadata(Client& c, const std::u16string& table, int32_t flags, TableMetadata* out);
int32_t table_get_owner(Client& c, const std::u16string& table, std::u16string* owner);
int32_t table_get_view_definition(Client& c, const std::u16string& view, std::u16string* text);
// The value travels in 32 bits below client release 89312.
int32_t table_get_next_aincr_id(Client& c, const std::u16string& table, bool wide, int64_t* value);
int32_t table_add_column_with_metadata(Client& c, const std::u16string& table, const ColumnMetadata& column);
int32_t table_alter_column_with_metadata(Client& c, const std::u16string& table, const ColumnMetadata& old_column,
                                         const ColumnMetadata& new_column);
int32_t table_set_autoincrement(Client& c, const std::u16string& table, const std::u16string& column, int32_t flag);
// code 336 (rebuild) or 337 (drop).
int32_t table_spatial_index(Client& c, SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& column);

int32_t database_list(Client& c, std::vector<std::u16string>* names);
int32_t table_update_dbms_stats(Client& c, const std::u16string& table, const std::u16string& index,
                                const std::u16string& options, int32_t flags);
// The reference is sent prepared for transmission; answers the srid the DBMS accepts.
int32_t srid_get_valid(Client& c, int32_t kind, KxCoordRef* ref, int32_t* srid);
int32_t table_get_coordref(Client& c, const std::u16string& table, const std::u16string& column, KxCoordRef* ref);
int32_t table_create_spatial_index(Client& c, const std::u16string& table, const std::u16string& column,
                                   KxCoordRef* ref, const double values[11]);
struct QueryShape {
  std::vector<DB_COLUMN_DEF> columns;
  int32_t values[4] = {};
};
int32_t query_get_shape_type(Client& c, const std::u16string& sql, QueryShape* out, KxCoordRef* ref);

// The record's coordinate reference is sent prepared for transmission.
int32_t table_create_spatial_index_with_info(Client& c, const std::u16string& table, const std::u16string& column,
                                             SPATIAL_INDEX_INFO* info);
// info->coordref is the caller's (with a description buffer of 1,024 bytes).
int32_t table_describe_spatial_index(Client& c, const std::u16string& table, const std::u16string& column,
                                     SPATIAL_INDEX_INFO* info);

int32_t table_create_with_metadata(Client& c, const std::u16string& table, const std::vector<ColumnMetadata>& columns,
                                   const std::u16string& key_name, const std::vector<std::u16string>& key_columns,
                                   KxCoordRef* ref);

int32_t query_get_shape_type2(Client& c, const std::u16string& sql, int32_t option, int32_t out[2]);

struct TableColumnStats {
  double minimum = 0, average = 0, maximum = 0, stddev = 0;
  int64_t rows = -1;
  int32_t distinct_count = -1, distinct_kind = 0, width = -1;
  std::vector<std::pair<int32_t, std::string>> distinct;  // occurrences and the value as text
};
// The row count travels in 32 bits below client release 89312, as the channel's release says.
int32_t table_calculate_stats(Client& c, const std::u16string& column, int32_t flags,
                              const std::vector<std::u16string>& tables, const std::u16string& where,
                              int32_t max_distinct, TableColumnStats* out);

}  // namespace vyr::client
