// The z/OS procedure texts of the catalogue, stamp, id-range, pool, archive, statistics
// and XML families (sql/instance here, each in place of DB2's file of the same name),
// checked as text: one well-formed CREATE with z/OS's options clause, the parameter list
// DB2's callers bind, the rules the bodies keep; then the installation on the z/OS build
// sending these texts, and the callers' reading of the codes they answer.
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

#include "archive/db2_archive_procedures.h"
#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_routine_groups.h"
#include "instance/db2_routines.h"
#include "instance/db2_zos_creators.h"
#include "layers/db2_layer_stats_rows.h"
#include "logfile/db2_log.h"
#include "shared_state/db2_generators.h"
#include "shared_state/db2_store.h"
#include "shared_state/routine_texts.h"
#include "vyr/backend_api.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/metadata_record.h"
#include "vyr/odbc/scripted_model.h"

namespace {

using db2test::Routine;

const std::string kZosDir = std::string(VYR_DB2ZOS_SQL_DIR) + "/instance";
const std::string kDb2Dir = std::string(VYR_DB2_SQL_DIR) + "/instance";

Routine load(const std::string& dir, const std::string& name) {
  Routine r;
  r.name = name;
  r.text = db2test::read_text(dir + "/" + name + ".sql");
  r.body = db2test::blank_literals(r.text);
  r.params = db2test::parse_params(r.body);
  return r;
}

std::set<std::string> family_names();

// The z/OS texts of the families, by name (the folder also holds the state, version and
// lock procedures' own texts, checked with the installation).
const std::map<std::string, Routine>& zos() {
  static const std::map<std::string, Routine> all = [] {
    std::map<std::string, Routine> out;
    const std::set<std::string> names = family_names();
    for (const auto& e : std::filesystem::directory_iterator(kZosDir))
      if (e.path().extension() == ".sql" && names.count(e.path().stem().string()))
        out[e.path().stem().string()] = load(kZosDir, e.path().stem().string());
    return out;
  }();
  return all;
}

const Routine& named(const std::string& name) {
  static const Routine none;
  const auto it = zos().find(name);
  EXPECT_NE(it, zos().end()) << name;
  return it == zos().end() ? none : it->second;
}

// The families as the z/OS creators make them: each one's procedures and the old names
// it only drops.
struct Family {
  const char* creator;
  std::vector<std::string> made;
  std::vector<std::string> dropped;
};
const std::vector<Family>& families() {
  static const std::vector<Family> all = [] {
    std::vector<Family> out;
    for (const auto& c : vyr::db2::db_zos_family_creators()) {
      Family f{c.name, {}, {}};
      for (const auto& r : c.group.routines) f.made.push_back(r.resource);
      for (const char16_t* old : c.group.retired) f.dropped.push_back(vyr::core::narrow(old));
      out.push_back(f);
    }
    return out;
  }();
  return all;
}

std::set<std::string> family_names() {
  std::set<std::string> names;
  for (const Family& f : families()) names.insert(f.made.begin(), f.made.end());
  return names;
}

bool is_raster(const std::string& name) {
  return name == "vyr_insert_raster" || name == "vyr_delete_raster" || name == "vyr_update_raster" ||
         name == "vyr_rename_raster" || name == "vyr_upd_ras_srid";
}

std::string one_line(std::string s) {
  s = std::regex_replace(s, std::regex("\\s+"), " ");
  return std::regex_replace(s, std::regex("^ | $"), "");
}

TEST(Db2ZosProcedureTexts, EachFileIsOneWellFormedCreateWithTheZosOptionsClause) {
  EXPECT_EQ(zos().size(), family_names().size()) << "one file a procedure of the families";
  // Every text of the folder is one the installation makes.
  std::set<std::string> installed;
  for (const auto& g : vyr::db2::db_stored_procedure_groups())
    for (const auto& r : g.routines) installed.insert(r.resource);
  for (const auto& e : std::filesystem::directory_iterator(kZosDir))
    if (e.path().extension() == ".sql")
      EXPECT_TRUE(installed.count(e.path().stem().string())) << e.path().stem().string() << ": a file of no creator";
  for (const auto& [name, r] : zos()) {
    SCOPED_TRACE(name);
    const std::string upper = db2test::upper(name);
    EXPECT_TRUE(std::regex_search(r.body, std::regex("^CREATE PROCEDURE VYR\\." + upper + " \\(\\n")));
    // Every procedure carries the z/OS options clause between its parameters and its body.
    EXPECT_TRUE(std::regex_search(r.body, std::regex("\\)\\nLANGUAGE SQL\\nDISABLE DEBUG MODE\\nPARAMETER CCSID "
                                                     "UNICODE\\nAPPLICATION ENCODING SCHEME UNICODE\\nP1: BEGIN\\n")));
    EXPECT_TRUE(std::regex_search(r.body, std::regex("\\nEND P1\\n$")));
    const std::string code = db2test::strip_comments(r.text);
    EXPECT_EQ(std::count(code.begin(), code.end(), '\'') % 2, 0) << "quotes pair up";
    std::string why;
    EXPECT_TRUE(db2test::blocks_nest(r.body.substr(r.body.find("P1: BEGIN") + 4), &why)) << why;
    for (const auto& p : r.params) {
      EXPECT_TRUE(p.mode == "IN" || p.mode == "OUT") << p.mode;
      EXPECT_TRUE(std::regex_match(p.name, std::regex(p.mode == "IN" ? "(I|NEW)_\\w+" : "O_\\w+"))) << p.name;
      EXPECT_FALSE(p.type.empty()) << p.name;
    }
    // The code and its message last, but for the raster-column writers, whose failures
    // end the CALL with the DBMS's error.
    if (is_raster(name)) {
      for (const auto& p : r.params) EXPECT_EQ(p.mode, "IN");
      EXPECT_TRUE(db2test::handler_bodies(r).empty());
      continue;
    }
    ASSERT_GE(r.params.size(), 2u);
    const auto& msg = r.params[r.params.size() - 2];
    const auto& text = r.params.back();
    EXPECT_EQ(msg.name + " " + msg.type, "O_MSGCODE INTEGER");
    EXPECT_EQ(text.name + " " + text.type, name == "next_row_id" ? "O_MESSAGE VARCHAR(1024)" : "O_RESERVED VARCHAR(1024)");
    // The handlers take the DBMS's message, then its codes from SYSIBM.SYSDUMMY1.
    const auto handlers = db2test::handler_bodies(r);
    if (name != "vyr_ins_lastLnMod") EXPECT_FALSE(handlers.empty());
    for (const std::string& h : handlers) {
      if (h.find("SYSIBM.SYSDUMMY1") == std::string::npos) continue;
      EXPECT_TRUE(std::regex_search(h, std::regex("SELECT SQLCODE, SQLSTATE INTO L_SQLCODE, L_SQLSTATE FROM SYSIBM\\.SYSDUMMY1;")));
    }
  }
}

// DB2's callers are the z/OS build's: each text takes exactly what DB2's text of the same
// name takes, mode, name and type by position.
TEST(Db2ZosProcedureTexts, EachTakesTheParametersOfTheDb2TextItReplaces) {
  for (const auto& [name, r] : zos()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(kDb2Dir + "/" + name + ".sql")) << "replaces DB2's text";
    const Routine db2 = load(kDb2Dir, name);
    std::string got, want;
    for (const auto& p : r.params) got += p.mode + " " + p.name + " " + p.type + ", ";
    for (const auto& p : db2.params) want += p.mode + " " + p.name + " " + p.type + ", ";
    EXPECT_EQ(got, want);
    EXPECT_NE(one_line(r.text), one_line(db2.text)) << "the same text as DB2's needs no z/OS file";
  }
}

