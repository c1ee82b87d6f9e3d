/*
 * Installs the SQL functions that clients call on registered tables, and tells whether the
 * installed set is out of date. A table of rows describes each function; the installer fills the
 * markers of its body text from shared fragments, the engine's table names and the release number,
 * then creates it. The check asks the database for the release of the installed set and compares
 * it with PG_KWX_UTIL_RELEASE, so a change to a body reaches existing databases only if that
 * number is raised.
 */
#include "catalog/pg_kwx_util.h"

#include <string>

#include "statement/pg_cursor.h"
#include "catalog/pg_function_install.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// What a class query returns once it has read the definition.
const char kRowidAnswer[] = "  RETURN substring(l_def FROM '<OIDFieldName>(.*?)</OIDFieldName>');";
// Without the element, substring gives NULL and UPPER keeps it NULL, so the caller can tell "not
// recorded" from "FALSE".
const char kVersionedAnswer[] = "  RETURN UPPER(substring(l_def FROM '<Versioned>(.*?)</Versioned>'));";
// The field name is given only when the flag reads 'true' or 'TRUE'. A missing flag, or another
// spelling such as 'True', leads to NULL.
const char kGlobalidAnswer[] =
    "  l_flag := substring(l_def FROM '<HasGlobalID>(.*?)</HasGlobalID>');\n"
    "  IF l_flag IS NOT NULL AND length(l_flag) < 32 AND l_flag IN ('true', 'TRUE') THEN\n"
    "    RETURN substring(l_def FROM '<GlobalIDFieldName>(.*?)</GlobalIDFieldName>');\n"
    "  END IF;\n"
    "  RETURN NULL;";

// An invoker function runs with the rights of the user who calls it, a definer function with those
// of the role that owns it.
const char kInvoker[] = "SECURITY INVOKER";
const char kDefiner[] = "SECURITY DEFINER";

// One row per function to create. Several rows may share a resource and differ only in the answer,
// as rowid_name, is_versioned and globalid_name do. The pointers are not owned, so what they point
// to must live as long as the table.
struct KwxFunction {
  const char* name;
  bool class_params;  // i_owner, i_table_name typed by the registry's columns
  const char* returns;
  const char* resource;
  const char* answer;  // fills {{ANSWER}} of a shared body
  const char* attributes;
  const char* params = nullptr;  // spatial queries: their own list, {{R}} the registry table
};

// PostgreSQL resolves %TYPE when the function is created, so the registry table must exist by
// then.
const char kTableParams[] = "i_schema {{R}}.owner%TYPE, i_table_name {{R}}.table_name%TYPE";
const char kColumnParams[] =
    "i_schema {{R}}.owner%TYPE, i_table_name {{R}}.table_name%TYPE, i_column_name {{R}}.rowid_column%TYPE";
const char kExtentOut[] =
    ", OUT i_result INTEGER, OUT i_minx DOUBLE PRECISION, OUT i_maxx DOUBLE PRECISION, OUT i_miny DOUBLE PRECISION, "
    "OUT i_maxy DOUBLE PRECISION";
// These strings are built at start-up, in the order they are written. They must stay above
// kFunctions, which stores their c_str() pointers.
const std::string kExtentParams = std::string(kColumnParams) + ", i_option {{R}}.owner%TYPE" + kExtentOut;
const std::string kExtent3Params = std::string(kColumnParams) + kExtentOut;
const std::string kSrefParams =
    std::string(kColumnParams) + ", OUT i_result INTEGER, OUT st_srid INTEGER, OUT wkid INTEGER, OUT wkt TEXT";

