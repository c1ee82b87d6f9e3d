// The privileges a DBMS's set-up asks for when the user lacks them, one list per
// occasion. A back-end names its DBMS's lists in its facts; the set-up prints them.
#pragma once

namespace vyr::common {

// Each list: privilege texts in the order the messages give them, ended by null.
struct SetupGrantLists {
  const char* const* install_admin;
  const char* const* install_user;
  const char* const* upgrade_admin;
  const char* const* upgrade_user;
  const char* const* convert;
};

}  // namespace vyr::common