TEST(Db2ZosProcedureTexts, NoHandlerCommitsAndEachCommitComesAfterTheWork) {
  const std::regex commit("\\bCOMMIT\\b");
  // The procedures that leave their work to the caller's unit of work.
  const std::set<std::string> uncommitted = {"vyr_update_ly_ext", "vyr_update_colreg_name", "vyr_archives_del",
                                             "vyr_archives_ins",  "vyr_lyr_stats_del",      "vyr_lyr_stats_ins",
                                             "vyr_get_rowids",    "next_row_id",            "vyr_lock_sref"};
  for (const auto& [name, r] : zos()) {
    SCOPED_TRACE(name);
    for (const std::string& h : db2test::handler_bodies(r)) EXPECT_FALSE(std::regex_search(h, commit)) << h;
    EXPECT_EQ(std::regex_search(r.body, commit), !uncommitted.count(name));
  }
}

// The codes each body answers where its failure calls for them.
TEST(Db2ZosProcedureTexts, BodiesAnswerTheirProcedureCodes) {
  const std::map<std::string, std::vector<std::string>> codes = {
      {"vyr_upd_lastMod", {"-20037", "-20025"}},
      {"vyr_get_rowids", {"-20022", "-20025", "-20037"}},
      {"vyr_return_rowids", {"-20022", "-20025", "-20037"}},
      {"next_row_id", {"-20066", "-20169", "-20037"}},
      {"vyr_log_pool_getid", {"-20025"}},
      {"vyr_log_pool_rlsid", {"-20025"}},
      {"vyr_archives_del", {"-20020", "-20025"}},
      {"vyr_lyr_stats_del", {"-20020"}},
      {"vyr_lyr_stats_upd", {"-20220"}},
      {"vyr_delete_registr", {"-20020", "-20025"}},
      {"vyr_update_registr", {"-20220", "-20025"}},
      {"vyr_rename_registr", {"-20086", "-20025"}},
      {"vyr_clear_modified", {"-20020"}},
      {"vyr_delete_colreg", {"-20020"}},
      {"vyr_insert_layer", {"-20162", "-20009", "-20086", "-20129", "-20025"}},
      {"vyr_delete_layer", {"-20020"}},
      {"vyr_update_layer", {"-20020"}},
      {"vyr_update_ly_ext", {"-20020"}},
      {"vyr_rename_layer", {"-20086", "-20020"}},
      {"vyr_update_ly_srid", {"-20020"}},
      {"vyr_insert_metadata", {"-20066", "-20009", "-20025"}},
      {"vyr_update_metadata", {"-20020"}},
      {"vyr_insert_locator", {"-20066", "-20009", "-20276"}},
      {"vyr_update_locator", {"-20066", "-20276", "-20020"}},
      {"vyr_insert_dbtune", {"-20066"}},
      {"vyr_update_dbtune", {"-20066"}},
      {"vyr_delete_dbtune", {"-21002"}},
      {"vyr_insert_svrcfg", {"-20066"}},
      {"vyr_update_svrcfg", {"-20066"}},
      {"vyr_xmlidx_del", {"-20334"}},
      {"vyr_xmlidxtag_del", {"-20066", "-20025"}},
      {"vyr_xmlcols_ins", {"-20025"}},
  };
  for (const auto& [name, expected] : codes)
    for (const std::string& code : expected) EXPECT_NE(named(name).body.find(code), std::string::npos) << name << " " << code;
  // Every procedure that tests the privilege states answers -20025 for them.
  for (const auto& [name, r] : zos())
    if (db2test::strip_comments(r.text).find("'42501'") != std::string::npos)
      EXPECT_NE(r.body.find("-20025"), std::string::npos) << name;
}

