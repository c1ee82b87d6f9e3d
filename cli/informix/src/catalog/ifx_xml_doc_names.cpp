/*
 * Supplies the names that the shared clean-up of XML documents puts into its statements. The
 * clean-up reaches them through one policy object whose callbacks build each name from the
 * instance, the registration or a column's name.
 */
#include "catalog/ifx_xml_doc_names.h"

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/core/wstring.h"

namespace vyr::informix {

using Text = std::u16string;

Text db_xml_business_table(const DB_REGINFO& reg) {
  const Text owner = vyr::core::wstr(reg.owner), table = vyr::core::wstr(reg.table_name);
  const Text bare = owner.empty() ? table : owner + u"." + table;
  // Database sales, owner gis and table roads give sales:gis.roads; without a database gis.roads,
  // and without an owner either just roads.
  return reg.database_name[0] ? vyr::core::wstr(reg.database_name) + u":" + bare : bare;
}

Text db_xml_adds_table(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
}

const vyr::cli::XmlOrphanDocsPolicy& db_xml_orphan_policy() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference.
  static const vyr::cli::XmlOrphanDocsPolicy policy = [] {
    vyr::cli::XmlOrphanDocsPolicy p{};
    p.columns_table = [](DB_INSTANCE* i) { return db_make_system_table_name(i, u"vyr_xml_columns"); };
    p.business_table = [](DB_INSTANCE*, const DB_REGINFO& r) { return db_xml_business_table(r); };
    p.adds_table = db_xml_adds_table;
    p.doc_table = [](DB_INSTANCE*, const DB_REGINFO& r, int32_t id) {
      return db_make_registration_object_name(u"vyr_xml_doc", id, r.database_name, r.owner);
    };
    // A name that is not plain becomes an empty text instead of reaching a statement.
    p.column_part = [](const Text& name) { return db_plain_name(name) ? name : Text(); };
    p.keep_error = db_cli_set_instance_xerr;
    return p;
  }();
  return policy;
}

}  // namespace vyr::informix
