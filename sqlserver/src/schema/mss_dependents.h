// The DBMS objects that depend on a table or a column (foreign keys of other tables,
// indexes and key constraints, XML indexes, check and spatial indexes): read from the
// catalogue, dropped in a safe order and written back as DDL with their options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// One native spatial index of a table as the catalogue lists it.
struct SPATIAL_INDEX_ROW {
  std::u16string index_name, column_name, data_space, scheme;
  double box[4] = {};  // xmin, ymin, xmax, ymax
  std::u16string levels[4];
  int32_t cells_per_object = 0;
  int16_t allow_page_locks = 0, allow_row_locks = 0, fill_factor = 0, is_padded = 0;
};

// A number as "%lf" writes it in the "C" locale, whatever the process's locale.
std::u16string db_sql_fixed(double value);

struct DEPENDENT_FOREIGN_KEY {
  std::u16string name;
  std::u16string table;  // <schema>.<table> of the referencing table
  std::vector<std::u16string> columns, referenced;
  int32_t delete_action = 0, update_action = 0;  // 0 no action, 1 cascade, 2 set null, 3 set default
};

struct DEPENDENT_INDEX {
  std::u16string name;
  std::vector<std::u16string> columns;  // key columns in key order
  std::vector<int16_t> descending;
  std::vector<std::u16string> included;  // INCLUDE columns, no keys
  std::u16string filter;                 // the WHERE of a filtered index, empty for none
  std::u16string data_space;             // empty on SQL Azure
  std::u16string partition_column;       // the column a partition scheme splits by
  int16_t type = 0;                      // 1 clustered, 2 nonclustered
  int16_t is_unique = 0, is_primary_key = 0, is_unique_constraint = 0, allow_page_locks = 0, allow_row_locks = 0,
          ignore_dup_key = 0, fill_factor = 0, is_padded = 0;
};

struct DEPENDENT_XML_INDEX {
  std::u16string name, column, secondary_type, primary;  // type and primary empty for a primary index
  int16_t allow_page_locks = 0, allow_row_locks = 0, fill_factor = 0, is_padded = 0;
};

// Every foreign key of another table that uses the column, with all its columns.
int S_get_referencing_foreign_keys(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                                   std::vector<DEPENDENT_FOREIGN_KEY>* out);
// The clustered and nonclustered indexes of the table (those with the column when one is
// given), their included columns, filters and partitioning kept. -1008 for a clustered
// index of a non-empty table on SQL Azure.
int S_get_column_indexes(DB_INSTANCE* inst, const std::u16string& table, const std::u16string& column,
                         std::vector<DEPENDENT_INDEX>* out);
// None on SQL Azure.
int S_get_xml_indexes(DB_INSTANCE* inst, const std::u16string& table, std::vector<DEPENDENT_XML_INDEX>* out);

// The DDL texts that re-create the objects on the table (a name ready for the statement).
int S_foreign_key_sql(DB_INSTANCE* inst, const std::u16string& table, const DEPENDENT_FOREIGN_KEY& key,
                      std::u16string* sql);
std::u16string S_index_sql(bool azure, const std::u16string& table, const DEPENDENT_INDEX& index);
std::u16string S_spatial_index_row_sql(bool azure, const std::u16string& table, const SPATIAL_INDEX_ROW& row);
std::u16string S_xml_index_sql(const std::u16string& table, const DEPENDENT_XML_INDEX& index);

// Drops spatial indexes, primary XML indexes, referencing foreign keys, indexes and key
// constraints, then check constraints; the first failure is returned.
int S_drop_dependencies(DB_INSTANCE* inst, const std::u16string& table, const std::vector<DEPENDENT_FOREIGN_KEY>& keys,
                        const std::vector<DEPENDENT_INDEX>& indexes, const std::vector<std::u16string>& checks,
                        const std::vector<SPATIAL_INDEX_ROW>& spatial, const std::vector<DEPENDENT_XML_INDEX>& xml);
int S_create_dependencies(DB_INSTANCE* inst, const std::u16string& table,
                          const std::vector<DEPENDENT_FOREIGN_KEY>& keys);
int S_create_indexes(DB_INSTANCE* inst, const std::u16string& table, const std::vector<DEPENDENT_INDEX>& indexes);
int S_create_spatial_indexes(DB_INSTANCE* inst, const std::u16string& table,
                             const std::vector<SPATIAL_INDEX_ROW>& rows);
int S_create_xml_indexes(DB_INSTANCE* inst, const std::u16string& table, const std::vector<DEPENDENT_XML_INDEX>& list);
int S_create_check_constraints(DB_INSTANCE* inst, const std::u16string& table, const std::vector<std::u16string>& names,
                               const std::vector<std::u16string>& clauses);

}  // namespace vyr::sqlserver
