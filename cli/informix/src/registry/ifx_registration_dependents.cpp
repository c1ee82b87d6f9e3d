// The DBMS tables of a registration (the CLI family's listing with Informix's
// companions): the id table i<n>, the adds and deletes tables, a raster column's four
// tables and each XML column's document and index tables; a table is listed when a
// statement over it prepares. Informix's layers keep their shapes in the business row:
// no feature or grid-index table.
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_metadata_calls.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_dependents.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

const vyr::cli::DependentTablePolicy& dependents_policy() {
  static const vyr::cli::DependentTablePolicy policy = [] {
    vyr::cli::DependentTablePolicy p{};
    p.table_exists = vyr::cli::db_dependent_table_prepares;
    p.feature_table = [](const QO_LAYER*) { return Text(); };
    p.spix_table = [](const QO_LAYER*) { return Text(); };
    p.geometry_table = [](const QO_LAYER*) { return Text(); };
    p.ids_table = [](const DB_REGINFO* reg) {
      return db_make_registration_object_name(u"i", reg->registration_id, reg->database_name, reg->owner);
    };
    p.adds_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_delta_table_name(inst, u'a', reg->registration_id, reg->database_name, reg->owner);
    };
    p.deletes_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_delta_table_name(inst, u'd', reg->registration_id, reg->database_name, reg->owner);
    };
    p.business_table = [](const DB_REGINFO* reg) {
      return vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    };
    p.raster_tables = [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& column) {
      std::vector<Text> tables;
      for (const char16_t* stem : {u"vyr_ras_", u"vyr_bnd_", u"vyr_aux_", u"vyr_blk_"})
        tables.push_back(db_make_raster_side_table_name(inst, nullptr, column.rastercolumn_id, stem));
      return tables;
    };
    p.xmlcolumns_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"vyr_xml_columns"); };
    p.xml_doc_table = [](int32_t id, const DB_REGINFO* reg) {
      return db_make_registration_object_name(u"vyr_xml_doc", id, reg->database_name, reg->owner);
    };
    p.xml_idx_table = [](int32_t id, const DB_REGINFO* reg) {
      return db_make_registration_object_name(u"vyr_xml_idx", id, reg->database_name, reg->owner);
    };
    p.layer_native_storage = 0;
    p.layer_cad = 0;
    p.layer_geometry_attributes = 0;
    p.lists_xml_tables = true;
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_registration_get_dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                         VYRWCHAR*** names, int32_t* count) {
  return vyr::cli::db_registration_get_dependent_tables(vyr::informix::dependents_policy(), inst, registration, table,
                                                        names, count);
}

// The locator ids the table's metadata rows name: the family's locator read with
// Informix's texts.
int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  return vyr::informix::db_registered_table_locator_ids(inst, reg, ids, count);
}

}  // extern "C"
