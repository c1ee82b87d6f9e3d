// The DBMS the fake back-end plays: its id, name, release text and properties. They need
// nothing but the settings, so a program that takes the rest of its exports from
// elsewhere (the common library's tests) can still take these.
#include <cstdio>
#include <string>

#include <vyr/backend_api.h>

#include "fake_internal.h"

using namespace fakebe;

extern "C" {

VYR_EXPORT int DB_dbms_get_id(void) { return static_cast<int>(num("dbms_id", 11)); }
VYR_EXPORT int DB_dbms_get_name(char* name) {
  std::snprintf(name, 32, "%s", text("dbms_name", "PostgreSQL").c_str());
  return 0;
}
// "rev_suffix", "rev_date", "rev_build" and "revision" (the release text).
VYR_EXPORT int DB_dbms_get_rev(char* suffix, char* date, char* build, char* release) {
  if (suffix) std::snprintf(suffix, DB_REV_LEN, "%s", text("rev_suffix").c_str());
  if (date) std::snprintf(date, DB_REV_LEN, "%s", text("rev_date").c_str());
  if (build) std::snprintf(build, DB_REV_LEN, "%s", text("rev_build").c_str());
  if (release) std::snprintf(release, DB_REV_LEN, "%s", text("revision", kRevision).c_str());
  return 0;
}
VYR_EXPORT int DB_dbms_get_properties(void) { return static_cast<int>(num("dbms_properties", 0x21)); }
VYR_EXPORT int DB_dbms_is_case_sensitive(DB_INSTANCE*) {
  record("DB_dbms_is_case_sensitive");
  return result_or("DB_dbms_is_case_sensitive", static_cast<int>(num("case_sensitive")));
}

}  // extern "C"
