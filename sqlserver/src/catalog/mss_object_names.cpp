#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"

#include <unistd.h>

#include <new>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "vyr/archive_record.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

namespace {

constexpr std::u16string_view kFallbackOwner = u"vyr";

Name id_text(int64_t n) { return vyr::core::widen(std::to_string(n)); }

bool has_text(const VYRWCHAR* s) { return s && s[0]; }

Name wide_text(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : Name(); }

Name join_dotted(std::u16string_view a, std::u16string_view b) {
  Name out(a);
  out += u'.';
  out += b;
  return out;
}

// <admin database>.<owner>.<object>, or vyr.vyr.<object> without an admin owner.
Name pooled_admin_object(const DB_INSTANCE* inst, std::u16string_view object) {
  if (inst->admin_schema[0]) return join_dotted(join_dotted(wide_text(inst->admin_database), wide_text(inst->admin_schema)), object);
  return join_dotted(join_dotted(kFallbackOwner, kFallbackOwner), object);
}

// "x<n>", "<owner>.x<n>" or "<database>.<owner>.x<n>" by what is given.
Name object_of_owner(const VYRWCHAR* database, const VYRWCHAR* owner, std::u16string_view object) {
  if (!has_text(owner)) return Name(object);
  if (has_text(database)) return join_dotted(join_dotted(wide_text(database), wide_text(owner)), object);
  return join_dotted(wide_text(owner), object);
}

// i<n><suffix>, behind "<database>.<owner>." when the database is given, else "<owner>.".
Name ids_procedure(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id,
                   std::u16string_view suffix) {
  Name object = u"i" + id_text(registration_id) + Name(suffix);
  if (has_text(database)) return join_dotted(join_dotted(wide_text(database), wide_text(owner)), object);
  return has_text(owner) ? join_dotted(wide_text(owner), object) : object;
}

Name admin_database_table(const DB_INSTANCE* inst, const VYRWCHAR* owner, std::u16string_view object) {
  if (!owner) return Name(object);
  return join_dotted(join_dotted(wide_text(inst->admin_database), wide_text(owner)), object);
}

// The adds and deletes tables: the registration's own database and owner when the
// server knows the registration, else what the caller gives.
Name registration_side_table(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                          const VYRWCHAR* owner, char16_t letter) {
  Name bare = Name(1, letter) + id_text(registration_id);
  if (inst && inst->common.hooks.registration_by_id_hook) {
    DB_REGINFO reg{};
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    if (h.registration_by_id_hook(h.server_context, registration_id, &reg) == 0) {
      Name db = reg.database_name[0] ? wide_text(reg.database_name) : db_current_database_name(inst);
      return join_dotted(join_dotted(db, wide_text(reg.owner)), bare);
    }
  }
  if (!has_text(owner)) return bare;
  Name db = has_text(database) ? wide_text(database) : inst ? db_current_database_name(inst) : Name();
  if (db.empty()) return join_dotted(wide_text(owner), bare);
  return join_dotted(join_dotted(db, wide_text(owner)), bare);
}

// A layer's own tables: qualified by the layer's record, bare when the layer is not found.
Name layer_storage_table(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id, char16_t letter) {
  Name bare = Name(1, letter) + id_text(layer_id);
  QO_LAYER* layer = nullptr;
  if (inst && DB_layer_get_info(inst, stream, layer_id, &layer) == 0 && layer)
    return join_dotted(join_dotted(wide_text(layer->database_name), wide_text(layer->owner)), bare);
  return bare;
}

Name raster_side_table(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id, std::u16string_view prefix) {
  Name bare = Name(prefix) + id_text(id);
  QO_RASTERCOLUMN column{};
  if (inst && DB_rastercolumn_get_info_by_id(inst, stream, id, &column) == 0)
    return join_dotted(join_dotted(wide_text(column.database_name), wide_text(column.owner)), bare);
  return bare;
}

Name index_twin_name(std::u16string_view index, std::u16string_view suffix) {
  if (index.empty()) return Name();
  return Name(index.substr(0, 28)) + Name(suffix);
}

bool view_trigger_name(std::u16string_view prefix, int64_t registration_id, int kind,
                  const std::u16string_view (&suffixes)[3], Name* out) {
  if (kind < 0 || kind > 2) return false;
  *out = Name(prefix) + id_text(registration_id) + Name(suffixes[kind]);
  return true;
}

}  // namespace

