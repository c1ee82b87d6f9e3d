// DB_table_parse_name's answer, alike on every back-end that parses names itself: the
// output fields cleared first, the back-end's parse of the name, then its parts into the
// fields. The name's grammar and the fields' sizes are the back-end's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "vyr/types.h"

namespace vyr::common {

// The parts of a table's name; empty where the DBMS or the name has none.
struct TableNameAnswer {
  std::u16string database, owner, table;
};

// The units of each output field, its terminator included.
struct TableNameFieldUnits {
  size_t database, owner, table;
};

// Null fields are left alone; QO_INVALID_POINTER without a name, owner or table field;
// the parse's code (the fields stay cleared); QO_OUT_OF_MEMORY when memory runs out.
int db_table_parse_name_answer(const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table,
                               const TableNameFieldUnits& units, const std::function<int(TableNameAnswer*)>& parse);

// The same over the back-end's own record of a parsed name (its owner and table, and its
// database where the DBMS names one): parse(Parts*) fills it.
template <class Parts, class Parse>
int db_table_parse_name_answer_of(const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table,
                                  const TableNameFieldUnits& units, Parse&& parse) {
  return db_table_parse_name_answer(name, database, owner, table, units, [&](TableNameAnswer* answer) {
    Parts parts;
    if (int rc = parse(&parts)) return rc;
    if constexpr (requires { parts.database; }) answer->database = parts.database;
    answer->owner = parts.owner;
    answer->table = parts.table;
    return 0;
  });
}

}  // namespace vyr::common
