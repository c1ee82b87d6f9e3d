// The engine's PL/SQL packages as the installation loads them from its script files.
#include "catalog/ora_packages.h"

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

constexpr OraPackageItem kAdministration[] = {
    {"vyr_util", 0, 1, 1, 1028},         {"metadata_util", 0, 1, 1, 1005},  {"registry_util", 0, 1, 1, 1015},
    {"pinfo_util", 0, 1, 1, 1016},       {"lock_util", 0, 1, 1, 1011},      {"version_util", 0, 1, 1, 1077},
    {"sref_util", 0, 1, 1, 1003},        {"layers_util", 0, 1, 1, 1020},    {"rastercolumns_util", 0, 1, 1, 1006},
    {"locator_util", 0, 1, 1, 1007},     {"dbtune_util", 0, 1, 1, 1006},    {"version_user_ddl", 0, 1, 1, 1023},
    {"svr_config_util", 0, 1, 1, 1001},  {"xml_util", 0, 1, 1, 1007},       {"logfile_util", 0, 1, 1, 1003},
    {"keyset_util", 0, 1, 1, 1010},      {"archive_util", 0, 1, 1, 1003},   {"layer_stats_util", 0, 1, 1, 1000},
    {"sdo_util", 0, 1, 1, 1004},
};
constexpr OraPackageItem kMasterSchema[] = {{"instances_util", 0, 1, 1, 1003}};
constexpr OraPackageItem kKwxUtil[] = {{"kwx_util", 0, 1, 1, 1005}};

std::string package_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

int32_t package_ddl(DB_INSTANCE* inst, const std::u16string& sql) {
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

}  // namespace

std::span<const OraPackageItem> db_package_items(OraPackageTable table) {
  switch (table) {
    case OraPackageTable::kAdministration: return kAdministration;
    case OraPackageTable::kMasterSchema: return kMasterSchema;
    case OraPackageTable::kKwxUtil: return kKwxUtil;
  }
  return {};
}

bool db_is_master_package(std::string_view name) {
  const std::string n = package_lower(name);
  for (const OraPackageItem& item : kMasterSchema)
    if (n == item.name) return true;
  return false;
}

OraItemRun& db_item_run(DB_INSTANCE* inst, std::string_view name) {
  const std::string n = package_lower(name);
  for (OraItemRun& run : inst->item_runs)
    if (run.name == n) return run;
  inst->item_runs.push_back(OraItemRun{n, 0, 0});
  return inst->item_runs.back();
}

std::string db_script_folder() {
  const char* home = std::getenv("DIZUVEV");
  if (!home || !*home) return {};
  const std::string base = home;
  const std::string folder = base + "/Resources/DatabaseSupport/Oracle/plsql";
  if (validate_path(folder.c_str(), 1) == 0) return folder;
  return base + "/lib";
}

std::u16string db_package_qualified(DB_INSTANCE* inst, std::string_view name) {
  const std::u16string owner = db_is_master_package(name) ? std::u16string(u"VYR") : inst->admin_schema;
  return owner + u"." + vyr::core::widen(std::string(name).c_str());
}

uint16_t db_package_release_get(DB_INSTANCE* inst, std::string_view package) {
  if (!inst) return 0;
  const std::u16string sql = u"BEGIN /* Wendal plsql */ :package_release := " + db_package_qualified(inst, package) +
                             u".C_package_release; END;";
  uint16_t release = 0;
  DB_OCI_ERROR e;
  if (db_plsql_release_read(inst, sql, ":package_release", &release, &e) != 0) {
    // A package not there yet is what a new installation finds; a server only asks.
    if (e.code == 6550 && inst->server_process) return 0;
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_stored_procedures_exists OCI Execute error (%d) when executing %s package.\n",
                     e.code, std::string(package).c_str());
    return 0;
  }
  return release;
}

int32_t db_plsql_release_read(DB_INSTANCE* inst, const std::u16string& sql, const char* marker, uint16_t* release,
                              DB_OCI_ERROR* error) {
  *release = 0;
  int16_t ind = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, marker, release, sizeof *release, SQLT_UIN, &ind, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc != 0) {
    db_vya_get_error(error, &vya);
    db_vya_free(&vya);
    *release = 0;
    return rc;
  }
  db_vya_free(&vya);
  if (ind == -1) *release = 0;
  return 0;
}

