// The state, version and modified-table procedures and the version_util objects: their
// texts (parameters as the callers bind them, the return codes, the rules a caller relies
// on) and their creators (drop, create, grant and list in order; the server levels and
// Azure SQL Database; a failed create undoing the run's list).
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "version_util_names.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_version_procedures.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;
using msstest::kVersionUtilCreates;
using msstest::kVersionUtilDrops;

// Checks the SQL texts of the procedures, functions and view, and the functions that create them
// on a server. The text tests read the stored resources and look for fragments: at the very start
// for a header, anywhere for return codes, one after another for rules between sessions. The
// creation tests take the finished text for an instance, queue it as the exact statement expected
// among the drops and grants, and compare the list of created objects at the end. That expected
// text comes from the product's own resources, so a mistake inside a text is for the fragment
// tests to find, not for the creation tests.
class MssVersionProcedures : public Scripted {};

// The text as it is sent for this instance, with owner, database and shared pieces filled in,
// narrowed for the scripted connection. single_database has to agree with the instance's own flag,
// because it changes the test for an administrator inside the text.
std::string text_of(const DB_INSTANCE* inst, const char* name, bool single_database = false) {
  return vyr::core::narrow(db_sql_object_text(inst, name, db_version_procedure_values(single_database)));
}

// A resource with its shared pieces in place ({owner} and {db} left as they are).
std::string expanded(const char* name) {
  // An unknown name gives a null pointer and so an empty string; the callers assert that the text
  // isn't empty before they search it.
  const std::string* raw = db_sql_resource(name);
  if (!raw) return "";
  std::string text = *raw;
  for (const auto& [key, value] : db_version_procedure_values(false)) {
    const std::string from = "{" + key + "}", to = vyr::core::narrow(value);
    // The search goes on behind the inserted text, so a value that held its own placeholder would
    // not be expanded again and the loop still ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// Puts a comma after each name, the last included: two names give "A,B,", an empty list gives "".
// Comparing one string checks names, order and count together.
std::string listed(const MssObjectList& list) {
  std::string out;
  for (const std::u16string& n : list.names) out += vyr::core::narrow(n) + ",";
  return out;
}

// Each object's header: its kind, its parameters in the order the callers bind them.
TEST(MssVersionProcedureTexts, HeadersAsTheCallersBindThem) {
  struct Case {
    const char* name;
    const char* header;
  };
  // The callers bind by position, so the order of the parameters is a contract. Two neighbours of
  // one type, such as @newNameVal and @oldNameVal, could be swapped in the text without an error
  // from the server, and the rename would then look for the new name. Most headers run on to the
  // SET NOCOUNT line, because that setting decides whether a caller gets a row count.
  const Case cases[] = {
      {"VYR_state_def_delete",
       "CREATE PROCEDURE {owner}.VYR_state_def_delete @id1 BIGINT, @id2 BIGINT, @id3 BIGINT, @id4 BIGINT, @id5 BIGINT, "
       "@id6 BIGINT, @id7 BIGINT, @id8 BIGINT AS SET NOCOUNT ON;"},
      {"VYR_state_def_insert",
       "CREATE PROCEDURE {owner}.VYR_state_def_insert @stateIdVal BIGINT, @ownerVal NVARCHAR(32), @pStateIdVal "
       "BIGINT, @pLineageNameVal BIGINT OUTPUT, @vyrIdVal INTEGER, @OpenOrCloseVal INTEGER, @crTimeVal DATETIME "
       "OUTPUT AS SET NOCOUNT ON; SET XACT_ABORT OFF;"},
      {"VYR_state_def_update",
       "CREATE PROCEDURE {owner}.VYR_state_def_update @stateIdVal BIGINT, @OpenOrCloseVal INTEGER, @clTimeVal "
       "DATETIME OUTPUT AS SET NOCOUNT ON;"},
      {"VYR_state_def_trim_states",
       "CREATE PROCEDURE {owner}.VYR_state_def_trim_states @highStateIdVal BIGINT, @lowStateIdVal BIGINT AS SET "
       "NOCOUNT ON;"},
      {"VYR_state_trim_pre_delete",
       "CREATE PROCEDURE {owner}.VYR_state_trim_pre_delete @highStateIdVal BIGINT, @lowStateIdVal BIGINT AS SET "
       "NOCOUNT ON;"},
      {"VYR_state_new_edit",
       "CREATE PROCEDURE {owner}.VYR_state_new_edit @stateIdVal BIGINT, @ownerVal NVARCHAR(32), @pStateIdVal BIGINT, "
       "@pLineageNameVal BIGINT OUTPUT, @vyrIdVal INTEGER, @crTimeVal DATETIME OUTPUT AS SET NOCOUNT ON;"},
      {"VYR_versions_def_delete",
       "CREATE PROCEDURE {owner}.VYR_versions_def_delete @ownerVal NVARCHAR(32), @nameVal NVARCHAR(64) AS SET NOCOUNT "
       "ON;"},
      {"VYR_versions_def_insert",
       "CREATE PROCEDURE {owner}.VYR_versions_def_insert @nameVal NVARCHAR(64) OUTPUT, @ownerVal NVARCHAR(32), "
       "@versionIdVal INTEGER, @statusVal INTEGER, @stateIdVal BIGINT, @descVal NVARCHAR(64), @pNameVal NVARCHAR(64), "
       "@pOwnerVal NVARCHAR(32), @pVersionIdVal INTEGER, @dateVal DATETIME, @nameRuleVal INTEGER AS SET NOCOUNT ON;"},
      {"VYR_versions_def_update",
       "CREATE PROCEDURE {owner}.VYR_versions_def_update @statusVal INTEGER, @descVal NVARCHAR(64), @nameVal "
       "NVARCHAR(64), @ownerVal NVARCHAR(32) AS SET NOCOUNT ON;"},
      // the three whose row counts the callers read keep them
      {"VYR_versions_def_rename",
       "CREATE PROCEDURE {owner}.VYR_versions_def_rename @newNameVal NVARCHAR(64), @oldNameVal NVARCHAR(64), "
       "@ownerVal NVARCHAR(32) AS IF"},
      {"VYR_versions_def_rename_parent",
       "CREATE PROCEDURE {owner}.VYR_versions_def_rename_parent @newNameVal NVARCHAR(64), @oldNameVal NVARCHAR(64), "
       "@ownerVal NVARCHAR(32) AS SET NOCOUNT OFF;"},
      {"VYR_versions_def_change_state",
       "CREATE PROCEDURE {owner}.VYR_versions_def_change_state @newStateIdVal BIGINT, @nameVal NVARCHAR(64), "
       "@ownerVal NVARCHAR(32), @oldStateIdVal BIGINT AS SET NOCOUNT OFF;"},
      {"VYR_mvmodified_table_insert",
       "CREATE PROCEDURE {owner}.VYR_mvmodified_table_insert @registration_idVal INTEGER, @state_idVal BIGINT AS SET "
       "NOCOUNT ON;"},
      {"VYR_mvmodified_table_del_base_save",
       "CREATE PROCEDURE {owner}.VYR_mvmodified_table_del_base_save @high_state_idVal BIGINT, @lineage_nameVal "
       "BIGINT, @id1 INTEGER, @id2 INTEGER, @id3 INTEGER, @id4 INTEGER, @id5 INTEGER, @id6 INTEGER, @id7 INTEGER, "
       "@id8 INTEGER AS SET NOCOUNT ON;"},
      {"VYR_get_current_user_name",
       "CREATE PROCEDURE {owner}.VYR_get_current_user_name @current_user NVARCHAR(128) OUTPUT AS SET NOCOUNT ON;"},
      {"VYR_get_view_state", "CREATE FUNCTION {owner}.VYR_get_view_state () RETURNS BIGINT AS BEGIN"},
      {"VYR_get_version_access",
       "CREATE FUNCTION {owner}.VYR_get_version_access (@status INTEGER, @version_owner NVARCHAR(128)) RETURNS "
       "CHAR(1) AS BEGIN"},
      {"VYR_current_version_writable",
       "CREATE PROCEDURE {owner}.VYR_current_version_writable @current_state BIGINT OUTPUT AS SET NOCOUNT ON;"},
      {"VYR_parse_version_name",
       "CREATE PROCEDURE {owner}.VYR_parse_version_name @version_name NVARCHAR(97), @parsed_name NVARCHAR(64) "
       "OUTPUT, @parsed_owner NVARCHAR(32) OUTPUT AS SET NOCOUNT ON;"},
      {"VYR_new_branch_state",
       "CREATE PROCEDURE {owner}.VYR_new_branch_state @current_state_id BIGINT, @current_lineage_name BIGINT, "
       "@new_state_id BIGINT OUTPUT AS SET NOCOUNT ON;"},
      {"VYR_set_globals",
       "CREATE PROCEDURE {owner}.VYR_set_globals @current_state BIGINT, @protected CHAR(1), @is_default CHAR(1), "
       "@edit_version_id INTEGER AS SET NOCOUNT ON;"},
      {"VYR_get_globals",
       "CREATE PROCEDURE {owner}.VYR_get_globals @current_state BIGINT OUTPUT, @protected CHAR(1) OUTPUT, "
       "@is_default CHAR(1) OUTPUT, @edit_version_id INTEGER OUTPUT, @state_is_set INTEGER = -1 OUTPUT AS SET "
       "NOCOUNT ON;"},
      {"check_mv_release",
       "CREATE FUNCTION {owner}.check_mv_release () RETURNS VARCHAR(20) AS BEGIN RETURN 'DEFAULT 1.0'; END"},
      {"VYR_is_user_vyr_dba", "CREATE FUNCTION {owner}.VYR_is_user_vyr_dba () RETURNS INTEGER AS BEGIN"},
      {"VYR_generate_guid",
       "CREATE VIEW {owner}.VYR_generate_guid AS SELECT NCHAR(123) + CONVERT(NVARCHAR(36), NEWID()) + NCHAR(125) AS "
       "guidstr"},
      {"retrieve_guid", "CREATE FUNCTION {owner}.retrieve_guid () RETURNS NVARCHAR(38) AS BEGIN"},
      {"VYR_current_version_not_default",
       "CREATE PROCEDURE {owner}.VYR_current_version_not_default @current_state BIGINT AS SET NOCOUNT ON;"},
      {"set_current_version", "CREATE PROCEDURE {owner}.set_current_version @version_name NVARCHAR(97) AS SET NOCOUNT ON;"},
      {"set_default", "CREATE PROCEDURE {owner}.set_default AS SET NOCOUNT ON;"},
      {"create_version",
       "CREATE PROCEDURE {owner}.create_version @parent_name NVARCHAR(97), @name NVARCHAR(64) OUTPUT, @name_rule "
       "INTEGER, @access INTEGER, @description NVARCHAR(64) AS SET NOCOUNT ON;"},
      {"delete_version", "CREATE PROCEDURE {owner}.delete_version @name NVARCHAR(97) AS SET NOCOUNT ON;"},
      {"edit_version",
       "CREATE PROCEDURE {owner}.edit_version @name NVARCHAR(97), @edit_action INTEGER AS SET NOCOUNT ON;"},
  };
  for (const Case& c : cases) {
    const std::string* text = db_sql_resource(c.name);
    // Ends the test at a missing resource, since the next line dereferences the pointer.
    ASSERT_NE(text, nullptr) << c.name;
    // The stored text is compared before anything is filled in, which is why the headers still say
    // {owner}. A match counts only at position 0; the body behind the header is free to change.
    EXPECT_EQ(text->rfind(c.header, 0), 0u) << *text;
  }
}

// The codes each procedure answers with, as the callers map them (r -> 50000 - r, -25
// unchanged) and as SQL clients read them; the public procedures name theirs.
TEST(MssVersionProcedureTexts, ReturnCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  // A product code r below zero travels as 50000 - r: -49 leaves as 50049 and the same sum brings
  // it back. -25 for the DEFAULT version goes out as it is. In the rename this test stands before
  // SET NOCOUNT OFF and the UPDATE, so a refused rename touches no row. In the insert a duplicate
  // key leads to another name only under rule 1, and a generated name longer than the 64
  // characters of @nameVal ends in 50177.
  const Case cases[] = {
      {"VYR_state_def_delete", {"IF @id2 = -1 BEGIN", "IF @children > 0 RETURN 50175;", "RETURN @ret_val"}},
      {"VYR_versions_def_delete",
       {"IF (UPPER(@ownerVal) = UPPER(N'{owner}') AND UPPER(@nameVal) = N'DEFAULT') RETURN -25;", "RETURN 0"}},
      {"VYR_versions_def_rename",
       {"IF (UPPER(@ownerVal) = UPPER(N'{owner}') AND UPPER(@oldNameVal) = N'DEFAULT') RETURN -25; SET NOCOUNT OFF; "
        "UPDATE"}},
      {"VYR_versions_def_insert",
       {"ELSE IF @errNo = 2627 AND @nameRuleVal = 1", "IF LEN(@workName) > 64 BEGIN SET @ret_val = 50177;",
        "N'Unable to generate a name for ' + @baseName", "N'Version ' + @baseName + N' already exists.'",
        "SET @ret_val = @errNo; SET @msg = N'Unable to create version ' + @baseName; RAISERROR (@msg, 16, -1);",
        "SET @nameVal = @workName; RETURN @ret_val"}},
      {"VYR_parse_version_name", {"N' is not a valid version name.'", "RETURN 50171;"}},
      {"create_version",
       {"SET @QO_NO_PERMISSIONS = 50025;", "SET @QO_LOCK_CONFLICT = 50049;", "SET @QO_INVALID_PARAM_VALUE = 50066;",
        "SET @QO_VERSION_NOEXIST = 50126;", "SET @QO_INVALID_VERSION_NAME = 50171;", "SET @QO_STATE_NOEXIST = 50172;",
        "SET @QO_INVALID_VERSION_ID = 50298;", "N'The new version must be in the current user''s schema.'",
        "WHILE @@TRANCOUNT > 0 COMMIT TRAN; RETURN @ret_val"}},
      {"delete_version",
       {"SET @QO_VERSION_HAS_CHILDREN = 50175;", "SET @QO_MVV_VERSION_IN_USE = 50553;",
        "IF @g_version = @version_id OR (@g_state = @state_id AND @g_is_default = '0')",
        "VYR_object_lock_def_insert @conn_id, @version_id, 1, 999, 'Y', 'E';"}},
      {"edit_version",
       {"SET @QO_TRANS_IN_PROGRESS = 50068;", "SET @QO_VERSION_HAS_MOVED = 50174;", "SET @QO_PARENT_NOT_CLOSED = 50176;",
        "SET @QO_MVV_IN_EDIT_MODE = 50501;", "SET @QO_MVV_NAMEVER_NOT_CURRVER = 50503;",
        "IF @g_version = @version_id AND @states > 0 RETURN 0;",
        "N'Not currently editing a version, cannot stop edit.'", "RETURN @QO_VERSION_HAS_MOVED;"}},
  };
  for (const Case& c : cases) {
    // The shared pieces are filled in first, so that a fragment can be found even when part of it
    // comes from such a piece.
    const std::string text = expanded(c.name);
    // Without this a misspelt name would be reported as a failure of each fragment, not of the
    // resource.
    ASSERT_FALSE(text.empty()) << c.name;
    // The fragments may stand in any order here, and EXPECT lets one run report all that are
    // missing.
    for (const std::string& piece : c.pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
}

// What a concurrent session relies on: a new state is marked before its commit, the
// edit state locked in its own transaction, a trim's re-parenting marked and its base
// restore limited to committed marks, a version moved only from the state it still
// has, and a lineage removed only with the last state carrying it.
TEST(MssVersionProcedureTexts, RulesAcrossSessions) {
  // Fragments that must follow one another. In VYR_state_def_insert the lock is inserted before
  // COMMIT TRAN, so another session can't see the committed state without its mark. The duplicate
  // key caught there is a second child of one parent: it takes its own id as lineage, so state 9
  // under a parent in lineage 3 starts lineage 9 if that parent already has a child in 3.
  struct Case {
    const char* name;
    std::vector<std::string> in_order;
  };
  // A negative lineage name is the mark of a trim in progress. The pre-delete turns lineage 3 of a
  // re-parented state into -3, and VYR_state_def_trim_states negates it again to 3, but only where
  // it is below zero and the parent is 0. READCOMMITTED keeps it from acting on marks that another
  // session hasn't committed. VYR_state_def_delete compares lineages by ABS, so 3 and -3 count as
  // the same lineage while the mark is set.
  const Case cases[] = {
      {"VYR_state_def_insert",
       {"BEGIN TRAN state_insert;", "BEGIN TRY INSERT INTO {db}.{owner}.VYR_states",
        "BEGIN CATCH IF ERROR_NUMBER() = 2627 BEGIN SET @lineageVal = @stateIdVal;",
        "N'Error %d, Level %d, State %d, Procedure %s, Line %d, ' + N'Message: ' + ERROR_MESSAGE();",
        "RAISERROR (@msg, @errSeverity, 1, @errNo, @errSeverity, @errState, @errProc, @errLine); RETURN;",
        "WHERE lineage_name = @pLineageNameVal AND lineage_id <= @pStateIdVal",
        "VALUES (@lineageVal, @stateIdVal);",
        "EXECUTE {db}.{owner}.VYR_state_lock_def_insert @vyrIdVal, @stateIdVal, 'Y', 'M'; COMMIT TRAN state_insert"}},
      {"VYR_state_new_edit",
       {"BEGIN TRAN state_new_edit;", "IF @parentClosedVal IS NULL UPDATE", "VALUES (@vyrIdVal, @stateIdVal, 'N', 'E');",
        "COMMIT TRAN state_new_edit"}},
      {"VYR_state_def_delete",
       {"DELETE FROM {db}.{owner}.VYR_mvtables_modified", "ABS(S2.lineage_name) = ABS(S1.lineage_name)",
        "DELETE FROM {db}.{owner}.VYR_states", "AND state_id <> 0 AND autolock = 'Y' AND lock_type = 'E';"}},
      {"VYR_state_trim_pre_delete",
       {"IF @lowStateIdVal = 0 BEGIN DELETE FROM {db}.{owner}.VYR_mvtables_modified",
        "VALUES (0, 0);", "owner = N'{owner}', closing_time = ISNULL(closing_time, GETDATE()), lineage_name = 0",
        "SET lineage_name = -lineage_name WHERE parent_state_id = @highStateIdVal;",
        "SET parent_state_id = 0 WHERE parent_state_id = @highStateIdVal;",
        "UPDATE {db}.{owner}.VYR_versions SET state_id = 0 WHERE state_id = @highStateIdVal;",
        "DELETE FROM {db}.{owner}.VYR_states WHERE state_id = @highStateIdVal;", "ELSE UPDATE"}},
      {"VYR_state_def_trim_states",
       {"WITH (READCOMMITTED) SET lineage_name = -lineage_name WHERE lineage_name < 0 AND parent_state_id = 0"}},
      {"VYR_versions_def_change_state",
       {"SET NOCOUNT OFF; UPDATE", "WHERE name = @nameVal AND owner = @ownerVal AND state_id = @oldStateIdVal"}},
      {"VYR_new_branch_state",
       {"WHILE @attempt < 4", "VYR_state_def_insert @new_state_id, @user, @state, @new_lineage OUTPUT, @conn_id, 2,",
        "SET NOCOUNT OFF; EXECUTE {db}.{owner}.VYR_versions_def_change_state @new_state_id, 'DEFAULT', N'{owner}', "
        "@state; SELECT @moved = @@ROWCOUNT;",
        "VYR_state_def_delete @new_state_id, -1, -1, -1, -1, -1, -1, -1;", "IF @result <> 0 RETURN @result;",
        "VYR_state_lock_def_delete_user @conn_id; RETURN 0"}},
      {"VYR_set_globals",
       {"'VYR,' + CAST(@current_state AS VARCHAR(21)) + ',' + @protected + ',' + @is_default + ',' + "
        "CAST(@edit_version_id AS VARCHAR(10)) + ';'",
        "SET CONTEXT_INFO @binary"}},
      {"VYR_get_view_state", {"LIKE 'VYR%'", "IF @state_id < 0 SELECT @state_id = state_id"}},
      {"VYR_get_version_access",
       {"IF PATINDEX(N'\"%', @version_owner) > 0", "@status - FLOOR(@status / 4) * 4",
        "IF @access_kind = 0 AND @is_dba = 0 AND @user <> @version_owner SELECT @access = '2';",
        "IF @access_kind = 2 AND @is_dba = 0 AND @user <> @version_owner SELECT @access = '1';"}},
      {"edit_version",
       {"SELECT @conn_id = vyr_id FROM {db}.{owner}.VYR_process_information WHERE spid = @@SPID;",
        "N'##VYR_' + CAST(@conn_id AS NVARCHAR(11)) + N'_' + N'{db}';", "BEGIN TRAN edit_version;",
        "VYR_set_globals @g_state, @g_protected, @g_is_default, -1;",
        "VYR_state_def_insert @new_state, @current_user, @state_id, @lineage OUTPUT, @conn_id, 1, @now OUTPUT;",
        "VYR_state_lock_def_insert @conn_id, @new_state, 'Y', 'E';", "VYR_set_globals @new_state, @access, '0', @version_id;"}},
  };
  // Two rules of the table worked through. In VYR_get_version_access, @status - FLOOR(@status / 4)
  // * 4 is the remainder by 4, so status 6 gives 6 - 4 = 2; bits above the lowest two don't count
  // for access. VYR_new_branch_state reads @@ROWCOUNT directly after the change of state, as the
  // next statement would replace it, and that count is how it learns whether DEFAULT was still at
  // the state it started from.
  for (const Case& c : cases) {
    const std::string text = expanded(c.name);
    ASSERT_FALSE(text.empty()) << c.name;
    size_t at = 0;
    for (const std::string& piece : c.in_order) {
      // Searching from the end of the fragment before means that one piece of text can't serve two
      // fragments, and that a fragment standing too early is reported as missing.
      const size_t found = text.find(piece, at);
      ASSERT_NE(found, std::string::npos) << c.name << ": " << piece << " (in order)\n" << text;
      at = found + piece.size();
    }
  }
}

// The three families: each name dropped, then created, granted and listed in order.
TEST_F(MssVersionProcedures, FamiliesInOrder) {
  // The creators share one signature, so a table of function pointers can run them alike. The
  // names stand in the order in which the creator both drops and creates them.
  open_ready();
  struct Family {
    int (*create)(DB_INSTANCE*, MssObjectList*);
    std::vector<std::string> names;
  };
  const Family families[] = {
      {db_create_state_procedures,
       {"VYR_state_def_delete", "VYR_state_def_insert", "VYR_state_def_update", "VYR_state_def_trim_states",
        "VYR_state_trim_pre_delete", "VYR_state_new_edit"}},
      {db_create_version_procedures,
       {"VYR_versions_def_delete", "VYR_versions_def_insert", "VYR_versions_def_update", "VYR_versions_def_rename",
        "VYR_versions_def_rename_parent", "VYR_versions_def_change_state"}},
      {db_create_mvmodified_procedures, {"VYR_mvmodified_table_insert", "VYR_mvmodified_table_del_base_save"}},
  };
  // One list goes through all three creators. Each adds to it and leaves the earlier names in
  // place, so the comparison after the loop covers 6 + 6 + 2 = 14 names.
  MssObjectList list;
  std::string expected;
  for (const Family& f : families) {
    for (const std::string& n : f.names) {
      odbc_.expect(("DROP PROCEDURE vyr." + n).c_str());
      // 3701 is what SQL Server answers when the object to drop isn't there, the normal case on a
      // first installation, so the creator has to carry on after it.
      odbc_.fail("42000", 3701, "Cannot drop the procedure.");
    }
    // A second loop, because a family's drops all come before its first create.
    for (const std::string& n : f.names) {
      const std::string text = text_of(inst_, n.c_str());
      EXPECT_EQ(text.rfind("CREATE PROCEDURE vyr." + n + " ", 0), 0u) << text;
      // A brace still in the text would be a placeholder nobody filled, sent to the server as SQL.
      EXPECT_EQ(text.find('{'), std::string::npos) << text;
      odbc_.expect(text.c_str());
      odbc_.expect(("GRANT EXECUTE ON vyr." + n + " TO PUBLIC").c_str());
      expected += n + ",";
    }
    // Stops at the first failure: statements left over in the script would put the next family out
    // of step.
    ASSERT_EQ(f.create(inst_, &list), 0);
  }
  EXPECT_EQ(listed(list), expected);
  // These two look at the values filled in, vyr for the owner and gisdb for the database, since
  // the search for a brace only shows that something was.
  EXPECT_NE(text_of(inst_, "VYR_versions_def_delete").find("UPPER(N'vyr')"), std::string::npos);
  EXPECT_NE(text_of(inst_, "VYR_state_def_insert").find("INSERT INTO gisdb.vyr.VYR_states"), std::string::npos);
}

// A failed VYR_versions_def_insert is logged with its text ("Failed SQL"), and the
// run's list, the state procedures before it included, is dropped.
TEST_F(MssVersionProcedures, AFailedVersionInsertIsLoggedAndUndone) {
  open_ready();
  MssObjectList list;
  // Put into the list by hand: the undo works from the names alone, so these two need not have
  // been created in this test.
  list.names = {u"VYR_state_def_delete", u"VYR_state_new_edit"};
  // No error is queued behind these drops, so unlike in the test before, the old procedures exist
  // and are removed.
  for (const char* n : {"VYR_versions_def_delete", "VYR_versions_def_insert", "VYR_versions_def_update",
                        "VYR_versions_def_rename", "VYR_versions_def_rename_parent", "VYR_versions_def_change_state"})
    odbc_.expect((std::string("DROP PROCEDURE vyr.") + n).c_str());
  odbc_.expect(text_of(inst_, "VYR_versions_def_delete").c_str());
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_versions_def_delete TO PUBLIC");
  const std::string insert = text_of(inst_, "VYR_versions_def_insert");
  odbc_.expect(insert.c_str());
  // 262 is SQL Server's refusal for a missing permission and comes back as QO_NO_PERMISSIONS. No
  // grant and none of the four remaining procedures are queued after it, so the run has to stop
  // here.
  odbc_.fail("42000", 262, "CREATE PROCEDURE permission denied in database 'gisdb'.");
  // The undo follows the list from its front. The failed procedure is not among the three, because
  // a name is listed only once its create has worked. These drops are in lower case, unlike the
  // ones that open the run.
  for (const char* n : {"VYR_state_def_delete", "VYR_state_new_edit", "VYR_versions_def_delete"})
    odbc_.expect((std::string("drop procedure vyr.") + n).c_str());
  EXPECT_EQ(db_create_version_procedures(inst_, &list), QO_NO_PERMISSIONS);
  // The list is emptied with the undo, so the caller is not left with names of objects that are
  // gone.
  EXPECT_EQ(listed(list), "");
  EXPECT_NE(log_text().find("Failed SQL:'" + insert + "'"), std::string::npos) << log_text();
}

// The eighteen objects on a server, EXECUTE to PUBLIC (SELECT on the view); a
// single-database instance's db_owner counts as the administrator there.
TEST_F(MssVersionProcedures, VersionUtilObjectsInOrder) {
  open_ready();
  for (int32_t single : {0, 1}) {
    // The flag and the last argument of text_of have to change together, or the queued texts would
    // hold the other administrator test and match nothing.
    inst_->single_database = single;
    for (const char* d : kVersionUtilDrops) odbc_.expect(d);
    std::string expected;
    for (const char* n : kVersionUtilCreates) {
      odbc_.expect(text_of(inst_, n, single == 1).c_str());
      // A view can't be executed, so SELECT is the right to grant on it; the procedures and
      // functions get EXECUTE.
      const bool view = std::string(n) == "VYR_generate_guid";
      odbc_.expect((std::string(view ? "GRANT SELECT ON vyr." : "GRANT EXECUTE ON vyr.") + n + " TO PUBLIC").c_str());
      expected += std::string(n) + ",";
    }
    // A new list for each round, as the names of the first would otherwise stand in front of those
    // expected in the second.
    MssObjectList list;
    ASSERT_EQ(db_version_util_procedures_create(inst_, &list), 0);
    EXPECT_EQ(listed(list), expected);
    // Both sides are bool, so one line checks both directions: the db_owner test must be there for
    // a single database and must be absent otherwise.
    EXPECT_EQ(text_of(inst_, "VYR_is_user_vyr_dba", single == 1).find("IS_MEMBER('db_owner') = 1") != std::string::npos,
              single == 1);
  }
}

// SQL Server 7 gets none of them; Azure SQL Database only the user-name procedure.
TEST_F(MssVersionProcedures, VersionUtilByServer) {
  open_ready();
  // Nothing is queued for this call, not even the drops. A server that is too old is not an error:
  // the result is 0 and the list stays empty.
  inst_->server_version_level = 1;
  MssObjectList list;
  EXPECT_EQ(db_version_util_procedures_create(inst_, &list), 0);
  EXPECT_EQ(listed(list), "");
  // The level is raised along with the flag, so that it is azure and not the level that limits
  // what gets created.
  inst_->server_version_level = 7;
  inst_->azure = 1;
  // The full set of drops runs here as well; only the creates shrink to one.
  for (const char* d : kVersionUtilDrops) odbc_.expect(d);
  odbc_.expect(text_of(inst_, "VYR_get_current_user_name").c_str());
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_get_current_user_name TO PUBLIC");
  EXPECT_EQ(db_version_util_procedures_create(inst_, &list), 0);
  EXPECT_EQ(listed(list), "VYR_get_current_user_name,");
}

// A failed create among the version_util objects drops the run's list by kind (the
// functions as functions, the view as a view) after logging the text.
TEST_F(MssVersionProcedures, AFailedVersionUtilCreateUndoesByKind) {
  open_ready();
  // Matches the default false of text_of, which the calls below rely on.
  inst_->single_database = 0;
  MssObjectList list;
  // An object from outside this group, listed before the call. The undo has to take it along and
  // drop it as a procedure.
  list.names = {u"VYR_procedure_release"};
  for (const char* d : kVersionUtilDrops) odbc_.expect(d);
  // The first sixteen creates succeed and retrieve_guid is the seventeenth. The number is tied to
  // the order of kVersionUtilCreates and has to follow when an object is added or moved before it.
  for (size_t i = 0; i < 16; ++i) {
    const char* n = kVersionUtilCreates[i];
    odbc_.expect(text_of(inst_, n).c_str());
    const bool view = std::string(n) == "VYR_generate_guid";
    odbc_.expect((std::string(view ? "GRANT SELECT ON vyr." : "GRANT EXECUTE ON vyr.") + n + " TO PUBLIC").c_str());
  }
  const std::string failing = text_of(inst_, "retrieve_guid");
  odbc_.expect(failing.c_str());
  // The error belongs to the create, so no grant for retrieve_guid is expected and its name never
  // reaches the list.
  odbc_.fail("42000", 262, "CREATE FUNCTION permission denied in database 'gisdb'.");
  // Dropped first because it was first in the list; the sixteen follow in the order of their
  // creation.
  odbc_.expect("drop procedure vyr.VYR_procedure_release");
  for (size_t i = 0; i < 16; ++i) {
    const std::string n = kVersionUtilCreates[i];
    // Four of the sixteen are functions and one is the view. SQL Server doesn't accept DROP
    // PROCEDURE for either, so a wrong kind would leave the object in the database. retrieve_guid
    // is a function too but is not named here, as its create failed and there is nothing to drop.
    const bool function = n == "VYR_get_view_state" || n == "VYR_get_version_access" || n == "check_mv_release" ||
                          n == "VYR_is_user_vyr_dba";
    const char* kind = n == "VYR_generate_guid" ? "drop view vyr." : function ? "drop function vyr." : "drop procedure vyr.";
    odbc_.expect((kind + n).c_str());
  }
  EXPECT_EQ(db_version_util_procedures_create(inst_, &list), QO_NO_PERMISSIONS);
  EXPECT_EQ(listed(list), "");
  EXPECT_NE(log_text().find("Failed SQL:'" + failing + "'"), std::string::npos);
}

}  // namespace
