// Whether the ST_Geometry type of the master schema VYR must be installed, upgraded or
// only have its SRID metadata repaired: the test sets the instance's work flags, which
// the type's create operations consume.
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_packages.h"
#include "instance/ora_install.h"
#include "layers/ora_stgeom_coordsys.h"
#include "layers/ora_stgeom_layer.h"
#include "layers/ora_stgeom_metadata.h"
#include "layers/ora_stgeom_operators.h"
#include "layers/ora_stgeom_upgrade.h"
#include "spatial_ref/ora_stgeom_srid0.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

// The answer of a release read that failed for another reason than a missing object.
constexpr uint16_t kReleaseUnreadable = 65485;

// The type's packages and types in their load order, with the release each carries. A
// "_body" item is the body of the type before it.
constexpr OraPackageItem kStgeomItems[] = {
    {"st_geometry_shapelib_pkg", 0, 1, 1, 1112}, {"st_type_user", 0, 1, 1, 1001},
    {"st_type_util", 0, 1, 1, 1113},            {"st_geom_util", 0, 1, 1, 1119},
    {"st_geom_cols_util", 0, 1, 1, 1013},       {"st_spref_util", 0, 1, 1, 1005},
    {"st_cref_util", 0, 1, 1, 1001},            {"st_geometry", 1, 0, 1, 1007},
    {"st_geometry_body", 1, 1, 1, 1112},        {"spx_util", 0, 1, 1, 1171},
    {"st_type_export", 0, 1, 1, 1018},          {"st_point", 1, 0, 1, 1001},
    {"st_point_body", 1, 1, 1, 1007},           {"st_curve", 1, 0, 1, 1001},
    {"st_curve_body", 1, 1, 1, 1007},           {"st_surface", 1, 0, 1, 1001},
    {"st_surface_body", 1, 1, 1, 1007},         {"st_geomcollection", 1, 0, 1, 1001},
    {"st_geomcollection_body", 1, 1, 1, 1007},  {"st_linestring", 1, 0, 1, 1001},
    {"st_linestring_body", 1, 1, 1, 1007},      {"st_polygon", 1, 0, 1, 1001},
    {"st_polygon_body", 1, 1, 1, 1007},         {"st_multipoint", 1, 0, 1, 1001},
    {"st_multipoint_body", 1, 1, 1, 1008},      {"st_multicurve", 1, 0, 1, 1001},
    {"st_multicurve_body", 1, 1, 1, 1007},      {"st_multisurface", 1, 0, 1, 1001},
    {"st_multisurface_body", 1, 1, 1, 1007},    {"st_multilinestring", 1, 0, 1, 1001},
    {"st_multilinestring_body", 1, 1, 1, 1007}, {"st_multipolygon", 1, 0, 1, 1001},
    {"st_multipolygon_body", 1, 1, 1, 1007},    {"st_pointfromtext", 1, 0, 1, 1001},
    {"st_pointfromtext_body", 1, 1, 1, 1007},   {"st_mpointfromtext", 1, 0, 1, 1001},
    {"st_mpointfromtext_body", 1, 1, 1, 1007},  {"st_linefromtext", 1, 0, 1, 1001},
    {"st_linefromtext_body", 1, 1, 1, 1007},    {"st_mlinefromtext", 1, 0, 1, 1001},
    {"st_mlinefromtext_body", 1, 1, 1, 1007},   {"st_polyfromtext", 1, 0, 1, 1001},
    {"st_polyfromtext_body", 1, 1, 1, 1007},    {"st_mpolyfromtext", 1, 0, 1, 1001},
    {"st_mpolyfromtext_body", 1, 1, 1, 1007},   {"st_geomfromtext", 1, 0, 1, 1001},
    {"st_geomfromtext_body", 1, 1, 1, 1007},    {"st_domain_operators", 0, 1, 1, 1003},
    {"st_relation_operators", 0, 1, 1, 1017},   {"st_geometry_operators", 0, 1, 1, 1127},
    {"st_domain_methods", 1, 0, 1, 1001},       {"st_domain_methods_body", 1, 1, 1, 1174},
    {"st_domain_stats", 1, 0, 1, 1001},         {"st_domain_stats_body", 1, 1, 1, 1114},
};
static_assert(std::size(kStgeomItems) == 54);

