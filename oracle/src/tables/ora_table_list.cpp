// The client's table list: the tables and views a user may use with the privileges asked
// for, without the DBMS's own schemas, the spatial index side tables and the engine's
// tables. The user's name is bound, never written into the text.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "catalog/ora_privileges.h"
#include "layers/ora_layer_grants.h"
#include "layers/ora_stgeom_layer.h"
#include "session/ora_proxy.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "stream/ora_type_map.h"
#include "tables/ora_engine_tables.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr size_t kListNameUnits = 32;  // 31 characters and the end

const char16_t kCatalogForm[] =
    u"SELECT AC.owner, AC.table_name  FROM ALL_CATALOG AC WHERE AC.owner != 'MTSSYS' AND AC.owner != 'SYS' AND "
    u"AC.owner != 'SYSTEM' AND AC.owner != 'PERFSTAT' AND AC.owner != 'DMSYS' AND AC.owner != 'EXFSYS' AND AC.owner "
    u"!= 'WK_TEST' AND AC.owner != 'PUBLIC' AND AC.owner != 'SYSMAN' AND AC.owner != 'SI_INFORMTN_SCHEMA' AND "
    u"AC.owner != 'ORDSYS' AND AC.owner != 'FLOWS_030000' AND AC.owner != 'FLOWS_FILES' AND AC.owner != 'APPQOSSYS' "
    u"AND AC.owner != 'LBACSYS' AND AC.owner != 'OWBSYS' AND AC.owner != 'OWBSYS_AUDIT' AND AC.table_type != "
    u"'SEQUENCE' AND AC.table_name != 'VYR_UUID_TEMP$'";
const char16_t kCatalogSdo[] =
    u" AND AC.owner != 'MDSYS' AND AC.table_name != 'SDO_GEOM_METADATA' AND AC.table_name NOT LIKE '%/_RT$%' ESCAPE "
    u"'/' AND AC.table_name NOT LIKE '%_SDOLAYER' AND AC.table_name NOT LIKE '%_SDODIM' AND AC.table_name NOT LIKE "
    u"'%_SDOGEOM' AND AC.table_name NOT LIKE '%_SDOINDEX' AND AC.table_name NOT LIKE '%RT/_%$' ESCAPE '/' AND "
    u"AC.table_name NOT LIKE '%XT/_%$%' ESCAPE '/' AND AC.table_name NOT LIKE '%QT/_%$' ESCAPE '/'";
const char16_t kCatalogSideTables[] =
    u" AND AC.table_name NOT LIKE 'F%/_SQL/_IX1/_%' ESCAPE '/' AND AC.table_name NOT LIKE 'S%/_IDX$' ESCAPE '/' AND "
    u"AC.table_name NOT LIKE 'S%/_PX$' ESCAPE '/' AND AC.table_name NOT LIKE '%/_IX1/_%$' ESCAPE '/' AND "
    u"AC.table_name NOT LIKE '%/_F%$' ESCAPE '/' AND AC.table_name NOT LIKE '%/_H%$' ESCAPE '/' AND AC.table_name NOT "
    u"LIKE '%BIN$%' AND AC.table_name NOT LIKE 'VYR/_%' ESCAPE '/' AND AC.table_name NOT LIKE 'DR$%' AND "
    u"AC.table_name NOT LIKE '%_EVW' AND AC.table_name NOT LIKE 'KEYSET/_%' ESCAPE '/' AND AC.table_name NOT LIKE "
    u"'SYS%B/_XML_%/_PATH_TABLE' ESCAPE '/'";
const char16_t kCatalogOwners[] =
    u" AND AC.owner != 'AURORA$JIS$UTILITY$' AND AC.owner != 'OSE$HTTP$ADMIN' AND AC.owner != 'QS' AND AC.owner != "
    u"'QS_CBADM' AND AC.owner != 'QS_CS' AND AC.owner != 'QS_ES' AND AC.owner != 'QS_OS' AND AC.owner != 'QS_WS' AND "
    u"AC.owner != 'WMSYS' AND AC.owner != 'XDB' AND AC.owner != 'WKSYS' AND AC.owner != 'OLAPSYS' AND AC.owner != "
    u"'RMAN' AND AC.owner != 'ODM' AND AC.owner != 'ODM_MRT' AND AC.owner != 'DBSNMP' AND AC.owner != 'OUTLN' AND "
    u"AC.owner != 'ORDDATA' AND AC.owner != 'APEX_030200' AND AC.owner != 'APEX_040200' AND AC.owner != 'DVSYS' AND "
    u"AC.owner != 'AUDSYS' AND AC.owner != 'OJVMSYS' AND AC.owner != 'GSMADMIN_INTERNAL' AND AC.owner != 'CTXSYS' "
    u"AND AC.owner != 'TSMSYS'";

