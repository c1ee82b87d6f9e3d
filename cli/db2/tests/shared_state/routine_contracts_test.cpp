// The installed routines of the instance's bookkeeping, checked as text: each file one
// well-formed CREATE of the object its name says, in the creation order of its list; the
// calls between routines matching the called parameter lists; the parameters of each
// procedure the store calls equal to the markers the store binds (inputs, then outputs);
// the rules the bodies keep (no commit inside an internal routine or a failure handler,
// lock tables held from the conflict test to the write, dynamic SQL made only of checked
// identifiers and markers, the procedure codes); and the statements inside the bodies
// read by the DB2 grammar.
#include <sql.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "registry/db2_mv_texts.h"
#include "routine_texts.h"
#include "shared_state/db2_generators.h"
#include "shared_state/db2_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/column_def.h"
#include "vyr/metadata_record.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/sm_locks.h"

namespace {

using db2test::Routine;

const std::string kDir = std::string(VYR_DB2_SQL_DIR) + "/instance";

// The procedures in their creation order, then the functions in theirs.
const std::vector<Routine>& routines() {
  static const std::vector<Routine> all = [] {
    std::vector<Routine> procedures = db2test::load_routines(kDir, "routines.list");
    for (Routine& f : db2test::load_routines(kDir, "functions.list")) procedures.push_back(f);
    return procedures;
  }();
  return all;
}


const Routine* routine_named(const std::string& name) {
  for (const Routine& r : routines())
    if (!r.retired && db2test::upper(r.name) == db2test::upper(name)) return &r;
  return nullptr;
}

bool is_internal(const Routine& r) { return r.step == 1 && !r.function; }

TEST(Db2Routines, EachFileIsOneWellFormedCreateOfTheObjectItIsNamedFor) {
  ASSERT_FALSE(routines().empty()) << kDir;
  // Each list's creators run in step order.
  for (const char* list : {"routines.list", "functions.list"}) {
    int last_step = 0;
    for (const Routine& r : db2test::load_routines(kDir, list)) {
      EXPECT_GE(r.step, last_step) << list << " " << r.name;
      last_step = r.step;
    }
  }
  std::set<std::string> listed;
  for (const Routine& r : routines()) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(listed.insert(db2test::upper(r.name)).second) << "listed twice";
    if (r.retired) continue;
    if (r.function) {
      const std::string name = db2test::upper(r.name);
      EXPECT_TRUE(std::regex_search(r.body, std::regex("^CREATE FUNCTION VYR\\." + name + " \\([^\\n]*\\)\\nRETURNS ")));
      EXPECT_TRUE(std::regex_search(r.body, std::regex("\\nLANGUAGE SQL\\nSPECIFIC VYR\\." + name + "\\n")));
      EXPECT_TRUE(std::regex_search(r.body, std::regex("\\nBEGIN ATOMIC\\n[^]*\\nEND\\n$|\\nRETURN [^;]*\\n$")));
      const std::string code = db2test::strip_comments(r.text);
      EXPECT_EQ(std::count(code.begin(), code.end(), '\'') % 2, 0) << "quotes pair up";
      std::string why;
      EXPECT_TRUE(db2test::blocks_nest(r.body, &why)) << why;
      EXPECT_EQ(r.body.find("COMMIT"), std::string::npos);
      continue;
    }
    const std::regex head("^CREATE PROCEDURE VYR\\." + db2test::upper(r.name) + " \\(\\n");
    EXPECT_TRUE(std::regex_search(r.body, head)) << r.text.substr(0, 80);
    EXPECT_TRUE(std::regex_search(r.body, std::regex("\\)\\nLANGUAGE SQL\\nP1: BEGIN\\n")));
    EXPECT_TRUE(std::regex_search(r.body, std::regex("\\nEND P1\\n$"))) << "ends with its block, no terminator";
    const std::string code = db2test::strip_comments(r.text);
    EXPECT_EQ(std::count(code.begin(), code.end(), '\'') % 2, 0) << "quotes pair up";
    std::string why;
    EXPECT_TRUE(db2test::blocks_nest(r.body.substr(r.body.find("P1: BEGIN") + 4), &why)) << why;
    // Every parameter: IN or OUT, a name of the routine's own form, a type.
    for (const auto& p : r.params) {
      EXPECT_TRUE(p.mode == "IN" || p.mode == "OUT") << p.mode << " " << p.name;
      EXPECT_TRUE(std::regex_match(p.name, std::regex(p.mode == "IN" ? "(I|NEW)_\\w+" : "(O|NEW)_\\w+"))) << p.name;
      EXPECT_FALSE(p.type.empty()) << p.name;
    }
    // The result convention: the code and its message last, but for the name checker and
    // the raster-column writers, whose failures reach their callers as DB2's errors.
    if (r.name != "S_quote_table_name" && r.name != "S_vyr_parse_version_name" &&
        r.creator != "S_create_raster_procedures") {
      ASSERT_GE(r.params.size(), 2u);
      const auto& code = r.params[r.params.size() - 2];
      const auto& message = r.params.back();
      EXPECT_EQ(code.name + " " + code.type, "O_MSGCODE INTEGER");
      EXPECT_TRUE(message.name == "O_RESERVED" || message.name == "O_MESSAGE") << message.name;
      EXPECT_TRUE(message.type == "VARCHAR(1024)" || (r.name == "SetCurrentVersion" && message.type == "VARCHAR(132)"))
          << message.type;
    }
  }
  // Every text in the folder is in the list.
  for (const auto& entry : std::filesystem::directory_iterator(kDir))
    if (entry.path().extension() == ".sql")
      EXPECT_TRUE(listed.count(db2test::upper(entry.path().stem().string()))) << entry.path();
}

