// XML-column cache and the XPath compiler over a scripted back-end: statements over
// tables with and without XML columns, revalidation by the XML stamp, the parser's
// errors, and both compilation routes (SQL subquery and log files).
#include "fake_services.h"

namespace {

using fake::FakeConnection;

// Fixture with three registered tables. DOCS and BOOKS each have one XML column row, PLAIN has
// none.
class XmlCache : public ::testing::Test {
 protected:
  FakeConnection conn{11};
  void SetUp() override {
    conn.backend.registrations = {{"DOCS", 0x2004}, {"PLAIN", 4}, {"BOOKS", 0x2000}};
    // The fields stand in the order of the select list checked below: database, owner, table,
    // column, column id, index id, registration id, minimum id, keyword and flags. DOCS.BODY
    // points to index 7, whose tags are scripted below, and BOOKS.TOC has index id 0.
    conn.backend.xml_rows = {
        {"", "EDITOR", "DOCS", "BODY", 11, 7, 101, 1, "XMLKW", 0x8},
        {"", "EDITOR", "BOOKS", "TOC", 12, 0, 102, 1, "", 0},
    };
    conn.backend.indexes[7] = {{"/doc/title", 3}, {"/doc/pages", 2}};
  }
  // Runs one lookup for a statement's select list and tables and returns the hits as TABLE.COLUMN.
  // It also checks the return code, so a test that expects a failure passes its code.
  std::vector<std::string> get(std::vector<const VYRWCHAR*> columns, std::vector<const VYRWCHAR*> tables,
                               int expected_rc = 0) {
    int32_t n = 0;
    XMLCOLUMN_CACHE_ENTRY** e = nullptr;
    EXPECT_EQ(expected_rc, db_xml_cache_get_columns(&conn.instance, &conn.stream,
                                                    static_cast<int32_t>(columns.size()), columns.data(),
                                                    static_cast<int32_t>(tables.size()), tables.data(), &n, &e));
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(fake::narrow(e[i]->table_name) + "." + fake::narrow(e[i]->column_name));
    // Only the array of pointers is the caller's. The entries stay in the connection's cache,
    // where later lookups find them.
    std::free(e);
    return out;
  }
};

// One query serves the statement, and its condition names DOCS alone: PLAIN has no XML column and
// is left out. NAME is an ordinary column and gives no hit. The owner EDITOR is bound although the
// statement did not qualify the table.
TEST_F(XmlCache, ReadsOnlyTablesWithXmlColumnsAndBindsTheirNames) {
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"BODY", u"NAME"}, {u"DOCS", u"PLAIN"}));
  ASSERT_EQ(1u, conn.backend.temp_queries.size());
  EXPECT_EQ(
      "SELECT r.database_name, r.owner,  r.table_name, x.column_name, x.column_id, x.index_id, "
      "x.registration_id,  x.minimum_id, x.config_keyword,x.xflags FROM VYR.TABLE_REGISTRY r, "
      "VYR.VYR_XML_COLUMNS x WHERE r.registration_id = x.registration_id AND (( r.table_name = ?  "
      "AND r.owner = ?  AND r.database_name = ? ))",
      conn.backend.temp_queries[0].sql);
  EXPECT_EQ((std::vector<std::string>{"DOCS", "EDITOR", ""}), conn.backend.temp_queries[0].binds);
  // The index tags came with the entry.
  XMLCOLUMN_CACHE_ENTRY* e = db_get_xml_cache_handle(&conn.instance);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(7, e->index.index_id);
  EXPECT_EQ(2, e->index.tag_count);
  // Starts at -1, a value no tag has, and a path the index does not know then has to set it to 0
  // with a return code of 0.
  int32_t type = -1;
  EXPECT_EQ(0, db_xpath_get_tag_type(&conn.instance, u"/doc/title", 7, &type));
  EXPECT_EQ(3, type);
  EXPECT_EQ(0, db_xpath_get_tag_type(&conn.instance, u"/doc/none", 7, &type));
  EXPECT_EQ(0, type);
}

