// The revision texts DB_dbms_get_rev answers: the engine release's own, after the
// back-end's suffix.
#pragma once

namespace vyr::common {

// " for <DBMS>" (the back-end's), then the release's date, build and release text; each
// buffer holds DB_REV_LEN bytes, a null one is skipped. Always 0.
int db_dbms_rev_answer(const char* dbms_suffix, char* suffix, char* date, char* build, char* release);

}  // namespace vyr::common
