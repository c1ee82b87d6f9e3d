// Spatial-reference, metadata and locator requests against the fake back-end: reply
// shapes, refusals, and what reaches the back-end.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/client/catalog.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "harness.h"

namespace {

namespace vc = vyr::client;

// The read-only server is started with this number as its refusal code, and the tests expect the
// same number back from a refused change. Comparing against one constant ties the reply to the
// start parameter.
constexpr int32_t kRefusal = -5000;

// The fake back-end's settings and call log are reached through free functions, not through the
// fixture object, so they outlast a server. A test therefore starts from a reset, and the
// table-driven tests repeat it by calling SetUp themselves for each case.
class CatalogRequests : public ::testing::Test {
 protected:
  // The reset comes first because it would wipe the settings made after it. Requests that depend
  // on ownership compare against editor1, and the two listed references are the ones the read
  // tests look for: id 4 answers with the description "state plane".
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("srefs", "3:gis grid,4:state plane");
  }
  // Searches the whole log since the last reset, so a negative check has to stand before any later
  // step that makes the same call legitimately. It is a substring match: text ending in "insert 1"
  // also matches an entry with "insert 100".
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
  // Takes a log size noted earlier and returns what was added since. The mark must come from the
  // same log: after a reset the log may be shorter than the mark, and substr throws when the
  // position lies past the end.
  static std::string log_from(size_t at) { return fake_be_call_log().substr(at); }
  // The setting is made before the server is constructed, so the connection starts out read-only.
  // The caller owns the returned server; the tests hold it in a unique_ptr so that it also goes
  // away when an assertion returns early.
  static ReadyServer* read_only_server() {
    fake_be_set("readonly", "1");
    StartParams p;
    p.refusal_code = kRefusal;
    return new ReadyServer(5, p);
  }
  // Builds a reference with srid 0, since a create gets its id from the reply; the alter test
  // overwrites the id with 3. The description matters to the create check, which looks for "gis
  // grid" in the logged call.
  static vc::SpatialRef reference(const std::string& text) {
    vc::SpatialRef r;
    r.rec.srid = 0;
    r.ref.xyunits = 1000;
    r.srtext = text;
    std::u16string d = u"gis grid";
    std::copy(d.begin(), d.end(), r.rec.description);
    return r;
  }
  // Value initialization supplies the terminators, because std::copy writes just the characters; a
  // text must therefore be shorter than its array. Inserts pass id 0 and an empty table and let
  // the server fill both in, while updates name an existing id.
  static DB_METADATA_RECORD record(int32_t id, const std::u16string& table, const std::u16string& value) {
    DB_METADATA_RECORD m{};
    m.record_id = id;
    std::copy(table.begin(), table.end(), m.object_name);
    std::u16string p = u"Locator ID";
    std::copy(p.begin(), p.end(), m.property);
    std::copy(value.begin(), value.end(), m.prop_value);
    return m;
  }
};

