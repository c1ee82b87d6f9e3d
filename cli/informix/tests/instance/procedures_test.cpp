// The routines the Informix back-end installs: each file's text well formed, named as its
// family lists it, and its parameter list the one its caller binds; the release check;
// the installer's order, grants and undo by the names this run created.
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_kwx_util.h"
#include "instance/ifx_java_archive.h"
#include "instance/ifx_procedures.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_routine_families;
using vyr::informix::db_routine_texts;

// What each routine's caller binds, marker by marker: t text, i integer, f float,
// d a time, l a list of ids; the caller's call text where the build has it.
struct Contract {
  // Compared by content with the names of the families, so the order of the rows is free; a
  // routine without a row fails the first test below.
  const char* routine;
  // One letter for each parameter, in order, as parameter_kinds() spells them; "" stands for an
  // empty list.
  const char* params;
  // Null where there is no call text to compare; otherwise its question marks are counted against
  // the letters of `params`.
  const char* call;
  // Compared character by character with the text between RETURNING and the next semicolon, spaces
  // and column aliases included. An empty string means that the routine must have no RETURNING
  // clause at all.
  const char* returns = "INTEGER";
};
// A change to a routine's parameters or results has to be made here as well as in its text. For
// instance "tti" stands for two texts and an integer, and with no fourth entry the routine returns
// a single INTEGER.
const Contract kContracts[] = {
    {"release_procedure", "", "{ call VYRSCRIPT:vyr.release_procedure( ) }"},
    {"delete_registration", "i", nullptr},
    {"insert_registration", "itttttiitit", nullptr},
    {"update_registration", "ittitit", nullptr},
    {"change_registration_table_name", "ti", nullptr},
    {"clear_registration_modified", "i", nullptr},
    {"vyr_delete_colreg", "tttt", nullptr},
    {"vyr_insert_colreg", "ttttiiitii", nullptr},
    {"vyr_update_colreg", "ttttiiitii", nullptr},
    {"vyr_update_colreg_name", "ttttt", nullptr},
    {"L_state_user_can_modify", "i", nullptr, "INTEGER, VARCHAR(255)"},
    {"delete_state", "l", nullptr, "INTEGER, VARCHAR(255)"},
    {"insert_state", "iiii", nullptr, "INTEGER, VARCHAR(255), BIGINT, BIGINT, VARCHAR(255)"},
    {"trim_state_lineage", "ii", nullptr, "INTEGER, VARCHAR(255)"},
    {"new_edit_state", "tiii", nullptr, "BIGINT, BIGINT, VARCHAR(255), INTEGER, VARCHAR(255)"},
    {"open_state", "i", nullptr, "INTEGER, VARCHAR(255)"},
    {"close_state", "i", nullptr, "INTEGER, VARCHAR(255)"},
    {"current_state", "", nullptr, "BIGINT AS current_state"},
    {"vyr_del_mvmod_base_save", "tii", nullptr, "INTEGER, VARCHAR(255)"},
    {"L_version_parse_name", "t", nullptr, "VARCHAR(128), VARCHAR(128), VARCHAR(128)"},
    {"L_version_user_can_modify", "t", nullptr, "INTEGER, VARCHAR(255)"},
    {"delete_version", "t", nullptr, "INTEGER, VARCHAR(255)"},
    {"insert_version", "ttiiitttii", nullptr, "INTEGER, VARCHAR(255), VARCHAR(128)"},
    {"update_version", "ttiitttdii", nullptr, "INTEGER, VARCHAR(255)"},
    {"rename_version", "ttt", nullptr, "INTEGER, VARCHAR(255)"},
    {"change_version_state", "tii", nullptr, "INTEGER, VARCHAR(255)"},
    {"current_version_writable", "", nullptr, "INTEGER, VARCHAR(255)"},
    {"current_version_not_default", "", nullptr, "INTEGER, VARCHAR(255)"},
    {"set_current_version", "t", nullptr, "INTEGER, VARCHAR(255)"},
    {"create_version", "ttiit", nullptr, "INTEGER, VARCHAR(255), CHAR(128)"},
    {"edit_version", "ti", nullptr, "INTEGER, VARCHAR(255)"},
    {"flag_mvtable_modified", "ii", nullptr, "INTEGER, VARCHAR(255)"},
    {"new_branch_state", "ii", nullptr, "INTEGER, VARCHAR(255), BIGINT"},
    {"set_default", "", nullptr, "INTEGER, VARCHAR(255)"},
    {"check_mv_release", "", nullptr, "VARCHAR(20)"},
    {"parse_owner_version", "t", nullptr, "INTEGER, VARCHAR(255), VARCHAR(128), VARCHAR(128)"},
    {"range_delete_ok", "ii", nullptr, "INTEGER, VARCHAR(255)"},
    {"delete_spatial_references", "i", "{call VYRSCRIPT:vyr.delete_spatial_references (?) }"},
    {"insert_spatial_references", "iffffffffffttti" "i",
     "{call VYRSCRIPT:vyr.insert_spatial_references (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) }"},
    {"alter_spatial_references", "iffffffffffttti" "i",
     "{call VYRSCRIPT:vyr.alter_spatial_references (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) }"},
    {"lock_spatial_references", "", "{ call VYRSCRIPT:vyr.lock_spatial_references ()}", ""},
    {"insert_layer", "itttttiiffffffffitiiiiiii",
     "{call VYRSCRIPT:vyr.insert_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)}"},
    {"delete_layer", "i", "{ call VYRSCRIPT:vyr.delete_layer (?) }"},
    {"update_layer", "itiifffffffftiiii", "{ call VYRSCRIPT:vyr.update_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)}"},
    {"update_layer_extent", "iffffffff", "{ call VYRSCRIPT:vyr.update_layer_extent (?,?,?,?,?, ?, ?, ?,?)}"},
    {"change_layer_table_name", "ti", "{ call VYRSCRIPT:vyr.change_layer_table_name (?,?)}"},
    {"update_layer_srid", "ii", "{ call VYRSCRIPT:vyr.update_layer_srid (?,?)}"},
    {"insert_spatial_ref", "iffffffffffti", "{ call VYRSCRIPT:vyr.insert_spatial_ref (?,?,?,?,?,?,?,?,?,?,?,?,?)}"},
    {"update_spatial_references", "itfff", "{ call VYRSCRIPT:vyr.update_spatial_references (?,?,?,?,?)}"},
    {"vyr_rtree_box", "ttt", nullptr, "FLOAT, FLOAT, FLOAT, FLOAT"},
    {"insert_rastercolumn", "itttttitiiii", nullptr, ""},
    {"delete_rastercolumn", "i", nullptr, ""},
    {"update_rastercolumn", "ittii", nullptr, ""},
    {"rename_rastercolumn", "it", nullptr, ""},
    {"update_rastercolumn_srid", "ii", nullptr, ""},
    {"update_rastercolumn_spatial_ref", "it", nullptr, ""},
    {"insert_metadata", "itttitttt", nullptr},
    {"update_metadata", "ittttd", nullptr},
    {"delete_metadata", "iiiiiiiiii", nullptr},
    {"insert_locator", "ittitt", nullptr},
    {"update_locator", "ittit", nullptr},
    {"delete_locator", "i", nullptr},
    {"truncate_dbtune", "", "{ call VYRSCRIPT:vyr.truncate_dbtune( ) }"},
    {"insert_dbtune", "ttt", "{call VYRSCRIPT:vyr.insert_dbtune (?,?,?)}"},
    {"update_dbtune", "ttt", "{call VYRSCRIPT:vyr.update_dbtune (?,?,?)}"},
    {"delete_dbtune", "tt", "{call VYRSCRIPT:vyr.delete_dbtune (?,?)}"},
    {"truncate_server_config", "", nullptr},
    {"insert_server_config", "tti", "{ call VYRSCRIPT:vyr.insert_server_config (?,?,?) }"},
    {"update_server_config", "tti", "{ call VYRSCRIPT:vyr.update_server_config (?,?,?) }"},
    {"delete_server_config", "t", nullptr},
    {"insert_pinfo", "iitttt", "{call vyr.insert_pinfo (?,?,?,?,?,?)}", ""},
    {"update_pinfo", "iiiiiiiii", "{call vyr.update_pinfo (?,?,?,?,?,?,?,?,?)}", ""},
    {"delete_pinfo", "i", "{call vyr.delete_pinfo (?)} ", ""},
    {"purge_processes", "", "{call vyr.purge_processes ( )}", ""},
    {"check_layer_lock_conflicts", "iittiiii", nullptr},
    {"insert_layer_lock", "iittiiii", "{call vyr.insert_layer_lock (?,?,?,?,?,?,?,?)}"},
    {"delete_layer_lock", "iit", "{call vyr.delete_layer_lock (?,?,?)}"},
    {"delete_user_layer_lock", "i", "{call vyr.delete_user_layer_lock (?)}", ""},
    {"update_layer_lock", "iittiiii", "{call vyr.update_layer_lock (?,?,?,?,?,?,?,?)}"},
    {"check_state_lock_conflicts", "iitt", nullptr},
    {"insert_state_lock", "iitt", "{call vyr.insert_state_lock (?,?,?,?)}"},
    {"delete_state_lock", "iit", "{call vyr.delete_state_lock (?,?,?)}"},
    {"delete_user_state_lock", "i", "{call vyr.delete_user_state_lock (?)}", ""},
    {"check_table_lock_conflicts", "iit", nullptr},
    {"insert_table_lock", "iit", "{call vyr.insert_table_lock (?,?,?)}"},
    {"insert_table_locks", "itt", "{call vyr.insert_table_locks (?,?,?)}", "INTEGER, VARCHAR(255)"},
    {"delete_table_lock", "ii", "{call vyr.delete_table_lock (?,?)}"},
    {"delete_user_table_lock", "i", "{call vyr.delete_user_table_lock (?)}", ""},
    {"check_object_lock_conflicts", "iiiitt", nullptr},
    {"insert_object_lock", "iiiitt", "{call vyr.insert_object_lock (?,?,?,?,?,?)}"},
    {"delete_object_lock", "iiiit", "{call vyr.delete_object_lock (?,?,?,?,?)}"},
    {"delete_user_object_lock", "i", "{call vyr.delete_user_object_lock (?)}", ""},
    {"update_last_modified", "td", "{call vyr.update_last_modified (?,?)}", "DATETIME YEAR TO SECOND"},
    {"vyr_updt_lmod", "t", nullptr, ""},
    {"ins_last_lineage_mod", "id", "{call vyr.ins_last_lineage_mod(?,?)}", ""},
    {"next_row_id", "ti", nullptr, "INTEGER AS ret_code, VARCHAR(255) AS err_msg, BIGINT AS rowid"},
    {"vyr_logfile_pool_truncate_by_id", "i", nullptr, ""},
    {"vyr_logfile_pool_get_id", "ii", nullptr},
    {"vyr_logfile_pool_release_id", "i", nullptr, ""},
    {"vyr_xmlidxtag_ins", "itiiti", nullptr, "INTEGER, INTEGER"},
    {"vyr_xmlidxtag_upd", "ititi", nullptr},
    {"vyr_xmlidxtag_del", "it", nullptr},
    {"vyr_xmlidx_ins", "ttit", nullptr, "INTEGER, INTEGER"},
    {"vyr_xmlidx_del", "tt", nullptr},
    {"vyr_xmlidx_upd", "itt", nullptr},
    {"vyr_xmlcols_del", "i", nullptr},
    {"vyr_xmlcols_ins", "itiiti", nullptr, "INTEGER, INTEGER"},
    {"vyr_xmlcols_upd", "iiiti", nullptr},
    {"vyr_archives_def_delete", "i", nullptr},
    {"vyr_archives_def_insert", "iittdi", nullptr},
    {"vyr_lyr_stats_delete", "ii", nullptr},
    {"vyr_lyr_stats_insert", "iiffffffffii", nullptr},
    {"vyr_lyr_stats_update", "iiffffffffii", nullptr},
};

