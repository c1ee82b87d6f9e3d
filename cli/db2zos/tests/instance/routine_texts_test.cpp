// The z/OS build's procedure texts, as its installation sends them: each the CREATE of
// its own name with the z/OS options clause; the parameter list of each procedure equal
// to what its caller binds (inputs, then outputs); the calls between procedures matching
// the called lists; and the rules the bodies keep (no commit inside an inner procedure or
// a failure handler, lock tables held from the conflict test to the write, a connection
// gone only on a definite answer, the parent state's lock of create_version released on
// every way out, no session variables z/OS lacks).
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instance/db2_routine_groups.h"
#include "instance/db2_routines.h"
#include "shared_state/routine_texts.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/wstring.h"

namespace {

using db2test::Routine;

constexpr const char* kOptions =
    " LANGUAGE SQL DISABLE DEBUG MODE PARAMETER CCSID UNICODE APPLICATION ENCODING SCHEME UNICODE ";

// The procedures the installation makes, in its order, with their texts as sent.
const std::vector<Routine>& routines() {
  static const std::vector<Routine> all = [] {
    std::vector<Routine> out;
    int step = 0;
    for (const auto& g : vyr::db2::db_stored_procedure_groups()) {
      ++step;
      for (const auto& r : g.routines) {
        Routine x;
        x.step = step;
        x.name = r.resource;
        x.text = vyr::core::narrow(vyr::db2::db_routine_text(r.resource));
        x.body = db2test::blank_literals(x.text);
        x.params = db2test::parse_params(x.body);
        x.function = r.internal;  // here: not granted, called only by other procedures
        out.push_back(x);
      }
    }
    return out;
  }();
  return all;
}

const Routine* routine_named(const std::string& name) {
  for (const Routine& r : routines())
    if (db2test::upper(r.name) == db2test::upper(name)) return &r;
  return nullptr;
}

// The procedures routines.list names, with their creators (retired ones left out).
std::vector<std::pair<std::string, std::string>> listed_procedures() {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream list(VYR_DB2ZOS_SQL_DIR "/instance/routines.list");
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int step = 0;
    std::string creator, name;
    words >> step >> creator >> name;
    if (name != "retired") out.emplace_back(creator, name);
  }
  return out;
}

TEST(Db2ZosRoutineTexts, EachProcedureIsTheCreateOfItsNameWithTheOptionsClause) {
  ASSERT_FALSE(routines().empty());
  for (const Routine& r : routines()) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.text.empty()) << "ships";
    EXPECT_TRUE(std::regex_search(r.text, std::regex("^CREATE PROCEDURE VYR\\." + r.name + " \\(")));
    size_t close = 0;
    db2test::inside_parens(r.text, r.text.find('('), &close);
    ASSERT_NE(close, std::string::npos);
    const std::string options = r.name == "vyr_update_pinfo" ? std::string(kOptions) + "DYNAMIC RESULT SETS 1 "
                                                             : std::string(kOptions);
    EXPECT_EQ(r.text.substr(close + 1, options.size() + 9), options + "P1: BEGIN") << "the clause after the parameters";
    EXPECT_TRUE(std::regex_search(r.text, std::regex(" END P1$")));
    EXPECT_EQ(r.text.find('{'), std::string::npos) << "every placeholder filled";
    EXPECT_EQ(std::count(r.text.begin(), r.text.end(), '\'') % 2, 0) << "quotes pair up";
    std::string why;
    EXPECT_TRUE(db2test::blocks_nest(r.body.substr(r.body.find("P1: BEGIN") + 4), &why)) << why;
    for (const auto& p : r.params) {
      EXPECT_TRUE(p.mode == "IN" || p.mode == "OUT") << p.name;
      EXPECT_FALSE(p.type.empty()) << p.name;
    }
    // z/OS has no session variables of the admin schema and no connection monitor.
    EXPECT_FALSE(std::regex_search(r.body, std::regex("\\bVYR\\.G_\\w+"))) << "a global variable";
    EXPECT_EQ(r.body.find("MON_GET_"), std::string::npos);
  }
}