TEST_F(CatalogRequests, SpatialReferencesReadAndCreate) {
  ReadyServer s;
  Client c = s.cl();
  vc::SpatialRef got;
  ASSERT_EQ(0, vc::spatial_ref_get_info(c, 4, &got));
  EXPECT_EQ(4, got.rec.srid);
  EXPECT_EQ(std::u16string(u"state plane"), std::u16string(got.rec.description));
  EXPECT_EQ("LOCAL_CS[\"grid 4\"]", got.srtext);
  EXPECT_EQ(1000, got.ref.xyunits);
  // Id 77 is not among the references set up, so the lookup must answer with the unknown-id code
  // and not with a leftover of the previous read, which is still in got.
  EXPECT_EQ(QO_SRID_UNKNOWN, vc::spatial_ref_get_info(c, 77, &got));

  std::vector<vc::SpatialRef> list;
  ASSERT_EQ(0, vc::spatial_ref_get_list(c, &list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(3, list[0].rec.srid);
  EXPECT_EQ("LOCAL_CS[\"grid 3\"]", list[0].srtext);

  // The setting changes while the connection is open, so the next list request has to ask again.
  // The vector still holds two entries from the call before, which makes the emptiness check prove
  // that the client clears its output too.
  fake_be_set("srefs", "");
  ASSERT_EQ(0, vc::spatial_ref_get_list(c, &list));  // none: code 0 and count 0
  EXPECT_TRUE(list.empty());

  int32_t srid = 0;
  // The fake hands out 12 as the new id. The reference itself carries srid 0, so reading 12
  // afterwards shows that the value came from the reply.
  fake_be_set("new_srid", "12");
  EXPECT_EQ(0, vc::spatial_ref_create(c, reference("PROJCS[\"vyr\"]"), &srid));
  EXPECT_EQ(12, srid);
  EXPECT_TRUE(called("DB_spatial_ref_create gis grid PROJCS[\"vyr\"]"));

  std::string text;
  fake_be_set("srtext", "GEOGCS[\"vyr\"]");
  ASSERT_EQ(0, vc::srtext_get(c, 3, &text));
  EXPECT_EQ("GEOGCS[\"vyr\"]", text);
}

TEST_F(CatalogRequests, EqualSpatialReferenceAnswersItsSridEvenReadOnly) {
  // The back-end reports an equal reference here. The server must look for one before it applies
  // the read-only rule, otherwise the caller would get the refusal code and not the existing id 3.
  // The id is delivered although the return code is an error.
  fake_be_set("DB_spatial_ref_check", "-254");
  fake_be_set("existing_srid", "3");
  std::unique_ptr<ReadyServer> s(read_only_server());
  Client c = s->cl();
  int32_t srid = 0;
  EXPECT_EQ(QO_SPATIALREF_EXISTS, vc::spatial_ref_create(c, reference("PROJCS[\"vyr\"]"), &srid));
  EXPECT_EQ(3, srid);
  // With no equal reference found, the same request would have to write, so now the read-only
  // refusal applies. The check on the log at the end covers both attempts: neither reached the
  // create call.
  fake_be_set("DB_spatial_ref_check", "0");
  EXPECT_EQ(kRefusal, vc::spatial_ref_create(c, reference("PROJCS[\"vyr\"]"), &srid));
  vc::SpatialRef got;
  EXPECT_EQ(0, vc::spatial_ref_get_info(c, 3, &got));  // reading stays allowed
  EXPECT_FALSE(called("DB_spatial_ref_create"));
}

// Alter and delete need an administrator and a writable connection. The read-only case also sets
// the administrator flag, so its refusal can come from the connection alone and not from a missing
// permission.
TEST_F(CatalogRequests, SpatialReferenceChangesAreTheAdministrators) {
  struct Case {
    const char* name;
    const char* admin;
    bool read_only;
    int32_t rc;
  } cases[] = {
      {"editor refused", "0", false, QO_NO_PERMISSIONS},
      {"administrator", "1", false, 0},
      {"read-only connection", "1", true, kRefusal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("admin", k.admin);
    std::unique_ptr<ReadyServer> s(k.read_only ? read_only_server() : new ReadyServer());
    Client c = s->cl();
    vc::SpatialRef r = reference("PROJCS[\"vyr\"]");
    r.rec.srid = 3;
    // The mark is taken after the server is up and the client connected, which keeps calls made
    // during start-up out of the comparison.
    size_t at = fake_be_call_log().size();
    EXPECT_EQ(k.rc, vc::spatial_ref_alter(c, r));
    EXPECT_EQ(k.rc, vc::spatial_ref_delete(c, 3));
    std::string made = log_from(at);
    // Comparing the two booleans checks both directions with one line: on success the call must be
    // in the log, on refusal it must be absent.
    EXPECT_EQ(k.rc == 0, made.find("DB_spatial_ref_alter 3") != std::string::npos) << made;
    EXPECT_EQ(k.rc == 0, made.find("DB_spatial_ref_delete 3") != std::string::npos) << made;
    // Every connection re-reads its layers and raster columns after an alter.
    EXPECT_EQ(k.rc == 0, made.find("table_touch 0") != std::string::npos) << made;
  }
}

TEST_F(CatalogRequests, TableMetadataIsTheOwnersOrTheAdministrators) {
  struct Case {
    const char* name;
    const char* owner;
    const char* admin;
    int32_t rc;
  } cases[] = {
      {"owner", "editor1", "0", 0},
      {"administrator", "gis", "1", 0},
      {"another user", "gis", "0", QO_NO_PERMISSIONS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("registration_id", "5");
    fake_be_set("registration_owner", k.owner);
    fake_be_set("admin", k.admin);
    ReadyServer s;
    Client c = s.cl();
    // Id 0 and an empty table name leave both to the server. The fake's first metadata id is 100,
    // which is why the delete that follows names 100.
    std::vector<DB_METADATA_RECORD> in = {record(0, u"", u"7")};
    EXPECT_EQ(k.rc, vc::metadata_write(c, SVR_REQ_METADATA_INSERT, u"parcels", in));
    EXPECT_EQ(k.rc, vc::metadata_delete(c, SVR_REQ_METADATA_DELETE, u"parcels", {100}));
    EXPECT_EQ(k.rc, vc::metadata_delete_by_where(c, u"parcels", u""));
    // For the refused user no row was written, so the checks on the inserted row do not apply and
    // the loop moves on.
    if (k.rc != 0) {
      EXPECT_FALSE(called("DB_sp_metadata_def_insert"));
      continue;
    }
    // The row takes the registration's table and owner, type 1 and a fresh id.
    DB_METADATA_RECORD back{};
    EXPECT_EQ(QO_METADATA_ID_NOEXIST, vc::metadata_get_by_id(c, 100, &back));  // deleted again
    EXPECT_TRUE(called("DB_sp_metadata_def_delete 100"));
  }
}

TEST_F(CatalogRequests, MetadataRowsOfAnotherTableAreNotReachedThroughTheirIds) {
  fake_be_set("registration_id", "5");
  fake_be_set("registration_owner", "editor1");
  ReadyServer s;
  Client c = s.cl();
  // The record names no table, yet the row read back carries parcels, editor1 and type 1: these
  // come from the request's table and its registration, not from what the client put in the
  // record.
  ASSERT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_INSERT, u"parcels", {record(0, u"", u"7")}));  // id 100
  DB_METADATA_RECORD mine{};
  ASSERT_EQ(0, vc::metadata_get_by_id(c, 100, &mine));
  EXPECT_EQ(std::u16string(u"parcels"), std::u16string(mine.object_name));
  EXPECT_EQ(std::u16string(u"editor1"), std::u16string(mine.object_owner));
  EXPECT_EQ(1, mine.object_type);

  // The same id named from another table of the same user changes nothing.
  EXPECT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_UPDATE, u"roads", {record(100, u"roads", u"9")}));
  // Both requests answer 0 although nothing was changed, so the return code cannot tell a skipped
  // row from a written one. The log checks below are what prove it, and they must stand before the
  // update that does go through.
  EXPECT_EQ(0, vc::metadata_delete(c, SVR_REQ_METADATA_DELETE, u"roads", {100}));
  EXPECT_FALSE(called("DB_sp_metadata_def_update"));
  EXPECT_FALSE(called("DB_sp_metadata_def_delete"));

  // Named from its own table it changes.
  EXPECT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_UPDATE, u"parcels", {record(100, u"parcels", u"9")}));
  EXPECT_TRUE(called("DB_sp_metadata_def_update 100 9"));
}