// Read by both fillable() and filled(): a table that a routine's text names as a placeholder has
// to stand here, or the placeholder is refused in the one and left unreplaced in the other.
const char* const kBodyTables[] = {"dbtune", "server_config", "vyr_archives", "vyr_layer_stats", "layers",
                                   "table_registry", "metadata", "locators", "vyr_xml_indexes", "vyr_xml_index_tags",
                                   "vyr_xml_columns", "geometry_columns", "spatial_references", "column_registry",
                                   "mvtables_modified", "raster_columns", "process_information", "layer_locks", "state_locks",
                                   "table_locks", "object_locks", "tables_modified", "lineages_modified"};

// What the installer fills in a body: its own name, the release, the tables and the
// routines it calls.
const std::set<std::string>& fillable() {
  // Built on the first call and kept, so the reference handed out stays valid and later calls cost
  // nothing.
  static const std::set<std::string> names = [] {
    // The names that belong neither to a table in kBodyTables nor to a routine; filled() gives
    // each of them its own replacement.
    std::set<std::string> all = {"routine", "release", "logfile_pool"};
    for (const char* t : kBodyTables) all.insert(t);
    // One routine may call another through a placeholder, so the name of each routine in the
    // families counts as fillable.
    for (const auto& family : db_routine_families())
      for (const auto& r : family.routines) all.insert(r.name);
    return all;
  }();
  return names;
}

