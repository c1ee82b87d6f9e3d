// The condition that picks a catalogue's temporary log files (an even flags value),
// written with the modulo function of the build's DBMS: the z/OS build has its own file.
#pragma once

namespace vyr::db2 {

const char16_t* db_log_temporary_condition();

}  // namespace vyr::db2
