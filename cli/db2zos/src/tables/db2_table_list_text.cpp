// DB_table_list's statement on DB2 for z/OS: the user's own tables and views (the user
// bound as their creator) and those granted to the user, its groups (each bound) or
// PUBLIC with the privileges asked, from SYSIBM.SYSTABLES and SYSTABAUTH, less the engine's tables. The
// underscore of each name pattern is escaped: VYRDATA is a user's table, VYR_LOCKS not.
#include "tables/db2_table_list_text.h"

#include <string>
#include <vector>

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr const char16_t kNotEngineNames[] =
    u"tbls.NAME NOT LIKE 'KEYSET\\_%' ESCAPE '\\' AND    tbls.NAME NOT LIKE 'VYR\\_%' ESCAPE '\\' AND    "
    u"tbls.NAME NOT LIKE '%\\_EVW' ESCAPE '\\' AND    (tbls.TYPE = 'T' OR tbls.TYPE = 'V')";

}  // namespace

Db2TableListSql db_table_list_sql(const Text& user, const std::vector<Text>& names, int32_t mask) {
  Text markers;
  for (size_t i = 0; i < names.size(); ++i) markers += u"?,";
  std::vector<Text> binds = {user};
  binds.insert(binds.end(), names.begin(), names.end());
  Text system;
  for (const char16_t* t : kListedSystemTables) system += Text(system.empty() ? u"'" : u",'") + t + u"'";
  return {u"SELECT tbls.CREATOR, tbls.NAME FROM SYSIBM.SYSTABLES tbls WHERE    tbls.CREATOR = ? AND    " +
              Text(kNotEngineNames) +
              u" UNION SELECT RTRIM(tbls.CREATOR), tbls.NAME FROM SYSIBM.SYSTABLES tbls, SYSIBM.SYSTABAUTH auth WHERE "
              u"tbls.NAME = auth.TTNAME AND    " +
              kNotEngineNames + u" AND  auth.TCREATOR != 'SYSIBM' AND  tbls.CREATOR = auth.TCREATOR   AND auth.GRANTEE IN (" +
              markers + u"'PUBLIC') " + db_table_privilege_condition(mask) +
              u" EXCEPT SELECT RTRIM(tbls.CREATOR), tbls.NAME FROM SYSIBM.SYSTABLES tbls WHERE tbls.CREATOR = 'VYR' AND "
              u"tbls.NAME IN (" + system + u")",
          binds};
}

}  // namespace vyr::db2