// Each procedure a caller reaches: the statement it sends and how many of its markers are
// inputs; the rest are outputs, the code and its message last.
TEST(Db2ZosRoutineTexts, EachParameterListIsWhatItsCallerBinds) {
  struct Contract {
    const char* name;
    const char* statement;
    int inputs;
  };
  const Contract contracts[] = {
      {"vyr_release_proc", "CALL VYR.vyr_release_proc(?)", 0},
      {"vyr_insert_pinfo", " call VYR.vyr_insert_pinfo (?,?,?,?,?,?,?,?)", 6},
      {"vyr_update_pinfo", "call VYR.vyr_update_pinfo (?,?,?,?,?,?,?,?,?,?,?)", 9},
      {"vyr_delete_pinfo", "call VYR.vyr_delete_pinfo (?,?,?) ", 1},
      {"vyr_purge_pinfo", "call VYR.vyr_purge_pinfo (?,?,?)", 1},
      {"vyr_add_layerLock", "call VYR.vyr_add_layerLock (?,?,?,?,?,?,?,?,?,?)", 8},
      {"vyr_delete_lyrLk", "call VYR.vyr_delete_lyrLk (?,?,?,?,?)", 3},
      {"vyr_del_lyrLkbyId", " call VYR.vyr_del_lyrLkbyId (?,?,?) ", 1},
      {"vyr_upd_layerLock", " call VYR.vyr_upd_layerLock (?,?,?,?,?,?,?,?,?,?)", 8},
      {"vyr_add_stateLock", "call VYR.vyr_add_stateLock (?,?,?,?,?,?)", 4},
      {"vyr_del_stateLock", "call VYR.vyr_del_stateLock (?,?,?,?,?)", 3},
      {"vyr_del_stLk_byId", "call VYR.vyr_del_stLk_byId (?,?,?)", 1},
      {"vyr_add_tableLock", "call VYR.vyr_add_tableLock (?,?,?,?,?)", 3},
      {"vyr_add_tableLocks", "call VYR.vyr_add_tableLocks (?,?,?,?,?)", 3},
      {"vyr_del_tableLock", "call VYR.vyr_del_tableLock (?,?,?,?)", 2},
      {"vyr_del_tabLkbyId", "call VYR.vyr_del_tabLkbyId (?,?,?)", 1},
      {"vyr_add_objLock", "call VYR.vyr_add_objLock (?,?,?,?,?,?,?,?)", 6},
      {"vyr_del_objLock", "call VYR.vyr_del_objLock (?,?,?,?,?,?,?)", 5},
      {"vyr_del_objLkbyId", "call VYR.vyr_del_objLkbyId (?,?,?)", 1},
      {"vyr_delete_state", "call VYR.vyr_delete_state(?,?,?,?)", 2},
      {"vyr_insert_state", "call VYR.vyr_insert_state(?,?,?,?,?,?,?,?,?)", 4},
      {"vyr_trim_state", "call VYR.vyr_trim_state(?,?,?,?)", 2},
      {"vyr_new_edit_state", "call VYR.vyr_new_edit_state(?,?,?,?,?,?,?)", 2},
      {"vyr_open_state", "call VYR.vyr_open_state(?,?,?,?)", 1},
      {"vyr_close_state", "call VYR.vyr_close_state(?,?,?,?)", 1},
      {"vyr_del_mvmod_base", "call VYR.vyr_del_mvmod_base(?,?,?,?,?)", 3},
      {"vyr_delete_version", "call VYR.vyr_delete_version (?,?,?)", 1},
      {"vyr_insert_version", "call VYR.vyr_insert_version (?,?,?,?,?,?,?,?,?,?,?,?,?)", 10},
      {"vyr_update_version", "call VYR.vyr_update_version (?,?,?,?,?,?,?,?,?,?,?,?)", 10},
      {"vyr_rename_version", "call VYR.vyr_rename_version (?,?,?,?,?)", 3},
      {"vyr_change_v_state", "call VYR.vyr_change_v_state (?,?,?,?,?)", 3},
      {"create_version", "CALL VYR.create_version(?,?,?,?,?,?,?)", 5},
      {"vyr_flag_modified", "call VYR.vyr_flag_modified(?,?,?,?)", 2},
      {"vyr_range_del_ok", "call VYR.vyr_range_del_ok (?,?,?,?)", 2},
  };
  // Every granted procedure of these creators has its row (each family's creators add
  // theirs with their rows).
  std::set<std::string> public_names;
  for (const auto& [creator, name] : listed_procedures())
    if (creator == "S_create_release_procedure" || creator == "S_create_state_procedures" ||
        creator == "S_create_version_procedures" || creator == "S_create_pinfo_procedures" ||
        std::regex_match(creator, std::regex("S_create_(layer|state|table|object)_lock_procedures")))
      public_names.insert(name);
  ASSERT_GE(public_names.size(), 34u) << "the release procedure and 33 of the families";
  for (const Contract& c : contracts) {
    SCOPED_TRACE(c.name);
    const Routine* r = routine_named(c.name);
    ASSERT_NE(r, nullptr);
    public_names.erase(c.name);
    const std::string statement = c.statement;
    const size_t markers = size_t(std::count(statement.begin(), statement.end(), '?'));
    std::vector<std::string> expected(markers, "OUT");
    std::fill(expected.begin(), expected.begin() + c.inputs, "IN");
    std::vector<std::string> modes;
    for (const auto& p : r->params) modes.push_back(p.mode);
    EXPECT_EQ(modes, expected);
    if (std::string(c.name) == "vyr_release_proc") continue;
    ASSERT_GE(r->params.size(), 2u);
    const auto& code = r->params[r->params.size() - 2];
    const auto& message = r->params.back();
    EXPECT_EQ(code.name + " " + code.type, "O_MSGCODE INTEGER");
    EXPECT_TRUE(message.name == "O_RESERVED" || message.name == "O_MESSAGE") << message.name;
    EXPECT_EQ(message.type, "VARCHAR(1024)");
  }
  EXPECT_TRUE(public_names.empty()) << "a granted procedure without its contract row: " << *public_names.begin();
}