// The privilege forms' start; the multiple form tests the table type last.
const char16_t kPrivilegeStart[] =
    u"SELECT DISTINCT AC.owner, AC.table_name  FROM ALL_CATALOG AC, ALL_TAB_PRIVS_RECD AT WHERE AC.owner (+) = "
    u"AT.owner   AND AC.table_name != 'VYR_UUID_TEMP$'   AND AC.table_name NOT LIKE 'F%_SQL_IX1_%'   AND "
    u"AC.table_name NOT LIKE 'S%_IDX$'   AND AC.table_name NOT LIKE 'S%_PX$'   AND AC.table_name NOT LIKE "
    u"'%_IX1_%$'   AND AC.table_name NOT LIKE '%_F%$'   AND AC.table_name NOT LIKE '%_H%$'   AND AC.table_name NOT "
    u"LIKE '%BIN$%'";
const char16_t kSingleSideTables[] =
    u"   AND AC.table_type != 'SEQUENCE'   AND AC.table_name NOT LIKE 'VYR/_%' ESCAPE '/'   AND AC.table_name NOT "
    u"LIKE 'DR$%'   AND AC.table_name NOT LIKE '%_EVW'   AND AC.table_name NOT LIKE 'KEYSET_%'";
const char16_t kMultiSideTables[] =
    u"   AND AC.table_name NOT LIKE 'VYR/_%' ESCAPE '/'   AND AC.table_name NOT LIKE 'DR$%'   AND AC.table_name NOT "
    u"LIKE '%_EVW'   AND AC.table_name NOT LIKE 'KEYSET_%'   AND AC.table_type != 'SEQUENCE' ";
const char16_t kPrivilegeSdo[] =
    u" AND AC.table_name != 'SDO_GEOM_METADATA' AND AC.table_name NOT LIKE '%_RT$%' AND AC.table_name NOT LIKE "
    u"'%XT/_%$%' ESCAPE '/' AND AC.table_name NOT LIKE '%_SDOLAYER' AND AC.table_name NOT LIKE '%_SDODIM' AND "
    u"AC.table_name NOT LIKE '%_SDOGEOM' AND AC.table_name NOT LIKE '%_SDOINDEX' AND AC.owner != 'MDSYS' ";
const char16_t kSingleOwners[] =
    u" AND AC.owner != 'AURORA$JIS$UTILITY$' AND AC.owner != 'OSE$HTTP$ADMIN' AND AC.owner != 'QS' AND AC.owner != "
    u"'QS_CBADM'  AND AC.owner != 'QS_CS' AND AC.owner != 'QS_ES'  AND AC.owner != 'QS_OS' AND AC.owner != 'QS_WS'  "
    u"AND AC.owner != 'WMSYS' AND AC.owner != 'XDB'  AND AC.owner != 'WKSYS' AND AC.owner != 'OLAPSYS'  AND AC.owner "
    u"!= 'RMAN' AND AC.owner != 'ODM'  AND AC.owner != 'DMSYS' AND AC.owner != 'EXFSYS'  AND AC.owner != 'WK_TEST' "
    u"AND AC.owner != 'ODM_MRT' AND AC.owner != 'SYSMAN' AND AC.owner != 'SI_INFORMTN_SCHEMA' AND AC.owner != "
    u"'FLOWS_030000' AND AC.owner != 'FLOWS_FILES' AND AC.owner != 'APPQOSSYS' AND AC.owner != 'LBACSYS' AND "
    u"AC.owner != 'DVSYS' AND AC.owner != 'AUDSYS' AND AC.owner != 'OJVMSYS' AND AC.owner != 'GSMADMIN_INTERNAL' AND "
    u"AC.owner != 'OWBSYS' AND AC.owner != 'OWBSYS_AUDIT'";
const char16_t kSingleUser[] =
    u" AND  ((AC.owner = :user_name) OR   (AC.table_name = AT.table_name AND    AC.owner != 'SYS' AND    AC.owner != "
    u"'SYSTEM' AND    AC.owner != 'ORDSYS' AND    AC.owner != 'PUBLIC' AND    AC.owner != 'DBSNMP' AND    AC.owner != "
    u"'OUTLN' AND    AC.owner != 'ORDDATA' AND    AC.owner != 'APEX_030200' AND    AC.owner != 'APEX_040200' AND    "
    u"AC.owner != 'CTXSYS' AND    AC.owner != 'TSMSYS' ";
