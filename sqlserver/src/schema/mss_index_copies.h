// A table's indexes, CHECK constraints, clustered index and XML indexes copied onto a
// companion table (an adds table, kind 1, or a history table, kind 3) under the
// companion's names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The copy's name of an index: kind 1 adds, kind 3 history, any other the same name.
std::u16string db_copy_index_name(std::u16string_view index, int32_t kind);

// Every index of the source, not unique, onto the target; excluded names are skipped, a
// unique index outside the allowed names is -195 unless unique indexes may be copied. A
// copy that exists already is logged and passed over.
int db_table_duplicate_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                               const std::vector<std::u16string>& excluded, bool allow_unique,
                               const std::vector<std::u16string>& allowed, const VYRWCHAR* keyword, int32_t kind);

struct CHECK_CONSTRAINT {
  std::u16string name, clause;  // empty when the catalogue has NULL
};
// The table's CHECK constraints in the current database and default schema.
int S_get_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<CHECK_CONSTRAINT>* out);
// The constraint onto the target, named <prefix>_<name> when both are given and short
// enough, else left for the DBMS to name; nothing without a clause.
int S_add_check_constraint(DB_INSTANCE* inst, const std::u16string& target, const std::u16string& name,
                           const std::u16string& clause, const VYRWCHAR* prefix);
int db_table_duplicate_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const std::u16string& target,
                                         const VYRWCHAR* prefix, const VYRWCHAR* skipped);
// The source's first clustered index onto the target, unless the target has one.
int db_table_duplicate_clustered_index(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                       const std::u16string& target, int32_t kind);

struct DB_NATIVE_XMLINDEX_INFO {
  int32_t index_id = 0;
  std::u16string index_name, column_name;
  std::u16string secondary_type;  // "V", "P", "R"; empty for a primary XML index
  int32_t used_index_id = 0;
  std::u16string used_index_name;
};
// The XML indexes of exactly this table (none on SQL Azure), by column and index id.
int db_table_get_xml_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DB_NATIVE_XMLINDEX_INFO>* out);
int db_table_create_xml_indexes(DB_INSTANCE* inst, const std::u16string& target,
                                const std::vector<DB_NATIVE_XMLINDEX_INFO>& list, int32_t kind);

}  // namespace vyr::sqlserver
