// A table's DB2 Text Search indexes and triggers, as the table's drop removes them first:
// listed from the catalogue by the table's own schema, every row of the answer read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// A schema object as the catalogue names it.
struct Db2ObjectName {
  std::u16string schema, name;
};

// The text-search indexes of the table (owner defaulting to the connected user): 0;
// -37 when DB2 Text Search's catalogue or the table is missing; -51 with the extended
// error set for another failure.
int db_table_get_text_indexes(DB_INSTANCE* inst, std::u16string_view table, std::vector<Db2ObjectName>* names);
// The triggers defined on the table, the same way.
int db_table_get_trigger_names(DB_INSTANCE* inst, std::u16string_view table, std::vector<Db2ObjectName>* names);
// Drops every trigger of the table; one already gone does not stop the others.
int db_table_drop_triggers(DB_INSTANCE* inst, std::u16string_view table);

// A catalogue name as a statement writes it: always delimited, so its case is kept.
std::u16string db_catalogue_name(const Db2ObjectName& object);

}  // namespace vyr::db2