TEST(Db2Routines, EachCallNamesARoutineMadeBeforeItWithItsParameterCount) {
  std::set<std::string> made;
  for (const Routine& r : routines()) {
    if (r.retired) continue;
    SCOPED_TRACE(r.name);
    for (const auto& call : db2test::routine_calls(r)) {
      const Routine* callee = routine_named(call.callee);
      ASSERT_NE(callee, nullptr) << call.callee;
      EXPECT_TRUE(made.count(db2test::upper(call.callee))) << call.callee << " is made after its caller";
      EXPECT_EQ(call.args.size(), callee->params.size()) << call.callee;
      // What a callee writes lands in a variable or an output of the caller.
      for (size_t i = 0; i < std::min(call.args.size(), callee->params.size()); ++i)
        if (callee->params[i].mode == "OUT") {
          const bool own_output = std::any_of(r.params.begin(), r.params.end(), [&](const auto& p) {
            return p.mode == "OUT" && p.name == call.args[i];
          });
          const bool variable = std::regex_search(r.body, std::regex("DECLARE " + call.args[i] + " "));
          EXPECT_TRUE(own_output || variable) << call.callee << " " << call.args[i];
        }
    }
    made.insert(db2test::upper(r.name));
  }
}

TEST(Db2Routines, NoInternalRoutineAndNoFailureHandlerCommits) {
  const std::regex commit("\\bCOMMIT\\b");
  for (const Routine& r : routines()) {
    if (r.retired) continue;
    SCOPED_TRACE(r.name);
    if (is_internal(r)) EXPECT_FALSE(std::regex_search(r.body, commit));
    for (const std::string& handler : db2test::handler_bodies(r)) {
      EXPECT_FALSE(std::regex_search(handler, commit)) << handler;
      EXPECT_FALSE(handler.empty());
    }
  }
}

// The lock writers: the table lock first, then the removal of the old lock, the conflict
// test and the new row, with no commit anywhere between, so a conflict that the caller
// rolls back keeps the old lock and two connections never both pass the test.
TEST(Db2Routines, LockWritersHoldTheirTableLockFromTheTestToTheWrite) {
  db2test::expect_lock_writers_hold_their_table_lock(routine_named);
  // Writers of a connection's rows check that the connection is the caller's (or the
  // administrator's) before anything else.
  for (const Routine& r : routines()) {
    if (r.retired || r.step < 13 || r.step > 17 || r.name == "vyr_insert_pinfo" || r.name == "vyr_purge_pinfo" ||
        r.name == "vyr_delete_pinfo" || r.name == "vyr_add_tableLocks")
      continue;
    SCOPED_TRACE(r.name);
    const auto calls = db2test::routine_calls(r);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().callee, "S_PINFO_USER_CAN_MODIFY");
  }
  // A whole-layer request (no corners) meets every lock of the layer, area locks too.
  const std::string layer = routine_named("S_check_layer_lock_conflicts")->body;
  EXPECT_NE(layer.find("MINX IS NULL OR I_MINX IS NULL"), std::string::npos);
}

// A lock holder is gone only on a definite "no process row": a check that fails counts
// the holder as alive, so a conflict check never removes a live connection's rows.
TEST(Db2Routines, AConnectionGoesOnlyOnADefiniteAnswer) {
  const Routine* exists = routine_named("S_check_application_exists");
  ASSERT_NE(exists, nullptr);
  const auto handlers = db2test::handler_bodies(*exists);
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_NE(handlers[0].find("V_FOUND = 0"), std::string::npos) << "no row: the only way to 0";
  EXPECT_EQ(handlers[0].find("RETURN"), std::string::npos);
  EXPECT_NE(handlers[1].find("RETURN 1;"), std::string::npos) << "a failure keeps the holder";
  EXPECT_EQ(handlers[1].find("RETURN 0"), std::string::npos);
  EXPECT_TRUE(std::regex_search(exists->body, std::regex("IF V_FOUND = 0 THEN\\s+RETURN 0;")));
}

// Dynamic SQL: built only from literals and the table name that S_quote_table_name
// checked and delimited; values go in through markers.
TEST(Db2Routines, DynamicStatementsHoldOnlyCheckedIdentifiersAndMarkers) {
  const std::regex set_sql("SET V_SQL = ([^;]*);");
  const std::regex allowed("^(\\|\\||V_T|V_QUOTED|CASE|WHEN|THEN|ELSE|END|I_MODE|=|1|''|\\s)*$");
  int dynamic = 0;
  for (const Routine& r : routines()) {
    if (r.retired) continue;
    SCOPED_TRACE(r.name);
    const std::string b = std::regex_replace(r.body, std::regex("'[ ]*'"), "''");
    for (std::sregex_iterator it(b.begin(), b.end(), set_sql), end; it != end; ++it) {
      ++dynamic;
      EXPECT_TRUE(std::regex_match((*it)[1].str(), allowed)) << (*it)[1];
    }
    if (std::regex_search(b, std::regex("\\bV_T\\b|\\bV_QUOTED\\b"))) {
      EXPECT_FALSE(std::regex_search(b, std::regex("SET V_(T|QUOTED) =")));
      EXPECT_TRUE(std::regex_search(b, std::regex("CALL VYR\\.S_QUOTE_TABLE_NAME\\([^;]*, V_(T|QUOTED)\\);")));
    }
    const std::regex run("(EXECUTE IMMEDIATE|PREPARE \\w+ FROM) (\\w+)");
    for (std::sregex_iterator it(b.begin(), b.end(), run), end; it != end; ++it)
      EXPECT_EQ((*it)[2].str(), "V_SQL");
  }
  EXPECT_GE(dynamic, 10);
  // The id list of the table locks is read as numbers, never run as text.
  EXPECT_EQ(routine_named("vyr_add_tableLocks")->body.find("EXECUTE"), std::string::npos);
}

