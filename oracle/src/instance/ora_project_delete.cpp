// The removal of a whole kwexstore, on a connection to it: refused while another
// kwexstore depends on the master, while other connections are open, while it holds
// registered user tables or its owner has tables registered elsewhere; then its
// ST_Geometry objects (the master's), tables, instances row, packages, sequences and
// collection type go. The admin schema reaches the DDL only as a plain name.
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_packages.h"
#include "layers/ora_stgeom_operators.h"
#include "registry/ora_attribute_migration.h"
#include "registry/ora_registration_scan.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

constexpr int32_t kStatusDeleting = 2, kStatusInUse = 1;
// The refusals of a removal, which only it answers.
constexpr int32_t kProjectHasUserTables = -449;         // registered tables not the kwexstore's own
constexpr int32_t kProjectMasterHasDependents = -461;   // the master still has project instances
constexpr int32_t kProjectRegisteredElsewhere = -462;   // its owner's tables in another registry
constexpr int32_t kProjectConnectionsOpen = -463;       // more than this one connection

// The data model's own tables, which a kwexstore keeps whatever it holds.
constexpr const char16_t* kOwnTables[] = {
    u"GCDRULES",           u"KWX_ANNOSYMBOLS",      u"KWX_ATTRRULES",     u"KWX_CODEDDOMAINS",
    u"KWX_DEFAULTVALUES",  u"KWX_DOMAINS",          u"KWX_EDGECONNRULES", u"KWX_EXTENSIONDATASETS",
    u"KWX_EXTENSIONS",     u"KWX_FEATURECLASSES",   u"KWX_FEATUREDATASET", u"KWX_FIELDINFO",
    u"KWX_GEOMNETWORKS",   u"KWX_HISTORICALMARKERS", u"KWX_JNCONNRULES",  u"KWX_NETCLASSES",
    u"KWX_NETWEIGHTASOCS", u"KWX_NETWEIGHTS",       u"KWX_NETWORKS",      u"KWX_OBJECTCLASSES",
    u"KWX_RANGEDOMAINS",   u"KWX_RASTERCATALOGS",   u"KWX_RELCLASSES",    u"KWX_RELEASE",
    u"KWX_RELRULES",       u"KWX_REPLICADATASETS",  u"KWX_REPLICALOG",    u"KWX_REPLICAS",
    u"KWX_REPLICASEX",     u"KWX_SPATIALRULES",     u"KWX_STRINGDOMAINS", u"KWX_SUBTYPES",
    u"KWX_TABLES_LAST_MODIFIED", u"KWX_TOOLBOXES",  u"KWX_TOPOCLASSES",   u"KWX_TOPOLOGIES",
    u"KWX_TOPORULES",      u"KWX_USERMETADATA",     u"KWX_VALIDRULES",    u"KWX_ITEMS",
    u"KWX_ITEMTYPES",      u"KWX_ITEMRELATIONSHIPS", u"KWX_ITEMRELATIONSHIPTYPES"};

// Every table a kwexstore is made of, in the order they are dropped.
constexpr const char16_t* kProjectTables[] = {
    u"KWX_ANNOSYMBOLS",     u"KWX_ATTRRULES",       u"KWX_CODEDDOMAINS",     u"KWX_DEFAULTVALUES",
    u"KWX_DOMAINS",         u"KWX_EDGECONNRULES",   u"KWX_EXTENSIONDATASETS", u"KWX_EXTENSIONS",
    u"KWX_FEATURECLASSES",  u"KWX_FEATUREDATASET",  u"KWX_FIELDINFO",        u"KWX_GEOMNETWORKS",
    u"KWX_HISTORICALMARKERS", u"KWX_JNCONNRULES",   u"KWX_NETCLASSES",       u"KWX_NETWEIGHTASOCS",
    u"KWX_NETWEIGHTS",      u"KWX_NETWORKS",        u"KWX_OBJECTCLASSES",    u"KWX_RANGEDOMAINS",
    u"KWX_RASTERCATALOGS",  u"KWX_RELCLASSES",      u"KWX_RELEASE",          u"KWX_RELRULES",
    u"KWX_REPLICADATASETS", u"KWX_REPLICALOG",      u"KWX_REPLICAS",         u"KWX_REPLICASEX",
    u"KWX_SPATIALRULES",    u"KWX_SUBTYPES",        u"KWX_TABLES_LAST_MODIFIED", u"KWX_TOOLBOXES",
    u"KWX_TOPOCLASSES",     u"KWX_TOPOLOGIES",      u"KWX_TOPORULES",        u"KWX_USERMETADATA",
    u"KWX_VALIDRULES",      u"KWX_ITEMS",           u"KWX_ITEMTYPES",        u"KWX_ITEMRELATIONSHIPS",
    u"KWX_ITEMRELATIONSHIPTYPES", u"COLUMN_REGISTRY", u"DBTUNE",             u"GCDRULES",
    u"GEOMETRY_COLUMNS",    u"SPATIAL_REFERENCES",  u"LAYERS",               u"LAYER_LOCKS",
    u"LINEAGES_MODIFIED",   u"LOCATORS",            u"METADATA",             u"MVTABLES_MODIFIED",
    u"OBJECT_LOCKS",        u"PROCESS_INFORMATION", u"RASTER_COLUMNS",       u"VYR_ARCHIVES",
    u"VYR_LAYER_STATS",     u"VYR_LOGFILE_POOL",    u"VYR_TABLES_MODIFIED",  u"VYR_XML_COLUMNS",
    u"VYR_XML_INDEX_TAGS",  u"VYR_XML_INDEXES",     u"SERVER_CONFIG",        u"STATES",
    u"STATE_LINEAGES",      u"STATE_LOCKS",         u"TABLE_LOCKS",          u"TABLE_REGISTRY",
    u"VERSION",             u"VERSIONS"};