// A routine's name as the installer creates it.
std::string qualified(const vyr::informix::InstalledRoutine& r) {
  // The short form leaves out the database: a routine x becomes "vyr.x", otherwise
  // "VYRSCRIPT:vyr.x". Creates, grants and drops are all expected under this one spelling.
  return (r.short_name ? "vyr." : "VYRSCRIPT:vyr.") + std::string(r.name);
}

// Reduces an SQL type to its contract letter. The comparison is case-sensitive, and a type it does
// not know gives '?', a letter no contract uses, so the mismatch shows up in the test.
char kind_of(const std::string& type) {
  // A collection of ids, sent as its literal text.
  if (type.rfind("LIST", 0) == 0) return 'l';
  // Cuts a length off: "VARCHAR(255)" becomes "VARCHAR". A type without a parenthesis stays whole,
  // because find() then returns npos and substr() takes everything.
  const std::string t = type.substr(0, type.find('('));
  if (t == "VARCHAR" || t == "CHAR" || t == "LVARCHAR") return 't';
  if (t == "INTEGER" || t == "BIGINT") return 'i';
  if (t == "FLOAT") return 'f';
  // Only the start is compared, since the qualifier follows without a parenthesis, as in "DATETIME
  // YEAR TO SECOND".
  if (t.rfind("DATETIME", 0) == 0) return 'd';
  return '?';
}