// The codes the bodies answer, each where the routine's failure calls for it; and every
// routine that tests the privilege states answers -20025 for them.
TEST(Db2Routines, BodiesAnswerTheirProcedureCodes) {
  const std::map<std::string, std::vector<std::string>> codes = {
      {"S_pinfo_user_can_modify", {"-20097", "-20025"}},
      {"S_check_layer_lock_conflicts", {"-20049", "-20025"}},
      {"S_check_state_lock_conflicts", {"-20049", "-20025"}},
      {"S_check_table_lock_conflicts", {"-20049", "-20025"}},
      {"S_check_object_lock_conflicts", {"-20049", "-20025"}},
      {"S_delete_layer_lock", {"-20048"}},
      {"S_delete_state_lock", {"-20048"}},
      {"S_delete_table_lock", {"-20048"}},
      {"S_delete_object_lock", {"-20048"}},
      {"S_delete_locks_by_id", {"-20048", "-20066"}},
      {"S_lock_table", {"-911", "-913"}},
      {"vyr_upd_lastMod", {"-20037"}},
      {"vyr_get_rowids", {"-20022", "-20025", "-20037", "-20066"}},
      {"vyr_return_rowids", {"-20022", "-20025", "-20037"}},
      {"next_row_id", {"-20066", "-20169", "-20037"}},
      {"vyr_add_tableLocks", {"-20066"}},
      {"vyr_insert_metadata", {"-20066", "-20009", "-20025"}},
      {"vyr_update_metadata", {"-20020", "-20025"}},
      {"vyr_delete_metadata", {"-20025"}},
      {"vyr_insert_locator", {"-20066", "-20009", "-20276"}},
      {"vyr_update_locator", {"-20066", "-20276", "-20020", "-20025"}},
      {"vyr_delete_dbtune", {"-21002"}},
      {"vyr_xmlidx_del", {"-20334"}},
      {"vyr_xmlidxtag_del", {"-20066"}},
      {"vyr_archives_del", {"-20020"}},
      {"vyr_lyr_stats_upd", {"-20220"}},
      {"vyr_insert_layer", {"-20162", "-20009", "-20086", "-20129", "-20025"}},
      {"vyr_delete_layer", {"-20020", "-20025"}},
      {"vyr_update_registr", {"-20220", "-20025"}},
      {"vyr_delete_registr", {"-20020", "-20025"}},
      {"vyr_rename_registr", {"-20086"}},
      {"S_vyr_change_v_state", {"-20171", "-20126", "-20174", "-20025"}},
      {"vyr_delete_version", {"-20066", "-20553", "-20175", "-20126"}},
      {"vyr_insert_version", {"-20177", "-20171"}},
      {"SetCurrentVersion", {"-20066", "-20171", "-20502", "-20126", "-20025"}},
      {"vyr_update_version", {"-20171", "-20009", "-20126", "-20025"}},
      {"vyr_rename_version", {"-20171", "-20009", "-20177", "-20126", "-20025"}},
      {"create_version", {"-20066", "-20171", "-20126", "-20025", "-20172", "-20051"}},
      {"edit_version",
       {"-20066", "-20171", "-20500", "-20501", "-20503", "-20126", "-20172", "-20025", "-20176", "-20051"}},
      {"vyr_new_branch_state", {"-20174", "-20172"}},
      {"vyr_range_del_ok", {"-20175", "-20025", "-20179"}},
  };
  for (const auto& [name, expected] : codes) {
    const Routine* r = routine_named(name);
    ASSERT_NE(r, nullptr) << name;
    for (const std::string& code : expected) EXPECT_NE(r->body.find(code), std::string::npos) << name << " " << code;
  }
  for (const Routine& r : routines()) {
    if (r.retired) continue;
    const std::string text = db2test::strip_comments(r.text);
    if (text.find("'42501'") != std::string::npos) EXPECT_NE(text.find("-20025"), std::string::npos) << r.name;
  }
  // S_lock_table's ten tries on a deadlock or lock time-out.
  EXPECT_NE(routine_named("S_lock_table")->body.find("WHILE V_TRY < 10 DO"), std::string::npos);
}

// The fixes the bodies carry where a plain reading would lose ids or stamps.
TEST(Db2Routines, IdRangesAndStampsKeepWhatWasHandedOut) {
  // Holding [300,500) and returning [150,160): 160 is not the base 500, so the ids are
  // kept as a fragment and the base stays.
  const std::string ret = db2test::upper(db2test::strip_comments(routine_named("vyr_return_rowids")->text));
  EXPECT_NE(ret.find("IF I_BASE_FID + I_NUM_FIDS = V_BASE AND COALESCE(V_LAST, I_BASE_FID) <= I_BASE_FID THEN"),
            std::string::npos);
  EXPECT_NE(ret.find("INSERT INTO"), std::string::npos);
  // A reset never moves the base below the first id of the last block handed out.
  EXPECT_NE(routine_named("vyr_get_rowids")->body.find("IF V_BASE + I_NUM_REQUESTED_FIDS < COALESCE(V_LAST, V_BASE) THEN"),
            std::string::npos);
  // A table without a stamp row gets one, committed, and the call answers 0.
  const std::string stamp = routine_named("vyr_upd_lastMod")->body;
  const size_t insert = stamp.find("INSERT INTO VYR.TABLES_MODIFIED");
  ASSERT_NE(insert, std::string::npos);
  EXPECT_LT(insert, stamp.find("COMMIT;"));
  EXPECT_EQ(stamp.find("O_MSGCODE = 100"), std::string::npos);
  for (const std::string& handler : db2test::handler_bodies(*routine_named("vyr_upd_lastMod")))
    EXPECT_EQ(handler.find("INSERT"), std::string::npos);
}