Name db_make_admin_object_name(const DB_INSTANCE* inst, std::u16string_view object) {
  return db_make_systab_name(inst, object);
}

Name db_make_admin_object_name_or_bare(const DB_INSTANCE* inst, std::u16string_view object) {
  return inst ? db_make_admin_object_name(inst, object) : Name(object);
}

#define VYR_MSS_ADMIN_TABLE(builder, object) \
  Name builder(const DB_INSTANCE* inst) { return db_make_admin_object_name(inst, u"" object); }
#define VYR_MSS_ADMIN_TABLE_OR_BARE(builder, object) \
  Name builder(const DB_INSTANCE* inst) { return db_make_admin_object_name_or_bare(inst, u"" object); }

VYR_MSS_ADMIN_TABLE(db_make_layer_table_name, "VYR_layers")
VYR_MSS_ADMIN_TABLE(db_make_geocol_table_name, "VYR_geometry_columns")
VYR_MSS_ADMIN_TABLE(db_make_metadata_table_name, "VYR_metadata")
VYR_MSS_ADMIN_TABLE(db_make_locators_table_name, "VYR_locators")
VYR_MSS_ADMIN_TABLE(db_make_rastercolumns_table_name, "VYR_raster_columns")
VYR_MSS_ADMIN_TABLE(db_make_srid_table_name, "VYR_spatial_references")
VYR_MSS_ADMIN_TABLE(db_make_registration_table_name, "VYR_table_registry")
VYR_MSS_ADMIN_TABLE(db_make_version_table_name, "VYR_version")
VYR_MSS_ADMIN_TABLE(db_make_dbtune_table_name, "VYR_dbtune")
VYR_MSS_ADMIN_TABLE(db_make_object_ids_table_name, "VYR_object_ids")
VYR_MSS_ADMIN_TABLE(db_make_layer_locks_table_name, "VYR_layer_locks")
VYR_MSS_ADMIN_TABLE(db_make_object_locks_table_name, "VYR_object_locks")
VYR_MSS_ADMIN_TABLE(db_make_state_locks_table_name, "VYR_state_locks")
VYR_MSS_ADMIN_TABLE(db_make_table_locks_table_name, "VYR_table_locks")
VYR_MSS_ADMIN_TABLE(db_make_tables_modified_table_name, "VYR_tables_modified")
VYR_MSS_ADMIN_TABLE(db_make_compress_log_table_name, "VYR_compress_log")
VYR_MSS_ADMIN_TABLE(db_make_lineages_modified_table_name, "VYR_lineages_modified")
VYR_MSS_ADMIN_TABLE(db_make_xml_tags_table_name, "VYR_xml_tags")
VYR_MSS_ADMIN_TABLE(db_make_xml_index_tags_table_name, "VYR_xml_index_tags")
VYR_MSS_ADMIN_TABLE(db_make_xml_indexes_table_name, "VYR_xml_indexes")
VYR_MSS_ADMIN_TABLE(db_make_column_registry_table_name, "VYR_column_registry")
VYR_MSS_ADMIN_TABLE(db_make_server_config_table_name, "VYR_server_config")
VYR_MSS_ADMIN_TABLE(db_make_kwx_tables_last_modified_table_name, "KWX_tables_last_modified")
VYR_MSS_ADMIN_TABLE(db_make_layer_stats_table_name, "VYR_layer_stats")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_st_geometry_columns_table_name, "ST_GEOMETRY_COLUMNS")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_st_spatial_reference_systems_table_name, "ST_SPATIAL_REFERENCE_SYSTEMS")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_mvtables_modified_table_name, "VYR_mvtables_modified")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_states_table_name, "VYR_states")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_state_lineages_table_name, "VYR_state_lineages")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_versions_table_name, "VYR_versions")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_get_primary_oid_function_name, "VYR_get_primary_oid")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_process_information_table_name, "VYR_process_information")
VYR_MSS_ADMIN_TABLE_OR_BARE(db_make_xmlcolumns_table_name, "VYR_xml_columns")