// The parameter kinds of a routine's text, from its parameter list.
std::string parameter_kinds(const std::string& text) {
  // Relies on the parameter list being the first parenthesis in the text, which the tests check
  // through the "{routine} (" at its start.
  const size_t open = text.find('(');
  int depth = 0;
  size_t close = open;
  // Looks for the parenthesis that closes the list, not the first one to close: in "(a
  // VARCHAR(32), b INTEGER)" the depth goes 1, 2, 1 and reaches 0 only at the end.
  for (; close < text.size(); ++close) {
    if (text[close] == '(') ++depth;
    if (text[close] == ')' && --depth == 0) break;
  }
  const std::string list = text.substr(open + 1, close - open - 1);
  std::string kinds, item;
  // The counter is used again for the split below, where 0 means outside a type's own parentheses.
  depth = 0;
  // Turns the piece gathered so far into one letter and empties it for the next parameter.
  auto take = [&] {
    // The first group is the parameter's name, the second its type without the blanks around it: "
    // owner VARCHAR(32) " yields "VARCHAR(32)", hence 't'.
    const std::regex param("^\\s*([A-Za-z_][A-Za-z_0-9]*)\\s+(.+?)\\s*$");
    std::smatch m;
    // A piece that is not a name followed by a type adds '?', so it cannot pass unnoticed; one
    // that is empty or holds only spaces adds nothing, which is how "()" comes out as "".
    if (std::regex_match(item, m, param)) kinds += kind_of(m[2]);
    else if (item.find_first_not_of(' ') != std::string::npos) kinds += '?';
    item.clear();
  };
  for (char c : list) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // A comma inside a type's parentheses belongs to the type and is kept; only one at depth 0
    // ends a parameter. "a INTEGER, b VARCHAR(32)" is split once and gives "it".
    if (c == ',' && depth == 0) take();
    else item += c;
  }
  // No comma follows the last parameter, so it has to be taken here.
  take();
  return kinds;
}