// The log-file pool: a table is claimed by one conditional update whose row count says
// whether this connection got it, so two connections never hold one table; and a state
// that does not exist is never writable.
TEST(Db2Routines, PoolClaimsAreConditionalAndMissingStatesAreNotWritable) {
  const std::string pool = routine_named("vyr_log_pool_getid")->body;
  const std::regex claim("UPDATE VYR\\.VYR_LOGFILE_POOL SET VYR_ID = I_VYR_ID WHERE ([^;]*);\\s*(\\S[^;]*;)");
  int claims = 0;
  for (std::sregex_iterator it(pool.begin(), pool.end(), claim), end; it != end; ++it) {
    ++claims;
    EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("TABLE_ID = V_\\w+ AND VYR_ID (IS NULL|= V_HOLDER)")))
        << (*it)[1];
    EXPECT_EQ((*it)[2].str(), "GET DIAGNOSTICS V_ROWS = ROW_COUNT;");
  }
  EXPECT_EQ(claims, 2);
  const std::string writable = routine_named("vyr_v_is_writable")->body;
  EXPECT_NE(writable.find("IF V_FOUND IS NULL THEN\n    RETURN -1;"), std::string::npos);
  EXPECT_LT(writable.find("IF V_FOUND IS NULL"), writable.find("RETURN 0;"));
}

// The raster-column writers answer nothing: they catch nothing, so a failure reaches the
// caller, and a change of a column that is not there is signalled.
TEST(Db2Routines, RasterColumnWritersSignalTheirFailures) {
  int writers = 0;
  for (const Routine& r : routines()) {
    if (r.creator != "S_create_raster_procedures") continue;
    ++writers;
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(db2test::handler_bodies(r).empty());
    for (const auto& p : r.params) EXPECT_EQ(p.mode, "IN");
    if (r.body.find("UPDATE VYR.RASTER_COLUMNS") != std::string::npos)
      EXPECT_TRUE(std::regex_search(r.body, std::regex("IF V_ROWS = 0 THEN\\s+SIGNAL SQLSTATE")));
  }
  EXPECT_EQ(writers, 5);
  // The writers of the engine's configuration are the administrator's alone.
  for (const Routine& r : routines()) {
    if (r.creator != "S_create_dbtune_procedures" && r.creator != "S_create_svrcfg_procedures") continue;
    SCOPED_TRACE(r.name);
    const std::string text = db2test::upper(db2test::strip_comments(r.text));
    const size_t admin = text.find("IF UPPER(RTRIM(SESSION_USER)) <> 'VYR' THEN\n    SET O_MSGCODE = -20025;");
    ASSERT_NE(admin, std::string::npos);
    // The first statement on the table (literals blanked: the body keeps the text's offsets).
    std::smatch first;
    ASSERT_TRUE(std::regex_search(r.body, first, std::regex("\\b(FROM|INTO|UPDATE) VYR\\.(DBTUNE|SERVER_CONFIG)\\b")));
    const size_t touch = size_t(first.position(0));
    EXPECT_LT(admin, touch);
  }
}

// States: a denial is a failure code its callers see; a new state tries ten lineage
// names at most; what the internal procedures leave uncommitted their public callers
// commit only on success.
TEST(Db2Routines, StateRoutinesRefuseOtherUsersStatesByTheirCode) {
  const std::string rw = routine_named("vyr_state_user_rw")->body;
  const size_t denial = rw.find("IF UPPER(V_USER) <> '   ' AND UPPER(V_USER) <> UPPER(V_OWNER) THEN\n    SET O_MSGCODE = -20025;");
  ASSERT_NE(denial, std::string::npos);
  EXPECT_LT(denial, rw.find("SET O_OWNER = V_OWNER;"));
  EXPECT_NE(rw.find("-20172"), std::string::npos);
  EXPECT_NE(routine_named("S_vyr_insert_state")->body.find("WHILE V_CODE <> 0 AND V_TRY < 10 DO"), std::string::npos);
  for (const char* caller : {"vyr_insert_state", "vyr_new_edit_state", "vyr_close_state"}) {
    SCOPED_TRACE(caller);
    const std::string body = routine_named(caller)->body;
    EXPECT_TRUE(std::regex_search(body, std::regex("IF (V_STATUS = 0 AND )?O_MSGCODE = 0 THEN\\n(\\s*--[^\\n]*\\n)?\\s*COMMIT;")))
        << body;
  }
  // A new edit state asks the permission test only of an open parent, which it closes:
  // a closed one of another user's (state 0 of DEFAULT) takes the child.
  const std::string edit = routine_named("vyr_new_edit_state")->body;
  const size_t open_parent = edit.find("IF V_CLOSED IS NULL THEN");
  ASSERT_NE(open_parent, std::string::npos);
  EXPECT_LT(open_parent, edit.find("CALL VYR.VYR_STATE_USER_RW"));
  EXPECT_LT(edit.find("CALL VYR.VYR_STATE_USER_RW"), edit.find("UPDATE VYR.STATES SET CLOSING_TIME"));
  // Every caller of the permission test acts only when it answered 0.
  for (const Routine& r : routines())
    for (const auto& call : db2test::routine_calls(r))
      if (call.callee == "VYR_STATE_USER_RW")
        EXPECT_TRUE(std::regex_search(r.body.substr(r.body.find(';', call.at) + 1),
                                      std::regex("^\\s*IF O_MSGCODE <> 0 THEN\\s+RETURN 0;")))
            << r.name;
}

