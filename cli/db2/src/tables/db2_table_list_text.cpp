// DB_table_list's statement on DB2: the user's own tables (bound as their definer) and
// those granted to the user, its groups (each bound), its roles (the user bound) or
// PUBLIC with the privileges asked, less the engine's tables (a file of its own: the z/OS build reads
// its own catalogue).
#include "tables/db2_table_list_text.h"

#include <string>
#include <vector>

namespace vyr::db2 {

namespace {

using Text = std::u16string;

}  // namespace

Db2TableListSql db_table_list_sql(const Text& user, const std::vector<Text>& names, int32_t mask) {
  std::vector<Text> binds = {user};
  binds.insert(binds.end(), names.begin(), names.end());
  binds.push_back(user);
  Text values;
  for (const char16_t* t : kListedSystemTables) values += Text(values.empty() ? u"" : u", ") + u"('" + t + u"')";
  return {u"SELECT RTRIM(tbls.TABSCHEMA), tbls.TABNAME FROM SYSCAT.TABLES tbls WHERE tbls.DEFINER != 'SYSIBM' AND    "
         u"tbls.DEFINER != 'SYSIBMADM' AND    tbls.DEFINER != 'SYSIBMTS' AND    tbls.DEFINER !='SYSCAT' AND    "
         u"tbls.DEFINER !='SYSCATV82' AND    tbls.DEFINER !='DB2EXT' AND    tbls.DEFINER != 'SYSSTAT' AND    "
         u"tbls.DEFINER = ? AND    tbls.TABSCHEMA != 'DB2EXT' AND    tbls.TABSCHEMA != 'ST_INFORMTN_SCHEMA' AND    "
         u"tbls.TABSCHEMA != 'SYSTOOLS' AND    tbls.TABNAME NOT LIKE 'KEYSET\\_%' ESCAPE '\\' AND    tbls.TABNAME NOT LIKE 'VYR\\_%' ESCAPE '\\' "
         u"AND    tbls.TABNAME NOT LIKE '%\\_EVW' ESCAPE '\\' UNION SELECT RTRIM(tbls.TABSCHEMA), tbls.TABNAME FROM SYSCAT.TABLES "
         u"tbls, SYSCAT.TABAUTH auth WHERE tbls.TABNAME = auth.TABNAME AND  tbls.TABNAME NOT LIKE 'KEYSET\\_%' ESCAPE '\\' AND  "
         u"tbls.TABNAME NOT LIKE 'VYR\\_%' ESCAPE '\\' AND  tbls.TABNAME NOT LIKE '%\\_EVW' ESCAPE '\\' AND  auth.TABSCHEMA != 'SYSIBM' AND  "
         u"auth.TABSCHEMA != 'SYSIBMADM' AND  auth.TABSCHEMA != 'SYSIBMTS' AND  auth.TABSCHEMA != 'SYSCAT' AND  "
         u"auth.TABSCHEMA != 'SYSCATV82' AND  auth.TABSCHEMA != 'DB2EXT' AND  auth.TABSCHEMA != 'SYSSTAT' AND  "
         u"auth.TABSCHEMA != 'SYSTOOLS' AND  tbls.TABSCHEMA = auth.TABSCHEMA   AND (auth.GRANTEE IN (" +
         db_grantee_markers(names.size()) +
         u",'PUBLIC') OR        auth.GRANTEE IN        (SELECT rl.rolename        FROM SYSCAT.ROLEAUTH rl        "
         u"WHERE rl.GRANTEE = ?) ) " +
         db_table_privilege_condition(mask) +
         u" EXCEPT SELECT RTRIM(tbls.TABSCHEMA), tbls.TABNAME FROM SYSCAT.TABLES tbls,    (VALUES " + values +
         u"    ) AS l (TABNAME) WHERE tbls.DEFINER = 'VYR'   AND tbls.TABNAME = l.TABNAME ",
          binds};
}

}  // namespace vyr::db2
