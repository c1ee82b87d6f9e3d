#include "catalog/ora_object_names.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/oci/oci.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registration.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

// Storage flags of a layer that keep its shapes in the business table, and the one that
// moves them to a feature table all the same.
constexpr int32_t kShapesInBusinessTable = 0x8000000 | 0x800000 | 0x4000000;
constexpr int32_t kSeparateFeatureTable = 0x2000000;

Name num(int64_t n) { return vyr::core::widen(std::to_string(n)); }

Name admin(const DB_INSTANCE* inst) { return inst ? inst->admin_schema : Name(); }

// owner.name, or the bare name without an owner; an empty owner keeps its dot.
Name owned(const VYRWCHAR* owner, const Name& name) { return owner ? Name(owner) + u"." + name : name; }
// The same, an empty owner giving the bare name.
Name owned_if(const VYRWCHAR* owner, const Name& name) { return owner && owner[0] ? Name(owner) + u"." + name : name; }

void trigger(const char16_t* prefix, int64_t id, int kind, Name* name) {
  static const char16_t* const kKinds[] = {u"_INSERT", u"_DELETE", u"_UPDATE"};
  if (kind < 0 || kind > 2) return;
  *name = prefix + num(id) + kKinds[kind];
}

}  // namespace

Name db_make_admin_table_name(const DB_INSTANCE* inst, std::u16string_view table) {
  return admin(inst) + u"." + Name(table);
}

Name db_make_layer_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"LAYERS"); }
Name db_make_geocol_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"GEOMETRY_COLUMNS"); }
Name db_make_metadata_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"METADATA"); }
Name db_make_locators_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"LOCATORS"); }
Name db_make_rastercolumns_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"RASTER_COLUMNS"); }
Name db_make_srid_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"spatial_references"); }
Name db_make_registration_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"table_registry"); }
Name db_make_process_information_table_name(const DB_INSTANCE* i) {
  return db_make_admin_table_name(i, u"process_information");
}
Name db_make_server_config_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"server_config"); }
Name db_make_version_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"VERSION"); }
Name db_make_xml_tags_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"vyr_xml_tags"); }
Name db_make_xml_index_tags_table_name(const DB_INSTANCE* i) {
  return db_make_admin_table_name(i, u"vyr_xml_index_tags");
}
Name db_make_xml_indexes_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"vyr_xml_indexes"); }
Name db_make_xmlcolumns_table_name(const DB_INSTANCE* i) { return db_make_admin_table_name(i, u"vyr_xml_columns"); }
Name db_make_instances_table_name(const DB_INSTANCE*) { return u"VYR.instances"; }

Name db_make_archives_table_name(const DB_INSTANCE* i) {
  return admin(i).empty() ? Name(u"vyr.VYR_archives") : db_make_admin_table_name(i, u"VYR_archives");
}
Name db_make_layer_stats_table_name(const DB_INSTANCE* i) {
  return !i || i->schema_name.empty() ? Name(u"vyr.vyr_layer_stats") : db_make_admin_table_name(i, u"vyr_layer_stats");
}
Name db_make_versions_table_name(const DB_INSTANCE* i) {
  return !i || i->schema_name.empty() ? Name(u"vyr.versions") : db_make_admin_table_name(i, u"versions");
}
Name db_make_logfile_pool_table_name(const DB_INSTANCE* i) {
  const Name owner = i && !i->schema_name.empty() ? i->schema_name : admin(i);
  return owner + u".VYR_logfile_pool";
}
void db_make_spatial_reference_aux_table_name(const DB_INSTANCE*, Name*) {}

Name db_make_raster_object_name(RasterTable table, int32_t id, std::u16string_view owner) {
  const char16_t* stem = table == RasterTable::raster ? u"VYR_RAS_"
                         : table == RasterTable::band ? u"VYR_BND_"
                         : table == RasterTable::aux  ? u"VYR_AUX_"
                         : table == RasterTable::blocks ? u"VYR_BLK_"
                                                        : u"VYR_RDT_";
  const Name name = stem + num(id);
  return owner.empty() ? name : Name(owner) + u"." + name;
}