// The procedures run with the admin schema's rights for every user EXECUTE reaches: where
// DB2's text keeps a row to its owner (or a table to the administrator), the z/OS text
// refuses another user with -20025 before its first write, as DB2's does.
TEST(Db2ZosProcedureTexts, OtherOwnersRowsAreRefusedBeforeAnyWrite) {
  int guarded = 0;
  for (const auto& [name, r] : zos()) {
    SCOPED_TRACE(name);
    const bool db2_guards = load(kDb2Dir, name).body.find("SESSION_USER") != std::string::npos;
    EXPECT_EQ(r.body.find("SESSION_USER") != std::string::npos, db2_guards);
    if (!db2_guards) continue;
    ++guarded;
    const std::string text = db2test::upper(db2test::strip_comments(r.text));
    std::smatch guard, write;
    ASSERT_TRUE(std::regex_search(text, guard, std::regex("<> 'VYR'( THEN)?[^;]*;?\\s*(IF L_NOT_OWNED > 0 THEN\\s*)?"
                                                          "SET O_MSGCODE = -20025;\\s*SET O_RESERVED = '(NOT OWNER OF THE|ONLY THE "
                                                          "ADMINISTRATOR VYR)")));
    ASSERT_TRUE(std::regex_search(r.body, write, std::regex("\\b(INSERT INTO|UPDATE|DELETE FROM) VYR\\.")));
    EXPECT_LT(guard.position(0), write.position(0));
  }
  EXPECT_EQ(guarded, 29);
}

// The rules the bodies keep where a plain reading would lose a stamp, an id or a table.
TEST(Db2ZosProcedureTexts, StampsIdRangesAndPoolClaimsKeepWhatWasHandedOut) {
  // A first stamp inserts its row and succeeds: the insert lies on the path to the
  // commit, never inside a failure handler, and no 100 is answered.
  const Routine& stamp = named("vyr_upd_lastMod");
  const size_t insert = stamp.body.find("INSERT INTO VYR.TABLES_MODIFIED");
  ASSERT_NE(insert, std::string::npos);
  EXPECT_LT(insert, stamp.body.find("COMMIT;"));
  EXPECT_EQ(stamp.body.find("O_MSGCODE = 100"), std::string::npos);
  for (const std::string& h : db2test::handler_bodies(stamp)) EXPECT_EQ(h.find("INSERT"), std::string::npos);
  EXPECT_NE(stamp.body.find("THEN TIME_LAST_MODIFIED + 1 SECOND ELSE I_TIME_LAST_MOD END"), std::string::npos);

  // A returned range rejoins the generator only when adjacent, with no range taken since.
  const std::string ret = db2test::upper(db2test::strip_comments(named("vyr_return_rowids").text));
  EXPECT_NE(ret.find("IF I_BASE_FID + I_NUM_FIDS = L_BASE AND COALESCE(L_LAST, I_BASE_FID) <= I_BASE_FID THEN"),
            std::string::npos);

  // A reset deletes the fragments under a handler that reads no row as success, and the
  // failure handler maps no row to -20022 only at the generator's own steps.
  const Routine& get = named("vyr_get_rowids");
  EXPECT_TRUE(std::regex_search(get.body, std::regex("DECLARE CONTINUE HANDLER FOR NOT FOUND\\s+SET L_ROWS = 0;\\s+"
                                                     "EXECUTE S_CHANGE USING I_ID_TYPE;\\s+END;\\s+"
                                                     "SET O_MSGCODE = QO_SUCCESS;\\s+RETURN 0;")));
  const std::regex no_row("L_SQLCODE = 100 OR L_SQLSTATE = '02000'\\) AND L_CODEPOSITION (= \\d|IN \\([^)]*\\))");
  for (const std::string& h : db2test::handler_bodies(get))
    for (std::sregex_iterator it(h.begin(), h.end(), no_row), e; it != e; ++it)
      EXPECT_TRUE((*it)[1] == "= 1" || (*it)[1] == "= 6") << (*it)[1];

  // A pool claim is one conditional UPDATE, its row count read right after it.
  const std::string pool = named("vyr_log_pool_getid").body;
  const std::regex claim("UPDATE VYR\\.VYR_LOGFILE_POOL SET VYR_ID = I_VYR_ID WHERE ([^;]*);\\s*(\\S[^;]*;)");
  int claims = 0;
  for (std::sregex_iterator it(pool.begin(), pool.end(), claim), end; it != end; ++it) {
    ++claims;
    EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("TABLE_ID = L_\\w+ AND VYR_ID (IS NULL|= L_HOLDER)")))
        << (*it)[1];
    EXPECT_EQ((*it)[2].str(), "GET DIAGNOSTICS L_ROWS = ROW_COUNT;");
  }
  EXPECT_EQ(claims, 2);
  EXPECT_NE(pool.find("CALL VYR.S_CHECK_APPLICATION_EXISTS(L_HOLDER"), std::string::npos);
}