// get_extent appears twice. PostgreSQL tells functions of one name apart by their input
// parameters, and the first has i_option in addition; OUT parameters alone would not separate
// them.
const KwxFunction kFunctions[] = {
    {"kwx_util_release", false, "integer", "kwx_util_release", nullptr, kDefiner},
    {"next_rowid", true, "INTEGER", "kwx_next_rowid", nullptr, kInvoker},
    {"is_simple", true, "VARCHAR(32)", "kwx_is_simple", nullptr, kInvoker},
    {"rowid_name", true, "VARCHAR(128)", "kwx_definition_field", kRowidAnswer, kInvoker},
    {"is_versioned", true, "VARCHAR(64)", "kwx_definition_field", kVersionedAnswer, kInvoker},
    {"version_view_name", true, "VARCHAR(128)", "kwx_version_view_name", nullptr, kInvoker},
    {"globalid_name", true, "VARCHAR(128)", "kwx_definition_field", kGlobalidAnswer, kInvoker},
    {"next_globalid", false, "TEXT", "kwx_next_globalid", nullptr, kInvoker},
    {"is_replicated", true, "VARCHAR(32)", "kwx_is_replicated", nullptr, kInvoker},
    {"is_kwexstore", false, "VARCHAR(64)", "kwx_is_kwexstore", nullptr, kInvoker},
    {"geometry_columns", true, "TEXT", "kwx_geometry_columns", nullptr, kInvoker, kTableParams},
    {"geometry_column_type", true, "VARCHAR(64)", "kwx_geometry_column_type", nullptr, kDefiner, kColumnParams},
    {"get_extent", true, "RECORD", "kwx_get_extent", nullptr, kInvoker, kExtentParams.c_str()},
    {"get_extent", true, "RECORD", "kwx_get_extent_calculate", nullptr, kInvoker, kExtent3Params.c_str()},
    {"spatial_ref_info", true, "RECORD", "kwx_spatial_ref_info", nullptr, kInvoker, kSrefParams.c_str()},
    {"geometry_type", true, "TEXT", "kwx_geometry_type", nullptr, kInvoker, kColumnParams},
    {"archive_view_name", true, "VARCHAR(160)", "kwx_archive_view_name", nullptr, kDefiner},
    {"is_archive_enabled", true, "character varying", "kwx_is_archive_enabled", nullptr, kDefiner},
};

}  // namespace

int db_create_kwx_util_functions(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const std::string registry = db_systab_name(inst, "vyr_table_registry");
  const std::string class_params =
      "i_owner " + registry + ".owner%TYPE, i_table_name " + registry + ".table_name%TYPE";
  const char* lookup = db_sql_resource("kwx_class_lookup");
  const char* spatial_lookup = db_sql_resource("kwx_spatial_lookup");
  const char* column_word = db_sql_resource("kwx_geometry_column_word");
  // The shared fragments are checked before the loop, so a missing one is reported before any
  // function has been created.
  if (!lookup || !spatial_lookup || !column_word) return QO_OPERATION_NOT_AVAILABLE;
  for (const KwxFunction& f : kFunctions) {
    const char* text = db_sql_resource(f.resource);
    if (!text) return QO_OPERATION_NOT_AVAILABLE;
    // Fragments go in first, so markers they contain are filled by the replacements that follow.
    // For the same reason the registry name comes after the answer.
    std::string body = replace_all(text, "{{CLASS_LOOKUP}}", lookup);
    body = replace_all(body, "{{SPATIAL_LOOKUP}}", spatial_lookup);
    body = replace_all(body, "{{COLUMN_WORD}}", column_word);
    body = replace_all(body, "{{LAYERS}}", db_systab_name(inst, "vyr_layers"));
    body = replace_all(body, "{{ST_COLUMNS}}", db_systab_name(inst, "st_geometry_columns"));
    body = replace_all(body, "{{ANSWER}}", f.answer ? f.answer : "");
    body = replace_all(body, "{{REGISTRY}}", registry);
    body = replace_all(body, "{{RELEASE}}", std::to_string(PG_KWX_UTIL_RELEASE));
    const std::string params =
        f.params ? replace_all(f.params, "{{R}}", registry) : f.class_params ? class_params : std::string();
    int rc = db_install_function(inst, f.name, params.c_str(), f.returns, body, f.attributes);
    // Stops at the first failure. Functions created before it are not removed here, so undoing
    // them is left to whoever ends the transaction.
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Despite the name, 1 means the functions must be installed or renewed and 0 means they are
// current. Other values are error codes.
int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DBCursor cur;
  std::u16string sql = from_utf8("select " + db_systab_name(inst, "kwx_util_release") + " ()");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  // A database without the functions needs them installed, like any older release.
  if (rc == QO_FUNCTION_MISSING) return 1;
  if (rc != 0) {
    log_print(inst, 0, "DB_kwx_util_functions_exists prepare error.\n");
    return rc;
  }
  // A function that is there but fails to run, or below gives NULL or no readable number, is
  // treated like an old one and asks for a new install.
  if (cur.execute() != 0) return 1;
  int ind = 0;
  int32_t release = 0;
  if (cur.getInt(1, &ind, &release) != 0 || ind < 0) return 1;
  // A release one below the built-in number gives 1; an equal or newer one gives 0, so a newer set
  // is not replaced.
  return release < PG_KWX_UTIL_RELEASE ? 1 : 0;
}

int DB_kwx_util_functions_create(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The update is announced before the first function is created. There is no commit here after
  // the installer returns, so the caller has to end the transaction.
  DB_trans_updt_start(inst);
  try {
    return db_create_kwx_util_functions(inst);
  } catch (...) {
    // The installer builds many strings and may throw; nothing may pass through the C interface,
    // so it ends as an error code.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