TEST_F(XmlCache, SelectListWithoutXmlColumnCachesAndReturnsNothing) {
  // The first lookup returns nothing for NAME but still leaves BODY in the cache, which is what
  // the second and third build on.
  EXPECT_TRUE(get({u"NAME"}, {u"DOCS"}).empty());
  EXPECT_NE(nullptr, db_get_xml_cache_handle(&conn.instance));
  // A new entry carries stamp 0: its first use reads it again, later uses do not.
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"*"}, {u"DOCS"}));
  EXPECT_EQ(2u, conn.backend.temp_queries.size());
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"DOCS.*"}, {u"DOCS"}));
  EXPECT_EQ(2u, conn.backend.temp_queries.size());
}

// The first lookup reads the entry, the second reads it again because a new entry has stamp 0, and
// the third must be served from the cache. The read count is therefore taken after the second.
TEST_F(XmlCache, ChangedStampRevalidatesAndDroppedColumnLeavesEmptyEntry) {
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"BODY"}, {u"DOCS"}));
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"BODY"}, {u"DOCS"}));
  size_t reads = conn.backend.temp_queries.size();
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"BODY"}, {u"DOCS"}));
  EXPECT_EQ(reads, conn.backend.temp_queries.size());
  // A different stamp costs one more read for the entry, through the shorter statement for a
  // single table and not the list form used to fill the cache.
  conn.xml_stamp = 2;
  EXPECT_EQ((std::vector<std::string>{"DOCS.BODY"}), get({u"BODY"}, {u"DOCS"}));
  ASSERT_EQ(reads + 1, conn.backend.temp_queries.size());
  EXPECT_EQ(
      "SELECT r.owner, r.table_name,  x.column_name, x.column_id, x.index_id, x.registration_id,  "
      "x.minimum_id, x.config_keyword,x.xflags FROM VYR.TABLE_REGISTRY r, VYR.VYR_XML_COLUMNS x WHERE "
      "r.registration_id = x.registration_id AND           r.table_name = ? AND r.owner = ? AND "
      "r.database_name = ?",
      conn.backend.temp_queries.back().sql);
  // Another connection drops the column.
  conn.backend.xml_rows.erase(conn.backend.xml_rows.begin());
  // The row is gone already, but a lookup under the old stamp would not read and so would not
  // notice. The new stamp forces the read that finds nothing.
  conn.xml_stamp = 3;
  get({u"BODY"}, {u"DOCS"});
  XMLCOLUMN_CACHE_ENTRY* e = db_get_xml_cache_handle(&conn.instance);
  ASSERT_NE(nullptr, e);
  // The entry is kept and blanked: an empty column name and id 0 mark a column that no longer
  // exists, so code that walks the cache must expect such entries.
  EXPECT_EQ(0, e->column_name[0]);
  EXPECT_EQ(0, e->column_id);
}

// This back-end's condition has no database name, so each table takes two binds, not three. The
// qualified name is split at the dot, and the quote in the owner travels as a bind value and never
// enters the SQL text.
TEST_F(XmlCache, LightBackEndsBindInsteadOfQuoting) {
  conn.backend.dbms = 14;
  conn.backend.registrations["O'Brien.DOCS"] = 0x2000;
  get({u"BODY"}, {u"O'Brien.DOCS"});
  ASSERT_EQ(1u, conn.backend.temp_queries.size());
  const std::string& sql = conn.backend.temp_queries[0].sql;
  EXPECT_EQ(std::string::npos, sql.find('\''));
  EXPECT_NE(std::string::npos, sql.find("(( r.table_name = ? AND r.owner = ?))"));
  EXPECT_EQ((std::vector<std::string>{"DOCS", "O'Brien"}), conn.backend.temp_queries[0].binds);
}

