// The revision texts of this release, written once for every back-end that answers them.
#include "vyr/common/dbms_rev.h"

#include <cstring>

namespace vyr::common {

int db_dbms_rev_answer(const char* dbms_suffix, char* suffix, char* date, char* build, char* release) {
  if (suffix) std::strcpy(suffix, dbms_suffix);
  if (date) std::strcpy(date, "Wed Jan 20 10:01:53  2016");
  if (build) std::strcpy(build, "Build 2520");
  if (release) std::strcpy(release, "10.3.1 kwexstore");
  return 0;
}

}  // namespace vyr::common