TEST(Db2ZosProcedureTexts, XmlIdsAreReadBackByTheirOwnRowsAndTagListsAreChecked) {
  // The new tag's id is matched with its index id as well as its name, type and alias.
  const Routine& tag = named("vyr_xmlidxtag_ins");
  EXPECT_TRUE(std::regex_search(tag.body, std::regex("SELECT TAG_ID INTO O_TAGID1 FROM VYR\\.VYR_XML_INDEX_TAGS\\s+WHERE "
                                                     "INDEX_ID = I_INDEXID AND TAG_NAME = I_TAGNAME AND DATA_TYPE = "
                                                     "I_DATA_TYPE AND TAG_ALIAS = I_ALIAS\\s+FETCH FIRST 1 ROW ONLY;")));
  EXPECT_TRUE(std::regex_search(named("vyr_xmlidx_ins").body,
                                std::regex("WHERE INDEX_NAME = I_INDEXNAME AND OWNER = I_OWNER AND INDEX_TYPE = I_INDEXTYPE")));
  EXPECT_TRUE(std::regex_search(named("vyr_xmlcols_ins").body,
                                std::regex("WHERE REGISTRATION_ID = I_REGID AND COLUMN_NAME = I_COLUMN")));
  // The tag list: its characters and its shape checked before it becomes query text;
  // each deletion is of this index's tag only.
  const std::string del = db2test::upper(db2test::strip_comments(named("vyr_xmlidxtag_del").text));
  const size_t chars = del.find("TRANSLATE(COALESCE(I_TAG_LIST, ''), ' ', '0123456789, ', ' ')");
  const size_t text = del.find("SET L_SQL = ");
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(chars, text);
  EXPECT_LT(del.find("LOCATE(',,', L_CHECK) > 0"), text);
  EXPECT_NE(del.find("DELETE FROM VYR.VYR_XML_INDEX_TAGS WHERE INDEX_ID = I_INDEX_ID AND TAG_ID = L_TAG_ID;"),
            std::string::npos);
}

TEST(Db2ZosProcedureTexts, ExtentsWidenFromNullAndRegistrationsMatchTheirTriple) {
  // Every stored bound, X and Y too, takes a new value when it is null.
  const std::string ext = named("vyr_update_ly_ext").body;
  for (const char* b : {"MINX", "MINY", "MINZ", "MINM"})
    EXPECT_NE(ext.find(std::string("SET L_") + b + " = CASE WHEN NEW_" + b + " IS NOT NULL AND (L_" + b + " IS NULL OR L_" +
                       b + " > NEW_" + b + ") THEN NEW_" + b + " ELSE L_" + b + " END;"),
              std::string::npos)
        << b;
  for (const char* b : {"MAXX", "MAXY", "MAXZ", "MAXM"})
    EXPECT_NE(ext.find(std::string("SET L_") + b + " = CASE WHEN NEW_" + b + " IS NOT NULL AND (L_" + b + " IS NULL OR L_" +
                       b + " < NEW_" + b + ") THEN NEW_" + b + " ELSE L_" + b + " END;"),
              std::string::npos)
        << b;
  const std::string triple =
      "(DATABASE_NAME, OWNER, TABLE_NAME) IN (SELECT DATABASE_NAME, OWNER, TABLE_NAME FROM VYR.TABLE_REGISTRY WHERE "
      "REGISTRATION_ID = I_REGISTRATION_ID)";
  for (const char* name : {"vyr_delete_registr", "vyr_rename_registr"})
    EXPECT_NE(one_line(named(name).body).find(triple), std::string::npos) << name;
  // The column rows are renamed before the registration row, whose outcome alone counts.
  const std::string rename = named("vyr_rename_registr").body;
  EXPECT_LT(rename.find("UPDATE VYR.COLUMN_REGISTRY"), rename.find("UPDATE VYR.TABLE_REGISTRY"));
  // The raster-column writers' changes of a column that is not there are signalled.
  for (const char* name : {"vyr_update_raster", "vyr_rename_raster", "vyr_upd_ras_srid"})
    EXPECT_TRUE(std::regex_search(db2test::upper(named(name).text), std::regex("IF L_ROWS = 0 THEN\\s+SIGNAL SQLSTATE '75020'")))
        << name;
}

