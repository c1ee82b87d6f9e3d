/*
 * Installs a group of class-query functions from SQL resources and reports whether the installed
 * set is current. A table gives each function its resource, and functions that read one field of a
 * class definition share a body and differ only in the closing statements put into it. The
 * installed release function returns the number that was compiled in when it was created, and the
 * check compares that with the present one.
 */
#include "pg_kwx_util.h"

#include <string>

#include "pg_cursor.h"
#include "pg_install.h"
#include "pg_systab_util.h"
#include "pg_text.h"
#include "pg_trans.h"

namespace vyr::pg {
namespace {

// What a class query returns once it has read the definition.
const char kRowidAnswer[] = "  RETURN substring(l_def FROM '<OIDFieldName>(.*?)</OIDFieldName>');";
// Upper case makes "true" and "True" both come back as "TRUE"; a definition without the tag gives
// NULL.
const char kVersionedAnswer[] = "  RETURN UPPER(substring(l_def FROM '<Versioned>(.*?)</Versioned>'));";
// Only the spellings 'true' and 'TRUE' count, so 'True' ends in NULL just like a missing tag.
const char kGlobalidAnswer[] =
    "  l_flag := substring(l_def FROM '<HasGlobalID>(.*?)</HasGlobalID>');\n"
    "  IF l_flag IS NOT NULL AND length(l_flag) < 32 AND l_flag IN ('true', 'TRUE') THEN\n"
    "    RETURN substring(l_def FROM '<GlobalIDFieldName>(.*?)</GlobalIDFieldName>');\n"
    "  END IF;\n"
    "  RETURN NULL;";

// Runs with the rights of the caller, whereas the definer form below runs with those of the
// function's owner.
const char kInvoker[] = "SECURITY INVOKER";
const char kDefiner[] = "SECURITY DEFINER";

struct KwxFunction {
  const char* name;
  bool class_params;  // i_owner, i_table_name typed by the registry's columns
  const char* returns;
  const char* resource;
  const char* answer;  // fills {{ANSWER}} of a shared body
  const char* attributes;
};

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
    {"archive_view_name", true, "VARCHAR(160)", "kwx_archive_view_name", nullptr, kDefiner},
    {"is_archive_enabled", true, "character varying", "kwx_is_archive_enabled", nullptr, kDefiner},
};

}  // namespace

// Returns at the first failure and leaves the functions installed so far in place.
int db_create_kwx_util_functions(DB_INSTANCE* inst) {
  if (!inst) return -65;
  const std::string registry = db_systab_name(inst, "vyr_table_registry");
  const std::string class_params =
      "i_owner " + registry + ".owner%TYPE, i_table_name " + registry + ".table_name%TYPE";
  const char* lookup = db_sql_resource("kwx_class_lookup");
  if (!lookup) return -1008;
  for (const KwxFunction& f : kFunctions) {
    const char* text = db_sql_resource(f.resource);
    if (!text) return -1008;
    // The lookup text goes in first so that placeholders inside it are filled by the replacements
    // that follow.
    std::string body = replace_all(text, "{{CLASS_LOOKUP}}", lookup);
    body = replace_all(body, "{{ANSWER}}", f.answer ? f.answer : "");
    body = replace_all(body, "{{REGISTRY}}", registry);
    body = replace_all(body, "{{RELEASE}}", std::to_string(PG_KWX_UTIL_RELEASE));
    int rc = db_install_function(inst, f.name, f.class_params ? class_params.c_str() : "", f.returns, body,
                                 f.attributes);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// Returns 1 when the functions must be installed, 0 when they are current, and another code when
// the check itself fails.
int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return -65;
  DBCursor cur;
  std::u16string sql = from_utf8("select " + db_systab_name(inst, "kwx_util_release") + " ()");
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  // A database without the functions needs them installed, like any older release.
  if (rc == -471) return 1;
  if (rc != 0) {
    log_print(inst, 0, "DB_kwx_util_functions_exists prepare error.\n");
    return rc;
  }
  if (cur.execute() != 0) return 1;
  int ind = 0;
  int32_t release = 0;
  // A release that is NULL or cannot be read is treated as outdated.
  if (cur.getInt(1, &ind, &release) != 0 || ind < 0) return 1;
  // A higher installed release also counts as current, so an older library does not overwrite
  // newer functions.
  return release < PG_KWX_UTIL_RELEASE ? 1 : 0;
}

int DB_kwx_util_functions_create(DB_INSTANCE* inst) {
  if (!inst) return -65;
  DB_trans_updt_start(inst);
  // C++ exceptions must not leave a function with C linkage, so they all become -12.
  try {
    return db_create_kwx_util_functions(inst);
  } catch (...) {
    return -12;
  }
}

}  // extern "C"