// A statement whose result the pass does not read: the extended error stays as it was.
void run_ignored(DB_INSTANCE* inst, const std::u16string& sql) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

bool stgeom_is_body(std::string_view name) { return name.find("_body") != std::string_view::npos; }

bool stgeom_same_name(DB_INSTANCE* inst, const std::u16string& name, const char16_t* other) {
  std::u16string bare = name;
  if (bare.size() >= 2 && bare.front() == u'"' && bare.back() == u'"') bare = bare.substr(1, bare.size() - 2);
  return db_compare_names(inst, bare.c_str(), other) == 0;
}

}  // namespace

std::span<const OraPackageItem> db_stgeom_items() { return kStgeomItems; }

// The release a type reports: its body's get_release for a "_body" item, else the number
// after C_Type_Release in the type's text. 0 when the object is missing; 65485 when the
// read fails otherwise.
uint16_t db_type_release_get(DB_INSTANCE* inst, std::string_view item) {
  if (stgeom_is_body(item)) {
    const std::string type(item.substr(0, item.find("_body")));
    const std::u16string sql = u"BEGIN /* Wendal plsql */ :body_release := " + inst->admin_schema + u"." +
                               vyr::core::widen(type.c_str()) + u".get_release; END;";
    uint16_t release = 0;
    DB_OCI_ERROR e;
    if (db_plsql_release_read(inst, sql, ":body_release", &release, &e) != 0) {
      if (e.code == 6550) return 0;
      db_instance_set_dbms_error(inst, &e);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_stored_procedures_exists OCI Execute error (%d).\n",
                       e.code);
      return kReleaseUnreadable;
    }
    return release;
  }
  // Only the type owner's own type counts: another schema's type of the same name says
  // nothing of this installation.
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select text from ALL_TYPE_VERSIONS  where owner = 'VYR' and type_name = upper(:type_name)    "
                     u"and text like '%C_Type_Release%'");
  if (rc == 0) rc = c.setWString(1, 0, vyr::core::widen(std::string(item).c_str()).c_str());
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error bind/define (%d)\nMsg: %s\n",
                     inst->common.xerr.dbms_code, vyr::core::narrow(inst->common.xerr.message).c_str());
    return kReleaseUnreadable;
  }
  rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  char text[128] = {};
  int ind = 0;
  if (rc == 0) rc = c.getString(1, &ind, text, sizeof text);
  uint16_t release = 0;
  if (rc != 0 || ind == vyr::common::kCursorNull || db_stgeom_parse_release(text, &release) != 0) {
    if (inst->common.xerr.dbms_code == 6550) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_stored_procedures_exists OCI Execute error (%d).\n",
                     inst->common.xerr.dbms_code);
    return kReleaseUnreadable;
  }
  return release;
}

// Oracle 10g (release code below 15) loads its own variants of two scripts.
bool oracle_10g(const DB_INSTANCE* inst) { return inst->dbms_release > 0 && inst->dbms_release < 15; }