// Versions: the current version's owner is compared in upper case as every other
// routine keeps it ('vyr.default' is the default version). A move tests no owner: the
// server checked the caller's change access (another user moves a public version), and
// every user's branch of the default version moves it; the move is a compare and set
// from the state the caller saw, -20025 only for a missing privilege on VERSIONS.
TEST(Db2Routines, VersionOwnersAreUpperCasedAndChecked) {
  const std::string set = routine_named("SetCurrentVersion")->body;
  const size_t upper = set.find("SET V_OWNER = UPPER(V_OWNER);");
  ASSERT_NE(upper, std::string::npos);
  EXPECT_LT(upper, set.find("FROM VYR.VERSIONS WHERE OWNER = V_OWNER"));
  const std::string move = routine_named("S_vyr_change_v_state")->body;
  EXPECT_EQ(std::string::npos, move.find("USER")) << "the move compares no user";
  const size_t update = move.find("UPDATE VYR.VERSIONS SET STATE_ID = I_NEW_STATE_ID");
  ASSERT_NE(update, std::string::npos);
  EXPECT_NE(std::string::npos, move.find("AND STATE_ID = I_OLD_STATE_ID", update));
  const size_t refused = move.find("SET O_MSGCODE = -20025;");
  ASSERT_NE(refused, std::string::npos);
  EXPECT_LT(refused, update) << "-20025 is the privilege handler's alone";
  EXPECT_NE(routine_named("vyr_insert_version")->body.find("-20025"), std::string::npos);
}

// A layer's extent is widened after the edits the server let the user make on it,
// whoever owns the layer: the widening compares no user, and a missing privilege on
// LAYERS is its only -20025.
TEST(Db2Routines, ExtentWideningComparesNoUser) {
  const std::string ext = routine_named("vyr_update_ly_ext")->body;
  EXPECT_EQ(std::string::npos, ext.find("USER"));
  const size_t refused = ext.find("SET O_MSGCODE = -20025;");
  ASSERT_NE(refused, std::string::npos);
  EXPECT_LT(refused, ext.find("UPDATE VYR.LAYERS")) << "the privilege handler's alone";
}

// The version edits: each step of edit_version in its order under its letter, the
// caller's work committed before the state closes and each path's changes committed
// once they are whole; a version made and its parent's lock released in one commit; the
// default version branched at most three times, moved only from the state the branch was
// made on; the session's current version through the procedure that checks it.
TEST(Db2Routines, VersionEditsCommitOnlyWhatIsWhole) {
  const std::string text = db2test::upper(db2test::strip_comments(routine_named("edit_version")->text));
  size_t at = 0;
  for (const char* step : {"'A'", "'B'", "'C'", "'D'", "'H'", "'E'", "'F'", "'G'", "'I'", "'J'", "'K'", "'L'", "'M'",
                           "'N'", "'O'"}) {
    const size_t next = text.find(std::string("SET V_SUBSTEP = ") + step, at);
    ASSERT_NE(next, std::string::npos) << step;
    at = next;
  }
  const std::vector<std::string> close_order = {"COMMIT;", "S_VYR_CLOSE_STATE(", "S_VYR_INS_LASTLNMOD(",
                                                "S_DELETE_STATE_LOCK(", "DELETE FROM VYR.STATE_LOCKS",
                                                "SET VYR.G_EDIT_STATE = 1;", "COMMIT;"};
  const std::vector<std::string> open_order = {"S_VYR_INSERT_STATE(", "S_VYR_INS_LASTLNMOD(", "S_DELETE_STATE_LOCK(",
                                               "S_VYR_CHANGE_V_STATE(", "S_VYR_ADD_STATELOCK(",
                                               "SETCURRENTVERSION(", "SET VYR.G_EDIT_STATE = 2;", "COMMIT;"};
  for (const auto& [from, order] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"IF I_EDIT_ACTION = 2 THEN", close_order}, {"SET V_SUBSTEP = 'I'", open_order}}) {
    SCOPED_TRACE(from);
    size_t pos = text.find(from);
    ASSERT_NE(pos, std::string::npos);
    for (const std::string& step : order) {
      const size_t next = text.find(step, pos);
      ASSERT_NE(next, std::string::npos) << step;
      pos = next + step.size();
    }
  }
  const std::string make = routine_named("create_version")->body;
  const size_t unlock = make.rfind("CALL VYR.S_DELETE_STATE_LOCK(");
  ASSERT_NE(unlock, std::string::npos);
  EXPECT_LT(make.find("CALL VYR.VYR_INSERT_VERSION("), unlock);
  EXPECT_EQ(make.find("COMMIT;"), make.rfind("COMMIT;")) << "one commit";
  EXPECT_LT(unlock, make.find("COMMIT;"));
  const std::string branch = db2test::upper(db2test::strip_comments(routine_named("vyr_new_branch_state")->text));
  EXPECT_NE(branch.find("WHILE V_TRY < 3 DO"), std::string::npos);
  EXPECT_NE(branch.find("UPDATE VYR.VERSIONS SET STATE_ID = V_NEW WHERE OWNER = 'VYR' AND NAME = 'DEFAULT' AND "
                        "STATE_ID = V_CURRENT;\n    GET DIAGNOSTICS V_ROWS = ROW_COUNT;"),
            std::string::npos);
  EXPECT_FALSE(std::regex_search(routine_named("vyr_new_branch_state")->body, std::regex("\\bCOMMIT\\b")));
  const std::string current = routine_named("set_current_version")->body;
  EXPECT_NE(current.find("CALL VYR.SETCURRENTVERSION(I_VERSION_NAME, V_CODE, V_MESSAGE);"), std::string::npos);
  // The range test writes nothing.
  EXPECT_FALSE(std::regex_search(routine_named("vyr_range_del_ok")->body, std::regex("\\b(INSERT|UPDATE|DELETE|COMMIT)\\b")));
}

