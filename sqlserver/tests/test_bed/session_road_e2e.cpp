// A client's session through the SQL Server build's server over the scripted driver:
// the request sequence every connection serves.
#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

MSS_BED_SCRIPT(Server, ThreadServesTheSequenceAndEndsItsSession, [](mssbed::Bed& bed) {
  bed.open("vyr");
  bed.release();
  bed.status_open();
  bed.status_open();
  bed.config();
  bed.connection_id(41);
  bed.clock();
  bed.session_log_files();
  bed.release();
  bed.cache_all_layers();
  bed.close_connection();
});

}  // namespace