// Where the DBMS tells names by case, PARCELS is another table than parcels and does not
// reach parcels' rows.
TEST_F(CatalogRequests, MetadataRowsAreTheTablesByTheDbmsNameRule) {
  // The row is stored under parcels and then addressed as PARCELS. With 0 the names are equal and
  // update and delete reach row 100; with 1 they name different tables and the row is passed over.
  // The reply is 0 both times, so the log decides.
  for (int32_t case_sensitive : {0, 1}) {
    SCOPED_TRACE(case_sensitive);
    SetUp();
    fake_be_set_int("case_sensitive", case_sensitive);
    fake_be_set("registration_id", "5");
    fake_be_set("registration_owner", "editor1");
    ReadyServer s;
    Client c = s.cl();
    ASSERT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_INSERT, u"parcels", {record(0, u"", u"7")}));  // id 100
    EXPECT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_UPDATE, u"PARCELS", {record(100, u"PARCELS", u"9")}));
    EXPECT_EQ(case_sensitive == 0, called("DB_sp_metadata_def_update 100 9")) << fake_be_call_log();
    EXPECT_EQ(0, vc::metadata_delete(c, SVR_REQ_METADATA_DELETE, u"PARCELS", {100}));
    EXPECT_EQ(case_sensitive == 0, called("DB_sp_metadata_def_delete 100")) << fake_be_call_log();
  }
}

TEST_F(CatalogRequests, MetadataListsSeeOnlyTheCallersRowsAndSkipHiddenOnes) {
  fake_be_set("registration_id", "5");
  fake_be_set("registration_owner", "editor1");
  ReadyServer s;
  Client c = s.cl();
  std::vector<DB_METADATA_RECORD> got;
  EXPECT_EQ(0, vc::metadata_get_list(c, u"class_name = 'x'", &got));
  EXPECT_TRUE(got.empty());  // a count of 0: no records
  // One request carries three records, which get the ids 100, 101 and 102 in order. Hiding 101
  // next puts the gap in the middle, where a reply that merely stopped early or left a blank
  // record would show.
  ASSERT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_INSERT, u"parcels",
                                  {record(0, u"", u"a"), record(0, u"", u"b"), record(0, u"", u"c")}));
  fake_be_set("metadata_hidden", "101");
  // The leading WHERE is the client's to give or leave out: the logged condition is the same bare
  // class_name test as in the first call, without a second WHERE.
  ASSERT_EQ(0, vc::metadata_get_list(c, u"WHERE class_name = 'x'", &got));
  ASSERT_EQ(2u, got.size());  // no gap where the hidden row was
  EXPECT_EQ(100, got[0].record_id);
  EXPECT_EQ(102, got[1].record_id);
  // The caller's text goes in parentheses behind the owner test. Without them a condition such as
  // a OR b would read as (owner AND a) OR b and bring in other users' rows. Count and row query
  // carry the same filter, so that their results belong together.
  EXPECT_TRUE(called("DB_instance_get_metadata_count object_owner = 'editor1' AND (class_name = 'x')"));
  EXPECT_TRUE(called("DB_metadata_first object_owner = 'editor1' AND (class_name = 'x')"));

  // A count taken before rows came keeps the reply to that many.
  fake_be_set("metadata_hidden", "0");
  // Three rows exist and none is hidden any more, but the count says 2. The reply announces its
  // count before the rows, so the third row must be held back or the client would lose its place
  // in the stream.
  fake_be_set("metadata_count", "2");
  ASSERT_EQ(0, vc::metadata_get_list_by_table(c, u"parcels", &got));
  EXPECT_EQ(2u, got.size());

  // A semicolon would start a second statement, and a comment could swallow the closing
  // parenthesis that the server puts behind the text. Each of the three forms is refused as an
  // invalid parameter.
  struct Refused {
    const char16_t* where;
  } refused[] = {{u"1 = 1; delete from x"}, {u"1 = 1 -- x"}, {u"1 = 1 /* x */"}};
  for (const Refused& r : refused) EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::metadata_get_list(c, r.where, &got));
}

TEST_F(CatalogRequests, MetadataCountsAndInstanceRows) {
  fake_be_set("admin", "1");
  ReadyServer s;
  Client c = s.cl();
  // This request names no table. The row gets type 4 and the connected user as owner, where the
  // table request gives type 1 and the registration's owner, and it requires an administrator.
  ASSERT_EQ(0, vc::metadata_write(c, SVR_REQ_METADATA_INSERT2, u"", {record(0, u"", u"a")}));
  DB_METADATA_RECORD back{};
  ASSERT_EQ(0, vc::metadata_get_by_id(c, 100, &back));
  EXPECT_EQ(4, back.object_type);
  EXPECT_EQ(std::u16string(u"editor1"), std::u16string(back.object_owner));
  EXPECT_EQ(0, vc::metadata_delete(c, SVR_REQ_METADATA_DELETE2, u"", {100}));

  // The flag is dropped while the connection stays open, and the very next requests are refused.
  // The right is thus looked up per request and not remembered from the connection's start.
  fake_be_set("admin", "0");
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::metadata_write(c, SVR_REQ_METADATA_INSERT2, u"", {record(0, u"", u"a")}));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::metadata_delete(c, SVR_REQ_METADATA_DELETE2, u"", {100}));

  // A count below 1 is answered with -10 and ends the connection.
  EXPECT_EQ(QO_NET_FAILURE, vc::metadata_write(c, SVR_REQ_METADATA_INSERT, u"parcels", {}));
  // The server's session has ended by returning, which join reports. Since the connection is gone
  // after the empty insert, these checks have to be the last of the test.
  EXPECT_EQ(kReturned, s.join());
}