// Dynamic SQL: the id table's name only after its check, the pool table's name only from
// its number, the tag list only after its check; values go in through markers.
TEST(Db2ZosProcedureTexts, DynamicStatementsHoldOnlyCheckedNamesAndMarkers) {
  const std::regex set_sql("SET L_SQL = ([^;]*);");
  const std::regex allowed("^(\\|\\||L_T|L_CHECK|RTRIM\\(CHAR\\(O_TABLE_ID\\)\\)|''|\\s)*$");
  int dynamic = 0;
  for (const auto& [name, r] : zos()) {
    SCOPED_TRACE(name);
    const std::string b = std::regex_replace(r.body, std::regex("'[ ]*'"), "''");
    for (std::sregex_iterator it(b.begin(), b.end(), set_sql), end; it != end; ++it) {
      ++dynamic;
      EXPECT_TRUE(std::regex_match((*it)[1].str(), allowed)) << (*it)[1];
    }
    if (std::regex_search(b, std::regex("\\|\\| L_T\\b"))) {
      // The name check comes before the first statement built from it.
      const size_t check = b.find("TRANSLATE(L_T, '', ''");
      ASSERT_NE(check, std::string::npos);
      EXPECT_LT(check, b.find("SET L_SQL = "));
    }
    const std::regex run("(EXECUTE IMMEDIATE|PREPARE \\w+ FROM) (\\w+)");
    for (std::sregex_iterator it(b.begin(), b.end(), run), end; it != end; ++it) EXPECT_EQ((*it)[2].str(), "L_SQL");
  }
  EXPECT_GE(dynamic, 10);
}

// The statements inside the bodies as the DB2 grammar reads them; the dynamic ones as they
// are built over a sample id table and a sample tag list.
std::string dynamic_text(const std::string& expr) {
  std::string out;
  const std::regex part("'((?:[^']|'')*)'|\\b(L_T)\\b|\\b(L_CHECK)\\b|(RTRIM\\(CHAR\\(O_TABLE_ID\\)\\))");
  for (std::sregex_iterator it(expr.begin(), expr.end(), part), end; it != end; ++it) {
    if ((*it)[1].matched) out += std::regex_replace((*it)[1].str(), std::regex("''"), "'");
    else if ((*it)[2].matched) out += "GISDB.EDITOR1.I12";
    else if ((*it)[3].matched) out += "12,13";
    else out += "7";
  }
  return out;
}

TEST(Db2ZosProcedureTexts, StatementsInsideTheBodiesParseAsDb2) {
  std::string statements;
  int count = 0;
  for (const auto& [name, r] : zos()) {
    const std::string text = db2test::strip_comments(r.text);
    const std::string blank = r.body;
    const std::regex start("(^|\\n)\\s*(SELECT|INSERT|UPDATE|DELETE|LOCK TABLE)\\b");
    size_t from = 0;
    std::smatch m;
    std::string rest = blank;
    while (std::regex_search(rest, m, start)) {
      const size_t at = from + size_t(m.position(2));
      const size_t end = blank.find(';', at);
      std::string s = one_line(text.substr(at, end - at));
      // The handlers' reading of the codes: a query of the dummy table.
      s = std::regex_replace(s, std::regex("^SELECT SQLCODE, SQLSTATE INTO L_SQLCODE, L_SQLSTATE "), "SELECT 1 ");
      if (s.rfind("LOCK TABLE", 0) != 0) statements += s + "\n";
      ++count;
      from = end + 1;
      rest = blank.substr(from);
    }
    const std::regex set_sql("SET L_SQL = ([^;]*);");
    for (std::sregex_iterator it(text.begin(), text.end(), set_sql), e; it != e; ++it) {
      const std::string s = one_line(dynamic_text((*it)[1].str()));
      if (s.rfind("LOCK TABLE", 0) != 0) statements += s + "\n";
      ++count;
    }
  }
  EXPECT_GE(count, 80);
  std::string why;
  EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(statements, &why)) << why;
}

