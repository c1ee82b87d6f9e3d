// A client's session through the SQL Server build's server over the scripted driver:
// the request sequence every connection serves.
#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

MSS_BED_SCRIPT(Server, ThreadServesTheSequenceAndEndsItsSession, [](mssbed::Bed& bed) {
  bed.thread_session("vyr");
  bed.release();
  bed.cache_all_layers();
  bed.close_connection();
});

}  // namespace