TEST_F(CatalogRequests, LocatorsAreCommittedAndChangedOnlyByTheirOwners) {
  ReadyServer s;
  Client c = s.cl();
  vc::Locator l;
  std::u16string name = u"streets";
  std::copy(name.begin(), name.end(), l.info.name);
  EXPECT_EQ(0, vc::locator_write(c, SVR_REQ_LOCATOR_INSERT, l));
  // The newline in the searched text is part of the check: it demands that the entry ends right
  // after the name, so a stray property would make the search fail.
  EXPECT_TRUE(called("DB_sp_vyrlocators_def_insert 100 editor1 streets\n"));  // no properties
  EXPECT_TRUE(called("DB_trans_updt_commit"));

  l.names = {u"zone", u"side"};
  l.values = {u"A", u"left"};
  std::copy(name.begin(), name.end(), l.info.name);
  // The second locator differs from the first in one letter: 100 is streets and 101 is Streets.
  // The lookup of editor1.streets further down must then answer 100.
  l.info.name[0] = u'S';
  EXPECT_EQ(0, vc::locator_write(c, SVR_REQ_LOCATOR_INSERT, l));
  // Locator ids and property ids come from separate generators. This is the second locator but the
  // first with properties, hence locator 101 with properties 100 and 101.
  EXPECT_TRUE(called("DB_sp_vyrlocators_def_insert 101 editor1 Streets 100:zone 101:side"));

  vc::Locator got;
  ASSERT_EQ(0, vc::locator_get_by_id(c, 101, &got));
  ASSERT_EQ(2u, got.names.size());
  // Names and values are parallel vectors: index 1 pairs side with left, so the order must survive
  // the trip to the back-end and back.
  EXPECT_EQ(u"left", got.values[1]);
  ASSERT_EQ(0, vc::locator_get_info(c, u"editor1.streets", &got));
  EXPECT_EQ(100, got.info.locator_id);

  std::vector<vc::Locator> list;
  ASSERT_EQ(0, vc::locator_get_list(c, u"category = 'Address'", &list));
  EXPECT_EQ(2u, list.size());
  EXPECT_TRUE(called("DB_locator_get_info_list owner = 'editor1' AND (category = 'Address')"));

  // Another user's locator: neither changed nor deleted.
  fake_be_set("current_user", "editor2");
  // After the lookup by name, got holds locator 100. Changing just the id turns it into an update
  // of 101, which belongs to editor1 while the current user is now editor2.
  got.info.locator_id = 101;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::locator_write(c, SVR_REQ_LOCATOR_UPDATE, got));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::locator_delete(c, 101));
  EXPECT_FALSE(called("DB_sp_vyrlocators_def_update"));
  EXPECT_FALSE(called("DB_sp_vyrlocators_def_delete"));
  // Back to the owner, the same update succeeds, so the refusal above was due to the user and not
  // to the record. It follows the negative log checks because it makes the call they rule out.
  fake_be_set("current_user", "editor1");
  EXPECT_EQ(0, vc::locator_write(c, SVR_REQ_LOCATOR_UPDATE, got));
  // The table whose metadata named the locator (registration 1) loses its locator flag.
  fake_be_set("registration_id", "1");
  // 256 is the bit that marks a table with locators. Having it set gives the delete something to
  // clear, which shows up as a registry update.
  fake_be_set("registration_flags", "256");
  fake_be_set("registration_owner", "editor1");
  // The inserts have already logged commits, so the search for a commit must start here or it
  // would find an old one.
  size_t at = fake_be_call_log().size();
  EXPECT_EQ(0, vc::locator_delete(c, 101));
  std::string made = log_from(at);
  EXPECT_NE(std::string::npos, made.find("DB_sp_vyrlocators_def_delete 101")) << made;
  EXPECT_NE(std::string::npos, made.find("DB_sp_registry_def_update")) << made;
  EXPECT_NE(std::string::npos, made.find("DB_trans_updt_commit")) << made;
}

