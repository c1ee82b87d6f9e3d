// What the light builds answer alike about names: the comparison of two names, the name
// exports over a build's parsers and the name of owner and table.
#include <string>

#include "vyr/common/codepage.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/light/odbc/names.h"

namespace vyr::light {

int db_table_parse_name_with(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                             VYRWCHAR* table, TableParser parse) {
  if (!inst || !name || !owner || !table) return QO_INVALID_POINTER;
  return parse(inst, name, inst->current_user, database, owner, table);
}

int db_column_parse_name_with(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                              VYRWCHAR* table, VYRWCHAR* column, bool drop_own_user, ColumnParser parse) {
  if (!inst || !text || !owner || !table || !column) return QO_INVALID_POINTER;
  int rc = parse(inst, text, inst->current_user, database, owner, table, column);
  // Without the user: the connection's own user is no part of the answer.
  if (drop_own_user && rc == 0 && MUB_wstrcmp(owner, inst->current_user) == 0) {
    if (database) database[0] = 0;
    owner[0] = 0;
  }
  return rc;
}

}  // namespace vyr::light

extern "C" {

// The light family keeps no database part: owner.table, or the table alone.
int DB_table_make_name(const VYRWCHAR* /*database*/, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  if (!out || !table) return 0;
  if (owner && owner[0])
    MUB_wsprintf(out, "%U.%U", owner, table);
  else
    MUB_wsprintf(out, "%U", table);
  return 0;
}

}  // extern "C"
