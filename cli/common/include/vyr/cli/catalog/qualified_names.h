// Names handed back to a client without the parts it need not see: a column's name
// whose owner is the connected user, and a layer's table with its owner added only
// when the table is not qualified already. How a build compares an owner with its user
// and what makes a table name qualified are the build's.
#pragma once

#include <string>

#include "vyr/backend_api.h"

namespace vyr::cli {

// DB_column_parse_name, then the owner (with its database) emptied when `is_user` says
// it is the connected user; the parse's failure as it is.
int db_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column,
                                 bool (*is_user)(DB_INSTANCE* inst, const VYRWCHAR* owner));
// The layer's table, "<owner>.<table>" unless `qualified` finds it qualified, into a
// buffer of DB_REGINFO_TABLE_LEN characters; a name that would not fit is handed out
// empty rather than cut, so no caller works on a different table. Empty for no layer.
void db_qualify_layer_table(const QO_LAYER* layer, VYRWCHAR* name, bool (*qualified)(const std::u16string& table));

}  // namespace vyr::cli
