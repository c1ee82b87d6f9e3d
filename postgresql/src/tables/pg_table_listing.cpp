// The list of tables a user may work with, emptying a table and dropping a view.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

constexpr int kMultiversioned = 0x8;
constexpr int kKeptVersioned = 0x10000;
constexpr int kHistory = 0x100000;

bool listing_ieq(const std::u16string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = a[i];
    if (c < 128 && std::tolower(int(c)) != std::tolower(int((unsigned char)b[i]))) return false;
    if (c >= 128) return false;
  }
  return true;
}

bool istarts(const std::u16string& a, const char* b) {
  size_t n = std::strlen(b);
  return a.size() >= n && listing_ieq(a.substr(0, n), b);
}

bool is_admin(DB_INSTANCE* inst) {
  std::u16string user = db_current_user(inst);
  return DB_instance_user_is_vyr_admin(inst, user.c_str()) == 1;
}

bool is_admin_schema(DB_INSTANCE* inst, const std::u16string& schema) {
  return schema.empty() || listing_ieq(schema, db_admin_schema(inst));
}

const char* const kKwxTables[] = {
    "KWX_ANNOSYMBOLS", "KWX_ATTRRULES", "KWX_CODEDDOMAINS", "KWX_DEFAULTVALUES", "KWX_DOMAINS",
    "KWX_EDGECONNRULES", "KWX_EXTENSIONDATASETS", "KWX_EXTENSIONS", "KWX_FEATURECLASSES", "KWX_FEATUREDATASET",
    "KWX_FIELDINFO", "KWX_GEOMNETWORKS", "KWX_HISTORICALMARKERS", "KWX_JNCONNRULES", "KWX_NETCLASSES",
    "KWX_NETWEIGHTASOCS", "KWX_NETWEIGHTS", "KWX_NETWORKS", "KWX_OBJECTCLASSES", "KWX_RANGEDOMAINS",
    "KWX_RASTERCATALOGS", "KWX_RELCLASSES", "KWX_RELEASE", "KWX_RELRULES", "KWX_REPLICADATASETS",
    "KWX_REPLICALOG", "KWX_REPLICAS", "KWX_REPLICASEX", "KWX_SPATIALRULES", "KWX_STRINGDOMAINS",
    "KWX_SUBTYPES", "KWX_TABLES_LAST_MODIFIED", "KWX_TOOLBOXES", "KWX_TOPOCLASSES", "KWX_TOPOLOGIES",
    "KWX_TOPORULES", "KWX_USERMETADATA", "KWX_VALIDRULES", "KWX_ITEMS", "KWX_ITEMTYPES",
    "KWX_ITEMRELATIONSHIPS", "KWX_ITEMRELATIONSHIPTYPES", "KWX_ITEMS_VW", "KWX_ITEMRELATIONSHIPS_VW"};

const char* const kEngineTables[] = {
    "VYR_column_registry", "VYR_dbtune", "VYR_layer_locks", "VYR_layer_stats", "VYR_layers", "VYR_locators",
    "VYR_logfile_data", "VYR_logfiles", "VYR_metadata", "VYR_mvtables_modified", "VYR_object_ids",
    "VYR_object_locks", "VYR_process_information", "VYR_raster_columns", "VYR_server_config",
    "VYR_state_locks", "VYR_version", "VYR_spatial_references", "ST_spatial_references",
    "VYR_geometry_columns", "ST_geometry_columns", "VYR_table_locks", "VYR_table_registry",
    "VYR_tables_modified", "VYR_versions", "VYR_state_lineages", "VYR_lineages_modified", "VYR_states",
    "VYR_xml_columns", "VYR_xml_index_tags", "VYR_xml_indexes", "VYR_xml_tags", "VYR_archives",
    "VYR_coordinate_systems", "st_coordinate_systems", "spatial_ref_sys", "dbtune", "geometry_columns"};

const char* const kStGeometryTypes[] = {"st_geometry", "st_point", "st_multipoint", "st_linestring",
                                        "st_multilinestring", "st_polygon", "st_multipolygon",
                                        "st_geomcollection"};

std::string listing_literal(const std::u16string& s) { return "'" + db_utf8(db_escape_quotes(s.c_str())) + "'"; }