// The z/OS creators, in their steps' order, make what DB2's groups in the z/OS build make:
// the same procedures in the same order, the same old names dropped, all granted.
TEST(Db2ZosProcedureTexts, TheCreatorsMakeWhatTheBuildsGroupsMake) {
  const std::vector<std::pair<int, std::string>> expected = {
      {3, "S_create_registry_procedures"},      {6, "S_create_spatial_ref_procedures"},
      {7, "S_create_layer_procedures"},         {8, "S_create_raster_column_procedures"},
      {9, "S_create_metadata_procedures"},      {10, "S_create_locator_procedures"},
      {11, "S_create_dbtune_procedures"},       {12, "S_create_server_config_procedures"},
      {18, "S_create_table_modified_procedure"}, {19, "S_create_lineage_modified_procedure"},
      {20, "S_create_id_procedures"},           {21, "S_create_xml_procedures"},
      {22, "S_create_logfile_pool_procedures"}, {23, "S_create_archive_procedures"},
      {24, "S_create_layer_stats_procedures"}};
  std::vector<std::pair<int, std::string>> got;
  for (const auto& c : vyr::db2::db_zos_family_creators()) got.push_back({c.step, c.name});
  EXPECT_EQ(got, expected);
  const auto& groups = vyr::db2::db_stored_procedure_groups();
  for (const auto& c : vyr::db2::db_zos_family_creators()) {
    SCOPED_TRACE(c.name);
    const std::string first = c.group.routines.front().resource;
    const auto g = std::find_if(groups.begin(), groups.end(), [&](const vyr::db2::Db2RoutineGroup& x) {
      return !x.routines.empty() && first == x.routines.front().resource;
    });
    ASSERT_NE(g, groups.end());
    std::string mine, theirs;
    for (const auto& r : c.group.routines) mine += std::string(r.resource) + (r.internal || r.function ? "*" : "") + " ";
    for (const auto& r : g->routines) theirs += std::string(r.resource) + (r.internal || r.function ? "*" : "") + " ";
    for (const char16_t* old : c.group.retired) mine += "-" + vyr::core::narrow(old) + " ";
    for (const char16_t* old : g->retired) theirs += "-" + vyr::core::narrow(old) + " ";
    EXPECT_EQ(mine, theirs);
    for (const auto& r : c.group.routines) EXPECT_TRUE(zos().count(r.resource)) << r.resource << " has its z/OS text";
  }
}

// A model that knows every statement: it records each text, answers counts with one row
// of 0 and a procedure call's O_MSGCODE with the code set for that procedure.
class AnyStatement : public vyr::odbc::ScriptedModel {
 public:
  vyr::odbc::ScriptedAnswer prepare(const std::string& sql) override {
    prepared.push_back(sql);
    return known(sql, false);
  }
  vyr::odbc::ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                                    const std::string&) override {
    calls.push_back({sql, values});
    return known(sql, true);
  }
  vyr::odbc::ScriptedAnswer known(const std::string& sql, bool executing) const {
    vyr::odbc::ScriptedAnswer a;
    a.known = true;
    if (sql.rfind("SELECT COUNT(*)", 0) == 0) {
      vyr::odbc::ScriptedColumnDesc c;
      c.name = "1";
      c.sql_type = SQL_BIGINT;
      c.size = 19;
      c.nullable = false;
      a.columns.push_back(c);
      a.rows.push_back({"0"});
    }
    // Selections of metadata record ids (a locator's old properties) and of the tables a
    // locator marks find none.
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
    std::smatch m;
    if (executing && std::regex_search(sql, m, std::regex("^\\s*call VYR\\.(\\w+)", std::regex::icase))) {
      const auto it = zos().find(m[1].str());
      const auto code = codes.find(m[1].str());
      if (it != zos().end() && code != codes.end())
        for (size_t i = 0; i < it->second.params.size(); ++i)
          if (it->second.params[i].name == "O_MSGCODE") a.outputs[int(i + 1)] = code->second;
    }
    return a;
  }
  std::vector<std::string> prepared;
  std::vector<std::pair<std::string, std::vector<vyr::odbc::ScriptedValue>>> calls;
  std::map<std::string, std::string> codes;  // procedure -> its O_MSGCODE answer
};

class Db2ZosProcedures : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  void TearDown() override {
    db2test::scripted_db2().model(nullptr);
    Db2OpenTest::TearDown();
  }
};