int32_t db_stgeom_types_install(DB_INSTANCE* inst, std::u16string* message) {
  if (!inst) return QO_INVALID_POINTER;
  const std::string folder = db_script_folder();
  auto say = [&](const std::string& text) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", text.c_str());
    if (message) *message = vyr::core::widen(text.c_str());
  };
  const std::span<const OraPackageItem> items = kStgeomItems;
  for (size_t i = 0; i < items.size(); ++i) {
    const OraPackageItem& item = items[i];
    OraItemRun& run = db_item_run(inst, item.name);
    const bool body = stgeom_is_body(item.name);
    // A body belongs to the type before it: its files, grants and compiles are the type's.
    const std::string type = body ? std::string(items[i - 1].name) : std::string(item.name);
    const std::string granted = type;
    const char* kind = item.is_type ? "TYPE" : "PACKAGE";
    if (run.installed < item.expected) {
      std::string base = type;
      if (oracle_10g(inst) && (type == "spx_util" || (body && type == "st_domain_methods"))) base += "_10g";
      std::string file;
      int32_t rc = folder.empty() ? QO_TEMP_FILE_WRITE : 0;
      if (rc == 0 && !body) {
        file = folder + "/" + base + (item.is_type ? ".sts" : ".sps");
        rc = db_script_execute(inst, file);
      }
      if (rc == 0 && item.has_body) {
        file = folder + "/" + base + (item.is_type ? ".stb" : ".spb");
        rc = db_script_execute(inst, file);
      }
      if (rc == QO_TEMP_FILE_WRITE) {
        say("Unable to load Type " + std::string(item.name) + ", file " + file + " not found or badly formatted.\n");
        return rc;
      }
      if (rc == QO_OUT_OF_MEMORY) {
        say("Unable to load Type " + std::string(item.name) + ", Unable to allocate sufficient memory.\n");
        return rc;
      }
      if (rc == QO_DB_IO_ERROR) {
        say("Unable to load Type " + std::string(item.name) + ", underlying DBMS error encountered.\n");
        return rc;
      }
      if (rc != 0) return rc;
      run.installed = item.is_type ? db_type_release_get(inst, item.name) : db_package_release_get(inst, item.name);
      if (run.installed != item.expected) {
        say(" ST_Geometry package " + folder + "/" + item.name + " : release version expected " +
            std::to_string(item.expected) + " - release version found " + std::to_string(run.installed) + ". ");
        return QO_RELEASE_TABLE_INVALID;
      }
      // Executing the types is all a peer needs: no grant option.
      if (item.grant &&
          db_execute_immediate(inst,
                               (u"GRANT EXECUTE ON " + inst->admin_schema + u"." +
                                vyr::core::widen(granted.c_str()) + u" TO PUBLIC")
                                   .c_str(),
                               1, kExecEndsTransaction) != 0) {
        say("WARNING: unable to make Type/Package " + granted + " accessible to PUBLIC -- manual action required!\n");
        return QO_DB_IO_ERROR;
      }
      run.recompile = 0;
    } else if (run.recompile) {
      const std::u16string sql = u"ALTER " + vyr::core::widen(kind) + u" " + inst->admin_schema + u"." +
                                 vyr::core::widen(type.c_str()) + u" COMPILE";
      if (db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction) != 0) {
        say("WARNING: Type " + type + " did not compile!\n");
        return QO_DB_IO_ERROR;
      }
      run.recompile = 0;
    }
  }
  return 0;
}

// The type's native library: DIZUVEV's DatabaseSupport/Oracle/Windows64/vondrel.so.
// The path goes into the DDL as a literal: one holding a quote is refused.
int32_t db_stgeom_library_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const char* home = std::getenv("DIZUVEV");
  if (!home || !*home) return QO_FAILURE;
  std::string path = home;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const size_t x86 = path.find("Program Files (x86)");
  if (x86 != std::string::npos) path.replace(x86, 19, "Progra~2");
  path += "/DatabaseSupport/Oracle/Windows64/vondrel.so";
  if (path.find('\'') != std::string::npos) return QO_INVALID_PARAM_VALUE;
  const std::u16string sql =
      u"CREATE OR REPLACE LIBRARY " + inst->admin_schema + u".vondrel IS '" + vyr::core::widen(path.c_str()) + u"'";
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