// Registry rows with (flags & mask) = value, as "(owner, name) [NOT] IN (...)".
std::string registry_in(const std::string& registry, bool in, const char* column, int mask, int value,
                        const char* extra = nullptr) {
  std::string s = std::string(" (tab_owner,tab_name) ") + (in ? "IN" : "NOT IN") + " (    SELECT owner," + column +
                  "    FROM " + registry;
  if (mask) {
    s += "    WHERE (object_flags::bit(32) & " + std::to_string(mask) + "::bit(32)) = " + std::to_string(value) +
         "::bit(32)";
    if (extra) s += std::string(" AND ") + extra;
  } else if (extra) {
    s += std::string("    WHERE ") + extra;
  }
  return s + " ) ";
}


}  // namespace

int db_table_is_internal_name(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!table || !table[0]) return 0;
  std::u16string t(table);
  char16_t first = t[0];
  if (t.size() > 1 && (first == u'a' || first == u'A' || first == u'd' || first == u'D' || first == u'i' ||
                       first == u'I')) {
    bool digits = true;
    for (size_t i = 1; i < t.size(); ++i)
      if (t[i] < u'0' || t[i] > u'9') digits = false;
    if (digits) return 1;
  }
  static const char* const prefixes[] = {"keyset_", "vyr_xml_doc", "vyr_xml_idx", "vyr_logfile_pool",
                                         "vyr_logpool_", "vyr_logfiles", "vyr_logfile_data", "vyr_aux_",
                                         "vyr_blk_", "vyr_bnd_", "vyr_ras_", "vyr_session", "vyr_vat_"};
  for (const char* p : prefixes)
    if (istarts(t, p)) return 1;
  if (istarts(t, "vyr_compress_log") && !is_admin(inst)) return 1;
  return 0;
}

int db_table_is_system_table(DB_INSTANCE* inst, const VYRWCHAR* schema_in, const VYRWCHAR* table_in) {
  std::u16string schema = schema_in ? schema_in : u"";
  std::u16string table = table_in ? table_in : u"";
  if (listing_ieq(schema, "pg_catalog") || listing_ieq(schema, "information_schema")) return 1;
  if (listing_ieq(schema, "PUBLIC")) {
    for (const char* t : {"spatial_ref_sys", "vyr_spatial_references", "geography_columns", "geometry_columns",
                          "raster_columns", "raster_overviews"})
      if (listing_ieq(table, t)) return 1;
  }
  if (listing_ieq(schema, "topology") && listing_ieq(table, "layer")) return 1;
  if (listing_ieq(table, "topology")) return 1;
  if (istarts(schema, "pg_temp_")) {
    for (const char* t : {"vyr_current_state_lineages", "vyr_current_state_protected",
                          "vyr_current_version_is_default", "vyr_edit_session_info"})
      if (listing_ieq(table, t)) return 1;
  }
  if (!is_admin_schema(inst, schema)) return 0;
  for (const char* t : kEngineTables)
    if (listing_ieq(table, t)) return 1;
  if (listing_ieq(table, "VYR_compress_log") && !is_admin(inst)) return 1;
  return 0;
}

int db_table_is_kwx_table(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* table) {
  std::u16string t = table ? table : u"";
  if (!is_admin_schema(inst, schema ? schema : u"") || !istarts(t, "KWX_")) return 0;
  for (const char* k : kKwxTables)
    if (listing_ieq(t, k)) return 1;
  return 0;
}