TEST(Db2ZosRoutineTexts, EachCallNamesAProcedureMadeBeforeItWithItsParameterCount) {
  std::set<std::string> made;
  for (const Routine& r : routines()) {
    SCOPED_TRACE(r.name);
    for (const auto& call : db2test::routine_calls(r)) {
      const Routine* callee = routine_named(call.callee);
      ASSERT_NE(callee, nullptr) << call.callee << " is not made";
      EXPECT_TRUE(made.count(db2test::upper(call.callee))) << call.callee << " is made after its caller";
      EXPECT_EQ(call.args.size(), callee->params.size()) << call.callee;
    }
    made.insert(db2test::upper(r.name));
  }
}

TEST(Db2ZosRoutineTexts, NoInnerProcedureAndNoFailureHandlerCommits) {
  const std::regex commit("\\bCOMMIT\\b");
  for (const Routine& r : routines()) {
    SCOPED_TRACE(r.name);
    if (r.function) EXPECT_FALSE(std::regex_search(r.body, commit));
    for (const std::string& handler : db2test::handler_bodies(r)) {
      EXPECT_FALSE(std::regex_search(handler, commit)) << handler;
      EXPECT_FALSE(handler.empty());
    }
  }
}

// A lock is added under its table's lock, the old one removed, the conflict tested and
// the row written with no commit between: a conflict the caller rolls back keeps the
// caller's old lock, and two connections never both pass the test.
TEST(Db2ZosRoutineTexts, LockWritersHoldTheTableLockFromTheTestToTheWrite) {
  db2test::expect_lock_writers_hold_their_table_lock(routine_named);
  // An id list is read as decimal ids, commas and blanks, an item at a time, and refused
  // with -20066 before anything is written; its text never reaches a statement.
  for (const char* listed : {"vyr_add_tableLocks", "vyr_delete_state", "vyr_del_mvmod_base"}) {
    SCOPED_TRACE(listed);
    const std::string body = routine_named(listed)->body;
    const size_t check = body.find("TRANSLATE(");
    ASSERT_NE(check, std::string::npos);
    EXPECT_NE(body.find("-20066", check), std::string::npos);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(body, first, std::regex("\\b(DELETE FROM|INSERT INTO|UPDATE) VYR\\.|CALL VYR\\.VYR_ADD_TABLELOCK\\(")));
    EXPECT_LT(check, size_t(first.position(0)));
    EXPECT_EQ(body.find("EXECUTE IMMEDIATE"), std::string::npos);
  }
}