#undef VYR_MSS_ADMIN_TABLE
#undef VYR_MSS_ADMIN_TABLE_OR_BARE

Name db_make_logfile_pool_table_name(const DB_INSTANCE* inst) { return pooled_admin_object(inst, u"VYR_logfile_pool"); }
Name db_make_archives_table_name(const DB_INSTANCE* inst) { return pooled_admin_object(inst, u"VYR_archives"); }
Name db_make_get_permissions_function_name(const DB_INSTANCE* inst) {
  return pooled_admin_object(inst, u"VYR_get_permissions");
}
Name db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t pool) {
  Name object = u"VYR_logpool_" + id_text(pool);
  return inst ? pooled_admin_object(inst, object) : object;
}

Name db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name, int form) {
  return form == 1 ? db_make_systab_name(inst, name) : db_make_vyr_object_name(inst, name);
}

Name db_make_logfiles_table_name(const DB_INSTANCE* inst, std::u16string_view owner) {
  return join_dotted(join_dotted(wide_text(inst->admin_database), owner), u"VYR_logfiles");
}

Name db_make_trace_session_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner) {
  return admin_database_table(inst, owner, u"WENDAL_trace_session");
}

Name db_make_sql_trace_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner) {
  return admin_database_table(inst, owner, u"WENDAL_sql_trace");
}

Name db_make_logfile_data_table_name(const DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, const VYRWCHAR* owner) {
  // A temporary table is stored under its bare name, in the data-table field (the table
  // name is the registered table's, never the one holding the ids).
  if (log && (log->flags & 0x40)) return wide_text(log->data_table);
  if (log && (log->flags & 0x30))
    return join_dotted(join_dotted(wide_text(log->data_db), wide_text(log->data_owner)), wide_text(log->data_table));
  if (has_text(owner)) return admin_database_table(inst, owner, u"VYR_logfile_data");
  return u"VYR_logfile_data";
}

Name db_make_session_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner, bool temporary) {
  Name id = id_text(db_get_current_vyr_id(inst));
  if (temporary) {
    Name object = u"##VYR_session" + id + u"_" + id_text(inst->admin_database_id);
    return has_text(owner) ? join_dotted(wide_text(owner), object) : object;
  }
  Name object = u"VYR_session" + id;
  return has_text(owner) ? admin_database_table(inst, owner, object) : object;
}

Name db_make_logdata_table_name(const DB_INSTANCE* inst, const VYRWCHAR* owner, bool temporary) {
  Name ids = id_text(inst->vyr_id) + u"_" + id_text(inst->logdata_count);
  if (temporary) {
    Name object = u"##VYR_logdata" + ids;
    return has_text(owner) ? join_dotted(wide_text(owner), object) : object;
  }
  Name object = u"VYR_logdata" + ids;
  return has_text(owner) ? admin_database_table(inst, owner, object) : object;
}

Name db_make_layer_user_table_name(const QO_LAYER& layer) {
  return db_make_three_part_name(wide_text(layer.database_name), wide_text(layer.owner), wide_text(layer.table_name));
}

Name db_make_three_part_name(std::u16string_view database, std::u16string_view owner, std::u16string_view table) {
  return join_dotted(join_dotted(database, owner), table);
}

