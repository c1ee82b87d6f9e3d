#include "tables/ora_autoincrement.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

Text id_text(uint32_t id) { return vyr::core::widen(std::to_string(id)); }

int map_drop(int32_t ora, int32_t missing) {
  if (ora == 0 || ora == missing) return 0;
  return ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

}  // namespace

Text db_autoincrement_sequence_name(const Text& owner, uint32_t object_id) { return owner + u".SEQ_" + id_text(object_id); }
Text db_autoincrement_trigger_name(const Text& owner, uint32_t object_id) {
  return owner + u".BIFER_" + id_text(object_id);
}

int db_table_drop_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  if (int rc = db_ddl_name_check(name.owner + u"." + name.table)) return rc;
  int32_t is_view = 0;
  uint32_t id = 0;
  if (int rc = db_table_object_exists(inst, name.owner.c_str(), name.table.c_str(), &is_view, &id)) return rc;
  // 4080: no such trigger; 2289: no such sequence.
  if (int rc = map_drop(db_execute_immediate(inst, (u"drop trigger " + db_autoincrement_trigger_name(name.owner, id)).c_str(), 0,
                                             kExecEndsTransaction),
                        4080))
    return rc;
  return map_drop(db_execute_immediate(inst, (u"drop sequence " + db_autoincrement_sequence_name(name.owner, id)).c_str(), 0,
                                       kExecEndsTransaction),
                  2289);
}

void db_autoincrement_sequence_drop(DB_INSTANCE* inst, const Text& owner, uint32_t object_id) {
  const DB_XERR kept = inst->common.xerr;
  OraCursor c;
  const Text seq = u"SEQ_" + id_text(object_id), bare_owner = db_strip_identifier_quotes(owner);
  int rc = c.prepare(inst, nullptr,
                     u"SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name");
  if (rc == 0) rc = c.setWString(1, 0, bare_owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, seq.c_str());
  if (rc == 0) rc = c.execute();
  int64_t n = 0;
  int ind = 0;
  if (rc == 0 && c.getInt64(1, &ind, &n) == 0 && n > 0) {
    c.reset();
    db_execute_immediate(inst, (u"drop sequence " + db_autoincrement_sequence_name(owner, object_id)).c_str(), 0,
                         kExecEndsTransaction);
  }
  inst->common.xerr = kept;
}

}  // namespace vyr::ora
