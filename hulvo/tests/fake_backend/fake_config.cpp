// Fake DBTUNE, server-configuration and table-maintenance exports. Each call is logged
// with its arguments; its result is the setting of its name.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/layer_record.h>
#include <vyr/core/wstring.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

std::string narrow_name(const VYRWCHAR* w) {
  if (!w) return "(null)";
  char s[2048] = {};
  MUB_wstrtoUTF8(s, sizeof s, w, -1);
  return s;
}

int log_config_call(const std::string& call, const char* fn, DB_INSTANCE* inst) {
  record(call);
  int rc = result(fn);
  if (rc != 0 && inst) inst->common.xerr.code = rc;
  return rc;
}

// Names "a,b,c" of a setting as a heap array.
void names_of(const std::string& csv, VYRWCHAR*** out, int32_t* count) {
  std::vector<std::string> v;
  size_t at = 0;
  while (!csv.empty() && at <= csv.size()) {
    size_t comma = csv.find(',', at);
    v.push_back(csv.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  *count = static_cast<int32_t>(v.size());
  *out = v.empty() ? nullptr : static_cast<VYRWCHAR**>(std::calloc(v.size(), sizeof(VYRWCHAR*)));
  for (size_t i = 0; i < v.size(); ++i) (*out)[i] = vyr::core::wdup(vyr::core::widen(v[i]));
}

}  // namespace

extern "C" {

// One keyword DEFAULTS with the parameters B_STORAGE "" and A_INDEX_USER "WITH (FILLFACTOR = 75)".
VYR_EXPORT int DB_dbtune_get_list(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                                  DBTUNE_KEYWORD_INFO*** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  int rc = log_config_call("DB_dbtune_get_list " + narrow_name(keyword) + " " + narrow_name(parameter), "DB_dbtune_get_list", inst);
  if (rc != 0) return rc;
  void* block = std::calloc(1, sizeof(DBTUNE_KEYWORD_INFO*) + sizeof(DBTUNE_KEYWORD_INFO));
  auto** l = static_cast<DBTUNE_KEYWORD_INFO**>(block);
  l[0] = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(l + 1);
  set_wide(l[0]->keyword, DBTUNE_NAME_LEN, "DEFAULTS");
  l[0]->num_parameters = 2;
  l[0]->parameters = static_cast<DBTUNE_PARAM_INFO*>(std::calloc(2, sizeof(DBTUNE_PARAM_INFO)));
  set_wide(l[0]->parameters[0].parameter_name, DBTUNE_NAME_LEN, "B_STORAGE");
  l[0]->parameters[0].config_string = vyr::core::wdup(vyr::core::widen(""));
  set_wide(l[0]->parameters[1].parameter_name, DBTUNE_NAME_LEN, "A_INDEX_USER");
  l[0]->parameters[1].config_string = vyr::core::wdup(vyr::core::widen("WITH (FILLFACTOR = 75)"));
  *list = l;
  *count = 1;
  return 0;
}
// "dbtune_keywords" (DEFAULTS,B_ONLY); a failure still hands the list back.
VYR_EXPORT int DB_dbtune_get_keywords(DB_INSTANCE* inst, VYRWCHAR*** names, int32_t* count) {
  int rc = log_config_call("DB_dbtune_get_keywords", "DB_dbtune_get_keywords", inst);
  names_of(text("dbtune_keywords", "DEFAULTS,B_ONLY"), names, count);
  return rc;
}
VYR_EXPORT int DB_dbtune_get_parameters(DB_INSTANCE* inst, VYRWCHAR*** names, int32_t* count) {
  int rc = log_config_call("DB_dbtune_get_parameters", "DB_dbtune_get_parameters", inst);
  names_of(text("dbtune_parameters", "B_STORAGE,A_INDEX_USER,B_WITH_OIDS"), names, count);
  return rc;
}
// A failure names the first row as the one that failed.
VYR_EXPORT int DB_dbtune_insert(DB_INSTANCE* inst, DBTUNE_KEYWORD_INFO** records, int32_t count, int32_t complete,
                                DBTUNE_ERROR_INFO* error) {
  std::string call = "DB_dbtune_insert " + std::to_string(count) + " " + std::to_string(complete);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = 0; j < records[i]->num_parameters; ++j)
      call += " " + narrow_name(records[i]->keyword) + ":" + narrow_name(records[i]->parameters[j].parameter_name) + "=" +
              narrow_name(records[i]->parameters[j].config_string);
  int rc = log_config_call(call, "DB_dbtune_insert", inst);
  if (rc != 0 && count > 0 && records[0]->num_parameters > 0) {
    std::memcpy(error->keyword, records[0]->keyword, sizeof error->keyword);
    std::memcpy(error->parameter_name, records[0]->parameters[0].parameter_name, sizeof error->parameter_name);
    set_wide(error->config_string, DBTUNE_ERROR_CONFIG_LEN, "rejected");
  }
  return rc;
}
VYR_EXPORT int DB_dbtune_delete_data(DB_INSTANCE* inst, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  return log_config_call("DB_dbtune_delete_data " + narrow_name(keyword) + " " + narrow_name(parameter), "DB_dbtune_delete_data", inst);
}
VYR_EXPORT int DB_instance_import_dbtune(DB_INSTANCE* inst, const VYRWCHAR* file, int32_t options) {
  return log_config_call("DB_instance_import_dbtune " + narrow_name(file) + " " + std::to_string(options), "DB_instance_import_dbtune",
                inst);
}
// A failure names MAXBLOBSIZE with the text "svr_config_fail_text" (empty by default) and 77.
VYR_EXPORT int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                                 SERVER_CONFIG_PROPERTY* failed) {
  int rc = log_config_call("DB_instance_load_svr_config_table " + std::to_string(cfg->connections) + " " +
                      std::to_string(cfg->maxblobsize),
                  "DB_instance_load_svr_config_table", inst);
  if (rc != 0) {
    set_wide(failed->name, 32, "MAXBLOBSIZE");
    set_wide(failed->char_value, 512, text("svr_config_fail_text", ""));
    failed->numeric_value = 77;
  }
  return rc;
}
VYR_EXPORT int DB_table_rebuild_index(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                                      const DB_REGINFO* registration) {
  return log_config_call("DB_table_rebuild_index " + narrow_name(table) + " " + std::to_string(mask) + " " +
                    narrow_name(registration->table_name) + " " + std::to_string(registration->registration_id),
                "DB_table_rebuild_index", inst);
}

