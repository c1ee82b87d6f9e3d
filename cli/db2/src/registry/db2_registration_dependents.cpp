// The DBMS tables of a registration (the CLI family's listing with DB2's companions): a
// layer's feature table F<layer id>, the adds and deletes tables, and a raster column's
// four tables; a table is listed when a statement over it prepares.
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_raster_side_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_dependents.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

Text dependent_database(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return vyr::core::wstr(reg->database_name[0] ? reg->database_name : inst->database);
}

const vyr::cli::DependentTablePolicy& dependents_policy() {
  static const vyr::cli::DependentTablePolicy policy = [] {
    vyr::cli::DependentTablePolicy p{};
    p.table_exists = vyr::cli::db_dependent_table_prepares;
    p.feature_table = [](const QO_LAYER* l) {
      return vyr::core::wstr(l->database_name) + (l->database_name[0] ? u"." : u"") + vyr::core::wstr(l->owner) +
             u".F" + vyr::core::widen(std::to_string(l->layer_id));
    };
    // DB2 keeps no grid-index, geometry side or row-id companion tables.
    p.spix_table = [](const QO_LAYER*) { return Text(); };
    p.geometry_table = [](const QO_LAYER*) { return Text(); };
    p.ids_table = [](const DB_REGINFO*) { return Text(); };
    p.adds_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_adds_table_name(inst, reg->registration_id, dependent_database(inst, reg),
                                     vyr::core::wstr(reg->owner));
    };
    p.deletes_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_deletes_table_name(inst, reg->registration_id, dependent_database(inst, reg),
                                        vyr::core::wstr(reg->owner));
    };
    p.business_table = [](const DB_REGINFO* reg) {
      return vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    };
    // The raster column's four side tables, in its owner's schema.
    p.raster_tables = [](DB_INSTANCE*, const QO_RASTERCOLUMN& column) {
      std::vector<Text> tables;
      for (vyr::cli::RasterSideTable which : {vyr::cli::RasterSideTable::raster, vyr::cli::RasterSideTable::band,
                                              vyr::cli::RasterSideTable::aux, vyr::cli::RasterSideTable::block})
        tables.push_back(db_raster_side_table(column, which));
      return tables;
    };
    p.xmlcolumns_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlColumns); };
    p.xml_doc_table = [](int32_t, const DB_REGINFO*) { return Text(); };
    p.xml_idx_table = [](int32_t, const DB_REGINFO*) { return Text(); };
    // Every layer's feature table is probed.
    p.layer_native_storage = 0;
    p.layer_cad = 0;
    p.layer_geometry_attributes = 0;
    p.lists_xml_tables = false;
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registration_get_dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                         VYRWCHAR*** names, int32_t* count) {
  return vyr::cli::db_registration_get_dependent_tables(vyr::db2::dependents_policy(), inst, registration, table,
                                                        names, count);
}

}  // extern "C"
