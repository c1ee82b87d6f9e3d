// The DDL a registered column's new definition needs: the type text of its new size and
// scale, and the clause of a new NULL rule. Each build writes them in its DBMS's form.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/column_def.h"

struct DB_INSTANCE;

namespace vyr::db2 {

inline bool db_column_type_is_numeric(int32_t t) {
  return t == DB_CT_SMALLINT || t == DB_CT_INTEGER || t == DB_CT_FLOAT || t == DB_CT_DOUBLE || t == DB_CT_INT64;
}

// The type text (" NAME(...)") of a registered column of engine type `type` given the new
// `size` and `scale`; `dbms` is the column as the DBMS describes it now. 0 with the text,
// -56 for a size or scale the type cannot take, -296 for a change the type does not allow.
int db_altered_type_text(DB_INSTANCE* inst, int32_t type, int32_t size, int32_t scale, const DB_COLUMN_DEF& dbms,
                         std::u16string* text);

// The ALTER clause that gives `column` the NULL rule wanted: empty when the DBMS's rule
// already is that one; -296 when the build changes no NULL rule.
int db_column_null_rule_change(const std::u16string& column, bool want_nullable, bool dbms_nullable,
                               std::u16string* clause);

}  // namespace vyr::db2
