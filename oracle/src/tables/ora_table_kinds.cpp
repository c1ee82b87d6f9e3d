// The client's list of tables by kind: registered or not, with a spatial column or
// without, and the data-model listing, each row with its spatial column and type. The
// engine's own tables and another instance's registrations are left out.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "layers/ora_stgeom_layer.h"
#include "session/ora_proxy.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "stream/ora_type_map.h"
#include "statement/ora_kept_indexes.h"
#include "tables/ora_engine_tables.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

// The engine instances of the database, as names a statement may hold.
int db_get_instance_names(DB_INSTANCE* inst, std::vector<std::u16string>* names);

namespace {

using Text = std::u16string;
using vyr::common::kCursorNull;

// Bits of the caller's flags, free to be combined. list_kinds turns each into one SELECT of a
// UNION ALL, apart from kKindModel, which widens the request to the other kinds and changes the
// registered part.
constexpr int32_t kKindRegistered = 0x2, kKindPlain = 0x4, kKindSpatial = 0x8, kKindRegisteredSpatial = 0x10,
                  kKindModel = 0x20;
constexpr size_t kKindNameUnits = 32;  // 31 characters and the end

// The owner list is left open on purpose: plain_part closes it, adding 'MDSYS' first when
// SDO_GEOMETRY is installed.
const char16_t kSystemOwners[] =
    u" AND ac.owner NOT IN ('AURORA$JIS$UTILITY$','OSE$HTTP$ADMIN','QS','QS_CBADM','QS_CS','QS_ES','QS_OS','QS_WS',"
    u"'WMSYS','XDB','WKSYS','OLAPSYS','RMAN','ODM','DMSYS','EXFSYS','WK_TEST','ODM_MRT','SYSMAN','SI_INFORMTN_SCHEMA',"
    u"'FLOWS_030000','FLOWS_FILES','APPQOSSYS','LBACSYS','OWBSYS','OWBSYS_AUDIT','SYS','SYSTEM','ORDSYS','PUBLIC',"
    u"'DBSNMP','DVSYS','AUDSYS','OJVMSYS','GSMADMIN_INTERNAL','OUTLN','ORDDATA','APEX_030200','APEX_040200','TSMSYS',"
    u"'MTSSYS','PERFSTAT','CTXSYS' ";

// Which spatial types the database has. The builders name only installed types in their
// conditions, and any() decides whether a spatial part is worth running.
struct Types {
  bool st = false, sdo = false;
  bool any() const { return st || sdo; }
};

// "WHERE NOT EXISTS" a spatial column of the row's table, for the installed types.
Text spatial_exclusion(const Types& t) {
  // The text refers to the outer row as o, so it fits only behind a subquery with that alias. With
  // no type installed it is empty, and a condition that follows has to bring its own WHERE.
  const Text head =
      u" WHERE NOT EXISTS (select 1 from all_tab_columns atci WHERE o.table_name = atci.table_name AND o.owner = "
      u"atci.owner AND ";
  if (t.st && t.sdo) return head + u"(atci.data_type ='SDO_GEOMETRY' OR atci.data_type ='ST_GEOMETRY')) ";
  if (t.st) return head + u"atci.data_type ='ST_GEOMETRY') ";
  if (t.sdo) return head + u"atci.data_type ='SDO_GEOMETRY') ";
  return {};
}

// Not a table (or its multiversioned view) instance i registered; `alias` names the row.
Text not_registered(const Text& alias, size_t i, const Text& first_word, bool null_test_upper) {
  // TR0, TR1 and so on are the names with_list defines, so both functions must be given the same
  // instances in the same order.
  const Text tr = u"TR" + vyr::core::widen(std::to_string(i));
  // The registry may hold an owner in double quotes while the catalogue views do not, hence the
  // REPLACE. The flag null_test_upper changes nothing but the letter case of the SQL.
  return u" " + first_word + u" NOT EXISTS (select 1 from " + tr + u" where " + alias + u".table_name = " + tr +
         u".table_name AND " + alias + u".owner = REPLACE(" + tr + u".owner,'\"')) " + u" AND NOT EXISTS (select 1 from " +
         tr + u" where " + alias + u".table_name = " + tr + u".imv_view_name AND " + alias + u".owner = REPLACE(" + tr +
         u".owner,'\"') AND " + tr + (null_test_upper ? u".imv_view_name IS NOT NULL) " : u".imv_view_name is not null) ");
}

// For instances A and B this gives "WITH TR0 AS (select ... from A.TABLE_REGISTRY), TR1 AS (select
// ... from B.TABLE_REGISTRY)". The list must not be empty, which the caller's add step checks.
Text with_list(const std::vector<Text>& instances) {
  Text out = u"WITH";
  for (size_t i = 0; i < instances.size(); ++i)
    out += (i ? u", TR" : u" TR") + vyr::core::widen(std::to_string(i)) + u" AS (select owner,table_name,imv_view_name from " +
           instances[i] + u".TABLE_REGISTRY)";
  return out;
}

// Needs at least one installed type, as the last branch assumes SDO_GEOMETRY. The decode makes the
// fourth column 3 for ST_GEOMETRY and 4 otherwise.
Text spatial_part(const Types& t, bool registry, const std::vector<Text>& instances) {
  Text sql =
      u"SELECT /*+ NO_CPU_COSTING */ atc.owner,atc.table_name,atc.column_name,decode(atc.data_type,'ST_GEOMETRY',3,4) "
      u"spatial_type FROM(SELECT rownum, iatc.owner, iatc.table_name, iatc.column_name, iatc.data_type FROM "
      u"all_tab_columns iatc WHERE ";
  if (t.st && t.sdo) sql += u" iatc.data_type = 'SDO_GEOMETRY' OR iatc.data_type = 'ST_GEOMETRY') atc ";
  else if (t.st) sql += u" iatc.data_type = 'ST_GEOMETRY') atc ";
  else sql += u" iatc.data_type = 'SDO_GEOMETRY') atc ";
  // With a registry this part lists just the spatial tables that no instance has registered; the
  // registered ones come from registered_spatial_part.
  if (registry && !instances.empty()) {
    sql += u" WHERE ";
    for (size_t i = 0; i < instances.size(); ++i) {
      if (i) sql += u" AND ";
      // The first word is empty because the WHERE or AND is already written; substr(1) drops the
      // blank that stood before it.
      sql += not_registered(u"atc", i, u"", false).substr(1);
    }
  }
  return sql;
}

// Lists catalogue entries that are neither spatial nor registered. The name patterns and owner
// list filter out the storage tables of spatial indexes and the system schemas before the costlier
// NOT EXISTS tests are added.
Text plain_part(DB_INSTANCE* inst, const Types& t, bool registry, bool two_columns, const std::vector<Text>& instances) {
  Text sql = two_columns ? Text(u"SELECT ac.owner,ac.table_name ")
                         : Text(u"SELECT /*+ NO_CPU_COSTING */ owner,table_name,column_name, spatial_type FROM (SELECT "
                                u"DISTINCT rownum, ac.owner,ac.table_name,null column_name,null spatial_type ");
  sql += u" FROM all_catalog ac WHERE ac.table_name NOT LIKE '%BIN$%' ";
  if (t.st) sql += u" AND ac.table_name NOT LIKE 'S%_IDX$' AND ac.table_name NOT LIKE 'S%_PX$' ";
  if (t.sdo)
    sql += u" AND ac.table_name NOT LIKE '%_IX1_%$' AND ac.table_name NOT LIKE '%_RT$%' AND ac.table_name NOT LIKE "
           u"'%RT%$' AND ac.table_name NOT LIKE '%XT_%$%' AND ac.table_name NOT LIKE '%_SDOLAYER' AND ac.table_name NOT "
           u"LIKE '%_SDODIM' AND ac.table_name NOT LIKE '%_SDOGEOM' AND ac.table_name NOT LIKE '%_SDOINDEX' AND "
           u"ac.table_name NOT LIKE '%_F%$' AND ac.table_name NOT LIKE '%_H%$' ";
  if (registry)
    sql += u" AND ac.table_name NOT LIKE 'DR$%' AND ac.table_name NOT LIKE 'KEYSET_%' AND ac.table_name NOT LIKE "
           u"'VYR_%' ";
  // all_catalog also lists sequences, which are not tables a client could open.
  sql += u" AND ac.table_type <> 'SEQUENCE' ";
  sql += kSystemOwners;
  sql += t.sdo ? u" ,'MDSYS') " : u") ";
  // This condition brings the bind :partition_owner into the statement. list_kinds tests the same
  // field before it binds, and the two tests must stay in step.
  if (inst->st_partition_index)
    sql += u" AND NOT EXISTS (SELECT 'X' FROM vyr.st_partition_index a WHERE a.owner = :partition_owner AND 'S' || "
           u"a.geom_id || a.partition_name = ac.table_name) ";
  // The short form has no enclosing subquery, so it ends before the parenthesis that closes one.
  // It can skip the spatial and registry tests because it is chosen only without a registry and
  // without spatial types.
  if (two_columns) return sql;
  sql += u" ) o ";
  sql += spatial_exclusion(t);
  // The first condition opens the WHERE clause only if spatial_exclusion wrote none. With no
  // spatial type and two instances the text is "WHERE" for TR0 and "AND" for TR1.
  if (registry)
    for (size_t i = 0; i < instances.size(); ++i)
      sql += not_registered(u"o", i, i == 0 && !t.any() ? u"WHERE" : u"AND", true);
  return sql;
}

// Reads the registry of this instance's admin schema alone, while the exclusions in the other
// parts look at the registries of all instances.
Text registered_part(DB_INSTANCE* inst, const Types& t, bool model) {
  const Text& admin = inst->admin_schema;
  if (!model)
    return u"SELECT owner,table_name,column_name,spatial_type FROM (SELECT DISTINCT ac.owner,ac.table_name,null "
           u"column_name,null spatial_type FROM all_catalog ac WHERE  ( (ac.owner,ac.table_name) IN (select "
           u"owner,table_name from " +
           admin + u".TABLE_REGISTRY WHERE bitand(object_flags,4) = 0 AND bitand(object_flags,1048576) = 0)  )) o" +
           spatial_exclusion(t);
  // Builds the quoted list 'A','B' of the engine's model tables, which the NOT IN below hides. The
  // three names skipped in the loop are therefore not hidden and can appear in a model listing.
  Text models;
  for (const char16_t* n : db_engine_model_table_names()) {
    const Text name(n);
    if (name == u"KWX_ITEMS" || name == u"KWX_ITEMS_VW" || name == u"KWX_ITEMRELATIONSHIPS_VW") continue;
    models += (models.empty() ? u"'" : u",'") + name + u"'";
  }
  // The inner UNION gives a registered table up to two rows, one for the table and one under its
  // imv_view_name; the flag tests outside then apply to both.
  Text sql =
      u"SELECT DISTINCT o.owner,o.table_name,null column_name,null spatial_type FROM (SELECT TO_CHAR(tr.owner) "
      u"owner,TO_CHAR(tr.table_name) table_name,tr.object_flags object_flags FROM " +
      admin +
      u".table_registry tr,all_tab_columns atc WHERE tr.owner = atc.owner AND tr.table_name = atc.table_name UNION "
      u"SELECT TO_CHAR(tr.owner) owner,TO_CHAR(tr.imv_view_name) table_name,tr.object_flags object_flags FROM " +
      admin +
      u".table_registry tr,all_tab_columns atc WHERE tr.owner = atc.owner AND tr.table_name = atc.table_name AND "
      u"tr.imv_view_name IS NOT NULL AND bitand(tr.object_flags,4) = 0) o WHERE bitand(o.object_flags,1048576) = 0 "
      u"AND NOT (bitand (o.object_flags,8) <> 0 AND bitand (o.object_flags,65536) = 0) ";
  sql += u" AND NOT o.table_name IN (" + models + u") ";
  sql += u" AND NOT EXISTS (SELECT 1 FROM " + admin +
         u".layers lyr WHERE o.table_name = lyr.table_name AND o.owner = lyr.owner AND (bitand (lyr.eflags,67108864) "
         u"<> 0 ";
  // Adds to the OR group that the text above left open; the return closes the group first and the
  // NOT EXISTS after it.
  if (t.sdo) sql += u" OR bitand (lyr.eflags, 134217728) <> 0 OR bitand (lyr.eflags, 8388608) <> 0 ";
  return sql + u") )";
}

Text registered_spatial_part(DB_INSTANCE* inst, const Types& t) {
  // The ST_Geometry type's owner is the instance's, bound.
  const Text types = t.sdo ? Text(u" ((atc.data_type = 'SDO_GEOMETRY' AND atc.data_type_owner = 'MDSYS' AND "
                                  u"atc.owner != 'MDSYS') OR (atc.data_type = 'ST_GEOMETRY' AND atc.data_type_owner = "
                                  u":st_owner)) ")
                           : Text(u" (atc.data_type = 'ST_GEOMETRY' AND atc.data_type_owner = :st_owner) ");
  // Both halves of the UNION share head, tail and type test and differ in the name they report:
  // the table's own, or its imv_view_name where there is one.
  const Text head = u"SELECT TO_CHAR(tr.owner),TO_CHAR(tr.";
  const Text tail = u",atc.column_name,decode(atc.data_type, 'ST_GEOMETRY', 3, 4) spatial_type FROM " +
                    inst->admin_schema + u".table_registry tr, all_tab_columns atc WHERE ";
  return head + u"table_name)" + tail + types +
         u" AND tr.owner = atc.owner AND tr.table_name = atc.table_name AND bitand(tr.object_flags,1048576) = 0 AND "
         u"NOT (bitand (tr.object_flags,8) <> 0 AND bitand (tr.object_flags,65536) = 0) AND atc.table_name != "
         u"'KWX_ITEMS' " +
         u" UNION " + head + u"imv_view_name)" + tail + types +
         u" AND tr.owner = atc.owner AND tr.table_name = atc.table_name AND tr.imv_view_name is not NULL AND "
         u"bitand(tr.object_flags,1048576) = 0 ";
}

// The installed spatial types: ST_Geometry by its release (read when not known and the
// system tables are not there), SDO_GEOMETRY when its type describes.
Types installed_types(DB_INSTANCE* inst) {
  Types t;
  const Text st_type = db_stgeom_type_owner(inst) + u".ST_GEOMETRY";
  // A release of 0 means not known yet. It is read only without system tables and when the type
  // exists; with system tables a 0 stands, and ST_GEOMETRY counts as not installed.
  if (inst->st_release == 0 && !inst->system_tables && db_type_exists(inst, st_type.c_str()) == 0)
    db_stgeom_get_release(inst);
  t.st = inst->st_release > 0;
  t.sdo = db_type_exists(inst, u"MDSYS.SDO_GEOMETRY") == 0;
  // A type that is missing is a normal answer here, so the error its probe may have left must not
  // reach the caller.
  vyr_xerr_clear(&inst->common.xerr);
  return t;
}

// A lost connection and exhausted memory keep their codes, as do zero and positive values; every
// other negative code becomes QO_DB_IO_ERROR.
int kinds_failure(int rc) {
  return rc < 0 && rc != QO_DB_CONNECTION_LOST && rc != QO_OUT_OF_MEMORY ? QO_DB_IO_ERROR : rc;
}

// Rows gathered so far, as three vectors with one entry per row. The strings are heap blocks and
// the struct has no destructor, so they must either be released by hand or pass to the caller. A
// null column is valid, and free accepts it.
struct Listed {
  std::vector<VYRWCHAR*> names, columns;
  std::vector<int32_t> kinds;
  void release() {
    for (VYRWCHAR* n : names) std::free(n);
    for (VYRWCHAR* c : columns) std::free(c);
    names.clear();
    columns.clear();
  }
};

// Returns null when memory runs out and does not throw, so callers must test the result. The extra
// unit is the terminator.
VYRWCHAR* heap_text(const Text& s) {
  auto* out = static_cast<VYRWCHAR*>(std::calloc(s.size() + 1, sizeof(VYRWCHAR)));
  if (out) vyr::core::wcopy(out, s.size() + 1, s);
  return out;
}

int list_kinds(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names, VYRWCHAR*** columns,
               int32_t** kinds) {
  vyr_xerr_clear(&inst->common.xerr);
  const bool registry = inst->system_tables != 0;
  // Registered tables asked for without a registry are an empty list and no error; the caller has
  // already zeroed the outputs.
  if ((flags & kKindRegistered) && !(flags & (kKindPlain | kKindSpatial)) && !registry) return 0;
  int singles = 0;
  for (int32_t k : {kKindSpatial, kKindPlain, kKindRegistered, kKindModel})
    if (flags & k) ++singles;
  const Types t = installed_types(inst);
  if ((flags & kKindSpatial) && !(flags & (kKindPlain | kKindRegistered)) && !t.any()) return 0;
  // The two-column form is used only when plain tables are the sole counted kind, since every
  // SELECT of a UNION ALL must have the same number of columns.
  const bool two_columns = singles == 1 && !registry && !t.any() && (flags & kKindPlain);
  std::vector<Text> instances;
  if (registry) {
    if (int rc = db_get_instance_names(inst, &instances)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "Error in getting instance list. (%d)\n", rc);
      return rc;
    }
  }
  // A model request of 0x20 becomes 0x3E when a spatial type is installed and 0x26 when not. It is
  // widened after two_columns was settled, so it keeps the four-column form.
  if (flags & kKindModel) flags |= kKindRegistered | kKindPlain | (t.any() ? kKindSpatial | kKindRegisteredSpatial : 0);

