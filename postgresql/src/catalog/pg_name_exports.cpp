// Table and column names split into their parts, the current user the default owner.

#include "statement/pg_names.h"
#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  VYRWCHAR user[PG_USER_LEN] = {};
  // Without an instance the user stays empty, so the parser gets no default owner from here.
  if (inst) DB_instance_get_current_user(inst, user);
  return db_parse_table_name(inst, name, user, database, owner, table);
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  VYRWCHAR user[PG_USER_LEN] = {};
  if (inst) DB_instance_get_current_user(inst, user);
  return db_parse_column_name_with_owner(inst, text, user, database, owner, table, column);
}

int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database,
                                 VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  // A negative code ends the call with the outputs as the parser left them; a positive one
  // continues and comes back as 0.
  int rc = db_parse_column_alias(inst, text, database, owner, table, column);
  if (rc < 0) return rc;
  int dots = 0;
  for (const VYRWCHAR* p = text; p && *p; ++p)
    if (*p == u'.') ++dots;
  // Counted on the input text, since the parsed parts no longer show whether an owner was given:
  // "roads.shape" has one dot and loses owner and database, while "gis.roads.shape" has two and
  // keeps what the parser found.
  if (dots == 1) {  // table.column: no default owner filled in
    if (owner) owner[0] = 0;
    if (database) database[0] = 0;
  }
  return 0;
}

}  // extern "C"