int db_table_is_view(DB_INSTANCE* inst, const VYRWCHAR* schema, const VYRWCHAR* name, int32_t* flag) {
  if (!inst || !schema || !name || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  VYRWCHAR s[PG_OWNER_PART_LEN] = {};
  wcopy(s, PG_OWNER_PART_LEN, schema);
  db_unquote_name(s);
  static const PgParamDef defs[2] = {{PG_CT_NSTRING, 160}, {PG_CT_NSTRING, 32}};
  DBCursor cur;
  int rc = cur.prepareWithParams(
      inst, nullptr,
      u"SELECT relkind FROM pg_class,pg_namespace WHERE pg_class.relnamespace = pg_namespace.oid AND relkind = "
      u"'v' AND relname = lower($1) AND nspname = lower($2)",
      2, defs);
  if (rc == 0) rc = cur.setWString(1, 0, name);
  if (rc == 0) rc = cur.setWString(2, 0, s);
  if (rc == 0) rc = cur.execute();
  if (rc == 0) {
    char kind[4] = {};
    int ind = 0;
    cur.getString(1, &ind, kind, sizeof kind);
    *flag = kind[0] == 'v';
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                         VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names || !spatial_columns || !kinds) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  *spatial_columns = nullptr;
  *kinds = nullptr;
  vyr_xerr_clear(&inst->common.xerr);
  const bool engine = inst->open.system_tables != 0;
  const bool reg = flags & DB_LIST_REGISTERED, nonsp = flags & DB_LIST_NONSPATIAL, sp = flags & DB_LIST_SPATIAL,
             all = flags & DB_LIST_ALL;
  if (!nonsp && !sp && !all && !engine) return 0;
  try {
    const std::string admin = db_admin_schema(inst);
    const std::string registry = db_systab_name(inst, "vyr_table_registry");
    std::u16string user = db_current_user(inst);
    std::string vt1 =
        " SELECT c.oid, n.nspname, c.relname  FROM pg_class c INNER JOIN pg_namespace n ON c.relnamespace = "
        "n.oid  WHERE c.relkind IN ('r', 'v', 'm')    AND has_table_privilege (" +
        listing_literal(user) +
        ", c.oid, 'SELECT')    AND n.nspname != 'information_schema'    AND n.nspname !~ '^pg_'    AND NOT "
        "(n.nspname = '" + admin + "' AND c.relname ~ '^kwx_')    AND NOT (n.nspname = '" + admin +
        "' AND c.relname ~ '^vyr_' AND c.relname != 'vyr_compress_log')    AND NOT (n.nspname = '" + admin +
        "' AND c.relname ~ '^wendal_')    AND NOT (n.nspname = '" + admin +
        "' AND c.relname IN (        'geography_columns',        'geometry_columns',        'spatial_ref_sys',"
        "        'raster_columns',        'raster_overviews',        'st_spatial_references',"
        "        'st_geometry_columns',        'dbtune')) ";
    if (engine) {
      vt1 += "  AND (n.nspname, c.relname) NOT IN (    SELECT owner, 'i' || registration_id    FROM " + registry +
             ")  AND (n.nspname, c.relname) NOT IN (    SELECT owner, 'a' || registration_id    FROM " + registry +
             "    WHERE (object_flags::bit(32) & 8::bit(32)) = 8::bit(32))  AND (n.nspname, c.relname) NOT IN ("
             "    SELECT owner, 'd' || registration_id    FROM " + registry +
             "    WHERE (object_flags::bit(32) & 8::bit(32)) = 8::bit(32)) ";
    }
    const PgTypeOids& o = inst->oids;
    std::string oids;
    for (int64_t v : {o.st_geometry, o.st_point, o.st_multipoint, o.st_linestring, o.st_multilinestring,
                      o.st_polygon, o.st_multipolygon, o.st_geomcollection, o.geometry})
      oids += (oids.empty() ? "" : ", ") + std::to_string(v);
    std::string vt2 =
        " SELECT a.attrelid, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod)  FROM pg_attribute a "
        " WHERE a.attnum > 0    AND NOT a.attisdropped    AND a.atttypid IN (" + oids + ")";
    std::string sql = " SELECT tab_owner, tab_name, col_name, col_type  FROM (" + vt1 +
                      ") AS vt1 (tab_oid, tab_owner, tab_name)       LEFT OUTER JOIN       (" + vt2 +
                      ") AS vt2 (tab_oid, col_name, col_type)       ON vt1.tab_oid = vt2.tab_oid ";
    const std::string N = " col_name IS NULL ", S = " col_name IS NOT NULL ";
    const std::string R = registry_in(registry, true, "table_name", kHistory, 0);
    const std::string U = registry_in(registry, false, "table_name", 0, 0);
    const std::string M = registry_in(registry, false, "imv_view_name", 0, 0, "imv_view_name IS NOT NULL");
    const std::string V = registry_in(registry, false, "table_name", kMultiversioned | kKeptVersioned,
                                      kMultiversioned);
    const std::string H = registry_in(registry, false, "table_name", kHistory, kHistory);
    if (all) {
      if (engine) sql += " WHERE " + V + " AND " + H + " ";
    } else if (engine) {
      if (reg && nonsp && sp)
        sql += " WHERE ( ( " + R + " AND " + N + " ) OR " + U + " ) AND " + M + " ";
      else if (reg && nonsp)
        sql += " WHERE ( " + R + " OR " + U + " ) AND " + N + " AND " + M + " ";
      else if (reg && sp)
        sql += " WHERE ( ( " + R + " AND " + N + " ) OR ( " + U + " AND " + S + " ) ) AND " + M + " ";
      else if (reg)
        sql += " WHERE " + R + " AND " + N + " ";
      else if (nonsp && sp)
        sql += " WHERE " + U + " AND " + M + " ";
      else if (nonsp)
        sql += " WHERE " + U + " AND " + N + " AND " + M + " ";
      else if (sp)
        sql += " WHERE " + U + " AND " + S + " AND " + M + " ";
    } else if (nonsp && !sp) {
      sql += " WHERE " + N;
    } else if (sp && !nonsp) {
      sql += " WHERE " + S;
    }
    if (sp) sql += " ORDER BY 1,2,3 ";

    DBCursor cur;
    std::u16string wsql = from_utf8(sql);
    int rc = cur.prepareAndExecute(inst, nullptr, wsql.c_str(), 100);
    std::vector<VYRWCHAR*> out_names, out_columns;
    std::vector<int32_t> out_kinds;
    auto fail = [&](int code) {
      for (size_t i = 0; i < out_names.size(); ++i) {
        std::free(out_names[i]);
        std::free(out_columns[i]);
      }
      return code;
    };
    std::u16string database = db_current_database(inst);
    for (; rc == 0; rc = cur.fetch()) {
      VYRWCHAR owner[32] = {}, table[160] = {}, column[PG_OBJECT_NAME_LEN] = {}, type[32] = {};
      int ind = 0, cind = 0, tind = 0;
      cur.getWString(1, &ind, owner, 32);
      cur.getWString(2, &ind, table, 160);
      cur.getWString(3, &cind, column, PG_OBJECT_NAME_LEN);
      cur.getWString(4, &tind, type, 32);
      if (db_table_is_system_table(inst, owner, table)) continue;
      if (db_table_is_kwx_table(inst, owner, table)) continue;
      if (db_table_is_internal_name(inst, table)) continue;
      VYRWCHAR* name = static_cast<VYRWCHAR*>(std::calloc(DB_TABLE_LISTING_NAME_LEN, sizeof(VYRWCHAR)));
      if (!name) return fail(QO_OUT_OF_MEMORY);
      if (DB_table_make_name(database.c_str(), owner, table, name) != 0) {
        std::free(name);
        continue;
      }
      VYRWCHAR* col = nullptr;
      if (!cind && column[0]) {
        col = db_wdup(column);
        if (!col) {
          std::free(name);
          return fail(QO_OUT_OF_MEMORY);
        }
      }
      std::u16string t(type);
      int32_t kind = 0;
      if (!tind && listing_ieq(t, "geometry")) kind = 8;
      for (const char* k : kStGeometryTypes)
        if (!tind && listing_ieq(t, k)) kind = 7;
      out_names.push_back(name);
      out_columns.push_back(col);
      out_kinds.push_back(kind);
    }
    cur.close();
    if (rc != QO_NO_MORE_ROWS) return fail(rc);
    if (out_names.empty()) return 0;
    size_t n = out_names.size();
    // The arrays grow a hundred entries at a time.
    size_t cap = (n + 99) / 100 * 100;
    VYRWCHAR** na = static_cast<VYRWCHAR**>(std::calloc(cap, sizeof(VYRWCHAR*)));
    VYRWCHAR** ca = static_cast<VYRWCHAR**>(std::calloc(cap, sizeof(VYRWCHAR*)));
    int32_t* ka = static_cast<int32_t*>(std::calloc(cap, sizeof(int32_t)));
    if (!na || !ca || !ka) {
      std::free(na);
      std::free(ca);
      std::free(ka);
      return fail(QO_OUT_OF_MEMORY);
    }
    for (size_t i = 0; i < n; ++i) na[i] = out_names[i], ca[i] = out_columns[i], ka[i] = out_kinds[i];
    *names = na;
    *spatial_columns = ca;
    *kinds = ka;
    *count = int32_t(n);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_truncate(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  return db_sql_run(inst, "TRUNCATE TABLE " + t.quoted(), 1, 3);
}

int DB_view_drop(DB_INSTANCE* inst, const VYRWCHAR* view) {
  if (!inst || !view) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, view, &t)) return rc;
  int32_t is_view = 0;
  // Only a view goes: a table of that name is no view.
  int rc = db_table_is_view(inst, t.owner.c_str(), t.table.c_str(), &is_view);
  if (rc != 0) return rc;
  if (!is_view) return QO_VIEW_NOEXIST;
  rc = db_sql_run(inst, "drop view " + t.quoted(), 1, 3);
  return rc == QO_TABLE_NOEXIST ? QO_VIEW_NOEXIST : rc;
}

}  // extern "C"