// Adding works from the column's description without a lookup: GIS.DOCS is split into owner and
// table, 99 becomes the registration id, and the two tags of index 7 are loaded with the entry.
// The same description is enough to find and remove it.
TEST_F(XmlCache, AddRemoveAndMissingHookUsesTheClock) {
  DB_XMLCOLUMN_INFO info{};
  fake::set(info.table_name, DB_XMLCOLUMN_TABLE_LEN, "GIS.DOCS");
  fake::set(info.column_name, DB_XMLCOLUMN_NAME_LEN, "BODY");
  info.column_id = 5;
  info.index_id = 7;
  ASSERT_EQ(0, db_xml_cache_add(&conn.instance, &info, 99));
  XMLCOLUMN_CACHE_ENTRY* e = db_get_xml_cache_handle(&conn.instance);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(u"GIS", std::u16string(e->owner));
  EXPECT_EQ(99, e->registration_id);
  EXPECT_EQ(2, e->index.tag_count);
  db_xml_cache_remove(&conn.instance, &info);
  EXPECT_EQ(nullptr, db_get_xml_cache_handle(&conn.instance));

  FakeConnection admin(11, /*with_hook=*/false);
  // Without the hook the stamp comes from the clock. The second of slack covers a tick between the
  // two readings, whose order the language leaves open.
  EXPECT_GE(db_xml_get_TLM(&admin.instance), static_cast<int64_t>(std::time(nullptr)) - 1);
}

// ---- XPath compiler ---------------------------------------------------------------------

class XPath : public ::testing::Test {
 protected:
  // The outputs belong to the fixture, so a second compile in one test starts with what the first
  // one left in them.
  FakeConnection conn{11};
  SQL_STRING sql{};
  VYRWCHAR logname[XPATH_LOGNAME_LEN] = {};
  int64_t logid = 0;
  void SetUp() override {
    db_sql_string_init(&sql);
    // Switches log files off whatever the environment says. The call names no connection, so the
    // setting outlasts the test until TearDown sets -1.
    db_xpath_force_logfile_env(0);
    conn.backend.registrations = {{"DOCS", 0x2000}};
    conn.backend.xml_rows = {{"", "EDITOR", "DOCS", "BODY", 11, 7, 101, 1, "", 0}};
    conn.backend.indexes[7] = {{"/doc/title", 3}};
    // Load the index tags into the cache, as the stream does before compiling.
    const VYRWCHAR* cols[] = {u"BODY"};
    const VYRWCHAR* tabs[] = {u"DOCS"};
    int32_t n = 0;
    XMLCOLUMN_CACHE_ENTRY** e = nullptr;
    // Only the tags this loads are wanted. The returned array is freed at once, and the entries
    // stay with the connection.
    EXPECT_EQ(0, db_xml_cache_get_columns(&conn.instance, nullptr, 1, cols, 1, tabs, &n, &e));
    std::free(e);
  }
  void TearDown() override {
    db_sql_string_free(&sql);
    db_xpath_force_logfile_env(-1);
  }
  // Index 7 is the one scripted in SetUp, and 0 stands for no index.
  int compile(const std::u16string& xpath, int32_t index_id = 7) {
    return db_xpath_compile_query(&conn.stream, &conn.instance, nullptr, 11, index_id, xpath.c_str(), logname,
                                  &logid, u"EDITOR.DOCS_X11", &sql);
  }
  // The text may be null when the log-file route was taken, and that reads as empty here.
  std::string sql_text() { return sql.text ? fake::narrow(sql.text) : ""; }
};

// The generated condition ties the document table's id to a subselect. On this route the log name
// stays empty and the log id 0, which is how a caller tells the two routes apart.
TEST_F(XPath, SqlRouteStartsWithDocumentTable) {
  ASSERT_EQ(0, compile(u"//*[CONTAINS(x, 'word')]"));
  EXPECT_EQ(" EDITOR.DOCS_X11.VYR_XML_ID IN  (SELECT xml_id FROM x7 WHERE path = ? )", sql_text());
  EXPECT_EQ(0, logname[0]);
  EXPECT_EQ(0, logid);
}