// Checks both directions: each routine of a family must have a text and a contract row that agree,
// and then each text must be claimed by a family or by one of the separate file lists.
TEST(InformixRoutineTexts, EveryRoutineIsWellFormedAndTakesWhatItsCallerBinds) {
  // Gathers the names that may have a text, for the sweep at the end of the test.
  std::set<std::string> listed;
  for (const auto& family : db_routine_families())
    for (const auto& r : family.routines) {
      SCOPED_TRACE(r.name);
      listed.insert(r.name);
      // The assertion after this ends the test when the text is missing, because the iterator is
      // dereferenced straight away.
      const auto found = db_routine_texts().find(r.name);
      ASSERT_NE(found, db_routine_texts().end()) << "no file";
      const std::string& text = found->second;
      const std::string kind = r.function ? "FUNCTION" : "PROCEDURE";
      // Searching backwards from position 0 can match only at the very start, so nothing may stand
      // before CREATE, not even a blank line.
      EXPECT_EQ(text.rfind("CREATE " + kind + " {routine} (", 0), 0u) << text;
      // The 5 is "END " and the semicolon: for FUNCTION the last 8 + 5 = 13 characters must be
      // "END FUNCTION;". A newline after the semicolon would fail this.
      EXPECT_EQ(text.substr(text.size() - kind.size() - 5), "END " + kind + ";");
      int depth = 0;
      for (char c : text) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        // Checked at every character, since a total of 0 is not enough: ")(" also ends at 0 but
        // dips to -1 on the way.
        EXPECT_GE(depth, 0);
      }
      EXPECT_EQ(depth, 0);
      // Only the placeholders the installer fills, and every table in the database form.
      const std::regex placeholder("\\{([a-z_]+)\\}");
      // Only lower-case letters and underscores between braces count as a placeholder. The
      // expression is a named variable because the iterator keeps a pointer to it.
      for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(fillable().count((*it)[1])) << (*it)[0];
      // Stays false when no row of kContracts has the routine's name, which is reported after the
      // loop.
      bool contracted = false;
      for (const Contract& c : kContracts) {
        if (std::string(c.routine) != r.name) continue;
        contracted = true;
        EXPECT_EQ(parameter_kinds(text), c.params);
        // The result columns the caller reads (none for a routine without a result).
        const size_t returning = text.find(") RETURNING ");
        // Tests for the empty string. Such a row ends here, as there are no result columns to
        // compare.
        if (!*c.returns) {
          EXPECT_EQ(returning, std::string::npos);
          continue;
        }
        // Has to stop the test, since the position is used for the substring that follows.
        ASSERT_NE(returning, std::string::npos);
        // 12 is the length of ") RETURNING ", blanks included, so the text compared begins at the
        // first result type.
        const size_t from = returning + 12;
        EXPECT_EQ(text.substr(from, text.find(';', from) - from), c.returns);
        if (c.call) {
          const std::string call(c.call);
          // One question mark for each letter: "ttt" of insert_dbtune goes with the three markers
          // in "(?,?,?)". Only the number is compared, not the types.
          EXPECT_EQ(size_t(std::count(call.begin(), call.end(), '?')), std::string(c.params).size());
        }
      }
      EXPECT_TRUE(contracted) << "no contract row";
    }
  // These texts belong to no family and have no contract row here; without the three lists the
  // sweep below would report them as strays.
  for (const char* file : vyr::informix::db_registration_routine_files()) listed.insert(file);
  for (const char* file : vyr::informix::db_kwx_util_function_names()) listed.insert(file);
  for (const char* file : vyr::informix::db_java_routine_names()) listed.insert(file);
  // Catches a text whose routine was renamed or taken out of its family while the text itself
  // stayed behind.
  for (const auto& [name, text] : db_routine_texts()) EXPECT_TRUE(listed.count(name)) << name << " in no family";
}