Name db_make_adds_table_name(int64_t id, const VYRWCHAR* owner) { return owned(owner, u"A" + num(id)); }
Name db_make_deletes_table_name(int64_t id, const VYRWCHAR* owner) { return owned(owner, u"D" + num(id)); }
void db_make_deletes_index_names(int64_t id, const VYRWCHAR* owner, Name* index, Name* primary_key) {
  if (index) *index = owned(owner, u"D" + num(id) + u"_IDX1");
  if (primary_key) *primary_key = owned(owner, u"D" + num(id) + u"_PK");
}
Name db_make_attr_index_name(int64_t id, const VYRWCHAR* owner) { return owned(owner, u"A" + num(id) + u"_IX1"); }
Name db_make_rowid_index_name(int64_t id, const VYRWCHAR* owner) {
  return owned(owner, u"R" + num(id) + u"_VYR_ROWID_UK");
}
Name db_make_row_lock_table_name(int64_t id, const VYRWCHAR* owner) { return owned(owner, u"L" + num(id)); }
void db_make_mv_trigger_name(int64_t id, int kind, Name* name) { trigger(u"V", id, kind, name); }
void db_make_nvv_trigger_name(int64_t id, int kind, Name* name) { trigger(u"NVV", id, kind, name); }
Name db_make_aincr_sequence_name(int64_t object_id) { return u"SEQ_" + num(object_id); }
Name db_make_aincr_trigger_name(int64_t object_id) { return u"BIFER_" + num(object_id); }

Name db_make_xml_doc_table_name(int64_t id, const VYRWCHAR* owner) { return owned_if(owner, u"vyr_xml_doc" + num(id)); }
Name db_make_xml_idx_table_name(int64_t id, const VYRWCHAR* owner) { return owned_if(owner, u"vyr_xml_idx" + num(id)); }
Name db_make_xml_doc_id_generator_name(int64_t id, const VYRWCHAR* owner) {
  return owned_if(owner, u"xml_doc" + num(id) + u"_id_generator");
}
Name db_make_xml_idx_id_generator_name(int64_t id, const VYRWCHAR* owner) {
  return owned_if(owner, u"xml_idx" + num(id) + u"_id_generator");
}
Name db_make_keyset_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner) {
  return owned_if(owner, u"keyset_" + num(inst ? inst->own_vyr_id : 0));
}
Name db_make_session_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner) {
  return owned_if(owner, u"VYR_session_" + num(db_get_current_vyr_id(inst)));
}
Name db_make_logdata_table_name(DB_INSTANCE* inst, const VYRWCHAR* owner) {
  return owned_if(owner, u"VYR_logdata" + num(db_get_current_vyr_id(inst)) + u"_" +
                             num(inst ? inst->log_standalone_number : 0));
}
Name db_make_logfiles_table_name(const VYRWCHAR* owner) { return Name(owner ? owner : u"") + u".VYR_logfiles"; }
Name db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t pool) {
  const Name table = u"VYR_logpool_" + num(pool);
  if (!inst) return table;
  return (inst->schema_name.empty() ? inst->admin_schema : inst->schema_name) + u"." + table;
}

Name db_make_two_part_name(std::u16string_view owner, std::u16string_view table) {
  return Name(owner) + u"." + Name(table);
}

Name db_layer_make_table_name(const QO_LAYER& layer) { return db_make_two_part_name(layer.owner, layer.table_name); }

Name db_make_feature_table_name_for_layer(const QO_LAYER* layer, bool qualify) {
  if (!layer) return {};
  const bool business = (layer->eflags & kShapesInBusinessTable) && !(layer->eflags & kSeparateFeatureTable);
  const Name table = business ? Name(layer->table_name) : u"F" + num(layer->layer_id);
  return qualify ? db_make_two_part_name(layer->owner, table) : table;
}

Name db_make_feature_table_name(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* layer = nullptr;
  if (inst && DB_layer_get_info(inst, nullptr, layer_id, &layer) == 0 && layer)
    return db_make_feature_table_name_for_layer(layer, true);
  return u"F" + num(layer_id);
}

Name db_make_edit_view_name(std::u16string_view table) { return Name(table.substr(0, 26)) + u"_EVW"; }

Name db_make_adds_index_name(std::u16string_view index) {
  if (index.empty()) return {};
  return Name(index.substr(0, 28)) + u"_a";
}