Name db_make_table_name(const VYRWCHAR* database, std::u16string_view owner, std::u16string_view table) {
  if (has_text(database)) return db_make_three_part_name(wide_text(database), owner, table);
  return join_dotted(owner, table);
}

namespace {

Name storage_table_of_layer(const QO_LAYER* layer, char16_t letter, bool qualify) {
  if (!layer) return Name();
  Name bare = Name(1, letter) + id_text(layer->layer_id);
  if (!qualify) return bare;
  return join_dotted(join_dotted(wide_text(layer->database_name), wide_text(layer->owner)), bare);
}

}  // namespace

Name db_make_feature_table_name_for_layer(const QO_LAYER* layer, bool qualify) {
  return storage_table_of_layer(layer, u'f', qualify);
}

Name db_make_spix_table_name_for_layer(const QO_LAYER* layer, bool qualify) {
  return storage_table_of_layer(layer, u's', qualify);
}

Name db_make_feature_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id) {
  return layer_storage_table(inst, stream, layer_id, u'f');
}

Name db_make_spix_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t layer_id) {
  return layer_storage_table(inst, stream, layer_id, u's');
}

Name db_make_geometry_table_name(int32_t layer_id, const VYRWCHAR* database, const VYRWCHAR* owner) {
  return object_of_owner(database, owner, u"VYR_GEOMETRY" + id_text(layer_id));
}

Name db_make_adds_table_name(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                             const VYRWCHAR* owner) {
  return registration_side_table(inst, registration_id, database, owner, u'a');
}

Name db_make_deletes_table_name(DB_INSTANCE* inst, int64_t registration_id, const VYRWCHAR* database,
                                const VYRWCHAR* owner) {
  return registration_side_table(inst, registration_id, database, owner, u'd');
}

Name db_make_ids_table_name(int64_t registration_id, const VYRWCHAR* database, const VYRWCHAR* owner) {
  return object_of_owner(database, owner, u"i" + id_text(registration_id));
}

Name db_make_get_ids_procedure_name(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id) {
  return ids_procedure(database, owner, registration_id, u"_get_ids");
}

Name db_make_return_ids_procedure_name(const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id) {
  return ids_procedure(database, owner, registration_id, u"_return_ids");
}

Name db_make_rowid_index_name(int64_t registration_id, const VYRWCHAR* owner) {
  Name object = u"R" + id_text(registration_id) + u"_VYR_ROWID_UK";
  return owner ? join_dotted(wide_text(owner), object) : object;
}

Name db_make_xml_doc_table_name(int32_t xml_column_id, const VYRWCHAR* database, const VYRWCHAR* owner) {
  return object_of_owner(database, owner, u"vyr_xml_doc" + id_text(xml_column_id));
}

Name db_make_xml_idx_table_name(int32_t xml_column_id, const VYRWCHAR* database, const VYRWCHAR* owner) {
  return object_of_owner(database, owner, u"vyr_xml_idx" + id_text(xml_column_id));
}

int db_make_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* registration, Name* out) {
  if (!inst || !registration || !out) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook) return QO_OPERATION_NOT_AVAILABLE;
  Name table = db_make_table_name(registration->database_name, wide_text(registration->owner),
                                  wide_text(registration->table_name));
  DB_ARCHIVE_INFO info{};
  if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &info)) return rc;
  size_t n = 0;
  while (n < DB_ARCHIVE_TABLE_LEN && info.history_table_name[n]) ++n;
  out->assign(info.history_table_name, n);
  return 0;
}

Name db_make_raster_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return raster_side_table(inst, stream, id, u"VYR_ras_");
}
Name db_make_rasterband_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return raster_side_table(inst, stream, id, u"VYR_bnd_");
}
Name db_make_raster_aux_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return raster_side_table(inst, stream, id, u"VYR_aux_");
}
Name db_make_raster_blocks_table_name(DB_INSTANCE* inst, DB_STREAM* stream, int32_t id) {
  return raster_side_table(inst, stream, id, u"VYR_blk_");
}

