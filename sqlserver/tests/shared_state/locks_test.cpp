// Lock procedures and the calls that place and remove locks: the installed texts (the
// conflict test and the write under one exclusive table lock in one transaction, a
// conflict rolling back to the caller's old lock), and each call's text, bound values
// and answer.
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "shared_state/mss_sm_scan.h"
#include "store_calls.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using msstest::store;
using namespace vyr::sqlserver;


// Checks the lock store against a scripted driver, which holds the statements expected, the values
// bound to them and the answers to give. The first tests expand the procedure texts and search
// them for the conflict rules and the order of transaction steps. The later ones call through
// store() and compare the call text, the parameters log, and the code or decoded row that comes
// back. Each statement has to be queued before the call that sends it. Several tests set
// server_version_level, azure, read_only or installed on the open instance, because these decide
// what is sent.
class MssLocks : public Scripted {};

// The log keeps growing during a test, so the latest execution is its last line. Trailing newlines
// are skipped first: in "1=9;\n1=7;\n" end is the final semicolon, start the newline before it,
// and the result is "1=7;". A log that is empty or holds only newlines gives an empty string, and
// a single line is taken from position 0.
std::string last_line(const std::string& log) {
  const size_t end = log.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = log.rfind('\n', end);
  return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The values of a parameters-log line "1=..;2=..;", in marker order.
std::vector<std::string> bound_list(const std::string& line) {
  std::vector<std::string> out;
  // A value ends where the next numbered marker starts, not at the next semicolon, so it may
  // contain semicolons itself. For "1=<out>;2=7;" the first pass finds ";2=" at 7, stores "<out>"
  // and moves to 8; the second finds no ";3=" and stores "7".
  for (size_t at = 0, n = 1; at < line.size(); ++n) {
    const std::string lead = std::to_string(n) + "=";
    const size_t start = at + lead.size();
    const size_t next = line.find(";" + std::to_string(n + 1) + "=", start);
    // The last value has no marker after it and runs up to the closing semicolon, so the line has
    // to end with one.
    const size_t end = next == std::string::npos ? line.size() - 1 : next;
    out.push_back(line.substr(start, end - start));
    at = end + 1;
  }
  return out;
}

// Gives the placeholder values that the procedure texts need for one server level. The liveness
// join and column belong together: the column is null when the join finds no sign of the holder,
// and the holder loop counts only rows where it is not null.
std::map<std::string, std::u16string> lock_values(int32_t level, bool azure) {
  std::u16string join, column;
  if (azure) {
    // Session id, process id and host name all have to match, so a session number that was reused
    // by another client does not keep a dead holder's lock alive.
    join = u"LEFT JOIN sys.dm_exec_sessions SO ON SO.session_id = PR.spid AND SO.host_process_id = PR.server_id AND "
           u"SO.host_name = PR.nodename";
    column = u"SO.host_process_id";
  } else if (level <= 2) {
    // The version boundaries differ. Level 2 still looks in sysobjects, but it already has BIGINT
    // areas and the FAST_FORWARD cursor, which start above level 1.
    join = u"LEFT JOIN tempdb.dbo.sysobjects SO ON OBJECT_ID(PR.table_name) = SO.id";
    column = u"SO.id";
  } else {
    join = u"LEFT JOIN tempdb.sys.objects SO ON OBJECT_ID(PR.table_name) = SO.object_id";
    column = u"SO.object_id";
  }
  // A conflicting lock counts only while its holder is alive. The loop takes one holder at a time:
  // a live one sets @lock_conflict and ends the loop, a dead one is removed through
  // VYR_pinfo_def_delete and the search goes on. The text contains placeholders of its own, so
  // expansion has to resolve those as well.
  return {{"holder_loop",
           u"OPEN lock_cursor; FETCH NEXT FROM lock_cursor INTO @holder; WHILE @lock_conflict = 0 AND @@FETCH_STATUS "
           u"= 0 BEGIN SELECT @alive = COUNT(*) FROM {db}.{owner}.VYR_process_information PR {liveness_join} WHERE "
           u"PR.vyr_id = @holder AND {liveness_column} IS NOT NULL; IF @alive > 0 SET @lock_conflict = 1 ELSE "
           u"EXECUTE {db}.{owner}.VYR_pinfo_def_delete @holder; FETCH NEXT FROM lock_cursor INTO @holder; END; CLOSE "
           u"lock_cursor; DEALLOCATE lock_cursor"},
          {"liveness_join", join},
          {"liveness_column", column},
          {"cursor_option", level <= 1 ? u"" : u"FAST_FORWARD "},
          {"envelope_type", level <= 1 ? u"INTEGER" : u"BIGINT"},
          {"execute_as", azure ? u"WITH EXECUTE AS SELF " : u""}};
}

// Each family dropped, then created and granted in its order, at the oldest server, a
// current one and Azure SQL Database; every text goes through the T-SQL grammar.
TEST_F(MssLocks, ProceduresOfEachKind) {
  open_ready();
  struct Level {
    int32_t level, azure;
    const char* envelope;
    const char* cursor;
    const char* live;
  };
  // Levels 1 and 6 lie on either side of both version boundaries in lock_values; the third entry
  // takes the Azure branch, which is chosen by the flag and not by the level.
  const Level levels[] = {
      {1, 0, "@minxVal INTEGER", "CURSOR LOCAL FOR SELECT", "tempdb.dbo.sysobjects"},
      {6, 0, "@minxVal BIGINT", "CURSOR LOCAL FAST_FORWARD FOR SELECT", "tempdb.sys.objects"},
      {7, 1, "@minxVal BIGINT", "CURSOR LOCAL FAST_FORWARD FOR SELECT", "sys.dm_exec_sessions"},
  };
  for (const Level& l : levels) {
    inst_->server_version_level = l.level;
    inst_->azure = l.azure;
    for (const std::string kind : {"layer", "state", "table", "object"}) {
      std::vector<std::string> names = {"VYR_" + kind + "_check_lock_conflicts", "VYR_" + kind + "_lock_def_insert",
                                        "VYR_" + kind + "_lock_def_delete", "VYR_" + kind + "_lock_def_delete_user"};
      // Only layer locks can be changed in place, so this family has five procedures and the
      // others four.
      if (kind == "layer") names.push_back("VYR_layer_lock_def_update");
      // The drops of the whole family are queued before the first create, so the installer has to
      // send them all first and then create and grant procedure by procedure.
      for (const std::string& n : names) odbc_.expect(("DROP PROCEDURE vyr." + n).c_str());
      std::map<std::string, std::string> texts;
      for (const std::string& n : names) {
        // The expected text is expanded from the same template with this test's own values. A
        // match therefore shows that the installer chose the right values for the level; the
        // wording of the template is covered by the searches further down.
        texts[n] = vyr::core::narrow(db_sql_object_text(inst_, n.c_str(), lock_values(l.level, l.azure)));
        ASSERT_FALSE(texts[n].empty()) << n;
        ASSERT_EQ(texts[n].find('{'), std::string::npos) << "a placeholder left in " << texts[n];
        odbc_.expect(texts[n].c_str());
        odbc_.expect(("GRANT EXECUTE ON vyr." + n + " TO PUBLIC").c_str());
      }
      MssObjectList list;
      ASSERT_EQ(db_create_lock_procedures(inst_, &list, kind.c_str()), 0) << kind << " " << l.level;
      EXPECT_EQ(list.names.size(), names.size());
      const std::string& check = texts["VYR_" + kind + "_check_lock_conflicts"];
      EXPECT_NE(check.find(l.cursor), std::string::npos) << check;
      EXPECT_NE(check.find(l.live), std::string::npos) << check;
      EXPECT_NE(check.find("WITH (TABLOCKX,HOLDLOCK)"), std::string::npos) << check;
      EXPECT_NE(check.find("EXECUTE gisdb.vyr.VYR_pinfo_def_delete @holder"), std::string::npos) << check;
      EXPECT_EQ(check.find("COMMIT"), std::string::npos) << "the test leaves the transaction to its caller";
      // The second AS is the keyword that opens the procedure body, so the option has to stand
      // directly before it. With EXECUTE AS SELF the procedure runs with the rights of the user
      // who creates it, not those of the caller.
      EXPECT_EQ(check.find("WITH EXECUTE AS SELF AS") != std::string::npos, l.azure == 1) << check;
      if (kind == "layer") {
        EXPECT_NE(check.find(l.envelope), std::string::npos) << check;
      }
      // The writers: the old lock makes way inside the transaction, a conflict rolls back
      // to it, and nothing is committed before the test has passed.
      std::vector<std::string> writers = {"VYR_" + kind + "_lock_def_insert"};
      if (kind == "layer") writers.push_back("VYR_layer_lock_def_update");
      for (const std::string& w : writers) {
        const std::string& t = texts[w];
        const size_t begin = t.find("BEGIN TRAN " + kind + "_lock_tran");
        const size_t test = t.find("VYR_" + kind + "_check_lock_conflicts");
        const size_t commit = t.find("SET @ret_val = 0; COMMIT TRAN " + kind + "_lock_tran");
        ASSERT_NE(begin, std::string::npos) << t;
        ASSERT_NE(test, std::string::npos) << t;
        EXPECT_LT(begin, t.find("DELETE FROM")) << "the old lock is removed inside the transaction: " << t;
        EXPECT_LT(test, commit) << t;
        // Before the test a commit only ends a transaction rolled back to its savepoint.
        const std::string undone = "ROLLBACK TRAN " + kind + "_lock_save; ";
        // Visits each COMMIT that stands before the conflict test and requires the rollback to the
        // savepoint directly in front of it. The layer update has such a place: when no row was
        // affected it rolls back, commits and returns -48.
        for (size_t at = t.find("COMMIT"); at < test; at = t.find("COMMIT", at + 1))
          EXPECT_EQ(t.compare(at - undone.size(), undone.size(), undone), 0) << "committed before the test: " << t;
        // The rollback goes to the savepoint taken first, so an enclosing transaction (the
        // shared schema batch) survives it.
        EXPECT_NE(t.find("BEGIN TRAN " + kind + "_lock_tran; SAVE TRAN " + kind + "_lock_save;"), std::string::npos)
            << t;
        // Rolling back to a savepoint leaves the transaction open and @@TRANCOUNT unchanged. The
        // COMMIT after it is what closes the procedure's own BEGIN TRAN; without it the
        // transaction and its exclusive table lock would stay behind.
        EXPECT_NE(t.find("SET @ret_val = -49; ROLLBACK TRAN " + kind + "_lock_save; COMMIT TRAN " + kind + "_lock_tran"),
                  std::string::npos)
            << t;
        // T-SQL accepts only a savepoint or the name of the outermost transaction in a named
        // rollback. Naming the inner transaction would raise an error whenever the procedure runs
        // inside another one.
        EXPECT_EQ(t.find("ROLLBACK TRAN " + kind + "_lock_tran"), std::string::npos) << t;
      }
    }
  }
  // An unknown family is refused by its name, and no statement is queued for it.
  EXPECT_EQ(db_create_lock_procedures(inst_, nullptr, "row"), QO_INVALID_PARAM_VALUE);
}

// The conflict rules as the procedures state them.
TEST_F(MssLocks, ConflictConditions) {
  open_ready();
  inst_->server_version_level = 6;
  struct Rule {
    const char* procedure;
    const char* condition;
  };
  // For an existing area with x from 0 to 10 and a new one from 10 to 20 on the same y range, 10
  // >= 10 and 20 >= 0 both hold, so they conflict; a new area starting at 11 does not. The vyr_id
  // condition means that a connection's own lock is in the way only when its autolock flag equals
  // that of the new lock.
  const Rule rules[] = {
      // A lock without area (whole layer) meets every area lock; touching areas overlap.
      {"VYR_layer_check_lock_conflicts",
       "(minx IS NULL OR @minxVal IS NULL OR (maxx >= @minxVal AND maxy >= @minyVal AND @maxxVal >= minx AND "
       "@maxyVal >= miny))"},
      {"VYR_layer_check_lock_conflicts", "(vyr_id <> @vyrIdVal OR autolock = @autoLockVal)"},
      {"VYR_state_check_lock_conflicts", "WHERE lock_type <> 'M' AND ((state_id = @stateIdVal AND"},
      {"VYR_state_check_lock_conflicts", "OR lock_type = 'X' OR @lockTypeVal = 'X')"},
      {"VYR_table_check_lock_conflicts",
       "WHERE registration_id = @registrationIdVal AND (lock_type = 'E' OR @lockTypeVal = 'E')"},
      {"VYR_object_check_lock_conflicts",
       "(vyr_id <> @vyrIdVal OR autolock = @autoLockVal) AND (lock_type = 'E' OR @lockTypeVal = 'E')"},
      // A mark goes in without a test.
      {"VYR_state_lock_def_insert", "SET @isConflictVal = 0; IF @lockTypeVal <> 'M' BEGIN"},
      {"VYR_state_lock_def_delete", "(@markedVal <> 0 OR lock_type <> 'M')"},
      {"VYR_layer_lock_def_update",
       "IF @@ROWCOUNT = 0 BEGIN ROLLBACK TRAN layer_lock_save; COMMIT TRAN layer_lock_tran; RETURN -48; END"},
  };
  for (const Rule& r : rules) {
    const std::string t = vyr::core::narrow(db_sql_object_text(inst_, r.procedure, lock_values(6, false)));
    EXPECT_NE(t.find(r.condition), std::string::npos) << r.procedure << ": " << t;
  }
}

// Each call: its text on the autonomous connection, the values bound and the
// procedure's answer handed back (conflicts and missing locks included).
TEST_F(MssLocks, CallsBindAndAnswer) {
  open_ready();
  inst_->server_version_level = 6;
  // 3000000000 is above 2147483647, the largest signed 32-bit value, so it arrives intact only if
  // the area is bound as 64-bit.
  const int64_t area[4] = {-5, 10, 3000000000LL, 40};
  // The last field, the kind, is 0, while the add below passes kind 2 and expects Y and E. The
  // letters have to come from the argument, not from the struct.
  const SM_OBJECT_LOCK object{7, 501, 3, 2, 0};
  struct Call {
    const char* sql;
    const char* answer;
    // The lambdas capture nothing, so that they convert to plain function pointers; the area and
    // the object lock are handed in as arguments instead.
    int (*run)(DB_INSTANCE*, const int64_t*, const SM_OBJECT_LOCK*);
    const char* bound;
  };
  const Call calls[] = {
      {"{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }", "0",
       [](DB_INSTANCE* i, const int64_t* a, const SM_OBJECT_LOCK*) {
         return store().layer_lock_add(i, 7, 12, 3, a[0], a[1], a[2], a[3]);
       },
       "1=<out>;2=7;3=12;4=N;5=E;6=-5;7=10;8=3000000000;9=40;"},
      {"{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }", "-49",
       [](DB_INSTANCE* i, const int64_t* a, const SM_OBJECT_LOCK*) {
         // Kind 1 locks the whole layer. The area is passed all the same and has to be replaced by
         // four nulls, which the conflict test treats as meeting every area.
         return store().layer_lock_add(i, 7, 12, 1, a[0], a[1], a[2], a[3]);
       },
       "1=<out>;2=7;3=12;4=N;5=E;6=<null>;7=<null>;8=<null>;9=<null>;"},
      {"{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }", "0",
       [](DB_INSTANCE* i, const int64_t* a, const SM_OBJECT_LOCK*) {
         // Kind 4 binds the same type letter and area as kind 3 and differs only in the autolock
         // flag, which becomes Y.
         return store().layer_lock_add(i, 7, 12, 4, a[0], a[1], a[2], a[3]);
       },
       "1=<out>;2=7;3=12;4=Y;5=E;6=-5;7=10;8=3000000000;9=40;"},
      {"{ ? = call gisdb.vyr.VYR_layer_lock_def_update (?,?,?,?,?,?,?,?) }", "-48",
       [](DB_INSTANCE* i, const int64_t* a, const SM_OBJECT_LOCK*) {
         // Kind 2 is the shared lock with an area, hence S. The scripted -48 stands for a lock
         // that is not there to change.
         return store().layer_lock_modify(i, 7, 12, 2, a[0], a[1], a[2], a[3]);
       },
       "1=<out>;2=7;3=12;4=N;5=S;6=-5;7=10;8=3000000000;9=40;"},
      {"{ ? = call gisdb.vyr.VYR_layer_lock_def_delete (?,?,?) }", "-48",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) { return store().layer_lock_delete(i, 7, 12, 1); },
       "1=<out>;2=7;3=12;4=Y;"},
      {"{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}", "-49",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) {
         // The state id does not fit in 32 bits. State locks have their own letters: kind 1 is X
         // here, not E as for layers.
         return store().state_lock_add(i, 7, 5000000000LL, 1);
       },
       "1=<out>;2=7;3=5000000000;4=N;5=X;"},
      {"{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}", "0",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) { return store().state_lock_add(i, 7, 9, 0); },
       "1=<out>;2=7;3=9;4=N;5=-;"},
      {"{? = call gisdb.vyr.VYR_state_lock_def_insert (?,?,?,?)}", "0",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) { return store().state_lock_add(i, 7, 9, 6); },
       "1=<out>;2=7;3=9;4=Y;5=M;"},
      {"{? = call gisdb.vyr.VYR_state_lock_def_delete (?,?,?,?)}", "0",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) { return store().state_lock_delete(i, 7, 9, 0); },
       "1=<out>;2=7;3=9;4=N;5=0;"},
      {"{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }", "-49",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) { return store().table_lock_add(i, 7, 44, 2); },
       "1=<out>;2=7;3=44;4=E;"},
      {"{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }", "-48",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK*) { return store().table_lock_delete(i, 7, 44); },
       "1=<out>;2=7;3=44;"},
      {"{? = call gisdb.vyr.VYR_object_lock_def_insert (?,?,?,?,?,?)}", "0",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK* o) { return store().object_lock_add(i, o, 2); },
       "1=<out>;2=7;3=501;4=3;5=2;6=Y;7=E;"},
      {"{? = call gisdb.vyr.VYR_object_lock_def_delete (?,?,?,?,?)}", "0",
       [](DB_INSTANCE* i, const int64_t*, const SM_OBJECT_LOCK* o) { return store().object_lock_delete(i, o, 0); },
       "1=<out>;2=7;3=501;4=3;5=2;6=N;"},
  };
  for (const Call& c : calls) {
    odbc_.expect(c.sql);
    odbc_.binds(bound_list(c.bound));
    // Marker 1 is the procedure's return value. The call has to hand it back unchanged, so the
    // same string serves as the scripted answer and as the expected result.
    odbc_.output(1, c.answer);
    EXPECT_EQ(c.run(inst_, area, &object), std::atoi(c.answer)) << c.sql;
    EXPECT_EQ(last_line(odbc_.params_log()), c.bound) << c.sql;
  }
  // A failed call answers the DBMS layer's code, not a lock answer.
  odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  // Table kind 1 is the shared lock and binds S; kind 2 in the list above binds E.
  odbc_.binds({"<out>", "7", "44", "S"});
  odbc_.fail("42000", 2812, "Could not find stored procedure");
  const int failed = store().table_lock_add(inst_, 7, 44, 1);
  EXPECT_LT(failed, 0);
  // -49 means a conflict and -48 a missing lock. A driver failure returned as either of them would
  // be taken by a caller for an ordinary lock answer.
  EXPECT_NE(failed, -49);
  EXPECT_NE(failed, -48);
}