// A lock holder is gone only on a definite "no process row": a failing check counts it
// as alive, and the purge asks APPIDINUSE, whose failure ends the purge.
TEST(Db2ZosRoutineTexts, AConnectionGoesOnlyOnADefiniteAnswer) {
  const Routine* exists = routine_named("S_check_application_exists");
  ASSERT_NE(exists, nullptr);
  const auto handlers = db2test::handler_bodies(*exists);
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_NE(handlers[0].find("L_FOUND = 0"), std::string::npos) << "no row: the only way to 0";
  EXPECT_NE(handlers[1].find("RETURN 1;"), std::string::npos) << "a failure keeps the holder";
  EXPECT_NE(exists->body.find("IF L_FOUND = 0 THEN RETURN 0;"), std::string::npos);
  for (const char* check : {"S_check_layer_lock_conflicts", "S_check_state_lock_conflicts",
                            "S_check_table_lock_conflicts", "S_check_object_lock_conflicts"}) {
    SCOPED_TRACE(check);
    const std::string body = routine_named(check)->body;
    // The holder's rows go only where the check answered 0.
    const size_t ask = body.find("CALL VYR.S_CHECK_APPLICATION_EXISTS(");
    const size_t conflict = body.find("IF V_ALIVE = 1 THEN", ask);
    const size_t removal = body.find("CALL VYR.S_DELETE_PINFO(", ask);
    ASSERT_NE(conflict, std::string::npos);
    EXPECT_LT(conflict, removal);
  }
  const std::string purge = routine_named("vyr_purge_pinfo")->body;
  EXPECT_NE(purge.find("WHERE APPIDINUSE(P.APP_ID) = 0"), std::string::npos);
  // A mark already there is success, also when another connection made it meanwhile.
  const std::string flag = routine_named("vyr_flag_modified")->body;
  EXPECT_LT(flag.find("SELECT COUNT(*) INTO L_MARKED"), flag.find("INSERT INTO VYR.MVTABLES_MODIFIED"));
  EXPECT_NE(flag.find("ELSEIF L_SQLSTATE = '     ' THEN SET O_MSGCODE = 0;"), std::string::npos);
}