// Functions of earlier releases, dropped whether they are there or not.
void db_stgeom_functions_drop(DB_INSTANCE* inst) {
  const DB_XERR kept = inst->common.xerr;
  for (const char16_t* f : {u".getLibraryVersion ", u".checkLibraryVersion "})
    db_execute_immediate(inst, (u"drop function " + inst->admin_schema + f).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

std::vector<std::u16string> db_stgeom_object_names() {
  std::vector<std::u16string> names;
  const auto add = [&](std::string_view n) {
    std::u16string w = vyr::core::widen(std::string(n).c_str());
    for (char16_t& c : w)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    for (const std::u16string& had : names)
      if (had == w) return;
    names.push_back(std::move(w));
  };
  for (const OraPackageItem& item : kStgeomItems)
    if (!stgeom_is_body(item.name)) add(item.name);
  for (const std::u16string& op : db_stgeom_operator_names()) add(vyr::core::narrow(op.c_str()));
  for (const char* n : {"ST_SPATIAL_INDEX", "STGEOM_AGGR_UNION", "STGEOM_AGGR_INTERSECTION", "STGEOM_AGGR_CONVEXHULL",
                        "ST_AGGR_UNION", "ST_AGGR_INTERSECTION", "ST_AGGR_CONVEXHULL", "DB_EV_RENAME_ST_METADATA",
                        "DB_EV_DROP_ST_METADATA", "DB_EV_ALTER_ST_METADATA", "TG_ST_SPATIAL_REF_SRID",
                        "TG_ST_GEOMINDEX_NAME", "TG_ST_CREF_SYS", "TG_GCOL_NAME"})
    add(n);
  return names;
}

int32_t S_stgeom_recompile(DB_INSTANCE* inst, int32_t mode) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string& u = inst->admin_schema;
  if (u.empty() || db_ddl_name_check(u) != 0 || u.find(u'"') != std::u16string::npos) return QO_INVALID_PARAM_VALUE;
  if (mode == 1) {
    for (const OraPackageItem& item : kStgeomItems) {
      if (stgeom_is_body(item.name)) continue;
      const std::u16string name = vyr::core::widen(item.name);
      const std::u16string sql = item.is_type ? u"ALTER TYPE " + u + u"." + name + u" COMPILE BODY"
                                              : u"ALTER PACKAGE " + u + u"." + name + u" COMPILE";
      if (db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "WARNING: Type %s did not compile!\n", item.name);
        return QO_DB_IO_ERROR;
      }
    }
  }
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, (u"alter indextype " + u + u".st_spatial_index using " + u + u".st_domain_methods").c_str(),
                       0, kExecEndsTransaction);
  inst->common.xerr = kept;

  std::u16string list;
  for (const std::u16string& n : db_stgeom_object_names()) list += (list.empty() ? u"'" : u",'") + n + u"'";
  std::vector<std::pair<std::u16string, int32_t>> invalid;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT object_name, object_type FROM ALL_OBJECTS WHERE owner = 'VYR' AND status = 'INVALID' "
                       u"AND object_name IN (" + list + u")");
    if (rc == 0) rc = c.setArraySize(100);
    if (rc != 0) return rc;
    for (rc = c.execute(); rc == 0; rc = c.fetch()) {
      VYRWCHAR name[129] = {};
      char type[32] = {};
      int ind = 0;
      if (c.getWString(1, &ind, name, 129) != 0 || c.getString(2, &ind, type, sizeof type) != 0) break;
      const std::string t = type;
      const int32_t space = t == "TYPE BODY" || t == "PACKAGE BODY" ? 2 : t == "TRIGGER" ? 3 : 1;
      invalid.emplace_back(name, space);
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_stgeom_recompile - OCI Exec/Fetch error (%d).\n",
                       inst->common.xerr.dbms_code);
  }
  for (const auto& [name, space] : invalid) {
    // Only names of the list come back; a plain name is all that goes into the text.
    if (db_ddl_name_check(name) != 0 || name.find(u'"') != std::u16string::npos) continue;
    run_ignored(inst, u"begin dbms_utility.validate('VYR', '" + name + u"', namespace=>" +
                          vyr::core::widen(std::to_string(space).c_str()) + u"); end;");
  }

  std::vector<std::u16string> indexes;
  {
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       u"SELECT table_owner,index_name FROM ALL_INDEXES WHERE index_type = 'DOMAIN' AND ityp_name = "
                       u"'ST_SPATIAL_INDEX' and domidx_status = 'IDXTYP_INVLD'");
    if (rc != 0) return rc;
    for (rc = c.execute(); rc == 0; rc = c.fetch()) {
      VYRWCHAR owner[129] = {}, index[129] = {};
      int ind = 0;
      if (c.getWString(1, &ind, owner, 129) != 0 || c.getWString(2, &ind, index, 129) != 0) break;
      // Users' names, quoted as the dictionary holds them; one holding a quote is left alone.
      const std::u16string o(owner), i(index);
      if (o.find(u'"') != std::u16string::npos || i.find(u'"') != std::u16string::npos) continue;
      indexes.push_back(u"ALTER INDEX \"" + o + u"\".\"" + i + u"\" PARAMETERS('validate')");
    }
    if (rc != 0 && rc != QO_NO_MORE_ROWS)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_stgeom_recompile - OCI Exec/Fetch error (%d) INDEX.\n",
                       inst->common.xerr.dbms_code);
  }
  for (const std::u16string& sql : indexes) run_ignored(inst, sql);
  inst->common.xerr = kept;
  return 0;
}

