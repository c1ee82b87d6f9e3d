// The catalogue query of a table's grants read for their copy onto another table, and the
// word a GRANT puts before each kind of grantee: each build writes them in its DBMS's form.
#pragma once

#include <string>

namespace vyr::db2 {

// The query, with the owner, the table and the owner again bound (catalogue names): the
// grants to anyone but the owner, a grantee's rows together, each row its grantee, its
// letters in the order ALTER DELETE INDEX INSERT SELECT REFERENCES UPDATE CONTROL, and,
// when `typed`, the grantee's kind.
struct Db2GrantCopyQuery {
  const char16_t* sql;
  bool typed;
};
Db2GrantCopyQuery db_grant_copy_query();

// What GRANT writes before a grantee of the row's kind ("USER ", "GROUP ", ...); nothing
// for PUBLIC.
std::u16string db_grant_grantee_word(const std::u16string& grantee, const std::u16string& type);

}  // namespace vyr::db2