constexpr const char16_t* kProjectSequences[] = {
    u"CONNECTION_ID_GENERATOR", u"LAYER_ID_GENERATOR",     u"LOCATOR_ID_GENERATOR",   u"METADATA_ID_GENERATOR",
    u"RASTERCOLUMN_ID_GENERATOR", u"STATE_ID_GENERATOR_NC", u"TABLE_ID_GENERATOR",   u"VERSION_ID_GENERATOR",
    u"XML_COLUMN_ID_GENERATOR", u"XML_INDEX_ID_GENERATOR", u"XML_TAG_ID_GENERATOR"};

constexpr const char* kStgeomTypes =
    "'ST_GEOMETRY', 'ST_POINT', 'ST_CURVE','ST_SURFACE','ST_GEOMCOLLECTION','ST_LINESTRING','ST_POLYGON',"
    "'ST_MULTIPOINT','ST_MULTILINESTRING','ST_MULTIPOLYGON','ST_MULTICURVE','ST_MULTISURFACE','ST_GEOMFROMTEXT',"
    "'ST_POINTFROMTEXT','ST_LINEFROMTEXT','ST_POLYFROMTEXT','ST_MPOINTFROMTEXT','ST_MLINEFROMTEXT','ST_MPOLYFROMTEXT'";

// One count; a query without a row counts 0. 0 or -51.
int32_t count_of(DB_INSTANCE* inst, const std::u16string& sql, int64_t* count) {
  OraCursor c;
  int32_t rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  int ind = 0;
  *count = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, count);
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

std::u16string user_tables_sql(const std::u16string& admin) {
  std::u16string list;
  size_t n = 0;
  for (const char16_t* t : kOwnTables) {
    if (n) list += n % 4 == 0 ? u",  " : u", ";
    list += u"'" + std::u16string(t) + u"'";
    ++n;
  }
  return u"SELECT COUNT(*) FROM " + admin + u".TABLE_REGISTRY WHERE NOT TABLE_NAME IN (" + list + u")";
}

// The master's ST_Geometry: only the item table's own column may use it; that table
// goes, then the type's objects. 0, -464 or a failure.
int32_t stgeom_remove(DB_INSTANCE* inst) {
  int64_t columns = 0;
  if (count_of(inst,
               u"Select count(*) from All_Tab_Columns where data_type in (" + vyr::core::widen(kStgeomTypes) + u") ",
               &columns))
    return QO_DB_IO_ERROR;
  if (columns > 1) return QO_STGEOMETRY_COLUMNS_IN_USE;
  if (columns == 1) {
    OraCursor c;
    int32_t rc = c.prepare(inst, nullptr, u"select owner,table_name,column_name from VYR.St_Geometry_columns");
    if (rc == 0) rc = c.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
    if (rc == 0) {
      VYRWCHAR owner[33] = {}, table[161] = {}, column[33] = {};
      int ind = 0;
      c.getWString(1, &ind, owner, 33);
      c.getWString(2, &ind, table, 161);
      c.getWString(3, &ind, column, 33);
      c.close();
      if (vyr::core::wequal_nocase(owner, inst->admin_schema) && vyr::core::wequal_nocase(table, u"KWX_ITEMS") &&
          vyr::core::wequal_nocase(column, u"SHAPE"))
        if (int32_t drop = db_table_drop_cascade(inst, (inst->admin_schema + u".KWX_ITEMS").c_str());
            drop != 0 && drop != QO_TABLE_NOEXIST)
          return drop;
    }
  }
  return db_stgeom_remove_schema(inst);
}