const char16_t kMultiOwners[] =
    u" AND AC.owner != 'AURORA$JIS$UTILITY$' AND AC.owner != 'OSE$HTTP$ADMIN' AND AC.owner != 'QS' AND AC.owner != "
    u"'QS_CBADM'  AND AC.owner != 'QS_CS' AND AC.owner != 'QS_ES'  AND AC.owner != 'QS_OS' AND AC.owner != 'QS_WS'  "
    u"AND AC.owner != 'WMSYS' AND AC.owner != 'XDB' AND AC.owner != 'WKSYS' AND AC.owner != 'OLAPSYS'  AND AC.owner "
    u"!= 'RMAN'  AND AC.owner != 'ODM'  AND AC.owner != 'ODM_MRT' AND AC.owner != 'FLOWS_030000' AND AC.owner != "
    u"'FLOWS_FILES' AND AC.owner != 'DVSYS' AND AC.owner != 'AUDSYS' AND AC.owner != 'OJVMSYS' AND AC.owner != "
    u"'GSMADMIN_INTERNAL' AND AC.owner != 'APPQOSSYS' AND AC.owner != 'LBACSYS' AND AC.owner != 'OWBSYS' AND "
    u"AC.owner != 'OWBSYS_AUDIT'";
const char16_t kMultiUser[] =
    u" AND  ((AC.owner = :user_name) OR   (AC.table_name = AT.table_name AND    AC.owner != 'SYS' AND AC.owner != "
    u"'SYSTEM' AND    AC.owner != 'ORDSYS' AND    AC.owner != 'PUBLIC' AND AC.owner != 'DBSNMP' AND    AC.owner != "
    u"'ORDDATA' AND AC.owner != 'APEX_030200' AND AC.owner != 'APEX_040200' AND   AC.owner != 'OUTLN' AND AC.owner "
    u"!= 'CTXSYS' AND   AC.owner != 'TSMSYS' ";

// The system tables of every instance schema: the support test's group less the log
// file tables and the item view; its last nine are the ST_Geometry type's.
std::vector<const char16_t*> listing_system_tables() {
  std::vector<const char16_t*> out;
  for (const char16_t* n : db_engine_system_table_names()) {
    const Text t(n);
    if (t != u"VYR_LOGFILES" && t != u"VYR_LOGFILE_DATA" && t != u"KWX_ITEMRELATIONSHIPS_VW") out.push_back(n);
  }
  return out;
}

// The names quoted and comma separated, a blank after every group of `group`.
Text name_list(const std::vector<const char16_t*>& names, size_t first_group, size_t group) {
  Text out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += (i >= first_group && (i - first_group) % group == 0) ? u", " : u",";
    out += u"'" + Text(names[i]) + u"'";
  }
  return out;
}

struct Form {
  bool catalog = false, single = false;
};

Text listing_sql(DB_INSTANCE* inst, int32_t mask, bool sdo, bool st, Form* form) {
  static const struct {
    int32_t bit;
    const char16_t* name;
  } kTextOrder[] = {{kPrivSelect, u"SELECT"}, {kPrivUpdate, u"UPDATE"}, {kPrivInsert, u"INSERT"},
                    {kPrivDelete, u"DELETE"}},
    kExistsOrder[] = {{kPrivSelect, u"SELECT"}, {kPrivInsert, u"INSERT"}, {kPrivUpdate, u"UPDATE"},
                      {kPrivDelete, u"DELETE"}};
  Text privileges;
  int bits = 0;
  for (const auto& p : kTextOrder)
    if (mask & p.bit) {
      privileges += (bits++ ? u",'" : u"'") + Text(p.name) + u"'";
    }
  form->catalog = bits == 1 && (mask & kPrivSelect);
  form->single = bits == 1 && !form->catalog;
  Text sql;
  if (form->catalog) {
    sql = kCatalogForm;
    if (sdo) sql += kCatalogSdo;
    sql += kCatalogSideTables;
    sql += kCatalogOwners;
  } else {
    sql = kPrivilegeStart;
    sql += form->single ? kSingleSideTables : kMultiSideTables;
    if (sdo) sql += kPrivilegeSdo;
    sql += form->single ? kSingleOwners : kMultiOwners;
    sql += form->single ? kSingleUser : kMultiUser;
  }
  const std::vector<const char16_t*> system = listing_system_tables();
  if (inst->system_tables) {
    sql += u" AND NOT (AC.OWNER IN (SELECT instance_name FROM VYR.INSTANCES) AND AC.table_name IN (";
    sql += form->catalog ? name_list(system, 4, 8) + u"))" : name_list(system, 4, 4) + u")) ";
  } else if (st) {
    const std::vector<const char16_t*> st_tables(system.end() - 9, system.end());
    sql += u" AND NOT (AC.table_name IN (" + name_list(st_tables, 9, 9) + u")) ";
  }
  if (inst->st_partition_index)
    sql += u" AND AC.table_name NOT IN (select 'S'||a.geom_id||a.partition_name from vyr.st_partition_index a where "
           u"a.owner = :partition_owner) ";
  if (form->single) {
    sql += u" AND (AT.PRIVILEGE = (" + privileges + u"))  ) )";
  } else if (!form->catalog) {
    for (const auto& p : kExistsOrder)
      if (mask & p.bit)
        sql += u" AND EXISTS (SELECT 1 FROM ALL_TAB_PRIVS_RECD WHERE OWNER = AC.OWNER AND TABLE_NAME = AC.TABLE_NAME "
               u"AND PRIVILEGE = '" +
               Text(p.name) + u"') ";
    sql += u" ) ) ";
  }
  return sql + u" ORDER BY AC.owner, AC.table_name";
}