  Text sql;
  bool with_written = false;
  // Parts 8 and 4 come first, so the WITH list of the instances opens the statement.
  auto add = [&](const Text& part, bool needs_with) {
    Text p = part;
    // A WITH clause may stand only once, at the head of the statement, and then serves every
    // SELECT of the union. The parts that use no TR name pass false.
    if (needs_with && !instances.empty() && !with_written) {
      p = with_list(instances) + u" " + p;
      with_written = true;
    }
    sql += sql.empty() ? p : u" UNION ALL " + p;
  };
  if ((flags & kKindSpatial) && t.any()) add(spatial_part(t, registry, instances), true);
  if (flags & kKindPlain) add(plain_part(inst, t, registry, two_columns, instances), true);
  if ((flags & kKindRegistered) && registry) add(registered_part(inst, t, (flags & kKindModel) != 0), false);
  if ((flags & kKindRegisteredSpatial) && registry) add(registered_spatial_part(inst, t), false);
  // None of the requested kinds applies to this database, so the list is empty and nothing is run.
  if (sql.empty()) return 0;
  // The column is a third sort key here because a registered table can appear with several spatial
  // columns.
  if (flags & kKindRegisteredSpatial) sql += u" ORDER BY 1,2,3 ";
  else if (flags & kKindSpatial) sql += u" ORDER BY 1,2 ";

  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  // The binds in the order of their parts: the partition owner's, then the ST owner's.
  int bound = 0;
  // Binds go by position, so the counter moves only when the part holding the placeholder was
  // really added. Each condition has to mirror the one that wrote its placeholder.
  if (rc == 0 && inst->st_partition_index && (flags & kKindPlain))
    rc = c.setWString(++bound, 0, inst->current_user.c_str());
  const Text st_owner = db_stgeom_type_owner(inst);
  if (rc == 0 && (flags & kKindRegisteredSpatial) && registry) rc = c.setWString(++bound, 0, st_owner.c_str());
  if (rc == 0) rc = c.execute();
  Listed got;
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR owner[kKindNameUnits] = {}, table[kKindNameUnits] = {}, column[kKindNameUnits] = {};
    // Starting as null lets a two-column row, which has no third column to read, pass for a table
    // without a spatial column.
    int ind = 0, column_ind = kCursorNull;
    int32_t kind = -1;
    if ((rc = c.getWString(1, &ind, owner, kKindNameUnits)) != 0) break;
    if ((rc = c.getWString(2, &ind, table, kKindNameUnits)) != 0) break;
    if (!two_columns) {
      if ((rc = c.getWString(3, &column_ind, column, kKindNameUnits)) != 0) break;
      int kind_ind = 0;
      if ((rc = c.getInt(4, &kind_ind, &kind)) != 0) break;
    }
    // Engine tables are dropped here and not in the SQL; the continue still runs the fetch in the
    // loop header.
    if (db_is_support_table(inst, owner, table, flags)) continue;
    const Text o(owner);
    // Only the owner is quoted where it needs it; the table name follows as the catalogue holds
    // it, as in SCOTT.T.
    VYRWCHAR* name = heap_text((db_name_needs_quotes(o) ? db_quote_identifier(o) : o) + u"." + table);
    VYRWCHAR* col = column_ind == kCursorNull ? nullptr : heap_text(column);
    if (!name || (column_ind != kCursorNull && !col)) {
      std::free(name);
      rc = QO_OUT_OF_MEMORY;
      break;
    }
    got.names.push_back(name);
    got.columns.push_back(col);
    // A row without a spatial column reports kind -1, whatever was read for its null spatial_type.
    got.kinds.push_back(column_ind == kCursorNull ? -1 : kind);
  }
  // Two endings keep the rows: the normal end and exhausted memory. Any other failure gives up the
  // whole list, so its strings are freed first.
  if (rc != QO_NO_MORE_ROWS && rc != QO_OUT_OF_MEMORY) {
    got.release();
    return kinds_failure(rc);
  }
  const int result = rc == QO_NO_MORE_ROWS ? 0 : rc;
  if (got.names.empty()) return result;
  // What was read goes back, even when memory ran out on the way.
  const size_t n = got.names.size();
  *names = static_cast<VYRWCHAR**>(std::malloc(n * sizeof(VYRWCHAR*)));
  *columns = static_cast<VYRWCHAR**>(std::malloc(n * sizeof(VYRWCHAR*)));
  *kinds = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
  // The three arrays are handed over together or not at all. Freeing a null pointer does nothing,
  // so it does not matter which of them failed.
  if (!*names || !*columns || !*kinds) {
    std::free(*names);
    std::free(*columns);
    std::free(*kinds);
    *names = *columns = nullptr;
    *kinds = nullptr;
    got.release();
    return QO_OUT_OF_MEMORY;
  }
  // From here the strings belong to the caller. They must not be released through got as well, or
  // the caller would hold freed memory.
  for (size_t i = 0; i < n; ++i) {
    (*names)[i] = got.names[i];
    (*columns)[i] = got.columns[i];
    (*kinds)[i] = got.kinds[i];
  }
  *count = int32_t(n);
  // Can be QO_OUT_OF_MEMORY together with a filled list, so the caller has to free the arrays in
  // that case too.
  return result;
}

}  // namespace

int db_get_instance_names(DB_INSTANCE* inst, std::vector<Text>* names) {
  // QO_INVALID_NAME is passed on as it is, because kinds_failure would fold a negative code into
  // QO_DB_IO_ERROR.
  if (int rc = db_instance_list_names(inst, names)) return rc == QO_INVALID_NAME ? rc : kinds_failure(rc);
  // A schema name from a table still goes into the text only as an identifier.
  for (Text& n : *names) n = db_sql_identifier(n);
  return 0;
}

}  // namespace vyr::ora

// The outputs are cleared before any work, so the early returns of list_kinds leave a valid empty
// list behind them.
extern "C" int DB_table_list_tables(DB_INSTANCE* inst, int32_t flags, int32_t* count, VYRWCHAR*** names,
                                    VYRWCHAR*** spatial_columns, int32_t** kinds) {
  if (!inst || !count || !names || !spatial_columns || !kinds) return QO_INVALID_POINTER;
  *count = 0;
  *names = *spatial_columns = nullptr;
  *kinds = nullptr;
  try {
    return vyr::ora::list_kinds(inst, flags, count, names, spatial_columns, kinds);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