// The type owner's spatial-reference trigger, qualified.
std::u16string stgeom_spref_trigger(const DB_INSTANCE* inst) {
  const std::u16string& st = inst->st_owner.empty() ? inst->admin_schema : inst->st_owner;
  return st + u".TG_ST_SPATIAL_REF_SRID";
}

// The default references, with the trigger that would renumber them off; `only_missing`:
// only when none is there, the reference sequence moved past them first. The first
// failure; the trigger is enabled again whatever happened after it was disabled.
int32_t db_stgeom_default_sprefs_load(DB_INSTANCE* inst, bool only_missing) {
  if (only_missing && db_stgeom_default_sprefs_missing(inst) != 1) return 0;
  const std::u16string trigger = stgeom_spref_trigger(inst);
  int32_t rc = db_trigger_enable(inst, trigger, false);
  if (rc != 0) return rc;
  if (only_missing) rc = db_stgeom_reset_spref_sequence(inst);
  if (rc == 0) rc = db_stgeom_create_default_sprefs(inst);
  const int32_t enabled = db_trigger_enable(inst, trigger, true);
  return rc != 0 ? rc : enabled;
}

// The coordinate systems reloaded when the installation's file says they are stale.
int32_t db_stgeom_coordinate_refresh(DB_INSTANCE* inst) {
  const int32_t stamp = db_stgeom_check_cref_stamp(inst);
  if (stamp != 4) return stamp;
  if (!(inst->st_flags & kInstallCoordRefs)) return 0;
  const int32_t rc = db_stgeom_coordinate_ref_update(inst);
  if (rc == 0) inst->st_flags &= ~kInstallCoordRefs;
  return rc;
}