// The z/OS build installs these texts in DB2's creators' places: each procedure dropped,
// made from the z/OS text (never DB2's) and granted; the old names dropped, never made.
TEST_F(Db2ZosProcedures, TheInstallationSendsTheZosTextsInTheirCreatorsOrder) {
  static AnyStatement model;
  db2test::scripted_db2().model(&model);
  (void)DB_instance_stored_procedures_create(inst_, nullptr);
  db2test::scripted_db2().model(nullptr);
  std::vector<std::string> sent;
  for (const std::string& s : model.prepared) sent.push_back(one_line(s));
  const auto at = [&](const std::string& text) {
    return size_t(std::find(sent.begin(), sent.end(), text) - sent.begin());
  };
  // DB2's creation groups name the same procedures, in the same order.
  std::vector<std::string> grouped;
  for (const auto& g : vyr::db2::db_stored_procedure_groups())
    for (const auto& r : g.routines) grouped.push_back(r.resource);
  size_t last_group = 0;
  for (const Family& f : families()) {
    SCOPED_TRACE(f.creator);
    const size_t first = size_t(std::find(grouped.begin(), grouped.end(), f.made.front()) - grouped.begin());
    ASSERT_LT(first, grouped.size());
    EXPECT_EQ(std::vector<std::string>(grouped.begin() + long(first), grouped.begin() + long(first + f.made.size())), f.made);
    EXPECT_GE(first, last_group) << "the families in the installation's order";
    last_group = first;
    size_t previous = 0;
    for (const std::string& name : f.made) {
      SCOPED_TRACE(name);
      const size_t drop = at("DROP PROCEDURE VYR." + name);
      const size_t create = at(one_line(db2test::strip_comments(named(name).text)));
      ASSERT_LT(create, sent.size()) << "the z/OS text is sent";
      EXPECT_LT(drop, create);
      EXPECT_GT(create, previous);
      previous = create;
      EXPECT_EQ(at(one_line(db2test::strip_comments(load(kDb2Dir, name).text))), sent.size()) << "DB2's text is not";
      ASSERT_LT(create + 1, sent.size());
      EXPECT_EQ(sent[create + 1].rfind("GRANT EXECUTE ON PROCEDURE VYR." + name + " TO PUBLIC", 0), 0u);
    }
    for (const std::string& old : f.dropped) {
      EXPECT_LT(at("DROP PROCEDURE VYR." + old), at(one_line(db2test::strip_comments(named(f.made.front()).text)))) << old;
      for (const std::string& s : sent) EXPECT_EQ(s.find("CREATE PROCEDURE VYR." + old + " "), std::string::npos) << old;
    }
  }
}

