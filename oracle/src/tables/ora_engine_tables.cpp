// The support-table and engine-table tests.
#include "tables/ora_engine_tables.h"

#include <new>
#include <string>

#include "catalog/ora_names.h"
#include "shared_state/ora_registry_cache.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr const char16_t* kEngineSystemTables[] = {
    u"COLUMN_REGISTRY", u"GEOMETRY_COLUMNS", u"LAYERS", u"LOCATORS", u"METADATA", u"GCDRULES",
    u"MVTABLES_MODIFIED", u"RASTER_COLUMNS", u"RECONCILED_STATES", u"VYR_LOGFILES", u"VYR_LOGFILE_DATA",
    u"SPATIAL_REFERENCES", u"STATE_LINEAGES", u"STATES", u"STATE_ID_GENERATOR", u"TABLE_REGISTRY", u"VERSION",
    u"VERSIONS", u"DBTUNE", u"LAYER_LOCKS", u"OBJECT_LOCKS", u"PROCESS_INFORMATION", u"VYR_TABLES_MODIFIED",
    u"STATE_LOCKS", u"TABLE_LOCKS", u"LINEAGES_MODIFIED", u"SERVER_CONFIG", u"VYR_XML_TAGS", u"VYR_XML_INDEX_TAGS",
    u"VYR_XML_INDEXES", u"VYR_XML_COLUMNS", u"VYR_LOGFILE_POOL", u"INSTANCES", u"ALL_ST_GEOMETRY_COLUMNS_V",
    u"ST_COORDINATE_SYSTEMS", u"ST_GEOMETRY_COLUMNS", u"ST_GEOMETRY_INDEX", u"ST_SPATIAL_REFERENCES",
    u"ST_PARTITION_INDEX", u"USER_ST_GEOM_INDEX_V", u"USER_ST_GEOMETRY_COLUMNS_V", u"ST_UNITS_OF_MEASURE",
    u"KWX_ITEMRELATIONSHIPS_VW"};

constexpr const char16_t* kModelTables[] = {
    u"KWX_ANNOSYMBOLS", u"KWX_ATTRRULES", u"KWX_CODEDDOMAINS", u"KWX_DEFAULTVALUES", u"KWX_DOMAINS",
    u"KWX_EDGECONNRULES", u"KWX_EXTENSIONDATASETS", u"KWX_EXTENSIONS", u"KWX_FEATURECLASSES",
    u"KWX_FEATUREDATASET", u"KWX_FIELDINFO", u"KWX_GEOMNETWORKS", u"KWX_HISTORICALMARKERS", u"KWX_JNCONNRULES",
    u"KWX_NETCLASSES", u"KWX_NETWEIGHTASOCS", u"KWX_NETWEIGHTS", u"KWX_NETWORKS", u"KWX_OBJECTCLASSES",
    u"KWX_RANGEDOMAINS", u"KWX_RASTERCATALOGS", u"KWX_RELCLASSES", u"KWX_RELEASE", u"KWX_RELRULES",
    u"KWX_REPLICADATASETS", u"KWX_REPLICALOG", u"KWX_REPLICAS", u"KWX_REPLICASEX", u"KWX_SPATIALRULES",
    u"KWX_STRINGDOMAINS", u"KWX_SUBTYPES", u"KWX_TABLES_LAST_MODIFIED", u"KWX_TOOLBOXES", u"KWX_TOPOCLASSES",
    u"KWX_TOPOLOGIES", u"KWX_TOPORULES", u"KWX_USERMETADATA", u"KWX_VALIDRULES", u"KWX_ITEMS", u"KWX_ITEMTYPES",
    u"KWX_ITEMRELATIONSHIPS", u"KWX_ITEMRELATIONSHIPTYPES", u"KWX_ITEMS_VW", u"KWX_ITEMRELATIONSHIPS_VW"};

template <size_t N>
bool listed(const char16_t* const (&names)[N], std::u16string_view table) {
  for (const char16_t* n : names)
    if (vyr::core::wequal_nocase(table, n)) return true;
  return false;
}

bool all_digits(std::u16string_view s) {
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A, D, F, L or S (upper case) and digits: a layer's or registration's own table. A
// lone letter is one only where lone_letter says so.
bool numbered_table(std::u16string_view t, bool lone_letter) {
  if (t.empty() || std::u16string_view(u"ADFLS").find(t.front()) == std::u16string_view::npos) return false;
  if (t.size() == 1) return lone_letter;
  return all_digits(t.substr(1));
}

// VYR_XML_IDX<n> or VYR_XML_DOC<n>, the prefix in any case, the number optional.
bool xml_side_table(std::u16string_view t) {
  if (t.size() < 11) return false;
  const std::u16string_view prefix = t.substr(0, 11);
  if (!vyr::core::wequal_nocase(prefix, u"VYR_XML_IDX") && !vyr::core::wequal_nocase(prefix, u"VYR_XML_DOC"))
    return false;
  return all_digits(t.substr(11));
}

}  // namespace

int db_is_support_table(DB_INSTANCE* inst, std::u16string_view owner_in, std::u16string_view table_in,
                        int32_t groups) {
  const Text owner = db_strip_identifier_quotes(owner_in), table = db_strip_identifier_quotes(table_in);
  if (groups & kSupportSystemTables) {
    if (listed(kEngineSystemTables, table)) return 1;
    // The administrator may see the compress log of the admin schema.
    if (vyr::core::wequal_nocase(table, u"COMPRESS_LOG")) {
      if (!DB_instance_user_is_vyr_admin(inst, inst->current_user.c_str())) return 1;
      return vyr::core::wequal_nocase(owner, inst->admin_schema) ? 0 : 1;
    }
  }
  if ((groups & kSupportSpatialOwner) &&
      (vyr::core::wequal_nocase(owner, u"MDSYS") || vyr::core::wequal_nocase(table, u"KWX_ITEMS_VW")))
    return 1;
  if (table.find(u"BIN$") != Text::npos) return 1;
  if (!inst->admin_tables) return 0;
  if ((groups & kSupportModelTables) && listed(kModelTables, table)) return 1;
  return numbered_table(table, false) || xml_side_table(table) ? 1 : 0;
}

std::span<const char16_t* const> db_engine_system_table_names() { return kEngineSystemTables; }
std::span<const char16_t* const> db_engine_model_table_names() { return kModelTables; }

int db_table_is_system_table(DB_INSTANCE* inst, std::u16string_view owner_in, std::u16string_view table_in) {
  if (!inst->admin_tables) return 0;
  const Text owner = db_strip_identifier_quotes(owner_in), table = db_strip_identifier_quotes(table_in);
  if (numbered_table(table, true) || xml_side_table(table)) return 1;
  // The other instances' registrations are kept and read again only when their stamps
  // move. With stamps off, or when they cannot be read, each table is asked about.
  if (db_instance_registry_cache_refresh(inst) == 0) return db_instance_registry_cache_holds(inst, owner, table) ? 1 : 0;
  return DB_sp_check_table_registry_conflicts(inst, owner.c_str(), table.c_str()) == QO_TABLE_IN_OTHER_INSTANCE ? 1
                                                                                                                 : 0;
}

}  // namespace vyr::ora