// The version procedures' parameter lists as the versioning exports and the views bind
// them: each parameter's mode and name in order (the result pair last).
TEST(Db2Routines, VersionProceduresTakeTheParametersTheirCallersBind) {
  const std::map<std::string, std::string> contracts = {
      {"vyr_insert_version",
       "I_VERSION_NAME I_OWNER I_VERSION_STATUS I_VERSION_ID I_VERSION_STATE_ID I_V_DESCRIPTION I_V_PARENT_NAME "
       "I_V_PARENT_OWNER I_PARENT_V_ID I_NAME_RULE out:NEW_VERSION_NAME out:O_MSGCODE out:O_RESERVED"},
      {"vyr_update_version",
       "I_VERSION_NAME I_VERSION_OWNER NEW_VERSION_STATUS I_STATE_ID NEW_DESCRIPTION I_PARENT_NAME I_PARENT_OWNER "
       "I_CDATE I_VERSION_ID I_PARENT_V_ID out:O_MSGCODE out:O_RESERVED"},
      {"vyr_rename_version", "I_VERSION_OWNER I_VERSION_NAME NEW_VERSION_NAME out:O_MSGCODE out:O_RESERVED"},
      {"vyr_delete_version", "I_VERSION_NAME out:O_MSGCODE out:O_MESSAGE"},
      {"vyr_change_v_state", "I_VERSION_NAME I_OLD_STATE_ID I_NEW_STATE_ID out:O_MSGCODE out:O_RESERVED"},
      {"create_version",
       "I_PARENT_VERSION_NAME I_NEW_VERSION_NAME I_NAME_RULE I_ACCESS I_DESCRIPTION out:O_MSGCODE out:O_MESSAGE"},
      {"edit_version", "I_VERSION_NAME I_EDIT_ACTION out:O_MSGCODE out:O_MESSAGE"},
      {"vyr_flag_modified", "I_MVTABLE_ID I_STATE_ID out:O_MSGCODE out:O_RESERVED"},
      {"vyr_new_branch_state",
       "I_CURRENT_STATE_ID I_CURRENT_LINEAGE_NAME out:O_NEW_STATE_ID out:O_MSGCODE out:O_RESERVED"},
      {"set_default", "out:O_MSGCODE out:O_MESSAGE"},
      {"vyr_range_del_ok", "I_START_STATE_ID I_END_STATE_ID out:O_MSGCODE out:O_RESERVED"},
      {"SetCurrentVersion", "I_VERSION_NAME out:O_MSGCODE out:O_MESSAGE"},
  };
  for (const auto& [name, expected] : contracts) {
    const Routine* r = routine_named(name);
    ASSERT_NE(r, nullptr) << name;
    std::string got;
    for (const auto& p : r->params) got += std::string(got.empty() ? "" : " ") + (p.mode == "OUT" ? "out:" : "") + p.name;
    EXPECT_EQ(got, expected) << name;
  }
}

// The statements inside the bodies as the DB2 grammar reads them: the static ones as they
// stand, the dynamic ones as they are built over a sample table name.
std::string one_line(std::string s) {
  s = std::regex_replace(s, std::regex("\\s+"), " ");
  return std::regex_replace(s, std::regex("^ | $"), "");
}

std::string dynamic_text(const std::string& expr) {
  std::string out;
  const std::regex part("'((?:[^']|'')*)'|\\b(v_t|v_quoted)\\b|CASE WHEN [^']*THEN '((?:[^']|'')*)'[^|]*END|\\b(v_c)\\b");
  for (std::sregex_iterator it(expr.begin(), expr.end(), part), end; it != end; ++it) {
    if ((*it)[1].matched) out += std::regex_replace((*it)[1].str(), std::regex("''"), "'");
    else if ((*it)[2].matched) out += "\"GISDB\".\"EDITOR1\".\"I12\"";
    else if ((*it)[4].matched) out += "\"SHAPE\"";
    else out += (*it)[3].str();
  }
  return out;
}

TEST(Db2Routines, StatementsInsideTheBodiesParseAsDb2) {
  std::string statements;
  int count = 0;
  for (const Routine& r : routines()) {
    if (r.retired) continue;
    const std::string text = db2test::strip_comments(r.text);
    const std::string blank = db2test::blank_literals(r.text);
    const std::regex start("(^|\\n)\\s*(SELECT|INSERT|UPDATE|DELETE)\\b");
    size_t from = 0;
    std::smatch m;
    std::string rest = blank;
    while (std::regex_search(rest, m, start)) {
      const size_t at = from + size_t(m.position(2));
      const size_t end = blank.find(';', at);
      statements += one_line(text.substr(at, end - at)) + "\n";
      ++count;
      from = end + 1;
      rest = blank.substr(from);
    }
    const std::regex set_sql("SET v_sql = ([^;]*);");
    for (std::sregex_iterator it(text.begin(), text.end(), set_sql), e; it != e; ++it) {
      statements += one_line(dynamic_text((*it)[1].str())) + "\n";
      ++count;
    }
  }
  EXPECT_GE(count, 40);
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(statements, &why)) << why;
}

