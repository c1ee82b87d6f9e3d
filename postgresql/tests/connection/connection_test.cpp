// What a connection answers without asking the server: name qualification, reserved
// words, shape-attribute slots, spatial predicate texts and proxy role names.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "statement/pg_connection.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

// Each output pointer of the qualify-rules call is required: a null in either place gives -66. The
// keyword list is handed over to the caller, who frees every word and then the array.
TEST(ConnectionAnswers, QualifyRulesAndReservedWords) {
  int32_t rules = 0;
  VYRWCHAR text[DB_TEXT_OUT_LEN] = {};
  EXPECT_EQ(DB_dbms_get_qualify_rules(nullptr, text), -66);
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, nullptr), -66);
  ASSERT_EQ(DB_dbms_get_qualify_rules(&rules, text), 0);
  EXPECT_EQ(rules, 0x3F);
  EXPECT_EQ(ascii_of(text), "...");

  // Starting at -1 means a call that returned 0 without writing the count would still fail the
  // check for 100.
  int32_t count = -1;
  VYRWCHAR** words = nullptr;
  EXPECT_EQ(DB_dbms_get_reserved_keyword_list(nullptr, &words), -66);
  ASSERT_EQ(DB_dbms_get_reserved_keyword_list(&count, &words), 0);
  ASSERT_EQ(count, 100);
  std::set<std::string> seen;
  for (int32_t i = 0; i < count; ++i) {
    std::string w = ascii_of(words[i]);
    EXPECT_FALSE(w.empty());
    EXPECT_LT(w.size(), 32u);
    for (char c : w) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '_') << w;
    seen.insert(w);
    // The word was already copied into w, so it can be released here; the array goes last because
    // it holds the pointers.
    std::free(words[i]);
  }
  std::free(words);
  // The set drops repeats, so it reaches 100 only if all 100 words differ.
  EXPECT_EQ(seen.size(), 100u) << "no word twice";
  for (const char* w : {"SELECT", "WHERE", "USER", "LATERAL", "ILIKE"}) EXPECT_TRUE(seen.count(w)) << w;
  EXPECT_FALSE(seen.count("ROWID")) << "an Oracle word";

  int32_t flag = -1;
  VYRWCHAR names[DB_SHAPE_ATTR_SLOTS][33];
  // The array is otherwise uninitialised; this mark shows that the call itself ends the first name
  // at length zero.
  names[0][0] = u'x';
  ASSERT_EQ(DB_dbms_shape_attr_name(&flag, &count, names), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(count, 14);
  EXPECT_EQ(names[0][0], 0);
}

// The server's facts name the same DBMS as the id, and a missing record is refused.
TEST(ConnectionAnswers, ServerFactsOfTheDbms) {
  EXPECT_EQ(DB_dbms_get_server_facts(nullptr), QO_INVALID_POINTER);
  DB_SERVER_FACTS f;
  // Filling the record with non-zero bytes makes the fields expected to be 0 prove that the call
  // wrote them.
  std::memset(&f, 0x5a, sizeof f);
  ASSERT_EQ(DB_dbms_get_server_facts(&f), 0);
  EXPECT_EQ(f.dbms_id, DB_dbms_get_id());
  EXPECT_EQ(f.server_part, DB_SERVER_PART_HOST) << "host^database reaches the connection as two parts";
  EXPECT_EQ(f.registration_name_case, DB_NAME_CASE_LOWER);
  EXPECT_EQ(f.caches_all_layers, 1);
  EXPECT_EQ(f.schema_lock_switch, 0) << "every connection starts its default transaction";
  EXPECT_EQ(f.owner_names_by_dbms_case, 0) << "role names keep their case: an owner is the user's exact name";
}