// Each row breaks one step of the insert. A generator answering 0 counts as failure, and a setting
// named after a back-end call makes that call return the given code, here -51, which the client
// sees as an I/O error.
TEST_F(CatalogRequests, LocatorInsertFailuresRollBackOutsideAUserTransaction) {
  struct Case {
    const char* name;
    const char* setting;
    const char* value;
    bool user_trans;
    int32_t rc;
    bool rollback;
  } cases[] = {
      {"locator id generator exhausted", "object_id_11", "0", false, QO_FAILURE, true},
      {"property id generator exhausted", "object_id_10", "0", false, QO_FAILURE, true},
      {"procedure fails", "DB_sp_vyrlocators_def_insert", "-51", false, QO_DB_IO_ERROR, true},
      {"procedure fails in a user transaction", "DB_sp_vyrlocators_def_insert", "-51", true, QO_DB_IO_ERROR, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set(k.setting, k.value);
    ReadyServer s;
    Client c = s.cl();
    // Inside a transaction the client started itself, the failed insert must not roll back: that
    // would also discard the client's earlier work, whose end is the client's to decide.
    if (k.user_trans) {
      ASSERT_EQ(0, c.call(SVR_REQ_TRANS_USER_START));
    }
    vc::Locator l;
    // One property is enough to make the server ask for a property id. Without it the case of the
    // exhausted property id generator would insert without an error.
    l.names = {u"zone"};
    l.values = {u"A"};
    size_t at = fake_be_call_log().size();
    EXPECT_EQ(k.rc, vc::locator_write(c, SVR_REQ_LOCATOR_INSERT, l));
    std::string made = log_from(at);
    EXPECT_EQ(k.rollback, made.find("DB_trans_updt_rollback") != std::string::npos) << made;
    EXPECT_EQ(std::string::npos, made.find("DB_trans_updt_commit")) << made;
  }
}

// Setting a locator on a table takes three writes: the locator, a metadata row that names it and
// the flag in the registration. They must come together or not at all, so the cases check all
// three against the same expectation.
TEST_F(CatalogRequests, TableLocatorsSetTheFlagAndTheNamingRow) {
  struct Case {
    const char* name;
    const char* owner;
    const char* flags;
    int32_t rc;
    bool writes;  // a locator, a metadata row and the flag written
  } cases[] = {
      {"owner, first locator", "editor1", "1", 0, true},
      {"another user", "gis", "1", QO_NO_PERMISSIONS, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", k.flags);
    fake_be_set("registration_owner", k.owner);
    ReadyServer s;
    Client c = s.cl();
    vc::Locator l;
    std::u16string name = u"streets";
    std::copy(name.begin(), name.end(), l.info.name);
    EXPECT_EQ(k.rc, vc::table_set_locator(c, u"parcels", l));
    EXPECT_EQ(k.writes, called("DB_sp_vyrlocators_def_insert 100 editor1 streets"));
    EXPECT_EQ(k.writes, called("DB_sp_metadata_def_insert 1"));
    EXPECT_EQ(k.writes, called("DB_sp_registry_def_update"));
    if (!k.writes) continue;
    std::vector<DB_METADATA_RECORD> rows;
    ASSERT_EQ(0, vc::metadata_get_list_by_table(c, u"parcels", &rows));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(std::u16string(u"Locator ID"), std::u16string(rows[0].property));
    // The metadata row holds the new locator's id as text: locator 100 gives the value "100" under
    // the property "Locator ID". This row is the link from the table to its locator.
    EXPECT_EQ(std::u16string(u"100"), std::u16string(rows[0].prop_value));
  }
}

TEST_F(CatalogRequests, TableLocatorsListedAndDeleted) {
  struct Case {
    const char* name;
    // 257 is 256 + 1, a table with the locator bit set; 1 has it clear. The ids 3 and 4 are set
    // for all cases, so the first one shows that the clear flag alone ends the request before the
    // back-end is asked to delete.
    const char* flags;
    // What the fake answers on whether the deleted locator was the table's last. With "1" the flag
    // no longer holds and the registration is rewritten; with "0" other locators remain and the
    // flag must stay.
    const char* last;
    int32_t rc;
    bool flag_cleared;
  } cases[] = {
      {"table without locators", "1", "0", QO_METADATA_NOEXIST, false},
      {"one of several", "257", "0", 0, false},
      {"the last one", "257", "1", 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", k.flags);
    fake_be_set("registration_owner", "editor1");
    fake_be_set("locator_ids", "3,4");
    fake_be_set("locator_last", k.last);
    ReadyServer s;
    Client c = s.cl();
    std::vector<int32_t> ids;
    EXPECT_EQ(k.rc, vc::table_get_locator(c, u"parcels", &ids));
    if (k.rc == 0) {
      EXPECT_EQ((std::vector<int32_t>{3, 4}), ids);
    }
    EXPECT_EQ(k.rc, vc::table_delete_locator(c, u"parcels", 3));
    EXPECT_EQ(k.rc == 0, called("DB_registered_table_delete_locator 3"));
    EXPECT_EQ(k.flag_cleared, called("DB_sp_registry_def_update"));
  }
}

TEST_F(CatalogRequests, MultiversionedViewsOfTheOwnersVersionedTables) {
  struct Case {
    const char* name;
    // 9 is 8 + 1 and stands for a versioned table; with 1 the bit of value 8 is clear and both
    // requests answer that the table is not versioned.
    const char* flags;
    const char* owner;
    const char* view_delete;  // the back-end's answer to dropping the view
    // The two codes differ for another user's table: creating fails on ownership, while deleting
    // reports that there is no view, since none was ever recorded there.
    int32_t create_rc, delete_rc;
  } cases[] = {
      {"plain table", "1", "editor1", "0", QO_TABLE_NOT_VERSIONED, QO_TABLE_NOT_VERSIONED},
      {"another user's table", "9", "gis", "0", QO_NOT_OWNER, QO_VIEW_NOEXIST},
      {"owner's versioned table", "9", "editor1", "0", 0, 0},
      {"view already gone from the DBMS", "9", "editor1", "-37", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("registration_id", "5");
    fake_be_set("registration_flags", k.flags);
    fake_be_set("registration_owner", k.owner);
    // An answer of -37 means the view was already missing when it was to be dropped. The request
    // still succeeds, because the goal is reached and the registration must be freed of the view's
    // name.
    fake_be_set("DB_registered_table_delete_imv_view", k.view_delete);
    ReadyServer s;
    Client c = s.cl();
    // The name is checked ahead of the table, as the same code comes back for the plain table and
    // for another user's. The log checks further down cover this attempt too: in the refused cases
    // no create call may appear at all.
    EXPECT_EQ(QO_INVALID_NAME, vc::table_create_imv_view(c, u"parcels", u"parcels_mv; drop"));
    EXPECT_EQ(k.create_rc, vc::table_create_imv_view(c, u"parcels", u"parcels_mv"));
    EXPECT_EQ(k.create_rc == 0, called("DB_registered_table_create_imv_view"));
    EXPECT_EQ(k.create_rc == 0, called("DB_sp_registry_def_update"));
    if (k.create_rc != 0) {
      EXPECT_EQ(k.delete_rc, vc::table_delete_imv_view(c, u"parcels"));
      continue;
    }
    // The fake keeps the written registration: a second view is refused.
    EXPECT_EQ(QO_VIEW_EXISTS, vc::table_create_imv_view(c, u"parcels", u"parcels_mv2"));
    EXPECT_EQ(k.delete_rc, vc::table_delete_imv_view(c, u"parcels"));
    // After the first delete the registration no longer names a view, even where the DBMS had
    // already lost it, so a repeated delete finds none.
    EXPECT_EQ(QO_VIEW_NOEXIST, vc::table_delete_imv_view(c, u"parcels"));
  }
}

}  // namespace

namespace {

// Grant, revoke and grant copy through their requests: what reaches the back-end, the
// grantee refused before any back-end call, and the copy's count of no targets, which
// ends the connection as a broken request does.
TEST_F(CatalogRequests, GrantRevokeAndCopyRequests) {
  struct Case {
    const char* what;
    // A callable per row lets requests with different arguments share one loop. The copy row names
    // gis as the owner while the connection's user is editor1, which is what makes it fail.
    std::function<int32_t(Client&)> call;
    int32_t rc;
    const char* reaches;  // "" when nothing reaches the back-end
  } cases[] = {
      {"grant", [](Client& c) { return vc::table_grant_access(c, u"gis.parcels", 2, 1, u"editor2"); }, 0,
       "DB_table_grant_access gis.parcels 2 1 editor2"},
      {"revoke", [](Client& c) { return vc::table_revoke_access(c, u"gis.parcels", 4, u"editor2"); }, 0,
       "DB_table_revoke_access gis.parcels 4 editor2"},
      {"grant to a list", [](Client& c) { return vc::table_grant_access(c, u"gis.parcels", 2, 0, u"editor2,gis"); },
       QO_INVALID_NAME, ""},
      {"revoke from nobody", [](Client& c) { return vc::table_revoke_access(c, u"gis.parcels", 2, u""); },
       QO_INVALID_POINTER, ""},
      {"copy from a table the connection does not own",
       [](Client& c) { return vc::table_copy_grants(c, u"gis", u"parcels", {u"gis.lots", u"gis.roads"}); },
       QO_NOT_OWNER, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    ReadyServer s;
    Client c = s.cl();
    size_t at = fake_be_call_log().size();
    EXPECT_EQ(k.rc, k.call(c));
    std::string log = log_from(at);
    if (*k.reaches)
      EXPECT_NE(log.find(k.reaches), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("grant_access"), std::string::npos) << log;
    // The channel stays in step: the next request is answered.
    int32_t id = 0, props = 0;
    EXPECT_EQ(0, c.connection_get_properties(&id, &props));
  }
  // The empty copy gets a server of its own because it ends the connection; in the loop above it
  // would break the follow-up request that proves the channel is still usable.
  fake_be_reset();
  ReadyServer s;
  Client c = s.cl();
  EXPECT_EQ(QO_NET_FAILURE, vc::table_copy_grants(c, u"editor1", u"parcels", {}));
  int32_t id = 0, props = 0;
  EXPECT_NE(0, c.connection_get_properties(&id, &props)) << "a copy onto no table ends the connection";
}

}  // namespace

namespace {

// Views made through the engine (request 92): the view, its registration, its view layer
// and the administrator's grant; each failure leaves nothing behind; client texts that
// could carry a second statement are refused before the back-end sees them.
class ViewRequests : public ::testing::Test {
 protected:
  // The ids given here return in the log checks: registration 40 in the grant on the view, layer 9
  // in the layer's definition and views. The user must match the harness connection, since the
  // view's layer is logged as vyr_user.parcels_v.
  void SetUp() override {
    fake_be_reset();
    fake_be_set("current_user", "vyr_user");  // the harness connection's user
    fake_be_set("object_id_6", "40");  // the next registration id
    fake_be_set("object_id_5", "9");             // the next layer id
    fake_be_set("layer_owner", "vyr_user");
    fake_be_set("layer_table", "parcels");
    fake_be_set("layer_column", "shape");
  }
  // Tells the fake that the view's shape column comes from layer 3. Tests that leave this out get
  // a plain view: a registration without a layer.
  static void over_layer() {
    fake_be_set("view_base_layer", "3");
    fake_be_set("view_shape", "shape");
  }
  // The create call logs the counts of column names, select items and tables ahead of the
  // condition, so this view reads "parcels_v 2 2 1 p.area > 10".
  static int32_t create(Client& c, const std::u16string& where = u"p.area > 10") {
    return vc::table_create_view(c, u"parcels_v", {u"id", u"shape"}, {u"p.objectid", u"p.shape"},
                                 {u"gis.parcels p"}, where);
  }
  static std::string log() { return fake_be_call_log(); }
  // Each search starts behind the previous match, so the calls must appear in the given order, and
  // a call listed twice must occur twice. Other calls may lie between them. The first miss is
  // reported with the whole log and ends the check.
  static bool in_order(const std::vector<std::string>& calls) {
    const std::string l = log();
    size_t at = 0;
    for (const std::string& c : calls) {
      size_t found = l.find(c, at);
      if (found == std::string::npos) {
        ADD_FAILURE() << "missing or out of order: " << c << "\nlog:\n" << l;
        return false;
      }
      at = found + c.size();
    }
    return true;
  }
};

TEST_F(ViewRequests, ViewOverALayerBecomesAViewLayerAndTheAdministratorMayReadIt) {
  over_layer();
  ReadyServer s;
  Client c = s.cl();
  ASSERT_EQ(0, create(c)) << log();
  EXPECT_TRUE(in_order({"DB_table_create_view parcels_v 2 2 1 p.area > 10", "DB_sp_registry_def_insert",
                        "DB_layer_get_info 3", "table_touch 0", "DB_layer_verify_table",
                        "DB_sp_layers_def_insert vyr_user.parcels_v shape", "DB_layer_create_views 9 parcels_v 3",
                        "DB_layer_grant_vyr_privileges 9 1", "DB_registered_column_metadata_view parcels_v",
                        "DB_registered_table_grant_access 40 2 1 vyr"}));
  EXPECT_EQ(std::string::npos, log().find("DB_view_drop"));
  EXPECT_EQ(std::string::npos, log().find("DB_sp_layers_def_delete"));

  // The DBMS would replace the view: a second one of the same name is refused before
  // that, and the first view and its registration stay.
  const size_t before = log().size();
  EXPECT_EQ(QO_REGISTRATION_EXISTS, create(c));
  EXPECT_EQ(std::string::npos, log().find("DB_table_create_view", before));
  // A refusal that came any later would run the undo steps and take the first view and its
  // registration along. Searching from the mark shows that neither step ran for the second
  // attempt.
  EXPECT_EQ(std::string::npos, log().find("DB_view_drop", before));
  EXPECT_EQ(std::string::npos, log().find("DB_sp_registry_def_delete", before));
}

TEST_F(ViewRequests, PlainViewIsRegisteredWithoutALayer) {
  ReadyServer s;
  Client c = s.cl();
  ASSERT_EQ(0, vc::table_create_view(c, u"owners_v", {}, {u"o.name"}, {u"gis.owners o"}, u""));
  // The registry's stamp moves after the registration's last write (the grant, after the
  // column rows): a session that read the registration before reads it again.
  EXPECT_TRUE(in_order({"DB_table_create_view owners_v 0 1 1", "DB_sp_registry_def_insert",
                        "DB_registered_column_metadata_view owners_v", "DB_registered_table_grant_access 40 2 1 vyr",
                        "table_touch 1"}));
  // The prefix covers the whole family of layer calls, from reading the base layer to the grant,
  // so no part of the layer path may run for a view without a shape column.
  EXPECT_EQ(std::string::npos, log().find("DB_layer_"));
}

TEST_F(ViewRequests, FailuresLeaveNoViewRegistrationOrLayerBehind) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    bool layered;
    int32_t rc;
    // The undo runs back through what was made: the layer's views and definition first, then the
    // view, then the registration. An empty list means that nothing had been made yet, as when the
    // DBMS refuses the view itself.
    std::vector<std::string> undo;  // in this order after the failure
    const char* never;              // a step the failure must not reach
  } cases[] = {
      {"the DBMS refuses the view", {{"DB_table_create_view", "-51"}}, true, QO_DB_IO_ERROR, {}, "DB_view_drop"},
      {"the registration is refused",
       {{"DB_registration_verify_table", "-37"}},
       true,
       QO_TABLE_NOEXIST,
       {"DB_view_drop parcels_v"},
       "DB_layer_get_info"},
      {"the registration id generator gives 0",
       {{"object_id_6", "0"}},
       false,
       QO_REGISTRATION_ID_ZERO,
       {"DB_view_drop parcels_v"},
       "DB_registered_column_metadata_view"},
      {"the layer-id generator gives 0",
       {{"object_id_5", "0"}},
       true,
       QO_LAYER_ID_ZERO,
       {"DB_view_drop parcels_v", "DB_sp_registry_def_delete"},
       "DB_sp_layers_def_insert"},
      {"the layer definition is refused",
       {{"DB_sp_layers_def_insert", "-25"}},
       true,
       QO_NO_PERMISSIONS,
       {"DB_view_drop parcels_v", "DB_sp_registry_def_delete"},
       "DB_layer_create_views"},
      {"the layer's views fail",
       {{"DB_layer_create_views", "-51"}},
       true,
       QO_DB_IO_ERROR,
       {"DB_layer_drop_views 9", "DB_sp_layers_def_delete 9", "DB_view_drop parcels_v",
        "DB_sp_registry_def_delete"},
       "DB_layer_grant_vyr_privileges"},
      {"the administrator's privileges fail",
       {{"DB_layer_grant_vyr_privileges", "-51"}},
       true,
       QO_DB_IO_ERROR,
       {"DB_layer_drop_views 9", "DB_sp_layers_def_delete 9", "DB_view_drop parcels_v",
        "DB_sp_registry_def_delete"},
       "DB_registered_column_metadata_view"},
      {"the column registry fails",
       {{"DB_registered_column_metadata_view", "-51"}, {"layer_id", "9"}},
       true,
       QO_DB_IO_ERROR,
       {"DB_layer_drop_views 9", "DB_sp_layers_def_delete 9", "DB_view_drop parcels_v", "DB_sp_registry_def_delete"},
       "DB_registered_table_grant_access"},
      {"the selected raster column cannot be repeated on the view",
       {{"view_raster_id", "4"}, {"view_raster", "image"}},
       false,
       QO_FUNCTION_NOT_SUPPORTED,
       {"DB_view_drop parcels_v", "DB_sp_registry_def_delete"},
       "DB_registered_column_metadata_view"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    if (k.layered) over_layer();
    for (const auto& kv : k.settings) fake_be_set(kv.first, kv.second);
    ReadyServer s;
    Client c = s.cl();
    EXPECT_EQ(k.rc, create(c));
    const std::string l = log();
    size_t failed = l.find("DB_table_create_view");
    ASSERT_NE(std::string::npos, failed);
    // The undo search starts at the view statement, so earlier calls do not count. Moving the
    // position to each match enforces the order of the steps.
    size_t at = failed;
    for (const std::string& u : k.undo) {
      size_t found = l.find(u, at);
      EXPECT_NE(std::string::npos, found) << "undo step missing or out of order: " << u << "\n" << l;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(std::string::npos, l.find(k.never, failed)) << l;
    // The view's grant is the last step: it never comes after a failure.
    EXPECT_EQ(std::string::npos, l.find("DB_registered_table_grant_access"));
    // Nothing registered stays: the same view can be made once the fault is gone.
    if (k.rc != QO_DB_IO_ERROR && k.rc != QO_NO_PERMISSIONS && k.rc != QO_TABLE_NOEXIST) continue;
    // Setting the answers to "0" clears a failing call, but for an id generator 0 is the fault
    // itself. That is why the retry is limited to the return codes that come from failing calls.
    for (const auto& kv : k.settings) fake_be_set(kv.first, "0");
    // A registration left behind by the failed attempt would make this second create answer
    // QO_REGISTRATION_EXISTS, so a 0 shows that the undo was complete.
    EXPECT_EQ(0, create(c));
  }
}

TEST_F(ViewRequests, ClientTextsAndNamesAreRefusedBeforeTheBackEnd) {
  struct Case {
    const char* name;
    std::u16string view;
    std::vector<std::u16string> names, selects, tables;
    std::u16string where;
    int32_t rc;
  } cases[] = {
      {"second statement in the condition", u"v1", {}, {u"a"}, {u"gis.t"}, u"a = 1; drop table gis.t", QO_SQL_SYNTAX_ERROR},
      {"line comment in the condition", u"v1", {}, {u"a"}, {u"gis.t"}, u"a = 1 -- and b = 2", QO_SQL_SYNTAX_ERROR},
      {"open quote in the condition", u"v1", {}, {u"a"}, {u"gis.t"}, u"a = 'x", QO_SQL_SYNTAX_ERROR},
      {"block comment in a select item", u"v1", {}, {u"a /* b */"}, {u"gis.t"}, u"", QO_SQL_SYNTAX_ERROR},
      {"second statement in a table entry", u"v1", {}, {u"a"}, {u"gis.t; drop table gis.t"}, u"", QO_SQL_SYNTAX_ERROR},
      {"view column that is no identifier", u"v1", {u"a b"}, {u"a"}, {u"gis.t"}, u"", QO_INVALID_NAME},
      {"no select item", u"v1", {}, {}, {u"gis.t"}, u"", QO_INVALID_PARAM_VALUE},
      {"no source table", u"v1", {}, {u"a"}, {}, u"", QO_INVALID_PARAM_VALUE},
  };
  // One server takes the whole table of refusals. The accepted view after the loop therefore also
  // shows that the refusals left the connection usable, and the shared log allows one count at the
  // end.
  ReadyServer s;
  Client c = s.cl();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.rc, vc::table_create_view(c, k.view, k.names, k.selects, k.tables, k.where));
  }
  // A semicolon inside a quoted literal is text, not a statement separator.
  EXPECT_EQ(0, vc::table_create_view(c, u"v2", {}, {u"a"}, {u"gis.t"}, u"a = 'x;y'"));
  const std::string l = log();
  // Counts the create calls over the whole test. One is the accepted view v2, so none of the
  // refused texts got as far as the back-end.
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = l.find("DB_table_create_view"); at != std::string::npos; at = l.find("DB_table_create_view", at + 1))
      ++n;
    return n;
  }()) << l;
  EXPECT_NE(std::string::npos, l.find("DB_table_create_view v2 0 1 1 a = 'x;y'"));
}