// The kwexstore utility routines: each created or replaced in place under its specific
// name, release 7, its dynamic queries made only of checked, delimited identifiers, its
// statements read by the DB2 grammar.
TEST(Db2KwexstoreRoutines, EachRoutineIsWellFormedAndItsDynamicSqlHoldsOnlyIdentifiers) {
  const std::string dir = std::string(VYR_DB2_SQL_DIR) + "/kwexstore";
  const std::vector<Routine> all = db2test::load_routines(dir, "routines.list");
  ASSERT_FALSE(all.empty());
  std::set<std::string> listed;
  std::string statements;
  for (const Routine& r : all) {
    SCOPED_TRACE(r.name);
    listed.insert(db2test::upper(r.name));
    const std::string name = db2test::upper(r.name);
    EXPECT_TRUE(std::regex_search(r.body, std::regex("^CREATE OR REPLACE (PROCEDURE|FUNCTION) VYR\\." + name + " \\(")));
    if (r.name != "kwx_util_rel_proc")
      EXPECT_TRUE(std::regex_search(r.body, std::regex("\\nSPECIFIC VYR\\." + name + (r.name == "is_kwexstore" ? "1" : "") + "\\n")));
    const std::string code = db2test::strip_comments(r.text);
    EXPECT_EQ(std::count(code.begin(), code.end(), '\'') % 2, 0);
    std::string why;
    EXPECT_TRUE(db2test::blocks_nest(r.body, &why)) << why;
    EXPECT_EQ(r.body.find("COMMIT"), std::string::npos);
    const std::regex set_sql("SET V_SQL = ([^;]*);");
    for (std::sregex_iterator it(r.body.begin(), r.body.end(), set_sql), end; it != end; ++it) {
      const std::string expr = std::regex_replace((*it)[1].str(), std::regex("'[ ]*'"), "''");
      EXPECT_TRUE(std::regex_match(expr, std::regex("^(\\|\\||V_T|V_C|''|\\s)*$"))) << expr;
      // Each part is one identifier: a dot anywhere is refused before the name check.
      const std::string text = db2test::upper(code);
      EXPECT_TRUE(std::regex_search(text, std::regex("LOCATE\\('\\.', (COALESCE\\()?I_COLUMN")));
      EXPECT_TRUE(std::regex_search(text, std::regex("CALL VYR\\.S_QUOTE_TABLE_NAME\\(I_OWNER \\|\\| '\\.' \\|\\| I_TABLE, V_T\\)")));
      statements += one_line(dynamic_text(std::regex_replace(db2test::strip_comments(r.text).substr(size_t(it->position(1)), size_t(it->length(1))), std::regex("\\s+"), " "))) + "\n";
    }
    for (const auto& call : db2test::routine_calls(r)) {
      const Routine* callee = routine_named(call.callee);
      ASSERT_NE(callee, nullptr) << call.callee;
      EXPECT_EQ(call.args.size(), callee->params.size()) << call.callee;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".sql") EXPECT_TRUE(listed.count(db2test::upper(entry.path().stem().string())));
  EXPECT_NE(all.front().body.find("SET O_RELEASE = 7;"), std::string::npos);
  std::string why;
  EXPECT_FALSE(statements.empty());
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(statements, &why)) << why;
}

// Every procedure the store and the metadata and locator exports call, as they call it:
// its markers in order, inputs bound and outputs bound for output, against the
// procedure's parameter list.
class AnyStatement : public vyr::odbc::ScriptedModel {
 public:
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override { return known(sql); }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                                    const std::string&) override {
    calls.push_back({sql, values});
    return known(sql);
  }
  // Selections of metadata record ids (a locator's old properties) and of the tables a
  // locator marks find none.
  static vyr::odbc::ScriptedAnswer known(const std::string& sql) {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    const auto column = [&](const char* name, int type) {
      vyr::odbc::ScriptedColumnDesc c;
      c.name = name;
      c.sql_type = type;
      c.size = type == SQL_INTEGER ? 10 : 160;
      c.nullable = false;
      a.columns.push_back(c);
    };
    if (sql.rfind("SELECT record_id ", 0) == 0) column("RECORD_ID", SQL_INTEGER);
    if (sql.rfind("SELECT r.registration_id", 0) == 0) {
      column("REGISTRATION_ID", SQL_INTEGER);
      for (const char* name : {"DATABASE_NAME", "TABLE_NAME", "OWNER"}) column(name, SQL_VARCHAR);
    }
    return a;
  }
  std::vector<std::pair<std::string, std::vector<vyr::odbc::ScriptedValue>>> calls;
};

