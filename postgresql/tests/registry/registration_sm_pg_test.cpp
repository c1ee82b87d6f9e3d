// The registration side of the shared-state manager on the real server: the cache of
// each connection and its invalidation by the registry stamp, row-id and XML id ranges
// shared out between two connections, the registration lists and feature ids.
#include <algorithm>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "shared_state/pg_id_generators.h"
#include "shared_state/pg_pinfo.h"
#include "sm_handle.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/memory.h"
#include "vyr/sm_registration.h"

namespace vyr::pg::testing {
namespace {

// One editor connection with its shared-state handle; the handle is closed (unused
// ids given back) before the connection.
struct Connection {
  Connection(const std::string& db, int32_t tlminterval) : session(db, "editor1", editor_password().c_str()) {
    session.get()->open.system_tables = 1;  // as the instance open finds them
    EXPECT_EQ(SM_server_open(session.get(), "pgreg", "", 1, 0, tlminterval, "", &sm, nullptr), 0);
  }
  ~Connection() { close(); }
  void close() {
    if (sm) SM_server_close(sm, 1);
    sm = nullptr;
  }
  Session session;
  SM_HANDLE* sm = nullptr;
};

class RegistrationCache : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    // t1 with engine row ids (generator made), t2 a raster table, t3 a layer.
    table(1, "t1", 3);
    table(2, "t2", 0x41);
    table(4, "t3", 0x5);
    Session s(db_->name(), "editor1", editor_password().c_str());
    ASSERT_EQ(db_generator_table_create(s.get(), 2, 1, u"editor1", 1), 0);
  }
  void table(int id, const char* name, int flags) {
    ASSERT_EQ(editor_->value(std::string("CREATE TABLE editor1.") + name + " (objectid integer)"), "");
    reg(id, name, flags);
  }
  std::u16string db() const { return from_utf8(db_->name()); }
  int find(SM_HANDLE* sm, const char16_t* table, DB_REGINFO* r) {
    return SM_registration_find(sm, db().c_str(), u"editor1", table, r);
  }
};

TEST_F(RegistrationCache, FindIsServedFromTheCacheUntilTheRegistryStampMoves) {
  Connection a(db_->name(), 0), b(db_->name(), 0);
  ASSERT_NE(a.sm, nullptr);
  ASSERT_NE(b.sm, nullptr);
  DB_REGINFO r;
  ASSERT_EQ(find(a.sm, u"t1", &r), 0);
  EXPECT_EQ(r.registration_id, 1);
  EXPECT_EQ(r.stamp, a.sm->stamps[SM_STAMP_REGISTRY]);

  // The row goes behind the cache's back: the cache still answers for the exact names;
  // a name spelled otherwise misses the cache and reads the DBMS.
  ASSERT_EQ(q("DELETE FROM vyr.vyr_table_registry WHERE registration_id = 1"), "");
  ASSERT_EQ(find(a.sm, u"t1", &r), 0);
  EXPECT_EQ(r.registration_id, 1);
  EXPECT_EQ(find(a.sm, u"T1", &r), -220);
  // Another connection stamps the registry: the cache is dropped and the row is gone.
  ASSERT_EQ(SM_shared_registration_touch(b.sm, 0), 0);
  EXPECT_EQ(find(a.sm, u"t1", &r), -220);
  EXPECT_EQ(r.registration_id, 0);
}

TEST_F(RegistrationCache, APreloadedCacheAnswersUntilItIsFreed) {
  Connection a(db_->name(), 0), b(db_->name(), 0);
  DB_REGINFO given[2] = {};
  given[0].registration_id = 90;
  given[1].registration_id = 91;
  std::u16string d = db();
  for (DB_REGINFO& r : given) {
    std::copy(d.begin(), d.end(), r.database_name);
    std::copy_n(u"editor1", 7, r.owner);
  }
  std::copy_n(u"p1", 2, given[0].table_name);
  std::copy_n(u"p2", 2, given[1].table_name);
  ASSERT_EQ(SM_shared_registration_cache_table_registry(a.sm, 2, given), 0);
  DB_REGINFO r;
  ASSERT_EQ(SM_shared_registration_touch(b.sm, 0), 0);  // not looked at while preloaded
  ASSERT_EQ(find(a.sm, u"p2", &r), 0);
  EXPECT_EQ(r.registration_id, 91);
  SM_shared_registration_free_table_registry(a.sm);
  EXPECT_EQ(find(a.sm, u"p2", &r), -220);
  EXPECT_EQ(find(a.sm, u"t1", &r), 0);
}