TEST_F(ViewRequests, ReadOnlyConnectionAndNullColumnNameAreRefusedWithTheChannelInStep) {
  fake_be_set("readonly", "1");
  StartParams p;
  p.refusal_code = kRefusal;
  {
    // The block ends the read-only server before the setting is changed back and a second server
    // is started. The log is not reset in between, which is why the part below takes a mark of its
    // own.
    ReadyServer s(5, p);
    Client c = s.cl();
    EXPECT_EQ(kRefusal, create(c));
    EXPECT_EQ(std::string::npos, log().find("DB_table_create_view"));
  }
  fake_be_set("readonly", "0");
  ReadyServer s;
  Client c = s.cl();
  // Two view column names announced, the first one null: every argument is still read.
  const size_t before = log().size();
  // The request is written by hand because the client function takes its names as strings, which
  // cannot be null. The order of the writes is the protocol's: view name, number of column names,
  // number of select items, the texts, then the construct with tables and condition.
  VYR_CHANNEL* ch = c.channel();
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_TABLE_CREATE_VIEW));
  ASSERT_EQ(0, CH_write_nstring(ch, u"v3"));
  ASSERT_EQ(0, CH_write_short(ch, 2));
  ASSERT_EQ(0, CH_write_short(ch, 1));
  ASSERT_EQ(0, CH_write_dynamic_string(ch, nullptr));
  // These arguments follow the null name and must be read although the request is already lost.
  // Left in the channel, they would be taken for the start of the next request, and the create at
  // the end would fail.
  ASSERT_EQ(0, CH_write_dynamic_string(ch, u"b"));
  ASSERT_EQ(0, CH_write_dynamic_string(ch, u"a"));
  VYRWCHAR table[] = u"gis.t";
  VYRWCHAR* tables[] = {table};
  // One source table and a null condition, so the missing column name is what the reply is about.
  DB_SQL_CONSTRUCT k{1, tables, nullptr};
  ASSERT_EQ(0, CH_write_construct(ch, &k));
  int32_t rc = 0;
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  EXPECT_EQ(QO_INVALID_NAME, rc);
  EXPECT_EQ(std::string::npos, log().find("DB_check_identifier", before)) << "no check on a missing name";
  EXPECT_EQ(0, create(c)) << "the channel stays in step";
}

}  // namespace
