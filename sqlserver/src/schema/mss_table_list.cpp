// What the client's table lists leave out.
#include "schema/mss_table_list.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_describe.h"
#include "vyr/cli/tables/table_lists.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

bool begins_with(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool begins_with_nocase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && vyr::core::wequal_nocase(s.substr(0, prefix.size()), prefix);
}

// dbo's objects of SQL Server itself and of its replication.
bool dbo_system_object(std::u16string_view table) {
  static const char16_t* const kPrefixes[] = {u"sys",       u"spt_",     u"MSagent",   u"MSarticles", u"MSdist",
                                              u"MSmerge",   u"MSdynamic", u"MSlogreader", u"MSpub",    u"MSqreader",
                                              u"MSrepl",    u"MSsubscri", u"MSsync",    u"MSsnapshot"};
  for (const char16_t* p : kPrefixes)
    if (begins_with(table, p)) return true;
  return table == u"dtproperties" || table == u"MSsub_identity_range" || begins_with_nocase(table, u"syncobj_");
}

const char16_t* const kEngineTables[] = {
    u"dbtune",          u"VYR_archives",          u"VYR_column_registry",   u"VYR_compress_log",
    u"VYR_dbtune",      u"VYR_generate_guid",     u"VYR_layer_locks",       u"VYR_layer_stats",
    u"VYR_layers",      u"VYR_locators",          u"VYR_logfile_data",      u"VYR_logfile_pool",
    u"VYR_logfiles",    u"VYR_metadata",          u"VYR_mvtables_modified", u"VYR_object_ids",
    u"VYR_object_locks", u"VYR_process_information", u"VYR_raster_columns", u"VYR_server_config",
    u"VYR_state_locks", u"VYR_version",           u"VYR_spatial_references", u"VYR_geometry_columns",
    u"VYR_table_locks", u"VYR_table_registry",    u"VYR_tables_modified",   u"VYR_versions",
    u"VYR_state_lineages", u"VYR_lineages_modified", u"VYR_states",         u"VYR_xml_columns",
    u"VYR_xml_index_tags", u"VYR_xml_indexes",    u"VYR_xml_tags",          u"ST_COORDINATE_SYSTEMS",
    u"ST_SPATIAL_REFERENCE_SYSTEMS", u"ST_GEOMETRY_COLUMNS"};

}  // namespace

int db_is_system_object(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table, int* include) {
  *include = 0;
  if (owner == u"dbo") return dbo_system_object(table) ? 1 : 0;
  if (owner == u"INFORMATION_SCHEMA" || vyr::core::wequal_nocase(owner, u"sys")) return 1;
  if (!owner.empty() && !vyr::core::wequal_nocase(owner, vyr::core::wstr(inst->admin_schema))) return 0;
  const Text name(table);
  for (const char16_t* t : kEngineTables) {
    if (db_compare_names(inst, name.c_str(), t) != 0) continue;
    if (db_compare_names(inst, name.c_str(), u"VYR_compress_log") == 0 &&
        DB_instance_user_is_vyr_admin(inst, inst->current_user) == 1)
      *include = 1;
    return 1;
  }
  return 0;
}

}  // namespace vyr::sqlserver

namespace {

using Text = std::u16string;

constexpr size_t kOwnerCut = 31;
constexpr size_t kQuotedOwnerCut = 29;

// An owner as the list writes it: cut, and in double quotes when it is no plain name.
Text listed_owner(DB_INSTANCE* inst, const Text& owner) {
  if (owner.find(u'"') == Text::npos && vyr::sqlserver::db_check_table_name(inst, owner.c_str()) == QO_INVALID_NAME)
    return u"\"" + owner.substr(0, kQuotedOwnerCut) + u"\"";
  return owner.substr(0, kOwnerCut);
}

bool listable(DB_INSTANCE* inst, const Text& owner, const Text& table) {
  int include = 0;
  const int system = vyr::sqlserver::db_is_system_object(inst, owner, table, &include);
  if (include) return true;
  return system == 0 && table.compare(0, 4, u"VYR_") != 0 && vyr::sqlserver::db_is_support_table_name(inst, table) == 0;
}

}  // namespace

