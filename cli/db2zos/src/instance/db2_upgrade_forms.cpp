// The catalogue tables' upgrade on DB2 for z/OS: a widened column needs no reorganisation
// asked by the engine (the ALTERs alone, the skip said in the log), and the column
// registry's XML columns all take the native XML size and flag, SYSCAT being absent.
#include "instance/db2_upgrade_forms.h"

#include <string>

#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"

namespace vyr::db2 {

int db_upgraded_table_reorganise(DB_INSTANCE* inst, const char16_t* bare, const char*) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "upgrade of %U: no reorganisation on DB2 for z/OS\n", bare);
  return 0;
}

std::u16string db_column_registry_upgrade_sql(const std::u16string& table) {
  return u"UPDATE " + table + u" SET   column_size = 60000 ,   object_flags = SYSIBM.BITOR(object_flags,128) WHERE "
                              u"vyr_type = 10 ";
}

}  // namespace vyr::db2