void strip_carriage_returns(std::string& text) { text.erase(std::remove(text.begin(), text.end(), '\r'), text.end()); }

std::u16string db_script_text(std::string text, const std::u16string& owner) {
  strip_carriage_returns(text);
  const std::string& cleaned = text;
  const std::string schema = vyr::core::narrow(owner.c_str());
  std::string out;
  out.reserve(cleaned.size());
  for (size_t i = 0; i < cleaned.size();) {
    if (cleaned.compare(i, 3, "&1.") == 0) {
      out += schema;
      i += 3;
    } else {
      out += cleaned[i++];
    }
  }
  // The SQL*Plus end line: the text stops before a "/" that starts a line.
  const size_t slash = out.rfind('/');
  if (slash != std::string::npos && slash > 0 && static_cast<unsigned char>(out[slash - 1]) < 0x20)
    out.resize(slash);
  return vyr::core::widen(out.c_str());
}

int32_t db_script_execute(DB_INSTANCE* inst, const std::string& path) {
  if (!inst) return QO_INVALID_POINTER;
  // The owner goes into the script's text: only a plain name does.
  if (db_ddl_name_check(inst->admin_schema) != 0 || inst->admin_schema.find(u'"') != std::u16string::npos)
    return QO_INVALID_PARAM_VALUE;
  std::ifstream in(path, std::ios::binary);
  if (!in) return QO_TEMP_FILE_WRITE;
  std::string text;
  try {
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return QO_TEMP_FILE_WRITE;
    text = all.str();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (text.empty()) return QO_TEMP_FILE_WRITE;
  const std::u16string sql = db_script_text(std::move(text), inst->admin_schema);
  return db_execute_immediate(inst, sql.c_str(), 1, kExecDefault);
}

int32_t db_packages_install(DB_INSTANCE* inst, OraPackageTable table) {
  if (!inst) return QO_INVALID_POINTER;
  const std::string folder = db_script_folder();
  for (const OraPackageItem& item : db_package_items(table)) {
    OraItemRun& run = db_item_run(inst, item.name);
    const std::u16string qualified = db_package_qualified(inst, item.name);
    if (run.installed < item.expected) {
      std::string file = folder + "/" + item.name + ".sps";
      int32_t rc = folder.empty() ? QO_TEMP_FILE_WRITE : db_script_execute(inst, file);
      if (rc == 0 && item.has_body) {
        file = folder + "/" + item.name + ".spb";
        rc = db_script_execute(inst, file);
      }
      if (rc != 0) {
        if (rc == QO_TEMP_FILE_WRITE)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "Unable to load package %s, file %s not found or badly formatted.\n", item.name,
                           file.c_str());
        else if (rc == QO_OUT_OF_MEMORY)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "Unable to load package %s, Unable to allocate sufficient memory.\n", item.name);
        else
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "Unable to load package %s, underlying DBMS error encountered.\n", item.name);
        // A rerun starts the package from nothing; the load's error is the one kept.
        const DB_XERR kept = inst->common.xerr;
        db_execute_immediate(inst, (u"DROP PACKAGE " + qualified).c_str(), 0, kExecEndsTransaction);
        inst->common.xerr = kept;
        return rc;
      }
      run.installed = db_package_release_get(inst, item.name);
      if (run.installed != item.expected) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING!! Release %u of package %s found, release %u expected.\n",
                         unsigned(run.installed), item.name, unsigned(item.expected));
        return QO_RELEASE_TABLE_INVALID;
      }
      // Executing the package is all a peer needs: no grant option.
      if (item.grant && package_ddl(inst, u"GRANT EXECUTE ON " + qualified + u" TO PUBLIC") != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "WARNING: unable to make package %s accessible to PUBLIC -- manual action required!\n",
                         item.name);
        return QO_DB_IO_ERROR;
      }
      run.recompile = 0;
    } else if (run.recompile) {
      if (package_ddl(inst, u"ALTER PACKAGE " + qualified + u" COMPILE") != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING: package %s did not compile!\n", item.name);
        return QO_DB_IO_ERROR;
      }
      run.recompile = 0;
    }
  }
  return 0;
}

}  // namespace vyr::ora