extern "C" int DB_table_list(DB_INSTANCE* inst, int32_t mask, void* user_name, int32_t* count, VYRWCHAR*** names) {
  namespace mss = vyr::sqlserver;
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  try {
    VYRWCHAR db[MSS_NAME_LEN] = {};
    DB_database_get_current(inst, db);
    const Text database = vyr::core::wstr(db);
    const Text user = mss::db_unquote_name(vyr::core::wstr(static_cast<const VYRWCHAR*>(user_name)));
    Text sql;
    std::vector<Text> values;
    int32_t wanted = 0;  // the privileges a table must show; 0: every row counts
    if (mask == mss::kPrivSelect) {
      sql = u"{call sp_tables}";
    } else {
      int32_t role_mask = 0;
      const std::vector<Text>* roles = nullptr;
      if (int rc = mss::db_get_user_roles(inst, database, &role_mask, &roles)) return rc;
      if ((role_mask & mask) == mask) {
        sql = u"SELECT 'SELECT' AS PRIVILEGE_TYPE, TABLE_SCHEMA, TABLE_NAME           FROM INFORMATION_SCHEMA.TABLES  "
              u"         WHERE TABLE_SCHEMA != 'dbo' and TABLE_SCHEMA != 'INFORMATION_SCHEMA'";
      } else {
        wanted = mask & ~role_mask;
        Text privileges;
        const std::pair<int32_t, const char16_t*> kinds[] = {{mss::kPrivSelect, u"'SELECT',"},
                                                             {mss::kPrivUpdate, u"'UPDATE',"},
                                                             {mss::kPrivInsert, u"'INSERT',"},
                                                             {mss::kPrivDelete, u"'DELETE',"}};
        for (const auto& [bit, text] : kinds)
          if (wanted & bit) privileges += text;
        if (!privileges.empty()) privileges.pop_back();
        // The user and its roles are values, bound; only the fixed privilege words are text.
        sql = u"SELECT 'SELECT' AS PRIVILEGE_TYPE, t.TABLE_SCHEMA, t.TABLE_NAME           FROM "
              u"INFORMATION_SCHEMA.TABLES t WHERE t.TABLE_SCHEMA = ? UNION ALL          SELECT p.PRIVILEGE_TYPE, "
              u"t.TABLE_SCHEMA, t.TABLE_NAME          FROM INFORMATION_SCHEMA.TABLES t INNER JOIN          "
              u"INFORMATION_SCHEMA.TABLE_PRIVILEGES p ON (t.TABLE_NAME = p.TABLE_NAME)          AND (t.TABLE_SCHEMA = "
              u"p.TABLE_SCHEMA) WHERE t.TABLE_SCHEMA != ? AND          t.TABLE_SCHEMA != 'dbo' AND t.TABLE_SCHEMA != "
              u"'INFORMATION_SCHEMA' AND          p.PRIVILEGE_TYPE in (" +
              privileges + u") AND p.GRANTEE IN (?,'public'";
        values = {user, user, user};
        for (const Text& role : *roles) {
          sql += u",?";
          values.push_back(role);
        }
        sql += u") ORDER BY t.TABLE_SCHEMA,t.TABLE_NAME";
      }
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Table list query: %U\n", sql.c_str());
    std::vector<int32_t> pairs;
    for (size_t i = 0; i < values.size(); ++i) {
      pairs.push_back(DB_CT_NSTRING);
      pairs.push_back(128);
    }
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepareParams(inst, nullptr, sql, int16_t(values.size()), pairs.data(), true);
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = cursor.setWString(int16_t(i + 1), 0, values[i].c_str());
    if (rc == 0) rc = cursor.executeRowset(100);
    static const vyr::cli::TableListPolicy policy{
        [](DB_INSTANCE* in, const Text& owner, const Text& who) { return mss::db_compare_names(in, owner.c_str(), who.c_str()) == 0; },
        listable, listed_owner};
    return vyr::cli::db_table_list_rows(policy, inst, cursor, rc, database, user, wanted, count, names);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

using ContentText = std::u16string;

constexpr int32_t kHistoryFlag = 1048576;
constexpr int32_t kMultiversionedFlag = 8;
constexpr int32_t kVersionedViewFlag = 65536;
constexpr int32_t kListSpatialBit = 8;

// The statement of one listing by content, built piece by piece; each piece ends with a
// newline when VYRPRETTYSQL is set, for reading it in the log.
struct ContentSql {
  ContentText text;
  bool pretty = std::getenv("VYRPRETTYSQL") != nullptr;
  void add(std::initializer_list<std::u16string_view> pieces) {
    for (std::u16string_view p : pieces) text += p;
    if (pretty) text += u"\n";
  }
};

ContentText perm_test(const char16_t* object) {
  const ContentText o(object);
  return u"((has_perms_by_name (" + o + u",'OBJECT','SELECT') = 1)" + u" OR (has_perms_by_name (" + o +
         u",'OBJECT','INSERT') = 1)" + u" OR (has_perms_by_name (" + o + u",'OBJECT','UPDATE') = 1)" +
         u" OR (has_perms_by_name (" + o + u",'OBJECT','DELETE') = 1)) ";
}

int list_tables_once(DB_INSTANCE* inst, int32_t bits, VYRWCHAR*** names_out, VYRWCHAR*** columns_out,
                     int32_t** kinds_out, int32_t* count) {
  namespace mss = vyr::sqlserver;
  vyr_xerr_clear(&inst->common.xerr);
  const bool schema = inst->installed && inst->system_tables;
  if ((bits & 2) && !(bits & 4) && !(bits & 8) && !schema) return 0;
  int32_t level = 0;
  if (int rc = mss::db_get_server_version_level(inst, &level)) return rc;
  const ContentText coll = level >= 6 && !inst->azure ? u" COLLATE CATALOG_DEFAULT " : u" ";
  const ContentText hist = u"1048576", mv = u"8", vview = u"65536";
  static_assert(kHistoryFlag == 1048576 && kMultiversionedFlag == 8 && kVersionedViewFlag == 65536);
  const ContentText reg = mss::db_make_registration_table_name(inst);
  VYRWCHAR current[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  // The database name stays a literal of the statement, its quotes doubled.
  const ContentText db = mss::db_sql_literal(vyr::core::wstr(current));
  const ContentText po = perm_test(u"QUOTENAME(SCHEMA_NAME(o.schema_id)) + '.' + o.name");
  const ContentText pr = perm_test(u"QUOTENAME(r.owner) + '.' + r.table_name");

  ContentSql s;
  auto tlist = [&] {
    s.add({u"WITH tlist (object_id, owner, table_name) AS "});
    s.add({u"(SELECT o.object_id, SCHEMA_NAME(o.schema_id), o.name "});
    s.add({u"FROM sys.objects o "});
    s.add({u"WHERE o.type IN ('U','V') "});
    s.add({u"AND "});
    s.add({po});
    s.add({u"AND o.name NOT LIKE 'KWX_%' "});
  };
  auto reg_head = [&](std::u16string_view owner_test) {
    s.add({u"AND NOT EXISTS ( "});
    s.add({u"SELECT * FROM  ", reg, u" r "});
    s.add({u"WHERE r.database_name = '", db, u"' "});
    s.add({owner_test});
  };
  const ContentText by_object = u"AND r.owner" + coll + u" IN (SCHEMA_NAME(o.schema_id), '\"' + SCHEMA_NAME(o.schema_id) + '\"') AND ";
  auto history_or_mv = [&] {
    reg_head(by_object);
    s.add({u"r.table_name = o.name", coll, u" AND ("});
    s.add({u"((r.object_flags & ", hist, u") > 0) OR "});
    s.add({u"( (r.object_flags & ", mv, u") > 0 AND "});
    s.add({u"(r.object_flags & ", vview, u") = 0))) "});
  };
  auto not_table = [&] {
    reg_head(by_object);
    s.add({u"r.table_name = o.name", coll, u" ) "});
  };
  auto not_view = [&] {
    reg_head(by_object);
    s.add({u"r.imv_view_name = o.name ", coll, u" ) "});
  };
  auto not_history = [&] {
    reg_head(by_object);
    s.add({u"r.table_name = o.name", coll, u" AND r.object_flags & ", hist, u" != 0) "});
  };
  auto spatial_rows = [&] {
    s.add({u") SELECT tlist.owner, tlist.table_name, c.name column_name, t.name sptype "});
    s.add({u"FROM tlist INNER JOIN sys.columns c INNER JOIN sys.types t "});
    s.add({u"ON c.user_type_id = t.user_type_id AND c.user_type_id = t.user_type_id "});
    s.add({u"ON c.object_id = tlist.object_id "});
    s.add({u"WHERE t.name in ('geometry','geography') "});
  };
  auto plain_rows = [&](bool newline) {
    s.add({u"UNION ALL "});
    s.add({u"SELECT tlist.owner, tlist.table_name, NULL column_name, NULL sptype "});
    s.add({u"FROM tlist "});
    s.add({u"WHERE NOT EXISTS ( "});
    s.add({u"SELECT * FROM sys.columns c INNER JOIN sys.types t "});
    s.add({u"ON c.user_type_id = t.user_type_id AND c.system_type_id = t.system_type_id "});
    s.add({u"WHERE t.name in ('geometry','geography') AND c.object_id = tlist.object_id) "});
    s.add({newline ? u"ORDER BY tlist.owner, tlist.table_name, column_name, sptype\n"
                   : u"ORDER BY tlist.owner, tlist.table_name, column_name, sptype"});
  };
  auto registered_plain = [&](bool with_name_test) {
    if (with_name_test) s.add({u"r.table_name NOT LIKE 'KWX_%' AND\n"});
    s.add({u"NOT EXISTS (\n"});
    s.add({u"SELECT * FROM sys.columns c INNER JOIN sys.types t\n"});
    s.add({u"ON c.user_type_id = t.user_type_id AND c.system_type_id = t.system_type_id\n"});
    s.add({u"WHERE t.name in ('geometry','geography') AND\n"});
    s.add({u"c.object_id = OBJECT_ID(r.database_name + '.' + REPLACE(r.owner,'\"','') + '.' + r.table_name)) AND\n"});
    s.add({pr});
  };

  if (bits & 0x20) {
    tlist();
    if (schema) history_or_mv();
    spatial_rows();
    plain_rows(true);
  } else if (bits == 2) {
    s.add({u"SELECT r.owner,r.table_name FROM  ", reg, u" r\n"});
    s.add({u"WHERE r.database_name = '", db, u"'\n"});
    s.add({u"AND r.object_flags & 4 = 0 AND\n"});
    s.add({u"r.object_flags & ", hist, u" = 0 AND\n"});
    registered_plain(true);
  } else if (bits == 4 || bits == 6) {
    s.add({u"SELECT SCHEMA_NAME(o.schema_id) owner, o.name table_name "});
    s.add({u"FROM sys.objects o "});
    s.add({u"WHERE o.type IN ('U','V') "});
    s.add({u"AND NOT EXISTS ( "});
    s.add({u"SELECT * FROM sys.columns c INNER JOIN sys.types t "});
    s.add({u"ON c.user_type_id = t.user_type_id AND c.system_type_id = t.system_type_id "});
    s.add({u"WHERE t.name in ('geometry','geography') AND c.object_id = o.object_id) "});
    s.add({u"AND "});
    s.add({po});
    if (schema && bits == 6) {
      s.add({u"AND o.name NOT LIKE 'KWX_%' "});
      not_view();
      not_history();
    } else if (schema) {
      not_table();
      not_view();
    }
  } else if (bits == 8 || bits == 10) {
    s.add({u"SELECT SCHEMA_NAME(o.schema_id) owner, o.name table_name,"});
    s.add({u"  c.name column_name, t.name spatial_type "});
    s.add({u"FROM sys.objects o INNER JOIN sys.columns c INNER JOIN sys.types t "});
    s.add({u"ON c.user_type_id = t.user_type_id AND c.user_type_id = t.user_type_id "});
    s.add({u"ON c.object_id = o.object_id "});
    s.add({u"WHERE o.type IN ('U','V') "});
    s.add({u"AND t.name in ('geometry','geography') "});
    s.add({u"AND "});
    s.add({po});
    if (schema) {
      not_table();
      not_view();
      if (bits == 10) {
        s.add({u"\nUNION ALL\n"});
        s.add({u"SELECT r.owner,r.table_name,NULL column_name, NULL spatial_type FROM ", reg, u" r "});
        s.add({u"WHERE r.database_name = '", db, u"' "});
        s.add({u"AND r.object_flags & 4 = 0 AND r.table_name NOT LIKE 'KWX_%' "});
        s.add({u"AND r.object_flags & ", hist, u" = 0 AND "});
        registered_plain(false);
      }
    }
    s.add({u"ORDER BY owner, table_name, column_name"});
  } else if (bits == 12 || bits == 14) {
    tlist();
    if (schema && bits == 14) {
      not_view();
      not_history();
    } else if (schema) {
      not_table();
      not_view();
    }
    spatial_rows();
    if (schema && bits == 14) {
      const ContentText by_tlist = u"AND r.owner " + coll + u" IN (tlist.owner, '\"' + tlist.owner + '\"') AND ";
      reg_head(by_tlist);
      s.add({u"r.table_name = tlist.table_name) "});
      reg_head(by_tlist);
      s.add({u"r.imv_view_name = tlist.table_name) "});
    }
    plain_rows(false);
  } else {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unexpected error in DB_table_list_tables, unknown bitmask %d.\n",
                     static_cast<int>(bits));
    return QO_INVALID_PARAM_VALUE;
  }

  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(inst, nullptr, s.text, mss::kCursorDefault, 100);
  static const vyr::cli::TableContentPolicy policy{
      listable,
      [](DB_INSTANCE* in, const ContentText& owner) {
        if (owner.find(u'"') == ContentText::npos && mss::db_check_table_name(in, owner.c_str()) == QO_INVALID_NAME)
          return u"\"" + owner + u"\"";
        return owner;
      },
      [](std::u16string_view type) -> int32_t { return type == u"geometry" ? 2 : type == u"geography" ? 1 : 0; }};
  return vyr::cli::db_table_content_rows(policy, inst, cursor, rc, current, (bits & kListSpatialBit) != 0, names_out,
                                         columns_out, kinds_out, count);
}

}  // namespace

extern "C" int DB_table_list_tables(DB_INSTANCE* inst, int32_t bits, int32_t* count, VYRWCHAR*** names,
                                    VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  inst->reconnect_location = "Getting table list.";
  static const vyr::cli::TableContentRun run{list_tables_once, vyr::sqlserver::db_reconnect};
  return vyr::cli::db_table_content_list(run, inst, bits, count, names, spatial_columns, kinds);
}
