// The change of one registered column's size, decimal digits or nullability: which
// clause the DDL takes for it, decided from the column's type, its registered and new
// sizes and whether the tables hold rows.
#pragma once

#include <cstdint>
#include <string>

namespace vyr::ora {

struct OraColumnAlterInput {
  int32_t type = 0;
  int32_t registered_size = 0, registered_digits = 0;
  int32_t size = 0, digits = 0;  // the new ones
  int32_t dbms_size = 0;         // the DBMS's size of the column
  bool empty = true;             // the table and its companions hold no rows
  bool unicode_strings = false;  // the server keeps strings as national strings
};

struct OraColumnAlterClause {
  bool unchanged = false;     // size and digits as registered: no type clause
  bool national = false;      // the clause is the NVARCHAR2 form of `size`
  std::u16string clause;      // " NUMBER(p,s)", " INTEGER", ...
  int32_t registry_size = 0;  // what the registry row gets
  int32_t registry_digits = 0;
};

// 0 with the clause; -296 a change the table cannot take, -56 a size out of range.
int db_column_alter_clause(const OraColumnAlterInput& in, OraColumnAlterClause* out);

}  // namespace vyr::ora
