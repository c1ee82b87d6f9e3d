// The installation's administration settings (etc/pemvar.defs, one section per DBMS),
// read by the administrator's open of every back-end.
#pragma once

#include <cstdint>
#include <string>

namespace vyr::common {

// The setting `name` of the DBMS's section (VYR_DBMS_*), or `fallback` when the home,
// the file, the section or a non-empty value is missing.
std::u16string admin_setting(int32_t dbms_id, const char* name, const char* fallback);

}  // namespace vyr::common