// create_version holds the parent's state with a lock of its own connection id: every
// way out after the lock is taken releases it, the failure handler's too.
TEST(Db2ZosRoutineTexts, CreateVersionReleasesTheParentStatesLockOnEveryExit) {
  const Routine* r = routine_named("create_version");
  ASSERT_NE(r, nullptr);
  const std::string& body = r->body;
  const size_t lock = body.find("CALL VYR.S_VYR_ADD_STATELOCK(");
  ASSERT_NE(lock, std::string::npos);
  // The way out right after a lock that was not taken.
  const size_t refused = body.find("RETURN -1;", lock);
  ASSERT_NE(refused, std::string::npos);
  EXPECT_EQ(body.substr(lock, refused - lock).find("S_DELETE_STATE_LOCK"), std::string::npos);
  int exits = 0;
  size_t from = refused + 1;
  for (size_t at = body.find("RETURN -1;", from); at != std::string::npos; at = body.find("RETURN -1;", from)) {
    ++exits;
    EXPECT_NE(body.substr(from, at - from).find("CALL VYR.S_DELETE_STATE_LOCK("), std::string::npos)
        << "the way out at " << at << " keeps the lock";
    from = at + 1;
  }
  EXPECT_EQ(exits, 3) << "a missing state, a refused insert, a failed release";
  const auto handlers = db2test::handler_bodies(*r);
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_NE(handlers[1].find("IF L_LOCKED = 1 THEN CALL VYR.S_DELETE_STATE_LOCK("), std::string::npos);
  EXPECT_LT(body.find("SET L_LOCKED = 1;"), body.find("NEXTVAL FOR VYR.VERSION_ID_GENERATOR"));
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return in ? s.str() : "";
}

// The z/OS build sends DB2's text with the z/OS options clause after its parameters, but
// where z/OS writes its own: then its own, never DB2's.
TEST(Db2ZosRoutineTexts, EachTextIsDb2sWithTheOptionsClauseButWhereZosWritesItsOwn) {
  int own = 0;
  for (const Routine& r : routines()) {
    SCOPED_TRACE(r.name);
    std::string zos, db2;
    for (const char* folder : {"/instance/", "/install/"}) {
      if (zos.empty()) zos = file_text(VYR_DB2ZOS_SQL_DIR + std::string(folder) + r.name + ".sql");
      if (db2.empty()) db2 = file_text(VYR_DB2_SQL_DIR + std::string(folder) + r.name + ".sql");
    }
    auto filled = [](const std::string& file) {
      std::string line = vyr::common::sql_resource_line(file.c_str());
      for (const auto& [key, value] : {std::pair{"{schema}", "VYR"}, std::pair{"{release}", "90"}})
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key))
          line.replace(at, std::string(key).size(), value);
      return line;
    };
    if (!zos.empty()) {
      ++own;
      EXPECT_EQ(r.text, filled(zos));
      if (!db2.empty()) EXPECT_NE(r.text, filled(db2));
      continue;
    }
    ASSERT_FALSE(db2.empty()) << "no text in either folder";
    std::string expected = filled(db2);
    const size_t at = expected.find(") LANGUAGE SQL ");
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, 15, ")" + std::string(kOptions));
    EXPECT_EQ(r.text, expected);
  }
  EXPECT_GE(own, 7) << "z/OS's own texts: the release procedure and six bodies at least";
}

// The list of the procedures beside the texts names what the creators make, creator by
// creator (the retired ones dropped).
TEST(Db2ZosRoutineTexts, TheCreatorsFollowTheRoutinesList) {
  std::ifstream list(VYR_DB2ZOS_SQL_DIR "/instance/routines.list");
  ASSERT_TRUE(list.good());
  std::map<int, std::vector<std::string>> listed;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int step = 0;
    std::string creator, name;
    words >> step >> creator >> name;
    if (name == "retired") {
      words >> name;
      name = "-" + name;
    }
    listed[step].push_back(name);
  }
  std::vector<std::vector<std::string>> from_list, from_groups;
  for (auto& [step, names] : listed) {
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n[0] != '-'; });
    from_list.push_back(names);
  }
  for (const auto& g : vyr::db2::db_stored_procedure_groups()) {
    std::vector<std::string> names;
    for (const auto& r : g.routines) names.push_back(r.resource);
    for (const char16_t* t : g.retired) names.push_back("-" + vyr::core::narrow(t));
    from_groups.push_back(names);
  }
  EXPECT_EQ(from_groups, from_list);
}

}  // namespace
