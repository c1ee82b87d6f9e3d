// The server suite's test bed on Altibase, over the scripted ODBC driver: no DBMS runs
// here, so each case the bed runs has the statements its server sends scripted, with
// their answers, and the driver's faults (a statement not scripted, a scripted one never
// sent) fail the case. A case without a script is not run; the cases whose exports the
// manifest lists are skipped before they reach the bed.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "vyr/light/testing/scripted_server_bed.h"
#include "ab_bed_session.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::altibase::server_bed {

// The open, then the DBMS's time the server asks once.
void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  abbed::script_session(odbc, user);
  odbc.expect("SELECT SYSTIMESTAMP FROM DUAL");
  odbc.row({"2026-03-04 05:06:07"});
}

void script_thread_session(vyr::odbc::ScriptedOdbc& odbc) { script_session(odbc, "VYR"); }

// The session road of editor1: the versioning the reduced server answers itself, the
// spatial predicate and the unknown system need no statement beyond the open's.
void script_session_road(vyr::odbc::ScriptedOdbc& odbc) { script_session(odbc, "EDITOR1"); }

const lighttest::BedScripts& scripts() {
  static const lighttest::BedScripts table = {
      {"ServerOnAltibase.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
      {"SessionRoadOnAltibase.VersionFilterAndReferences", script_session_road},
      // Every request of the case is refused before the build sends its statement.
      {"LongNamesOnAltibase.RefusedBeforeAnyStatement", script_session_road},
  };
  return table;
}

}  // namespace vyr::altibase::server_bed

// The column's kind is Altibase's GEOMETRY; the search shape travels as WKB.
std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  lighttest::LightBed bed = lighttest::light_bed("Altibase", {"Altibase"}, 13, false, VYR_DBMS_ALTIBASE,
                                                 abbed::session_infos(), abbed::dialect());
  // Altibase numbers no column itself: request 325 makes the numbering of a unique, not
  // nullable integer column (a sequence and a BEFORE INSERT trigger), and refuses any
  // other column as of the wrong type.
  bed.own_texts = {{"type of an integer column the DBMS numbers on insert", "INTEGER NOT NULL UNIQUE"}};
  bed.own_answers = {{"identity kept in step on a text column", QO_INVALID_COLUMN_TYPE},
                     {"identity kept in step on a column the DBMS does not number", QO_INVALID_COLUMN_TYPE}};
  return std::make_unique<lighttest::ScriptedLightServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST), std::move(bed),
                                                             vyr::altibase::server_bed::scripts());
}