TEST_F(XPath, LogFileEnvironmentOnlyForPathsOtherThanStar) {
  db_xpath_force_logfile_env(1);
  ASSERT_EQ(0, compile(u"//*[CONTAINS(x, 'word')]"));
  EXPECT_FALSE(sql_text().empty());
  EXPECT_EQ(0, logname[0]);

  // The scripted back-end finds documents by the path with the predicate's name added, here
  // /doc/title and lang.
  conn.backend.documents["/doc/title/lang"] = {4, 5};
  ASSERT_EQ(0, compile(u"/doc/title[lang = 'en']"));
  // The first compile left SQL text in the same string, so this also shows that the log-file route
  // clears it.
  EXPECT_TRUE(sql_text().empty());
  EXPECT_EQ("LOG1", fake::narrow(logname));
  EXPECT_EQ(501, logid);
}

// A failing generator is not an error for the caller: the compile still returns 0 and delivers its
// result as a log file, even with the environment switch off.
TEST_F(XPath, GeneratorFailureFallsBackToLogFiles) {
  conn.backend.sql_generator_fails = true;
  conn.backend.documents["/a"] = {1, 2};
  ASSERT_EQ(0, compile(u"/a"));
  EXPECT_TRUE(sql_text().empty());
  EXPECT_EQ(std::set<int>({1, 2}), conn.backend.logs.at(fake::narrow(logname)));
}

// AND binds first: {2, 3} and {3, 4} leave {3}, and OR with {1} gives {1, 3}. Working strictly
// from left to right would give {3} alone.
TEST_F(XPath, LogFilesCombineWithAndBeforeOr) {
  conn.backend.sql_generator_fails = true;
  conn.backend.documents = {{"/a/x", {1}}, {"/b/y", {2, 3}}, {"/c/z", {3, 4}}};
  ASSERT_EQ(0, compile(u"/a[x=1] OR /b[y=2] AND /c[z=3]"));
  EXPECT_EQ(std::set<int>({1, 3}), conn.backend.logs.at(fake::narrow(logname)));
  // Every partial log file was deleted; only the result remains.
  EXPECT_EQ(1u, conn.backend.logs.size());
}

// The inner group is joined first: {2, 9} or {3} gives {2, 3, 9}, which cut with p's {1, 2, 3}
// leaves {2, 3}. The outer OR then adds 7 from /b.
TEST_F(XPath, GroupsAndPredicateChains) {
  conn.backend.sql_generator_fails = true;
  conn.backend.documents = {{"/a/p", {1, 2, 3}}, {"/a/q", {2, 9}}, {"/a/r", {3}}, {"/b", {7}}};
  ASSERT_EQ(0, compile(u"(/a[p=1 AND (q=2 OR r=3)] ) OR /b"));
  EXPECT_EQ(std::set<int>({2, 3, 7}), conn.backend.logs.at(fake::narrow(logname)));
}