// A registered table loses its XML columns and row-id sequence before it is dropped; a
// table that is not there is done.
int32_t project_tables_drop(DB_INSTANCE* inst, bool master) {
  OraSharedStateStore& store = db_shared_state_store();
  std::vector<std::u16string> tables(std::begin(kProjectTables), std::end(kProjectTables));
  if (master) tables.push_back(u"INSTANCES");
  for (const std::u16string& t : tables) {
    DB_REGINFO reg{};
    if (S_query_registry_table_by_name(inst, inst->admin_schema.c_str(), t.c_str(), &reg) == 0) {
      if (reg.object_flags & DB_REG_XML) DB_xml_columns_delete_all(inst, &reg);
      store.sequence_drop(inst, OraSharedStateStore::rowid_sequence_make_name(vyr::core::wstr(reg.owner),
                                                                             uint32_t(reg.registration_id)));
    }
    const int32_t rc = db_table_drop_cascade(inst, (inst->admin_schema + u"." + t).c_str());
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  return 0;
}

int32_t project_packages_drop(DB_INSTANCE* inst, bool master) {
  std::vector<OraPackageItem> items;
  for (const OraPackageItem& p : db_package_items(OraPackageTable::kAdministration)) items.push_back(p);
  if (master)
    for (const OraPackageItem& p : db_package_items(OraPackageTable::kMasterSchema)) items.push_back(p);
  for (const OraPackageItem& p : items) {
    const std::u16string sql = u"DROP PACKAGE " + inst->admin_schema + u"." + vyr::core::widen(p.name);
    const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    if (ora != 0 && ora != 4043) return ora > 0 ? QO_DB_IO_ERROR : ora;
  }
  return 0;
}

// A sequence that is not there is done.
int32_t project_sequences_drop(DB_INSTANCE* inst, bool master) {
  OraSharedStateStore& store = db_shared_state_store();
  std::vector<std::u16string> names(std::begin(kProjectSequences), std::end(kProjectSequences));
  if (master) names.push_back(u"INSTANCE_ID_GENERATOR");
  for (const std::u16string& n : names) {
    const int32_t rc = store.sequence_drop(inst, inst->admin_schema + u"." + n);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  return 0;
}

// The status back in use after a refusal; the refusal is the answer.
int32_t refused(DB_INSTANCE* inst, int32_t rc) {
  DB_instance_set_status(inst, kStatusInUse);
  return rc;
}

}  // namespace
}  // namespace vyr::ora

extern "C" {

using namespace vyr::ora;

int DB_instance_delete_project_instance(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // Every statement below names the schema as it stands.
  if (db_ddl_name_check(inst->admin_schema) != 0 || inst->admin_schema.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  try {
    const bool master = inst->admin_schema == u"VYR";
    if (master && DB_instance_dependent_instances_exist(inst)) return kProjectMasterHasDependents;
    int32_t connections = 0;
    if (int32_t rc = DB_instance_has_connections(inst, &connections)) return rc;
    if (connections > 1) return kProjectConnectionsOpen;
    if (int32_t rc = DB_instance_set_status(inst, kStatusDeleting)) return rc;
    int64_t user_tables = 0;
    if (count_of(inst, user_tables_sql(inst->admin_schema), &user_tables)) return QO_DB_IO_ERROR;
    if (user_tables > 0) return refused(inst, kProjectHasUserTables);
    int32_t elsewhere = 0;
    if (int32_t rc = DB_instance_hasregdata_inother_instances(inst, &elsewhere)) return rc;
    if (elsewhere > 0) return refused(inst, kProjectRegisteredElsewhere);
    if (master)
      if (int32_t rc = stgeom_remove(inst)) return rc;
    if (int32_t rc = project_tables_drop(inst, master)) return rc;
    if (!master) {
      OraCursor c;
      int32_t rc = c.prepare(inst, nullptr, u"DELETE FROM VYR.INSTANCES WHERE INSTANCE_NAME = :instance_name");
      if (rc == 0) rc = c.setWString(1, 0, inst->admin_schema.c_str());
      if (rc == 0) rc = c.execute();
      if (rc == 0) rc = db_commit(inst);
      if (rc != 0) return QO_DB_IO_ERROR;
    }
    if (int32_t rc = project_packages_drop(inst, master)) return rc;
    if (int32_t rc = project_sequences_drop(inst, master)) return rc;
    const int32_t ora = db_execute_immediate(inst, (u"DROP TYPE " + inst->admin_schema + u".VYRNumTab FORCE").c_str(),
                                             0, kExecEndsTransaction);
    if (ora != 0 && ora != 4043) return QO_DB_IO_ERROR;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