TEST_F(RegistrationCache, RowIdRangesOfTwoConnectionsAreDisjointAndUnusedOnesComeBackAtClose) {
  Connection a(db_->name(), 0), b(db_->name(), 0);
  int64_t first = 0, got = 0;
  // 400 taken, 10 handed out, 390 kept by the handle.
  ASSERT_EQ(SM_registration_get_rowid_range(a.sm, 1, 10, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(got, 10);
  ASSERT_EQ(SM_registration_get_rowid_range(b.sm, 1, 10, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 401);
  EXPECT_EQ(got, 10);
  // The rest of a's block, without another round trip: exactly what is left.
  ASSERT_EQ(SM_registration_get_rowid_range(a.sm, 1, 500, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 11);
  EXPECT_EQ(got, 390);
  // Given back next to what b holds: merged and handed out again in one piece.
  ASSERT_EQ(SM_registration_return_rowid_range(b.sm, 1, 405, 6), 0);
  ASSERT_EQ(SM_registration_get_rowid_range(b.sm, 1, 1000, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 405);
  EXPECT_EQ(got, 6 + 390);
  // b now holds nothing; a takes 5 of a fresh block and closes with 395 unused.
  ASSERT_EQ(SM_registration_get_rowid_range(a.sm, 1, 5, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 801);
  a.close();
  Connection c(db_->name(), 0);
  ASSERT_EQ(SM_registration_get_rowid_range(c.sm, 1, 10, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 806);  // a's unused range, not a new block
}

TEST_F(RegistrationCache, MissingGeneratorIsReportedAsMissing) {
  Connection a(db_->name(), 0);
  int64_t first = 7, got = 7;
  int rc = SM_registration_get_rowid_range(a.sm, 2, 1, 0, 0, &first, &got);
  EXPECT_TRUE(rc == -37 || rc == -471) << rc;
  EXPECT_EQ(got, 0);
  EXPECT_EQ(SM_registration_get_rowid_range(a.sm, 9, 1, 0, 0, &first, &got), -220);
}

TEST_F(RegistrationCache, ListsByBitmapMaskAndModifiedStates) {
  Connection a(db_->name(), 0);
  auto ids = [](DB_REGINFO* list, int32_t n) {
    std::vector<int> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(list[i].registration_id);
    MUB_buffer_free(list, size_t(n + 1) * sizeof(DB_REGINFO));
    return v;
  };
  DB_REGINFO* list = nullptr;
  int32_t n = -1;
  MUB_BITMAP* bits = MUB_Bitmap_Create(16, 0);
  for (int64_t b : {0, 2, 3}) MUB_Bitmap_Set(bits, b, 1);  // ids 1, 3 (not registered), 4
  ASSERT_EQ(SM_registration_get_list(a.sm, bits, &list, &n), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0].stamp, a.sm->stamps[SM_STAMP_REGISTRY]);
  EXPECT_EQ(ids(list, n), (std::vector<int>{1, 4}));
  MUB_Bitmap_Clear(bits, 0);
  ASSERT_EQ(SM_registration_get_list(a.sm, bits, &list, &n), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(n, 0);
  MUB_Bitmap_Destroy(bits);
  ASSERT_EQ(SM_registration_get_list(a.sm, nullptr, &list, &n), 0);
  EXPECT_EQ(ids(list, n), (std::vector<int>{1, 2, 4}));

  struct Case {
    int32_t mask, all;
    std::vector<int> ids;
  } cases[] = {{0x40, 1, {2}}, {0x40, 0, {1, 4}}, {0x5, 1, {4}}, {0x1, 1, {1, 2, 4}}, {0x80, 1, {}}};
  for (const Case& c : cases) {
    ASSERT_EQ(SM_registration_get_masked_list(a.sm, c.mask, c.all, &list, &n), 0);
    EXPECT_EQ(list == nullptr, c.ids.empty());
    EXPECT_EQ(list ? ids(list, n) : std::vector<int>{}, c.ids) << c.mask << " " << c.all;
  }

  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(10, 'editor1', now(), 0, 7)"),
            "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (7, 10)"), "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (10, 4)"), "");
  ASSERT_EQ(SM_registration_get_modified_list(a.sm, 7, 0, 11, &list, &n), 0);
  EXPECT_EQ(ids(list, n), std::vector<int>{4});
  ASSERT_EQ(SM_registration_get_modified_list(a.sm, 7, 0, 10, &list, &n), 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(RegistrationCache, XmlIdsComeInBlocksOf400PerConnection) {
  ASSERT_EQ(q("INSERT INTO vyr.vyr_xml_columns (column_id, registration_id, column_name, xflags) VALUES (5, 1, "
              "'doc', 0)"),
            "");
  {
    Session s(db_->name(), "editor1", editor_password().c_str());
    ASSERT_EQ(db_generator_table_create(s.get(), 1005, 1, u"editor1", 1), 0);
  }
  Connection a(db_->name(), 0), b(db_->name(), 0);
  EXPECT_EQ(SM_xml_get_id_range(a.sm, 1, u"DOC", 1), 1);
  EXPECT_EQ(SM_xml_get_id_range(b.sm, 1, u"doc", 1), 401);
  EXPECT_EQ(SM_xml_get_id_range(a.sm, 1, u"doc", 1), 2);
  EXPECT_EQ(SM_xml_get_id_range(a.sm, 1, u"doc", 0), 3);  // a request for none takes one too
  EXPECT_EQ(SM_xml_get_id_range(a.sm, 1, u"nosuch", 1), -343);
  // A reset puts the column's generator back to 1.
  EXPECT_EQ(SM_xml_get_id_range(a.sm, 1, u"doc", -1), 0);
  EXPECT_EQ(SM_xml_get_id_range(a.sm, 1, u"doc", 1), 1);
}

TEST_F(RegistrationCache, FeatureIdsOfALayer) {
  add_layer(3, "t1", "shape", "parcels");
  Connection a(db_->name(), 0);
  EXPECT_EQ(SM_layer_get_fid_range(a.sm, 3, 2), -83);
  EXPECT_EQ(SM_layer_get_fid_range(a.sm, 3, 0), 1);  // what the next draw gives
  EXPECT_EQ(SM_layer_get_fid_range(a.sm, 3, 1), 1);
  EXPECT_EQ(SM_layer_get_fid_range(a.sm, 3, 1), 2);
}


TEST_F(RegistrationCache, ArchiveRecordsByBusinessOrHistoryTableCachedUntilTheArchivesStampMoves) {
  table(6, "a1", 0x40003);    // archiving
  table(7, "a1_h", 0x100003);  // its history table
  ASSERT_EQ(q("INSERT INTO vyr.vyr_archives (archiving_regid, history_regid, from_date, to_date, archive_date, "
              "archive_flags) VALUES (6, 7, 'kwx_from_date', 'kwx_to_date', 1700000000, 0)"),
            "");
  Connection a(db_->name(), 0);
  const std::u16string history = db() + u".editor1.a1_h";
  struct Case {
    const char16_t* table;
    const char16_t* history;
    int rc;
  } cases[] = {
      {u"a1", nullptr, 0},
      {nullptr, u"editor1.a1_h", 0},
      {u"t1", nullptr, -414},       // not archiving
      {nullptr, u"a1", -414},       // not a history table
      {u"nosuch", nullptr, -220},
  };
  for (const Case& c : cases) {
    DB_ARCHIVE_INFO info;
    ASSERT_EQ(SM_archive_find(a.sm, c.table, c.history, &info), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(std::u16string(info.history_table_name), history);
    EXPECT_EQ(std::u16string(info.table_name), db() + u".editor1.a1");
    EXPECT_EQ(std::u16string(info.from_date), u"kwx_from_date");
    EXPECT_EQ(std::u16string(info.history_rowid_column), u"objectid");
    EXPECT_EQ(info.archive_date, 1700000000);
  }
  // Cached: the catalogue row may go; a stamp of the archives table drops the cache.
  ASSERT_EQ(q("DELETE FROM vyr.vyr_archives"), "");
  DB_ARCHIVE_INFO info;
  EXPECT_EQ(SM_archive_find(a.sm, u"a1", nullptr, &info), 0);
  Session other(db_->name(), "editor1", editor_password().c_str());
  int64_t when = 0;
  ASSERT_EQ(db_table_touch(other.get(), u"vyr.vyr_archives", &when), 0);
  EXPECT_EQ(SM_archive_find(a.sm, u"a1", nullptr, &info), -414);
}

}  // namespace
}  // namespace vyr::pg::testing