TEST(ConnectionAnswers, SpatialPredicateTexts) {
  // No connection is opened; the schema name is the only field this test fills in.
  DB_INSTANCE inst;
  // The schema the connection found PostGIS in.
  wcopy(inst.postgis_schema, PG_POSTGIS_SCHEMA_LEN, u"public");
  // Kind 7 expects functions from vyr, with $2 passed straight to ST_GeomFromWKB; kind 8 expects
  // the PostGIS schema and ST_setSRID around the geometry. Relation 0 becomes the && operator, and
  // 6 and 7 put the filter geometry before the column. Relation 8 needs a pattern, which lands
  // inside a quoted SQL literal, so one containing a quote is refused with -66.
  struct Case {
    int32_t kind, relation;
    const char16_t* pattern;
    int rc;
    const char* text;
  } cases[] = {
      {8, 8, u"T*F**F***", 0,
       "public.ST_Relate(shape,public.ST_setSRID(public.ST_GeomFromWKB($1),$2),'T*F**F***') = 't'"},
      {7, 0, nullptr, 0, "(shape && vyr.ST_GeomFromWKB($1,$2)) = 't'"},
      {8, 0, nullptr, 0, "(shape OPERATOR(public.&&) public.ST_setSRID(public.ST_GeomFromWKB($1),$2)) = 't'"},
      {7, 2, nullptr, 0, "vyr.ST_Intersects(shape,vyr.ST_GeomFromWKB($1,$2)) = 't'"},
      {8, 6, nullptr, 0, "public.ST_Within(public.ST_setSRID(public.ST_GeomFromWKB($1),$2),shape) = 't'"},
      {7, 7, nullptr, 0, "vyr.ST_Contains(vyr.ST_GeomFromWKB($1,$2),shape) = 't'"},
      {7, 1, nullptr, -1008, ""},
      {7, 9, nullptr, -66, ""},
      {5, 2, nullptr, -66, ""},
      {8, 8, u"T*F'); drop table t; --", -66, ""},
      {8, 8, nullptr, -66, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.relation));
    VYRWCHAR out[DB_TEXT_OUT_LEN];
    // The refused cases expect an empty text, so this mark must be overwritten on failure too.
    out[0] = u'x';
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"shape", c.kind, c.relation, c.pattern, out), c.rc);
    std::string got;
    got = vyr::core::narrow(out);
    EXPECT_EQ(got, c.text);
  }
  // PostGIS installed elsewhere: its functions are qualified by that schema.
  wcopy(inst.postgis_schema, PG_POSTGIS_SCHEMA_LEN, u"gis_ext");
  VYRWCHAR out[DB_TEXT_OUT_LEN];
  // The same instance is reused, so the text has to follow the schema name as it stands at the
  // call.
  ASSERT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"shape", 8, 2, nullptr, out), 0);
  std::string got;
  got = vyr::core::narrow(out);
  EXPECT_EQ(got, "gis_ext.ST_Intersects(shape,gis_ext.ST_setSRID(gis_ext.ST_GeomFromWKB($1),$2)) = 't'");
}

TEST(ConnectionAnswers, ProxyRoleNamesAndTheTransactionStart) {
  // An unquoted name is folded to lower case; a quoted one keeps its case and its doubled quotes
  // become single, so "a""b" gives a"b.
  struct Case {
    const char16_t* given;
    int rc;
    const char16_t* role;
  } cases[] = {{u"Editor1", 0, u"editor1"},      {u"\"Mixed\"", 0, u"Mixed"},  {u"\"a\"\"b\"", 0, u"a\"b"},
               {u"a;b", -66, u""},               {u"", -66, u""},              {u"\"\"", -66, u""},
               {nullptr, -66, u""}};
  for (const Case& c : cases) {
    // A refused name must leave the role empty, not at this starting value.
    std::u16string role = u"?";
    EXPECT_EQ(db_role_name_from_client(c.given, &role), c.rc);
    EXPECT_EQ(role, c.role);
  }

  DB_INSTANCE inst;
  EXPECT_EQ(db_trans_begin_command(&inst, true), "BEGIN");
  inst.isolation_level = 3;
  PgProxyState proxy;
  inst.proxy = &proxy;
  wcopy(proxy.role, PG_USER_LEN, u"a\"b");
  proxy.role_changed = 1;
  // The role is quoted again on the way out, doubling its inner quote.
  EXPECT_EQ(db_trans_begin_command(&inst, true), "BEGIN ISOLATION LEVEL REPEATABLE READ; SET ROLE \"a\"\"b\"");
  EXPECT_EQ(db_trans_begin_command(&inst, false), "BEGIN") << "the bookkeeping connection keeps its role";
  // An empty role with role_changed still 1 asks for a reset, so building the earlier texts must
  // not have cleared the flag.
  proxy.role[0] = 0;
  inst.isolation_level = 0;
  EXPECT_EQ(db_trans_begin_command(&inst, true), "BEGIN; RESET ROLE");
  // proxy is declared after inst and destroyed first, so the pointer is dropped before it would
  // dangle.
  inst.proxy = nullptr;
}

}  // namespace