VYR_EXPORT int DB_layer_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                        const VYRWCHAR* keyword) {
  return log_config_call("DB_layer_migrate_storage " + narrow_name(table) + " " + narrow_name(column) + " " + narrow_name(keyword),
                "DB_layer_migrate_storage", inst);
}
VYR_EXPORT int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO*, int32_t) {
  return log_config_call("DB_layer_set_load_only_mode " + std::to_string(layer->layer_id), "DB_layer_set_load_only_mode", inst);
}
VYR_EXPORT int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO*, int32_t) {
  return log_config_call("DB_layer_set_normal_io_mode " + std::to_string(layer->layer_id), "DB_layer_set_normal_io_mode", inst);
}

// "binary_storage_flag", "binary_attributes_converted" and "binary_features_converted"
// answer the layer conversion.
VYR_EXPORT int DB_convert_binary_layer(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t direction,
                                       int32_t* storage_flag, const DB_REGINFO* registration,
                                       int32_t* attributes_converted, int32_t* features_converted) {
  *storage_flag = static_cast<int32_t>(num("binary_storage_flag", 0x10000000));
  *attributes_converted = static_cast<int32_t>(num("binary_attributes_converted", 1));
  *features_converted = static_cast<int32_t>(num("binary_features_converted", 1));
  return log_config_call("DB_convert_binary_layer " + std::to_string(layer->layer_id) + " " + std::to_string(direction) + " " +
                    std::to_string(registration->registration_id),
                "DB_convert_binary_layer", inst);
}
VYR_EXPORT int DB_convert_binary_table(DB_INSTANCE* inst, void*, int32_t direction, const DB_REGINFO* registration) {
  return log_config_call("DB_convert_binary_table " + std::to_string(direction) + " " +
                    std::to_string(registration->registration_id),
                "DB_convert_binary_table", inst);
}
VYR_EXPORT int DB_table_migrate_attribute_binary_storage(DB_INSTANCE* inst, const VYRWCHAR* table,
                                                         const VYRWCHAR* column, const VYRWCHAR* keyword) {
  return log_config_call("DB_table_migrate_attribute_binary_storage " + narrow_name(table) + " " + narrow_name(column) + " " + narrow_name(keyword),
                "DB_table_migrate_attribute_binary_storage", inst);
}
VYR_EXPORT int DB_rastercolumn_migrate_storage(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                               const VYRWCHAR* keyword) {
  return log_config_call("DB_rastercolumn_migrate_storage " + narrow_name(table) + " " + narrow_name(column) + " " + narrow_name(keyword),
                "DB_rastercolumn_migrate_storage", inst);
}
VYR_EXPORT int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                             const VYRWCHAR* column) {
  return log_config_call("DB_table_populate_uuid_column " + std::to_string(registration->registration_id) + " " + narrow_name(column),
                "DB_table_populate_uuid_column", inst);
}
VYR_EXPORT int DB_stream_set_invalidshape_mode(DB_STREAM*, int32_t mode) {
  return log_config_call("DB_stream_set_invalidshape_mode " + std::to_string(mode), "DB_stream_set_invalidshape_mode", nullptr);
}

}  // extern "C"
