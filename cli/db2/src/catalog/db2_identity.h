// Which DBMS the build serves. One file defines it per build (the z/OS build has its
// own), so no code asks at run time which of the two it is.
#pragma once

#include <cstdint>

namespace vyr::db2 {

struct Db2Identity {
  int32_t dbms_id;
  const char* name;        // the DBMS's name as DB_dbms_get_name copies it
  int32_t properties;      // the property bits every connection reports
  const char* rev_suffix;  // the text the revision answer starts with
  bool zos;                // the facts are those of DB2 for z/OS
};

const Db2Identity& db2_build_identity();

}  // namespace vyr::db2