// What a test of an installed type mends on the way: the event triggers and aggregates
// an older release lacks, invalid objects, the ST_Contains binding, the statistics of the
// domain operators, the functions of older releases, the XML text operator, stale
// coordinate systems and missing default references. None fails the test.
void db_stgeom_check_installed(DB_INSTANCE* inst) {
  const DB_XERR kept = inst->common.xerr;
  db_stgeom_check_objects(inst);
  if (!(inst->st_flags & kInstallStgeomUpgrade)) S_stgeom_recompile(inst, 0);
  db_stgeom_drop_contains_binding(inst);
  const std::u16string& st = inst->st_owner.empty() ? inst->admin_schema : inst->st_owner;
  run_ignored(inst, u"disassociate statistics from packages " + st + u".st_domain_operators");
  db_stgeom_functions_drop(inst);
  db_stgeom_create_xml_operator(inst);
  db_stgeom_coordinate_refresh(inst);
  db_stgeom_default_sprefs_load(inst, true);
  inst->common.xerr = kept;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_instance_st_geometry_exists(DB_INSTANCE* inst, void* check) {
  if (!inst) return QO_INVALID_POINTER;
  if (!check || *static_cast<const int32_t*>(check) == 0) return 0;
  if (const int32_t rc = db_install_builtin_privileges(
          inst, "Execute privileges on required Oracle builtin package %s must be granted directly to the VYR DBA "
                "user, granting them a ROLE with execute access is insufficient.\n",
          true))
    return rc;
  const int32_t release = db_stgeom_get_release(inst);
  if (release == QO_TYPE_MISSING) {
    inst->st_flags |= kInstallStgeom;
    return 1;
  }
  if (release != 0 || !stgeom_same_name(inst, inst->admin_schema, inst->st_owner.c_str())) return 0;
  if (stgeom_same_name(inst, inst->admin_schema, u"VYR") && stgeom_same_name(inst, db_connected_user(inst), u"VYR")) {
    int32_t answer = 0;
    if (inst->st_flags & kInstallStgeomRemoveFirst) {
      inst->st_flags |= kInstallStgeom;
      answer = 1;
    } else {
      for (const OraPackageItem& item : kStgeomItems) {
        OraItemRun& run = db_item_run(inst, item.name);
        run.installed = item.is_type ? db_type_release_get(inst, item.name) : db_package_release_get(inst, item.name);
        if (run.installed < item.expected) {
          run.recompile = 1;
          inst->st_flags |= kInstallStgeomUpgrade;
          answer = 1;
        }
      }
    }
    // A re-installation loads every item again; an installed type is checked.
    if (inst->st_flags & kInstallStgeom)
      for (const OraPackageItem& item : kStgeomItems) db_item_run(inst, item.name).installed = 0;
    else
      db_stgeom_check_installed(inst);
    if (answer) return answer;
  }
  int32_t found = 0;
  if (const int32_t rc = db_srid_metadata_checks(inst, &found)) return rc;
  if (found) {
    inst->st_flags |= kInstallSridRepair;
    return 1;
  }
  return 0;
}

// Installs, upgrades or repairs the type as the flags of its test say, in the master
// schema only. A failed installation removes everything it made, so that the next one
// starts clean; a failed upgrade keeps what loaded and its flag, so that it runs again.
int DB_instance_st_geometry_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, VYRWCHAR** message) {
  if (!inst) return QO_INVALID_POINTER;
  constexpr size_t kMessageChars = 512;
  if (message && !*message) {
    *message = static_cast<VYRWCHAR*>(std::calloc(kMessageChars, sizeof(VYRWCHAR)));
    if (!*message) return QO_OUT_OF_MEMORY;
  }
  const auto say = [&](const std::u16string& text) {
    if (!message) return;
    const size_t n = std::min(text.size(), kMessageChars - 1);
    std::memcpy(*message, text.data(), n * sizeof(VYRWCHAR));
    (*message)[n] = 0;
  };
  if (!stgeom_same_name(inst, inst->admin_schema, u"VYR") ||
      !(inst->st_flags & (kInstallStgeom | kInstallStgeomUpgrade | kInstallSridRepair)))
    return 0;
  const bool install = inst->st_flags & kInstallStgeom;
  const bool upgrade = !install && (inst->st_flags & kInstallStgeomUpgrade);
  const auto removed = [&](int32_t rc) {
    const DB_XERR failure = inst->common.xerr;
    db_stgeom_remove_schema(inst);
    inst->common.xerr = failure;
    return rc;
  };
  int32_t rc = 0;
  if (install) {
    if (inst->st_flags & kInstallStgeomRemoveFirst) {
      db_stgeom_remove_schema(inst);
      inst->st_flags &= ~kInstallStgeomRemoveFirst;
    }
    if ((rc = db_stgeom_library_create(inst)) != 0) {
      say(u"Failed to create the ST_Geometry LIBRARY during install.");
      return removed(rc);
    }
    if ((rc = db_stgeom_create_metadata_tables(inst, st)) != 0) {
      std::u16string text = u"Failed to create the ST_Geometry metadata tables during install.\n";
      if (inst->common.xerr.dbms_code == 1950)
        text += std::u16string(inst->common.xerr.message) + u"\n" + inst->common.xerr.text + u"\n" +
                u"You can grant UNLIMITED TABLESPACE privilege to user VYR.\nOr, alternatively you can grant a "
                u"specific quota on the vyr user's tablespace to vyr user.\n";
      say(text);
      return removed(rc);
    }
  }
  if (install || upgrade) {
    if (upgrade && (rc = db_stgeom_upgrade_types(inst)) != 0) {
      say(u"Error upgrading ST_Geometry type specifications.");
      return rc;
    }
    std::u16string reason;
    rc = db_stgeom_types_install(inst, &reason);
    if (rc != 0) {
      // The loader names only its script failures; the caller always gets a reason.
      say(reason.empty() ? u"Unable to load the ST_Geometry types and packages." : reason);
      return install ? removed(rc) : rc;
    }
    if (install) {
      // Operators, the index type, the coordinate systems, srid 0, the aggregates.
      rc = db_stgeom_create_operators(inst);
      if (rc == 0) rc = db_stgeom_create_index_type(inst);
      if (rc == 0) rc = db_stgeom_load_coordinate_systems(inst);
      if (rc == 0) rc = db_stgeom_create_srid0(inst);
      if (rc == 0) rc = db_stgeom_create_aggregates(inst);
      if (rc != 0) {
        say(u"Failed to create the ST_Geometry operators, index type, coordinate systems or aggregates during "
            u"install.");
        return removed(rc);
      }
      if ((rc = S_stgeom_recompile(inst, 0)) != 0) return removed(rc);
      inst->st_flags &= ~kInstallStgeom;
    } else {
      rc = db_stgeom_upgrade_operators(inst);
      const int32_t srid0 = db_stgeom_create_srid0(inst);
      if (rc == 0) rc = srid0;
      const int32_t compiled = S_stgeom_recompile(inst, 1);
      if (rc == 0) rc = compiled;
      if (rc != 0) {
        say(u"Error upgrading the ST_Geometry operators and index type.");
        return rc;
      }
      inst->st_flags &= ~kInstallStgeomUpgrade;
    }
  }
  // The default references (a new schema gets them all; a current one only when missing),
  // then the SRID triggers of the instance and the kwexstore's items.
  db_stgeom_default_sprefs_load(inst, !install);
  int32_t is_view = 0;
  uint32_t id = 0;
  if (db_table_object_exists(inst, inst->admin_schema.c_str(), u"KWX_ITEMS", &is_view, &id) == 0)
    S_kwx_items_srid_fix(inst);
  if (db_table_object_exists(inst, inst->admin_schema.c_str(), u"LAYERS", &is_view, &id) == 0) S_srid_triggers(inst);
  db_stgeom_get_release(inst);
  return 0;
}