// DB2's callers run on the z/OS build against these texts: each call binds the text's
// inputs and outputs in order, and reads the code the text answers as the product code.
TEST_F(Db2ZosProcedures, DB2sCallersBindEachTextAndMapItsCodes) {
  auto& store = vyr::db2::db_shared_state_store();
  int64_t when = 0, base = 0, obtained = 0;
  DB_METADATA_RECORD row{};
  row.record_id = 41;
  vyr::core::wcopy(row.object_name, DB_METADATA_OBJECT_LEN, u"PARCELS");
  vyr::core::wcopy(row.object_owner, DB_METADATA_PART_LEN, u"EDITOR1");
  DB_METADATA_RECORD* rows[] = {&row};
  const int32_t record_ids[] = {41, 42};
  const double box[4] = {0, 0, 10, 10}, zm[4] = {0, 0, 1, 1};
  vyr::cli::LayerStatsRow stats;
  stats.layer_id = 44;
  stats.version_id = 3;
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  DB_LOCATOR_INFO locator{};
  locator.locator_id = 7;
  vyr::core::wcopy(locator.name, DB_LOCATOR_NAME_LEN, u"ROADS");
  vyr::core::wcopy(locator.owner, DB_LOCATOR_NAME_LEN, u"EDITOR1");
  struct Case {
    const char* procedure;
    const char* code;  // the procedure's O_MSGCODE; "0" for success
    int rc;            // what the caller answers
    std::function<int()> call;
  };
  const auto get_range = [&] { return vyr::db2::db_generator_get_range(inst_, 2, u"GISDB.EDITOR1.I12", 10, &base, &obtained); };
  const std::vector<Case> cases = {
      {"vyr_upd_lastMod", "0", 0, [&] { return store.table_touch(inst_, 0, &when); }},
      {"vyr_ins_lastLnMod", "0", 0, [&] { return store.lineage_time_last_modified_set(inst_, 5, 1700000000); }},
      // The generator code reads a missing row or table as a missing table.
      {"vyr_get_rowids", "-20022", QO_TABLE_NOEXIST, get_range},
      {"vyr_get_rowids", "-20037", QO_TABLE_NOEXIST, get_range},
      {"vyr_return_rowids", "0", 0,
       [&] { return vyr::db2::db_generator_return_range(inst_, 2, u"GISDB.EDITOR1.I12", 10, 390); }},
      {"vyr_insert_metadata", "-20066", QO_INVALID_PARAM_VALUE, [&] { return DB_sp_metadata_def_insert(inst_, rows, 1); }},
      {"vyr_insert_metadata", "-20009", QO_INVALID_USER, [&] { return DB_sp_metadata_def_insert(inst_, rows, 1); }},
      {"vyr_update_metadata", "-20020", QO_LAYER_NOEXIST, [&] { return DB_sp_metadata_def_update(inst_, &row); }},
      {"vyr_delete_metadata", "0", 0, [&] { return DB_sp_metadata_def_delete(inst_, 2, record_ids); }},
      {"vyr_insert_locator", "-20276", QO_LOCATOR_EXISTS,
       [&] { return DB_sp_vyrlocators_def_insert(inst_, &locator, nullptr, nullptr, nullptr); }},
      {"vyr_update_locator", "-20020", QO_LAYER_NOEXIST,
       [&] { return DB_sp_vyrlocators_def_update(inst_, &locator, nullptr, nullptr, nullptr); }},
      {"vyr_update_ly_ext", "-20020", QO_LAYER_NOEXIST, [&] { return DB_sp_layers_def_update_extent(inst_, 44, box, zm); }},
      {"vyr_rename_layer", "-20086", QO_INVALID_LAYER_NAME,
       [&] { return DB_sp_layers_def_change_table_name(inst_, 44, u"ROADS2"); }},
      {"vyr_delete_registr", "-20020", QO_LAYER_NOEXIST, [&] { return DB_sp_registry_def_delete(inst_, 12); }},
      {"vyr_delete_registr", "-20025", QO_NO_PERMISSIONS, [&] { return DB_sp_registry_def_delete(inst_, 12); }},
      // A code outside the product range is the DBMS's own.
      {"vyr_rename_registr", "100", QO_DB_IO_ERROR,
       [&] { return DB_sp_registry_def_change_table_name(inst_, 12, u"ROADS2"); }},
      {"vyr_delete_dbtune", "-21002", QO_NO_ROWS_DELETED, [&] { return DB_dbtune_delete_data(inst_, u"MYKW", u"B_STORAGE"); }},
      {"vyr_xmlidx_del", "-20334", QO_XML_INDEX_NOEXIST, [&] { return DB_xmlindex_delete(inst_, u"ROADS_IX"); }},
      {"vyr_archives_del", "-20020", QO_LAYER_NOEXIST, [&] { return vyr::db2::db_sp_archive_def_delete(inst_, 12); }},
      {"vyr_lyr_stats_del", "0", 0, [&] { return vyr::db2::db_layer_stats_row_delete(inst_, 44, 3); }},
      {"vyr_lyr_stats_upd", "-20220", QO_TABLE_NOREGISTERED, [&] { return vyr::db2::db_layer_stats_row_update(inst_, stats); }},
      {"vyr_update_registr", "-20220", QO_TABLE_NOREGISTERED, [&] { return DB_sp_registry_def_update(inst_, &reg); }},
      {"vyr_log_pool_rlsid", "0", 0, [&] { return vyr::db2::db_log_pool_release_table(inst_, 3); }},
  };
  static AnyStatement model;
  db2test::scripted_db2().model(&model);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + " " + c.code);
    model.calls.clear();
    model.codes = {{c.procedure, c.code}};
    EXPECT_EQ(c.call(), c.rc);
    const Routine& r = named(c.procedure);
    const std::regex call_text("^\\s*call VYR\\." + std::string(c.procedure) + "\\s*\\(([?, ]*)\\)\\s*$", std::regex::icase);
    auto it = std::find_if(model.calls.begin(), model.calls.end(),
                           [&](const auto& call) { return std::regex_match(call.first, call_text); });
    ASSERT_NE(it, model.calls.end()) << "the caller sent no call of it";
    std::string bound, declared;
    for (const auto& v : it->second) bound += v.bytes == "<out>" && !v.null ? "O" : "I";
    for (const auto& p : r.params) declared += p.mode == "OUT" ? "O" : "I";
    EXPECT_EQ(bound, declared) << it->first;
  }
  // The server-configuration writer updates each parameter's row and, when the update
  // answers 100 (no such row), inserts it.
  model.calls.clear();
  model.codes = {{"vyr_update_svrcfg", "100"}, {"vyr_insert_svrcfg", "0"}};
  // (The pool's tables, listed after the rows, are not this model's.)
  DB_SERVER_CONFIG cfg{};
  (void)DB_instance_load_svr_config_table(inst_, &cfg, nullptr);
  std::vector<std::string> order;
  for (const auto& call : model.calls) {
    std::smatch m;
    if (std::regex_search(call.first, m, std::regex("^call VYR\\.(vyr_\\w+_svrcfg) \\(\\?,\\?,\\?,\\?,\\?\\)$")))
      order.push_back(m[1]);
  }
  ASSERT_GE(order.size(), 2u);
  for (size_t i = 0; i + 1 < order.size(); i += 2) {
    EXPECT_EQ(order[i], "vyr_update_svrcfg");
    EXPECT_EQ(order[i + 1], "vyr_insert_svrcfg");
  }
  db2test::scripted_db2().model(nullptr);
}

}  // namespace