class Db2RoutineContracts : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2RoutineContracts, EachProcedureTakesWhatItsCallerBinds) {
  auto& store = vyr::db2::db_shared_state_store();
  const SM_OBJECT_LOCK object{7, 5, 3, 2, 0};
  SM_PINFO info{};
  info.connection_id = 7;
  const int32_t ids[] = {12, 13};
  int64_t when = 0, base = 0, obtained = 0;
  DB_METADATA_RECORD row{};
  row.record_id = 41;
  vyr::core::wcopy(row.object_name, DB_METADATA_OBJECT_LEN, u"PARCELS");
  vyr::core::wcopy(row.object_owner, DB_METADATA_PART_LEN, u"EDITOR1");
  DB_METADATA_RECORD* rows[] = {&row};
  const int32_t record_ids[] = {41, 42};
  DB_LOCATOR_INFO locator{};
  locator.locator_id = 7;
  vyr::core::wcopy(locator.name, DB_LOCATOR_NAME_LEN, u"ROADS");
  vyr::core::wcopy(locator.owner, DB_LOCATOR_NAME_LEN, u"EDITOR1");
  struct Contract {
    const char* procedure;
    std::function<void()> call;
  };
  const std::vector<Contract> contracts = {
      {"vyr_insert_pinfo", [&] { store.pinfo_insert(inst_, 9, 4242, 1, "HOSTA", "node-a", 0); }},
      {"vyr_update_pinfo", [&] { store.pinfo_update(inst_, &info); }},
      {"vyr_delete_pinfo", [&] { store.pinfo_delete(inst_, 9); }},
      {"vyr_purge_pinfo", [&] { store.lock_and_process_tables_purge(inst_); }},
      {"vyr_add_layerLock", [&] { store.layer_lock_add(inst_, 7, 44, 3, 1, 2, 3, 4); }},
      {"vyr_upd_layerLock", [&] { store.layer_lock_modify(inst_, 7, 44, 4, 1, 2, 3, 4); }},
      {"vyr_delete_lyrLk", [&] { store.layer_lock_delete(inst_, 7, 44, 1); }},
      {"vyr_del_lyrLkbyId", [&] { store.layer_locks_delete_user(inst_, 7); }},
      {"vyr_add_stateLock", [&] { store.state_lock_add(inst_, 7, 900, 6); }},
      {"vyr_del_stateLock", [&] { store.state_lock_delete(inst_, 7, 900, 0); }},
      {"vyr_del_stLk_byId", [&] { store.state_locks_delete_user(inst_, 7); }},
      {"vyr_add_tableLock", [&] { store.table_lock_add(inst_, 7, 12, 2); }},
      {"vyr_add_tableLocks", [&] { store.table_shared_schema_lock_add(inst_, 7, 2, ids); }},
      {"vyr_del_tableLock", [&] { store.table_lock_delete(inst_, 7, 12); }},
      {"vyr_del_tabLkbyId", [&] { store.table_locks_delete_user(inst_, 7); }},
      {"vyr_add_objLock", [&] { store.object_lock_add(inst_, &object, 1); }},
      {"vyr_del_objLock", [&] { store.object_lock_delete(inst_, &object, 1); }},
      {"vyr_del_objLkbyId", [&] { store.object_locks_delete_user(inst_, 7); }},
      {"vyr_upd_lastMod", [&] { store.table_touch(inst_, 0, &when); }},
      {"vyr_ins_lastLnMod", [&] { store.lineage_time_last_modified_set(inst_, 5, 1700000000); }},
      {"vyr_get_rowids",
       [&] { vyr::db2::db_generator_get_range(inst_, 2, u"GISDB.EDITOR1.I12", 10, &base, &obtained); }},
      {"vyr_return_rowids", [&] { vyr::db2::db_generator_return_range(inst_, 2, u"GISDB.EDITOR1.I12", 10, 390); }},
      {"vyr_insert_metadata", [&] { DB_sp_metadata_def_insert(inst_, rows, 1); }},
      {"vyr_update_metadata", [&] { DB_sp_metadata_def_update(inst_, &row); }},
      {"vyr_delete_metadata", [&] { DB_sp_metadata_def_delete(inst_, 2, record_ids); }},
      {"vyr_insert_locator", [&] { DB_sp_vyrlocators_def_insert(inst_, &locator, nullptr, nullptr, nullptr); }},
      {"vyr_update_locator", [&] { DB_sp_vyrlocators_def_update(inst_, &locator, nullptr, nullptr, nullptr); }},
      {"vyr_delete_locator", [&] {
         int32_t* regs = nullptr;
         int32_t n = 0;
         DB_sp_vyrlocators_def_delete(inst_, 7, &regs, &n);
         std::free(regs);
       }},
  };
  AnyStatement model;
  scripted_db2().model(&model);
  std::set<std::string> called;
  for (const Contract& c : contracts) {
    SCOPED_TRACE(c.procedure);
    model.calls.clear();
    c.call();
    const Routine* r = routine_named(c.procedure);
    ASSERT_NE(r, nullptr);
    const std::regex call_text("^\\s*call VYR\\." + std::string(c.procedure) + "\\s*\\(([?,]*)\\)\\s*$",
                               std::regex::icase);
    auto it = std::find_if(model.calls.begin(), model.calls.end(),
                           [&](const auto& call) { return std::regex_match(call.first, call_text); });
    ASSERT_NE(it, model.calls.end()) << "the caller sent no call of it";
    // Inputs and outputs in the parameters' order and number.
    std::string bound, declared;
    for (const auto& v : it->second) bound += v.bytes == "<out>" && !v.null ? "O" : "I";
    for (const auto& p : r->params) declared += p.mode == "OUT" ? "O" : "I";
    EXPECT_EQ(bound, declared) << it->first;
    called.insert(c.procedure);
  }
  scripted_db2().model(nullptr);
  // Every public procedure of the families the store calls is in the table.
  for (const Routine& r : routines())
    if (!r.retired && !r.function && ((r.step >= 13 && r.step <= 20 && r.name != "next_row_id") || r.step == 9 ||
                                      r.step == 10))
      EXPECT_TRUE(called.count(r.name)) << r.name << " has no caller in the table";
}

// DB2 refuses a COMMIT in a procedure that a trigger calls, so every routine the
// multiversioned view's triggers reach, directly or through the routines it calls,
// commits nothing: the edit's rows and its modified-table record end with the edit's
// own unit of work.
TEST_F(Db2RoutineContracts, WhatTheMultiversionedViewsTriggersCallCommitsNothing) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = 0x8 | 0x10000;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"T");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
  std::vector<DB_COLUMN_DEF> columns;
  for (const char16_t* c : {u"OBJECTID", u"NAME", u"vyr_state_id"}) {
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
    columns.push_back(d);
  }
  std::vector<std::string> pending;
  for (int kind = 0; kind < 3; ++kind) {
    std::u16string sql;
    ASSERT_EQ(vyr::db2::db_mv_trigger_create_sql(inst_, reg, columns.data(), int16_t(columns.size()), kind, &sql), 0);
    const std::string text = vyr::core::narrow(sql);
    const std::regex call("\\bCALL\\s+VYR\\.(\\w+)\\s*\\(", std::regex::icase);
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) pending.push_back((*it)[1]);
  }
  std::set<std::string> seen;
  while (!pending.empty()) {
    const std::string name = db2test::upper(pending.back());
    pending.pop_back();
    if (!seen.insert(name).second) continue;
    const Routine* r = routine_named(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_FALSE(std::regex_search(db2test::strip_comments(r->body), std::regex("\\bCOMMIT\\b"))) << name;
    for (const auto& c : db2test::routine_calls(*r)) pending.push_back(c.callee);
  }
  EXPECT_TRUE(seen.count("VYR_FLAG_MODIFIED"));
  EXPECT_TRUE(seen.count("VYR_GET_ROWIDS"));
}

}  // namespace