// These two are kept out of kContracts because their texts are filled differently: besides their
// own name they may refer to nothing but the id table they serve.
TEST(InformixRoutineTexts, AnIdTablesRoutinesTakeWhatTheStoreBindsAndNameOnlyTheirTable) {
  struct IdRoutine {
    const char* file;
    const char* kind;
    const char* params;
    const char* returns;
  };
  // The store calls "{call <routine> (?,?)}" with the type and the count, and
  // "{call <routine> (?,?,?)}" with the type, the first id and the count.
  for (const IdRoutine& r : {IdRoutine{"registration_get_ids", "FUNCTION", "ii", "BIGINT, BIGINT"},
                             IdRoutine{"registration_return_ids", "PROCEDURE", "iii", ""}}) {
    SCOPED_TRACE(r.file);
    const std::string& text = db_routine_texts().at(r.file);
    EXPECT_EQ(text.rfind(std::string("CREATE ") + r.kind + " {routine} (", 0), 0u);
    EXPECT_EQ(parameter_kinds(text), r.params);
    const size_t returning = text.find(") RETURNING ");
    // An empty string stands for a procedure, which must have no RETURNING clause; the function's
    // two BIGINT columns are compared verbatim.
    if (*r.returns) {
      ASSERT_NE(returning, std::string::npos);
      EXPECT_EQ(text.substr(returning + 12, text.find(';', returning) - returning - 12), r.returns);
    } else {
      EXPECT_EQ(returning, std::string::npos);
    }
    const std::regex placeholder("\\{([a-z_]+)\\}");
    // The general set of fillable names is not used here: a table or routine that is valid in a
    // family's text is an error in these.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE((*it)[1] == "routine" || (*it)[1] == "id_table") << (*it)[0];
  }
}