// Nothing to do answers 0.
int DB_stgeom_create_schema(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, VYRWCHAR** message) {
  if (!inst) return QO_INVALID_POINTER;
  if (!(inst->st_flags & (kInstallStgeom | kInstallStgeomUpgrade))) return 0;
  return DB_instance_st_geometry_create(inst, st, message);
}

// ST_GEOMETRY_COLUMNS of an older release lacks geom_id: it is added and filled.
int DB_stgeom_check_metadata(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  using namespace vyr::ora;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string st = inst->st_owner.empty() ? inst->admin_schema : inst->st_owner;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT geom_id FROM " + st + u".st_geometry_columns where rownum = 1");
  if (rc == 0) rc = c.execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  if (inst->common.xerr.dbms_code == 904) {
    vyr_xerr_clear(&inst->common.xerr);
    return db_stgeom_repair_geom_id(inst);
  }
  return QO_DB_IO_ERROR;
}

// The type goes only when no table column uses it; a user schema's instance never
// removes it.
int DB_instance_st_geometry_remove(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!stgeom_same_name(inst, inst->admin_schema, u"VYR")) return 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"Select count(*) from All_Tab_Columns where data_type in ('ST_GEOMETRY', 'ST_POINT', "
                     u"'ST_CURVE','ST_SURFACE','ST_GEOMCOLLECTION','ST_LINESTRING','ST_POLYGON','ST_MULTIPOINT',"
                     u"'ST_MULTILINESTRING','ST_MULTIPOLYGON','ST_MULTICURVE','ST_MULTISURFACE','ST_GEOMFROMTEXT',"
                     u"'ST_POINTFROMTEXT','ST_LINEFROMTEXT','ST_POLYFROMTEXT','ST_MPOINTFROMTEXT','ST_MLINEFROMTEXT',"
                     u"'ST_MPOLYFROMTEXT') ");
  if (rc == 0) rc = c.execute();
  int64_t columns = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &columns);
  if (rc != 0) return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
  c.close();
  if (columns > 0) return QO_STGEOMETRY_COLUMNS_IN_USE;
  db_stgeom_remove_schema(inst);
  return 0;
}

// On Oracle the upgrade is part of the create operation.
int DB_instance_st_geometry_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  return inst ? 0 : QO_INVALID_POINTER;
}

}  // extern "C"