TEST_F(XPath, ParserResults) {
  // A detail of 0 means that the extended error is not looked at, which also holds for the -370
  // row. The ordering operator depends on the index: c is unknown to it and 'x' is refused with
  // -346, while /doc/title is declared as type 3 and the same comparison passes.
  struct Case {
    std::u16string text;
    int32_t index_id;
    int code;
    int detail;
  } cases[] = {
      {u"/a/b[c = 'x'", 7, 0, 0},                       // missing "]" at the end
      {u"/a/b[c < 'x']", 7, -346, -346},                 // text with an ordering operator
      {u"/doc[title < 'x']", 7, 0, 0},                   // declared as a string
      {u"/a//b//c", 7, -345, -356},
      {u"(/a/b)", 7, -345, -356},                        // ")" glued to the path
      {u"(/a/b )", 7, 0, 0},
      {u"/a[@id >= 4 AND CONTAINS(name, 'bridge')]", 7, 0, 0},
      {u"/a[n = 12abc]", 7, -345, -352},                 // numbers must read completely
      {u"/a[n = 1.5L]", 7, 0, 0},
      {u"/a[CONTAINS(name 'x')]", 7, -345, -354},
      {u"/a[CONTAINS name]", 7, -345, -353},           // not followed by "(": a plain name
      {u"/a[n ~ 1]", 7, -345, -356},
      {u"/a[\"x y\" = 1]", 7, -345, -352},               // quoted names are not tag names
      {u"/a[n = 'x]", 7, -345, -356},                    // unterminated quote
      {u"location_alias(3) = \"w\"", 7, 0, 0},
      {u"location_alias(x)", 7, -345, -351},
      {u"/a[b = 'x']", 0, -370, 0},                      // no index, value search off //*
      {u"//*[b = 'x']", 0, 0, 0},
      {u"/a ]", 7, -345, -356},
  };
  conn.backend.sql_generator_fails = false;
  for (const Case& c : cases) {
    // All cases share one stream, so an error left by an earlier case could otherwise be taken for
    // this one's.
    DB_stream_clear_xerr(&conn.stream);
    int rc = compile(c.text, c.index_id);
    EXPECT_EQ(c.code, rc) << fake::narrow(c.text);
    if (c.code != 0 && c.detail != 0) {
      DB_XERR x{};
      DB_stream_get_xerr(&conn.stream, &x);
      EXPECT_EQ(c.code, x.code) << fake::narrow(c.text);
      EXPECT_EQ(c.detail, x.dbms_code) << fake::narrow(c.text);
    }
  }
}

// Calls the parser alone, without generating SQL or logs, so the tree can be inspected.
TEST_F(XPath, ValuesAndKindsInTheTree) {
  XPATH_COMPILE_CONTEXT ctx{};
  ctx.instance = &conn.instance;
  ctx.index_id = 7;
  ASSERT_EQ(0, db_xpath_parse(&ctx, u"/doc[title = \"its\" OR @pages > 10L]"));
  ASSERT_NE(nullptr, ctx.root);
  XPATH_PRED* p = ctx.root->preds;
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(XPATH_VALUE_STRING, p->value_kind);  // the index declares title as a string
  // The connector sits on the predicate before it, so OR is found on title and not on @pages.
  EXPECT_EQ(XPATH_OR, p->connector);
  ASSERT_NE(nullptr, p->next);
  EXPECT_EQ(XPATH_OP_GT, p->next->op);
  // The at sign becomes a flag, and the L suffix is dropped from the number's text.
  EXPECT_EQ(1, p->next->attribute);
  EXPECT_EQ(u"10", std::u16string(p->next->value));
  EXPECT_EQ(XPATH_VALUE_NUMBER, p->next->value_kind);
  // The tree is the caller's to free after a parse.
  db_xpath_free_tree(ctx.root);
}

// The text before the bad number is 3 + 290 + 3 = 296 characters. The message holds 255, so the
// first 41 are cut and the end is kept, because that is where the error is: 252 times n, then " =
// ".
TEST_F(XPath, ErrorMessageHoldsTheTextUpToTheError) {
  std::u16string text = u"/a[" + std::u16string(290, u'n') + u" = 12abc]";
  EXPECT_EQ(-345, compile(text));
  DB_XERR x{};
  DB_stream_get_xerr(&conn.stream, &x);
  std::u16string msg(x.message);
  EXPECT_EQ(255u, msg.size());
  EXPECT_EQ(u" = ", msg.substr(msg.size() - 3));
}

// A missing output and a missing path are told apart by their codes.
TEST_F(XPath, MissingOutputsAndText) {
  EXPECT_EQ(QO_INVALID_PARAM_VALUE,
            db_xpath_compile_query(&conn.stream, &conn.instance, nullptr, 1, 7, u"/a", nullptr, &logid, u"D", &sql));
  EXPECT_EQ(QO_INVALID_POINTER,
            db_xpath_compile_query(&conn.stream, &conn.instance, nullptr, 1, 7, nullptr, logname, &logid, u"D", &sql));
}

}  // namespace