Name db_make_keyset_table_name(const DB_INSTANCE* inst) {
  Name object = u"keyset_" + id_text(inst->vyr_id) + u"_" + wide_text(inst->admin_database);
  return inst->azure ? object : u"##" + object;
}

Name db_make_diff_table_name(const DB_INSTANCE* inst) {
  Name object = u"DIFF_" + id_text(getpid()) + u"_" + id_text(inst->vyr_id) + u"_" + wide_text(inst->admin_database);
  return inst->azure ? object : u"##" + object;
}

Name db_make_temp_table_name(DB_INSTANCE* inst, bool qualify) {
  Name prefix;
  if (qualify) {
    Name user = wide_text(inst->user_at_connect);
    if (user.empty()) {
      VYRWCHAR current[MSS_NAME_LEN] = {};
      DB_instance_get_current_user(inst, current);
      user = wide_text(current);
    }
    prefix = inst->azure ? user + u"." : u"tempdb." + user + u".";
  }
  return prefix + u"##VYR_" + id_text(getpid()) + u"_" + id_text(inst->vyr_id) + u"_" + wide_text(inst->admin_database);
}

Name db_make_adds_index_name(std::u16string_view index) { return index_twin_name(index, u"_a"); }
Name db_make_history_index_name(std::u16string_view index) { return index_twin_name(index, u"_h"); }
Name db_make_edit_view_name(std::u16string_view name) { return Name(name.substr(0, 124)) + u"_EVW"; }

bool db_make_mv_trigger_name(int64_t registration_id, int kind, Name* out) {
  static constexpr std::u16string_view kinds[3] = {u"_insert", u"_delete", u"_update"};
  return view_trigger_name(u"v", registration_id, kind, kinds, out);
}

bool db_make_nvv_trigger_name(int64_t registration_id, int kind, Name* out) {
  static constexpr std::u16string_view kinds[3] = {u"_INSERT", u"_DELETE", u"_UPDATE"};
  return view_trigger_name(u"NVV", registration_id, kind, kinds, out);
}

Name db_escape_quotes(std::u16string_view value) {
  Name out;
  out.reserve(value.size() + 2);
  for (char16_t c : value) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  return out;
}

Name db_unquote_name(std::u16string_view name) {
  // Only a matching pair goes: a name that merely starts with a quote keeps its last character.
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') return Name(name.substr(1, name.size() - 2));
  return Name(name);
}

int db_check_table_name(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (int rc = DB_check_identifier(inst, name)) return rc;
  for (const VYRWCHAR* p = name; p && *p; ++p)
    if (*p == u'.') return QO_INVALID_NAME;
  return 0;
}

Name db_make_spatial_reference_aux_table_name(const DB_INSTANCE*) { return Name(); }

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_table_make_name(const VYRWCHAR* database, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  try {
    if (!owner || !table || !out) return QO_INVALID_POINTER;
    Name name = db_make_table_name(database, vyr::core::wstr(owner), vyr::core::wstr(table));
    // Three parts of the DBMS's longest names and their dots.
    constexpr size_t kLongest = 32 + 32 + 160 + 2;
    if (name.size() > kLongest) return QO_NAME_TOO_LONG;
    vyr::core::wcopy(out, kLongest + 1, name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A letter or '_' first, then letters, digits, '#', '$', '@', '_' or '.'; a null or
// empty name passes.
int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name || !name[0]) return 0;
  auto letter = [](VYRWCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7f; };
  if (!letter(name[0]) && name[0] != u'_') return QO_INVALID_NAME;
  for (const VYRWCHAR* p = name + 1; *p; ++p) {
    VYRWCHAR c = *p;
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'#' && c != u'$' && c != u'@' && c != u'_' && c != u'.')
      return QO_INVALID_NAME;
  }
  return 0;
}

}  // extern "C"