Name db_make_history_index_name(std::u16string_view index, int64_t registration_id) {
  if (index.empty()) return {};
  return (u"H" + num(registration_id) + u"_" + Name(index)).substr(0, 30);
}

namespace {

constexpr int32_t kLookupNameUnits = 160;

struct LookupBind {
  const char* name;
  std::u16string value;
};

// One row, one column of up to 160 characters, the binds by name.
int32_t lookup_name(DB_INSTANCE* inst, const char16_t* sql, std::vector<LookupBind> binds, Name* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = int32_t(binds.size());
  vya.define_count = 1;
  VYRWCHAR name[kLookupNameUnits + 1] = {};
  sb2 ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, sql);
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, name, sizeof name, SQLT_STR, &ind, nullptr, nullptr);
  for (LookupBind& b : binds)
    if (rc == 0)
      rc = db_vya_bind_by_name(&vya, b.name, b.value.data(), int32_t((b.value.size() + 1) * 2), SQLT_STR, nullptr,
                               nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc == 1403) {
    db_vya_free(&vya);
    return 1403;
  }
  if (rc != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    if (e.code > 0) db_instance_set_dbms_error(inst, &e);
    db_vya_free(&vya);
    return QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  *out = name;
  return 0;
}

}  // namespace

int32_t db_get_spatial_index_name(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view column, Name* out) {
  return lookup_name(inst,
                     u"select upper(substr(atc.column_name,1,6))||'_'||ao.object_id||'_'||atc.column_id||'_SIDX' from "
                     u"user_objects ao, user_tab_columns atc where ao.object_name = atc.table_name and atc.table_name "
                     u"= :table_name and atc.column_name = :column_name",
                     {{":table_name", Name(table)}, {":column_name", Name(column)}}, out);
}

int32_t db_get_sdo_index_table_name(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                                    std::u16string_view column, Name* out) {
  return lookup_name(inst,
                     u"SELECT sdo_index_table FROM all_sdo_index_metadata asim, all_ind_columns aic WHERE "
                     u"asim.sdo_index_owner = aic.index_owner AND asim.sdo_index_name = aic.index_name AND "
                     u"aic.index_owner = :owner AND aic.table_name = :table_name AND column_name = :column_name",
                     {{":owner", db_strip_identifier_quotes(owner)},
                      {":table_name", Name(table)},
                      {":column_name", Name(column)}},
                     out);
}

int32_t db_get_domain_index_name(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table,
                                 std::u16string_view column, Name* out) {
  return lookup_name(inst,
                     u"select ai.index_name from all_indexes ai,all_ind_columns aic where ai.index_name = "
                     u"aic.index_name and ai.owner = aic.index_owner and aic.index_owner = :owner_name and "
                     u"aic.table_name = :table_name and aic.column_name = :column_name and ai.index_type = "
                     u":index_type",
                     {{":owner_name", db_strip_identifier_quotes(owner)},
                      {":table_name", Name(table)},
                      {":column_name", Name(column)},
                      {":index_type", u"DOMAIN"}},
                     out);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// Oracle names objects in two parts: the database is not part of the name. -56 for a
// name longer than an owner, a dot and a table can be.
int DB_table_make_name(const VYRWCHAR*, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  try {
    if (!owner || !table || !out) return QO_INVALID_POINTER;
    const Name name = db_make_two_part_name(owner, table);
    constexpr size_t kLongest = kOwnerPartUnits + 1 + kTablePartUnits;
    if (name.size() > kLongest) return QO_NAME_TOO_LONG;
    vyr::core::wcopy(out, kLongest + 1, name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A table name that is already qualified is kept as stored. A name that does not fit
// the caller's field leaves it empty rather than cut.
void DB_get_qualify_table_name(const QO_LAYER* layer, VYRWCHAR* name) {
  if (!layer || !name) return;
  try {
    const std::u16string_view table(layer->table_name);
    const Name text = db_last_dot_outside_quotes(table) != std::u16string_view::npos ? Name(table)
                                                                                     : db_layer_make_table_name(*layer);
    if (!vyr::core::wcopy_fit(name, DB_REGINFO_TABLE_LEN, text)) name[0] = 0;
  } catch (const std::bad_alloc&) {
    name[0] = 0;
  }
}

}  // extern "C"
