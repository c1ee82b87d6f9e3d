// The catalogue queries the making of a companion table (adds, deletes, history) runs
// on the business table.
#pragma once

#include <cctype>
#include <string>

#include "vyr/odbc/scripted.h"

namespace msstest {

inline constexpr const char* kPrivileges =
    "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
    "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE";
inline constexpr const char* kColumns =
    "SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
    "COLUMN_DEFAULT, COLLATION_NAME, DOMAIN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_CATALOG = ? AND "
    "TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION";
inline constexpr const char* kIndexList =
    "SELECT i.name, c.name, cast(i.is_unique as INTEGER),  cast(ic.is_descending_key as INTEGER),i.type FROM  "
    "sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id  AND i.index_id = ic.index_id INNER "
    "JOIN sys.columns c ON   ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE  i.object_id = "
    "object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0 ORDER BY i.index_id, ic.key_ordinal";
inline constexpr const char* kChecks =
    "\t  SELECT c.CONSTRAINT_NAME, c.CHECK_CLAUSE\t  FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS c INNER JOIN         "
    "INFORMATION_SCHEMA.TABLE_CONSTRAINTS t     ON (c.CONSTRAINT_NAME = t.CONSTRAINT_NAME) AND       "
    "(c.CONSTRAINT_SCHEMA = t.CONSTRAINT_SCHEMA) AND       (c.CONSTRAINT_CATALOG = t.CONSTRAINT_CATALOG)     WHERE "
    "t.TABLE_CATALOG = ? AND           t.TABLE_SCHEMA = ? AND\t        t.TABLE_NAME = ? and t.CONSTRAINT_TYPE = "
    "'CHECK'";

inline constexpr const char* kIdentity = "select OBJECTPROPERTY(OBJECT_ID(?),'TableHasIdentity')";

// One of those queries on the business table <database>.<owner>.<table>, with the values
// it binds: the identity question the dotted three-part name, the grants owner and table,
// the index list the bracketed three-part name upper-cased, the columns and the check
// constraints all three parts.
inline void expect_on_table(vyr::odbc::ScriptedOdbc& odbc, const char* sql, const std::string& database,
                            const std::string& owner, const std::string& table) {
  odbc.expect(sql);
  const std::string sql_text = sql;
  if (sql_text == kIdentity) {
    odbc.binds({database + "." + owner + "." + table});
  } else if (sql_text == kPrivileges) {
    odbc.binds({owner, table});
  } else if (sql_text == kIndexList) {
    std::string name = "[" + database + "].[" + owner + "].[" + table + "]";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    odbc.binds({name});
  } else {
    odbc.binds({database, owner, table});
  }
}

}  // namespace msstest
