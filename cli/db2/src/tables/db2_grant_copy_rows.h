// A table's grants as the catalogue holds them, read for their copy onto another table,
// and the word a GRANT puts before each kind of grantee.
#pragma once

#include <string>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// One catalogue row: the grantee (trailing blanks cut), its privilege letters in the
// order ALTER DELETE INDEX INSERT SELECT REFERENCES UPDATE CONTROL, and its kind.
struct Db2GrantRow {
  std::u16string grantee, letters, type;
};

// The grants on owner.table (catalogue names) to anyone but the owner, a grantee's rows
// together; -51 with the extended error for a failed read.
int db_table_read_grant_rows(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                             std::vector<Db2GrantRow>* rows);

// What GRANT writes before a grantee of the row's kind ("USER ", "GROUP ", ...); nothing
// for PUBLIC.
std::u16string db_grant_grantee_word(const std::u16string& grantee, const std::u16string& type);

}  // namespace vyr::db2