// Gives the statement the installer is expected to send for a routine, built here from the same
// text so that the script can compare the two. The name must have a text, as at() throws
// otherwise.
std::string filled(const std::string& name) {
  // A copy, so that the shared text keeps its placeholders for the next call.
  std::string text = db_routine_texts().at(name);
  auto fill = [&](const std::string& key, const std::string& value) {
    // The search goes on behind the inserted value, so a value is never searched again and the
    // loop ends even if it contained the key.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  // The routine's own name depends on which of the two forms it is created in, so it is looked up
  // in the families first.
  for (const auto& family : db_routine_families())
    for (const auto& r : family.routines)
      if (r.name == name) fill("{routine}", qualified(r));
  // The same number that the release check below accepts as current: 88 asks for no installation,
  // 87 does.
  fill("{release}", "88");
  for (const char* t : kBodyTables) fill(std::string("{") + t + "}", std::string("VYRSCRIPT:vyr.") + t);
  // Filled apart from the tables above because its name does not follow their "VYRSCRIPT:vyr."
  // form.
  fill("{logfile_pool}", "VYRSCRIPT:vyr_vyr_logfile_pool");
  // The braces are part of the key, so "{insert_layer}" cannot match inside "{insert_layer_lock}",
  // and the order of the replacements does not matter.
  for (const auto& family : db_routine_families())
    for (const auto& r : family.routines) fill(std::string("{") + r.name + "}", qualified(r));
  return text;
}

// Scripts the installer's whole run against an open connection; the tests differ in where the run
// fails and in what they expect to follow.
class InformixProcedures : public ifxtest::Scripted {
 protected:
  // The connection is opened before the reset, so that the statements of the open do not count
  // among those a test looks at.
  void SetUp() override {
    Scripted::SetUp();
    // No archive to find: the Java step sends nothing and the rest goes on.
    unsetenv("WINEPREFIX");
    unsetenv("DIZUVEV");
    open_ready();
    odbc_.reset();
  }
  // Without a number the statement is expected on the primary connection; the release check passes
  // first_ + 1, as its call goes out on the secondary one.
  void expect(const std::string& sql, int connection = 0) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(connection ? connection : first_);
  }
  // One run of the installer up to `stop` (a routine whose CREATE fails), or all of it.
  // Returns the routines created before the failure, qualified.
  std::vector<std::string> expect_install(bool drops_fail, const std::string& stop = "",
                                          const std::string& grant_fails = "") {
    // What an undo would have to drop, in the order of creation.
    std::vector<std::string> created;
    // The families are handled one after another: within each, the drops of retired names, the
    // drops of its current routines, then the creates with their grants. The drops of a later
    // family therefore come after the creates of an earlier one.
    for (const auto& family : db_routine_families()) {
      for (const char* retired : family.retired) {
        expect(std::string("DROP PROCEDURE VYRSCRIPT:vyr.") + retired);
        // Stands for a schema where the routine is not there yet; a drop that fails this way does
        // not end the run.
        if (drops_fail) odbc_.fail("HY000", -674, "Routine can not be resolved.");
      }
      for (const auto& r : family.routines) {
        // The statement says PROCEDURE for functions too.
        expect("DROP PROCEDURE " + qualified(r));
        if (drops_fail) odbc_.fail("HY000", -674, "Routine can not be resolved.");
      }
      for (const auto& r : family.routines) {
        expect(filled(r.name));
        // An empty `stop` matches no routine, so the script then runs through. The failing routine
        // is not in the returned list, since it is entered only further down.
        if (r.name == stop) {
          odbc_.fail("42000", -9700, "Routine cannot be created.");
          return created;
        }
        // A routine not meant for everyone gets no GRANT, and so no commit of its own either.
        if (r.public_execute) {
          expect("GRANT EXECUTE ON " + qualified(r) + " TO PUBLIC");
          if (r.name == grant_fails) {
            odbc_.fail("42000", -273, "No permission.");
            return created;
          }
        }
        // Entered only after the create and, where there is one, the grant have succeeded. A
        // routine that is not marked as listed is created but never appears in the undo.
        if (r.listed) created.push_back(qualified(r));
      }
    }
    return created;
  }
};

// With the flag at 0, or no flag at all, the answer is 0 and nothing is sent. Otherwise the
// installed release is asked for, and 1 means that the routines have to be installed.
TEST_F(InformixProcedures, TheReleaseCheckAsksForAnInstallBelowTheBuiltRelease) {
  int32_t check = 0;
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 0);
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, nullptr), 0);
  EXPECT_EQ(odbc_.statements(), "");
  check = 1;
  const char* call = "{ call VYRSCRIPT:vyr.release_procedure( ) }";
  expect(call, first_ + 1);
  // A missing release routine is the normal state before a first installation, so it answers 1 and
  // not an error code.
  odbc_.fail("HY000", -674, "Routine (release_procedure) can not be resolved.");
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 1);
  // The built release is 88: 87 is below it and asks for an installation, while 88 itself and the
  // later 89 do not.
  for (const auto& [answer, expected] : std::vector<std::pair<const char*, int>>{{"87", 1}, {"88", 0}, {"89", 0}}) {
    expect(call, first_ + 1);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({answer});
    EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), expected) << answer;
  }
}