// The spatial types the exclusions need: SDO_GEOMETRY when it describes, ST_Geometry
// only without the system tables, by its release.
void installed_types(DB_INSTANCE* inst, bool* sdo, bool* st) {
  *st = false;
  if (!inst->system_tables) {
    if (inst->st_release > 0) *st = true;
    else if (db_type_exists(inst, (db_stgeom_type_owner(inst) + u".ST_GEOMETRY").c_str()) == 0) {
      *st = true;  // the type is there whatever its release text says
      db_stgeom_get_release(inst);
    }
  }
  *sdo = db_type_exists(inst, u"MDSYS.SDO_GEOMETRY") == 0;
  vyr_xerr_clear(&inst->common.xerr);
}

int dbms_failure(int rc) { return rc < 0 && rc != QO_DB_CONNECTION_LOST && rc != QO_OUT_OF_MEMORY ? QO_DB_IO_ERROR : rc; }

int list_tables(DB_INSTANCE* inst, int32_t mask, const VYRWCHAR* user_name, int32_t* count, VYRWCHAR*** names) {
  // The name comes from the client: it must be an identifier, and it is bound.
  Text user = user_name && user_name[0] ? Text(user_name) : db_connected_user(inst);
  Text folded;
  if (int rc = db_identifier_part(user, kOwnerPartUnits, &folded)) return rc;
  if (folded.front() != u'"' && db_name_needs_quotes(folded)) return QO_INVALID_NAME;
  user = db_strip_identifier_quotes(folded);

  bool sdo = false, st = false;
  installed_types(inst, &sdo, &st);
  int32_t global = 0;
  if (int rc = db_get_global_privileges(inst, &global)) return rc;
  const int32_t asked = mask & kPrivAll;
  // ANY TABLE privileges that cover the whole request leave only the catalogue to read.
  if (asked && (global & asked) == asked) mask = kPrivSelect;

  Form form;
  const Text sql = listing_sql(inst, mask, sdo, st, &form);
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0 && !form.catalog) rc = c.setWString(1, 0, user.c_str());
  if (rc == 0 && inst->st_partition_index) rc = c.setWString(form.catalog ? 1 : 2, 0, user.c_str());
  if (rc == 0) rc = c.execute();
  std::vector<VYRWCHAR*> found;
  auto hand_back = [&](int result) -> int {
    if (!found.empty()) {
      *names = static_cast<VYRWCHAR**>(std::malloc(found.size() * sizeof(VYRWCHAR*)));
      if (!*names) {
        for (VYRWCHAR* n : found) std::free(n);
        return QO_OUT_OF_MEMORY;
      }
      std::copy(found.begin(), found.end(), *names);
      *count = int32_t(found.size());
    }
    return result;
  };
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR owner[kListNameUnits] = {}, table[kListNameUnits] = {};
    int ind = 0;
    if ((rc = c.getWString(1, &ind, owner, kListNameUnits)) != 0) break;
    if ((rc = c.getWString(2, &ind, table, kListNameUnits)) != 0) break;
    if (db_table_is_system_table(inst, owner, table) == 1) continue;
    const Text name = Text(owner) + u"." + table;
    auto* slot = static_cast<VYRWCHAR*>(std::calloc(name.size() + 1, sizeof(VYRWCHAR)));
    if (!slot) return hand_back(QO_OUT_OF_MEMORY);
    vyr::core::wcopy(slot, name.size() + 1, name);
    found.push_back(slot);
  }
  if (rc != QO_NO_MORE_ROWS) {
    for (VYRWCHAR* n : found) std::free(n);
    return dbms_failure(rc);
  }
  return hand_back(0);
}

}  // namespace
}  // namespace vyr::ora

extern "C" int DB_table_list(DB_INSTANCE* inst, int32_t mask, void* user_name, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  try {
    return vyr::ora::list_tables(inst, mask, static_cast<const VYRWCHAR*>(user_name), count, names);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