// The oldest servers keep the area as INTEGER: its low 32 bits are bound.
TEST_F(MssLocks, AreaOnTheOldestServer) {
  open_ready();
  inst_->server_version_level = 1;
  // 0x100000007 is 4294967296 + 7, so its low 32 bits are 7, the value expected for marker 8. -5
  // fits in 32 bits and stays as it is.
  const int64_t area[4] = {-5, 10, 0x100000007LL, 40};
  odbc_.expect("{ ? = call gisdb.vyr.VYR_layer_lock_def_insert (?,?,?,?,?,?,?,?) }");
  odbc_.binds({"<out>", "7", "12", "N", "S", "-5", "10", "7", "40"});
  odbc_.output(1, "0");
  ASSERT_EQ(store().layer_lock_add(inst_, 7, 12, 2, area[0], area[1], area[2], area[3]), 0);
  EXPECT_EQ(last_line(odbc_.params_log()), "1=<out>;2=7;3=12;4=N;5=S;6=-5;7=10;8=7;9=40;");
}

// A connection's locks of each kind go in one call; nothing is sent without the tables
// or on a read-only connection.
TEST_F(MssLocks, DeleteUser) {
  open_ready();
  int (*const calls[])(DB_INSTANCE*, int32_t) = {
      [](DB_INSTANCE* i, int32_t id) { return store().layer_locks_delete_user(i, id); },
      [](DB_INSTANCE* i, int32_t id) { return store().state_locks_delete_user(i, id); },
      [](DB_INSTANCE* i, int32_t id) { return store().table_locks_delete_user(i, id); },
      [](DB_INSTANCE* i, int32_t id) { return store().object_locks_delete_user(i, id); }};
  // The texts stand in the same order as the calls above, since the loop pairs them by index.
  const char* const texts[] = {"{ call gisdb.vyr.VYR_layer_lock_def_delete_user (?) }",
                               "{ call gisdb.vyr.VYR_state_lock_def_delete_user (?) }",
                               "{ call gisdb.vyr.VYR_table_lock_def_delete_user (?) }",
                               "{ call gisdb.vyr.VYR_object_lock_def_delete_user (?) }"};
  for (int i = 0; i < 4; ++i) {
    odbc_.expect(texts[i]);
    odbc_.binds({"9"});
    EXPECT_EQ(calls[i](inst_, 9), 0) << texts[i];
    EXPECT_EQ(last_line(odbc_.params_log()), "1=9;") << texts[i];
  }
  // The statement log only grows when something is sent, so an equal size at the end proves that
  // both rounds below stayed silent while still answering 0.
  const size_t sent = odbc_.statements().size();
  inst_->read_only = 1;
  for (auto* call : calls) EXPECT_EQ(call(inst_, 9), 0);
  // Reset first, so that the second round is stopped by the missing installation alone.
  inst_->read_only = 0;
  inst_->installed = 0;
  for (auto* call : calls) EXPECT_EQ(call(inst_, 9), 0);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// Lock rows read back: kinds decoded from the autolock and type letters, a row without
// area read as the whole-layer area, conditions added to the text (a state's bound),
// and the scan's end and misuse.
TEST_F(MssLocks, ScansDecodeRows) {
  open_ready();
  inst_->server_version_level = 6;
  const char* layer_sql =
      "SELECT vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy FROM gisdb.vyr.VYR_layer_locks WHERE "
      "layer_id = 12";
  odbc_.expect(layer_sql);
  for (const char* c : {"vyr_id", "layer_id"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"autolock", "lock_type"}) odbc_.column(c, SQL_CHAR, 1, 0, false);
  for (const char* c : {"minx", "miny", "maxx", "maxy"}) odbc_.column(c, SQL_BIGINT, 19, 0, true);
  struct LayerRow {
    std::vector<const char*> values;
    int32_t kind;
    int64_t minx, maxx;
  };
  // The kind follows from three things: autolock Y gives 4, otherwise S or E gives 0 or 1 without
  // an area and 2 or 3 with one. A null area is read as minx 2147483647 and maxx 0, a minimum
  // above its maximum, which cannot be mistaken for a stored area in proper order.
  const LayerRow layer_rows[] = {
      {{"7", "12", "N", "S", nullptr, nullptr, nullptr, nullptr}, 0, 2147483647, 0},
      {{"7", "12", "N", "E", nullptr, nullptr, nullptr, nullptr}, 1, 2147483647, 0},
      {{"8", "12", "N", "S", "1", "2", "3000000000", "4"}, 2, 1, 3000000000LL},
      {{"8", "12", "N", "E", "1", "2", "3", "4"}, 3, 1, 3},
      {{"8", "12", "Y", "E", "1", "2", "3", "4"}, 4, 1, 3},
  };
  for (const LayerRow& r : layer_rows) odbc_.row(r.values);
  SmScanState* scan = nullptr;
  SM_LAYER_LOCK layer{};
  for (size_t i = 0; i < std::size(layer_rows); ++i) {
    // Operation 1 opens the scan and reads the first row, 2 reads the next one. Only one statement
    // is queued, so the later calls have to go on with the open result.
    ASSERT_EQ(store().layer_locks_scan(inst_, i == 0 ? 1 : 2, vyr::sm::SM_FILTER_LAYER, 12, &layer, &scan), 0) << i;
    EXPECT_EQ(layer.kind, layer_rows[i].kind) << i;
    EXPECT_EQ(layer.minx, layer_rows[i].minx) << i;
    EXPECT_EQ(layer.maxx, layer_rows[i].maxx) << i;
  }
  // Reaching the end closes the scan and clears the pointer. The caller needs no close after it,
  // and another read answers QO_SCAN_NOT_OPEN.
  EXPECT_EQ(store().layer_locks_scan(inst_, 2, 0, 0, &layer, &scan), QO_NO_MORE_ROWS);
  EXPECT_EQ(scan, nullptr);
  EXPECT_EQ(store().layer_locks_scan(inst_, 2, 0, 0, &layer, &scan), QO_SCAN_NOT_OPEN);

  odbc_.expect("SELECT vyr_id, state_id, autolock, lock_type FROM gisdb.vyr.VYR_state_locks WHERE state_id = ?");
  odbc_.binds({"5000000000"});
  odbc_.column("vyr_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
  for (const char* c : {"autolock", "lock_type"}) odbc_.column(c, SQL_CHAR, 1, 0, false);
  // With autolock N the letters -, X, S and E give kinds 0 to 3; with Y the letters S, E and M
  // give 4 to 6. S and E therefore cannot be decoded without the flag.
  const std::pair<std::vector<const char*>, int16_t> state_rows[] = {
      {{"7", "5000000000", "N", "-"}, 0}, {{"7", "5000000000", "N", "X"}, 1}, {{"7", "5000000000", "N", "S"}, 2},
      {{"7", "5000000000", "N", "E"}, 3}, {{"7", "5000000000", "Y", "S"}, 4}, {{"7", "5000000000", "Y", "E"}, 5},
      {{"7", "5000000000", "Y", "M"}, 6}};
  for (const auto& r : state_rows) odbc_.row(r.first);
  SM_STATE_LOCK state{};
  for (size_t i = 0; i < std::size(state_rows); ++i) {
    ASSERT_EQ(store().state_locks_scan(inst_, i == 0 ? 1 : 2, vyr::sm::SM_FILTER_STATE, 5000000000LL, &state, &scan),
              0);
    EXPECT_EQ(state.kind, state_rows[i].second) << i;
    EXPECT_EQ(state.state_id, 5000000000LL);
  }
  EXPECT_EQ(last_line(odbc_.params_log()), "1=5000000000;");
  // All seven rows are read, but the end has not been reported, so the scan is still open.
  // Operation 3 closes it and clears the pointer.
  EXPECT_EQ(store().state_locks_scan(inst_, 3, 0, 0, &state, &scan), 0);
  EXPECT_EQ(scan, nullptr);

  odbc_.expect("SELECT vyr_id, registration_id, lock_type FROM gisdb.vyr.VYR_table_locks");
  for (const char* c : {"vyr_id", "registration_id"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  odbc_.column("lock_type", SQL_CHAR, 1, 0, false);
  odbc_.row({"7", "44", "E"});
  odbc_.row({"8", "44", "S"});
  SM_TABLE_LOCK table{};
  // Without a filter the text has no WHERE clause. Table locks have no autolock column, and their
  // kind depends on the letter alone: E is 2 and S is 1.
  ASSERT_EQ(store().table_locks_scan(inst_, 1, vyr::sm::SM_FILTER_NONE, 0, &table, &scan), 0);
  EXPECT_EQ(table.kind, 2);
  ASSERT_EQ(store().table_locks_scan(inst_, 2, 0, 0, &table, &scan), 0);
  EXPECT_EQ(table.kind, 1);
  EXPECT_EQ(store().table_locks_scan(inst_, 3, 0, 0, &table, &scan), 0);

  odbc_.expect(
      "SELECT vyr_id, object_id, object_type, application_id, autolock, lock_type FROM gisdb.vyr.VYR_object_locks "
      "WHERE OBJECT_ID = 501 AND APPLICATION_ID = 2");
  for (const char* c : {"vyr_id", "object_id", "object_type", "application_id"})
    odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"autolock", "lock_type"}) odbc_.column(c, SQL_CHAR, 1, 0, false);
  odbc_.row({"7", "501", "3", "2", "Y", "E"});
  odbc_.row({"8", "501", "4", "2", "N", "E"});
  odbc_.row({"9", "501", "4", "2", "N", "S"});
  // Fields left at 0 are no conditions: only the object id 501 and the application id 2 appear in
  // the WHERE clause, and rows of object types 3 and 4 both come back.
  const SM_OBJECT_LOCK example{0, 501, 0, 2, 0};
  SM_OBJECT_LOCK object{};
  // The kinds are listed in the order of the queued rows: Y with E is 2, N with E is 1, N with S
  // is 0. Kind 2 comes first and so also selects the opening call.
  for (int16_t kind : {2, 1, 0}) {
    ASSERT_EQ(store().object_locks_scan(inst_, kind == 2 ? 1 : 2, &example, &object, &scan), 0);
    EXPECT_EQ(object.kind, kind);
  }
  EXPECT_EQ(store().object_locks_scan(inst_, 2, &example, &object, &scan), QO_NO_MORE_ROWS);
}

// A mark is found by a query bound to the 64-bit state id; -1 sends nothing.
TEST_F(MssLocks, StateMark) {
  open_ready();
  const char* sql = "SELECT state_id from gisdb.vyr.VYR_state_locks WHERE  lock_type = 'M' AND state_id = ?";
  for (const bool found : {true, false}) {
    odbc_.expect(sql);
    odbc_.binds({"5000000000"});
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    // An unmarked state is an empty result, which is a success with 0 and not an error.
    if (found) odbc_.row({"5000000000"});
    // Starts at a value the call never answers here, so that a 0 afterwards was really written by
    // it.
    int32_t marked = -1;
    ASSERT_EQ(store().state_is_marked(inst_, 5000000000LL, &marked), 0);
    EXPECT_EQ(marked, found ? 1 : 0);
    EXPECT_EQ(last_line(odbc_.params_log()), "1=5000000000;");
  }
  const size_t sent = odbc_.statements().size();
  int32_t marked = -1;
  EXPECT_EQ(store().state_is_marked(inst_, -1, &marked), 0);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// Shared schema locks: the ids go into a temporary table in one array, one batch places
// them under a savepoint or its own transaction, and the table is dropped whatever the
// batch answered; a conflict's raised error is the answer.
TEST_F(MssLocks, SharedSchemaBatch) {
  open_ready();
  const int32_t ids[] = {11, 12, 13};
  // The batch uses one name for the savepoint and for its own transaction, so a single ROLLBACK
  // TRAN fits both cases, and it commits only what it began itself. When locking id 12 fails,
  // @outval is not 0 and the next FETCH is skipped; @reg_id still holds 12, the loop ends, and the
  // error text names that table. Id 13 is never tried.
  const std::string batch =
      "DECLARE @reg_id INTEGER, @outval INTEGER, @error_string NVARCHAR(256), @TranCounter INTEGER; SET @outval = 0; "
      "SET @TranCounter = @@TRANCOUNT; IF @TranCounter > 0 SAVE TRANSACTION shared_schema_tran ELSE BEGIN TRAN "
      "shared_schema_tran; DECLARE reg_cursor CURSOR LOCAL DYNAMIC FORWARD_ONLY FOR SELECT registration_id FROM #t7_3; "
      "OPEN reg_cursor; FETCH NEXT FROM reg_cursor INTO @reg_id; WHILE @outval = 0 AND @@FETCH_STATUS = 0 BEGIN "
      "EXECUTE @outval = gisdb.vyr.VYR_table_lock_def_insert 7, @reg_id, 'S'; IF @outval = 0 FETCH NEXT FROM "
      "reg_cursor INTO @reg_id; END; CLOSE reg_cursor; DEALLOCATE reg_cursor; IF @outval = 0 BEGIN IF @TranCounter = "
      "0 COMMIT TRAN shared_schema_tran; END ELSE BEGIN ROLLBACK TRAN shared_schema_tran; SET @error_string = "
      "N'Unable to lock table with registration id ' + CAST(@reg_id AS NVARCHAR(16)); RAISERROR (@error_string, 16, "
      "-1); END";
  for (const bool conflict : {false, true}) {
    odbc_.expect("CREATE TABLE #t7_3 (registration_id INTEGER)");
    odbc_.expect("INSERT INTO #t7_3 VALUES (?)");
    // Three sets of values for a single INSERT: the ids travel as a parameter array, and the log
    // shows a line for each of them.
    for (const char* id : {"11", "12", "13"}) odbc_.binds({id});  // one array
    odbc_.expect(batch.c_str());
    if (conflict) odbc_.fail("42000", 50000, "Unable to lock table with registration id 12");
    // A temporary table lives as long as its connection. If it stayed after a conflict, the next
    // CREATE TABLE with the same name on that connection would fail.
    odbc_.expect("DROP TABLE #t7_3");
    const int rc = store().table_shared_schema_lock_add(inst_, 7, 3, ids);
    if (conflict) {
      EXPECT_LT(rc, 0);
      // 50000 is the number SQL Server gives to a RAISERROR with a message text. It has to survive
      // the DROP TABLE that follows the failed batch.
      EXPECT_EQ(inst_->common.xerr.dbms_code, 50000);
    } else {
      EXPECT_EQ(rc, 0);
    }
    EXPECT_NE(odbc_.params_log().find("1=11;\n1=12;\n1=13;\n"), std::string::npos) << odbc_.params_log();
  }
}

// By name: the server's lookup gives the registration, the own connection locks it.
TEST_F(MssLocks, ExclusiveByName) {
  open_ready();
  inst_->vyr_id = 31;
  // Only the address matters: it gives the hook a context that is not null, and the hook below
  // ignores it.
  static int ctx = 0;
  inst_->common.hooks.server_context = &ctx;
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    // The hook compares the name exactly as the caller wrote it, without the database and in lower
    // case.
    if (msstest::N(table) != "editor1.parcels") return QO_TABLE_NOREGISTERED;
    out->registration_id = 44;
    return 0;
  };
  odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
  odbc_.binds({"<out>", "31", "44", "E"});
  odbc_.output(1, "-49");
  // The conflict comes back as it is, unlike the -48 of the unlock below, which is turned into 0.
  EXPECT_EQ(store().table_lock_exclusive_by_name(inst_, u"editor1.parcels"), -49);
  EXPECT_EQ(last_line(odbc_.params_log()), "1=<out>;2=31;3=44;4=E;");
  odbc_.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
  odbc_.binds({"<out>", "31", "44"});
  odbc_.output(1, "-48");
  EXPECT_EQ(store().table_unlock_by_name(inst_, u"editor1.parcels"), 0) << "a lock not held is no failure";
  // The lookup fails first, so its code is the answer and no lock call is queued.
  EXPECT_EQ(store().table_lock_exclusive_by_name(inst_, u"editor1.roads"), QO_TABLE_NOREGISTERED);
  inst_->common.hooks.server_context = nullptr;
}

}  // namespace