TEST_F(InformixProcedures, AnUpgradeIsDueWhenTheReleaseCheckAsksForAnInstall) {
  const char* call = "{ call VYRSCRIPT:vyr.release_procedure( ) }";
  // The check's answer is the flag; a failed check asks for the installation too.
  for (const auto& [answer, flag] : std::vector<std::pair<const char*, int32_t>>{{"87", 1}, {"88", 0}, {"", 1}}) {
    // The empty answer marks the case in which the call itself fails.
    SCOPED_TRACE(answer);
    expect(call, first_ + 1);
    if (answer[0]) {
      odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
      odbc_.row({answer});
    } else {
      odbc_.fail("HY000", -674, "Routine (release_procedure) can not be resolved.");
    }
    // Starts at a value that is neither answer, so a call that leaves it untouched fails the
    // comparison.
    int32_t upgradeable = -1;
    // The call succeeds even when the check inside it failed; the outcome is only in the flag.
    EXPECT_EQ(DB_connection_is_instance_upgradeable(inst_, &upgradeable), 0);
    EXPECT_EQ(upgradeable, flag);
  }
  // Unlike the release check, which takes a null flag and answers 0, this call refuses one.
  EXPECT_EQ(DB_connection_is_instance_upgradeable(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.faults(), "");
}

// The first run finds nothing to drop, so each drop fails; in the second each succeeds. Both have
// to send the same statements.
TEST_F(InformixProcedures, AnEmptySchemaAndASecondRunInstallTheSameRoutines) {
  const std::vector<std::string> first = expect_install(true);
  ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0);
  // Copied before the reset, to be compared with the second run.
  const std::string statements = odbc_.statements();
  // A commit after each grant and one at the end.
  size_t grants = 0;
  // Adds 1 for a routine with a public grant and 0 for the others.
  for (const auto& family : db_routine_families())
    for (const auto& r : family.routines) grants += r.public_execute;
  std::string commits;
  // Running to `grants` inclusive gives the one commit more at the end: three grants would make
  // four commits.
  for (size_t i = 0; i <= grants; ++i) commits += "commit " + std::to_string(first_) + ";";
  EXPECT_EQ(odbc_.transactions(), commits);
  odbc_.reset();
  expect_install(false);
  ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0);
  EXPECT_EQ(odbc_.statements(), statements);
  // Counts the routines marked as listed, so adding or removing one of them changes this number
  // and those in the failure test below.
  EXPECT_EQ(first.size(), 112u);
}

TEST_F(InformixProcedures, AFailedCreateDropsWhatThisRunCreatedByItsQualifiedNames) {
  // A routine of the raster columns' family and the second archive routine fail: the
  // families before each and the failing family's routines so far go again, the families
  // after it are never reached.
  struct Case {
    // The create that fails, the number of listed routines entered before it, and a piece of text
    // that must not occur in what was sent because it belongs to a later family.
    const char* stop;
    size_t created;
    const char* unreached;
  };
  // With 112 listed routines in a full run, stopping at 108 leaves four that are never entered,
  // the failing one among them.
  for (const Case& c :
       {Case{"update_rastercolumn", 52, "insert_metadata"}, Case{"vyr_archives_def_insert", 108, "vyr_lyr_stats"}}) {
    SCOPED_TRACE(c.stop);
    // The drops at the start of each family succeed here, so the scripted failure is the only one
    // in the run.
    const std::vector<std::string> created = expect_install(false, c.stop);
    ASSERT_EQ(created.size(), c.created);
    // The undo is expected in the order of creation, not in reverse, and under the same qualified
    // names that the creates used.
    for (const std::string& name : created) expect("DROP PROCEDURE " + name);
    EXPECT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), QO_NO_PERMISSIONS);
    EXPECT_EQ(inst_->common.xerr.dbms_code, -9700) << "the drops keep the failure's error";
    EXPECT_EQ(odbc_.seen_statements().find(c.unreached), std::string::npos);
    // Clears what this case sent, so that the search for unreached names in the next one sees only
    // its own run.
    odbc_.reset();
  }

  // A routine whose grant failed is not dropped: it was never entered.
  const std::vector<std::string> before = expect_install(false, "", "vyr_lyr_stats_insert");
  for (const std::string& name : before) expect("DROP PROCEDURE " + name);
  EXPECT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), QO_DB_IO_ERROR);
  // The last entry is the routine before the one whose grant failed, which shows that the failing
  // routine itself stayed out of the list.
  EXPECT_EQ(before.back(), "VYRSCRIPT:vyr.vyr_lyr_stats_delete");
}

}  // namespace
