// Layer requests against the fake back-end: reply shapes, refusals, the undo paths of
// creation, the lock every change takes and gives back, and the old-client widths.
#include <cstring>
#include <functional>

#include <vyr/client/catalog.h>
#include <vyr/client/layers.h>
#include <vyr/client/table.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "harness.h"

namespace {

using vyr::client::LayerRecord;

// StartParams carries this value into the server as its refusal code, so a case that expects it
// can tell the read-only answer from the library's own QO_ codes.
constexpr int32_t kLayerRefusal = -5000;  // the parent's READONLY code in these tests
// kHigh has to agree with the precision of the layer's coordinate reference, 64 with the bit and
// 32 without it; otherwise creation answers QO_PRECISION_MISMATCH. The storage kind bits are
// combined with it by or.
constexpr int32_t kGeometryType = 0x8000000, kBinary = 0x1000000, kHigh = 0x80;

// Counts occurrences in the log text, restarting one character after the last hit. The match is
// plain text, so a name or id is also found as the beginning of a longer one; a space at the end
// of the searched text closes the last number.
size_t count_layer_calls(const std::string& log, const std::string& call) {
  size_t n = 0;
  for (size_t p = log.find(call); p != std::string::npos; p = log.find(call, p + 1)) ++n;
  return n;
}

// Searches the whole log since the last reset or clear, wherever the text stands in a line. A
// negative check through this helper therefore also rules out calls whose names merely begin with
// the text.
bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }

// Checks that the calls appear in this order, with other calls allowed in between. It reports the
// first missing one with the whole log, so the caller's own expectation only marks the place in
// the test.
bool in_order(const std::string& log, std::initializer_list<const char*> calls) {
  size_t pos = 0;
  for (const char* c : calls) {
    size_t at = log.find(c, pos);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: " << c << "\nlog:\n" << log;
      return false;
    }
    // The search goes on behind the whole match, so one log entry can't serve two list items.
    // After "DB_layer_verify_table" is found, a following "DB_layer_verify" needs a later entry of
    // its own.
    pos = at + std::strlen(c);
  }
  return true;
}

// Every update lock placed on a layer was taken off again.
void expect_locks_released(int32_t layer_id) {
  // Takes one copy of the log so that both counts and the failure text describe the same moment.
  std::string log = fake_be_call_log();
  std::string id = std::to_string(layer_id);
  // Kind 1 is the update lock on a whole layer, and the space after it closes the number. A
  // request refused before locking passes as well, with 0 placed and 0 removed, so cases that care
  // whether a lock was taken check that separately.
  EXPECT_EQ(count_layer_calls(log, "layer_lock_add " + id + " 1 "), count_layer_calls(log, "layer_lock_delete " + id)) << log;
}

// The table-driven tests call SetUp again for each case. That wipes the settings and the call log
// of the case before, so a case's own settings have to follow SetUp and the server is started
// after them.
class LayerRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_be_reset();
    fake_be_set("object_id_5", "7");            // the next layer id
    fake_be_set("object_id_6", "5");  // the next registration id
    // The connected user and the layer's owner are the same by default, so owner checks pass
    // unless a test changes one of them.
    fake_be_set("current_user", "vyr_user");
    fake_be_set("layer_owner", "vyr_user");
    fake_be_set("layer_table", "parcels");
    fake_be_set("layer_column", "shape");
  }
  // A layer on "parcels"."shape" in the DBMS's own geometry type at high precision.
  static void fill(LayerRecord& r, int32_t eflags = kGeometryType | kHigh) {
    // The copies write no terminating zero, so the rest of both name arrays must already be zero
    // in the record passed in.
    std::u16string t = u"parcels", c = u"shape";
    std::copy(t.begin(), t.end(), r.layer.table_name);
    std::copy(c.begin(), c.end(), r.layer.spatial_column);
    r.layer.eflags = eflags;
    r.layer.minx = r.layer.miny = 0;
    r.layer.maxx = r.layer.maxy = 100;
    r.layer.minimum_id = 1;
    // System units are (plane + 1000) * 100 here, so the layer's extent of 0 to 100 becomes 100000
    // to 110000. Tests that leave kHigh out must lower the reference's precision to 32 afterwards.
    KxCoordRefSetOriginsUnits(r.layer.coordref, -1000, -1000, 100, 0, 1, 0, 1);
  }
};

// Each case breaks one precondition of creation and expects its own code, with neither the
// definition row nor the storage tables attempted.
TEST_F(LayerRequests, CreateRefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    int32_t eflags;
    int32_t precision;  // of the coordinate reference
    // A setting of the fake back-end, either a value it reports or the name of a call that is then
    // to return the given code, such as DB_layer_verify_table with -37. An empty name leaves the
    // defaults alone.
    const char* setting;
    const char* value;
    int32_t rc;
  } cases[] = {
      {"binary storage 0x2000000 with annotation", 0x2000000 | 0x200000 | kHigh, 64, "", "", QO_INVALID_FLAGS},
      {"binary storage 0x2000000 with z values", 0x2000000 | 0x10000 | kHigh, 64, "", "", QO_INVALID_FLAGS},
      {"annotation on ST_Geometry", 0x4000000 | 0x200000 | kHigh, 64, "", "", QO_ANNOTATION_REFUSED},
      {"layer high, reference basic", kGeometryType | kHigh, 32, "", "", QO_PRECISION_MISMATCH},
      {"layer basic, reference high", kBinary, 64, "", "", QO_PRECISION_MISMATCH},
      {"layer-id generator gives 0", kGeometryType | kHigh, 64, "object_id_5", "0", QO_LAYER_ID_ZERO},
      {"table check fails", kGeometryType | kHigh, 64, "DB_layer_verify_table", "-37", QO_TABLE_NOEXIST},
      {"existing storage of another owner", kGeometryType | kHigh | 0x20, 64, "admin", "0", QO_NO_PERMISSIONS},
      {"read-only connection, existing storage too", kGeometryType | kHigh | 0x20, 64, "readonly", "1", kLayerRefusal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    if (k.setting[0]) fake_be_set(k.setting, k.value);
    StartParams p;
    // Set for all cases, but it becomes the answer just where the connection is read-only.
    p.refusal_code = kLayerRefusal;
    ReadyServer s(5, p);
    Client c = s.cl();
    LayerRecord r;
    fill(r, k.eflags);
    // The owner differs from the connected vyr_user in every case. That matters for the case with
    // existing storage (0x20) and no administrator; the flag and precision cases are expected to
    // answer their own codes despite it.
    std::u16string owner = u"gis";
    std::copy(owner.begin(), owner.end(), r.layer.owner);
    // Replaces the precision left by fill, so that a case can pair kHigh with 32 or a basic layer
    // with 64.
    KxCoordRefSetPrecision(r.layer.coordref, k.precision);
    EXPECT_EQ(k.rc, vyr::client::layer_create(c, r.layer, 0, 0));
    // The definition insert is the first write of a creation and the storage tables come after it,
    // so the absence of both shows that nothing was left to undo.
    EXPECT_FALSE(called("DB_sp_layers_def_insert"));
    EXPECT_FALSE(called("DB_layer_create_tables"));
  }
}

// Definition, grant and storage tables share one update transaction. The registration and the
// alteration of the user's table follow its commit, so a rollback can no longer take the layer
// back once they run.
TEST_F(LayerRequests, CreateRunsTheStepsInOrderAndCommits) {
  ReadyServer s(5);
  Client c = s.cl();
  LayerRecord r;
  fill(r);
  ASSERT_EQ(0, vyr::client::layer_create(c, r.layer, 0, 0)) << fake_be_call_log();
  EXPECT_TRUE(in_order(fake_be_call_log(),
                       {"DB_trans_updt_start", "DB_layer_verify_table", "DB_layer_verify", "DB_table_describe",
                        "DB_sp_layers_def_insert vyr_user.parcels shape", "DB_layer_grant_vyr_privileges 7 1",
                        "DB_layer_create_tables 7", "DB_trans_updt_commit", "DB_sp_registry_def_insert",
                        "DB_layer_alter_user_table 7"}));
  // The definition delete is the undo step of a failed creation and must not appear in a
  // successful one.
  EXPECT_FALSE(called("DB_sp_layers_def_delete"));
}

// A layer of the DBMS's own type whose alteration sets up the table's row-id column and
// writes the registry row itself: the server's next read of the registration is that row,
// so the column is not made a second time and the flags the server adds keep it.
TEST_F(LayerRequests, CreateReadsTheRegistrationTheAlterationWrote) {
  // Makes the fake's alteration step set up OBJECTID and write the registry row, as a DBMS does
  // that manages the column itself.
  fake_be_set("alter_rowid_column", "OBJECTID");
  ReadyServer s(5);
  Client c = s.cl();
  LayerRecord r;
  fill(r);
  ASSERT_EQ(0, vyr::client::layer_create(c, r.layer, 0, 0)) << fake_be_call_log();
  // A server that went on with its older copy of the registration would see no row-id column and
  // ask for one here.
  EXPECT_FALSE(called("DB_registered_table_add_rowid_column")) << fake_be_call_log();
  DB_REGINFO reg{};
  // Reads the registration back through the connection, which shows the final flags after the
  // server has added its own to the row written by the alteration.
  ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &reg));
  EXPECT_EQ(0, MUB_wstrcasecmp(u"OBJECTID", reg.rowid_column)) << "kept, in the DBMS's case";
  // The mask limits the comparison to the three flags in question: the two for the row-id column
  // come from the alteration, and DB_REG_LAYER says that the table now has a layer. Other flags
  // may be set without failing the test.
  EXPECT_EQ(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER,
            reg.object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER));
}

// SQL Server's storage of its own types gives a registered table its row-id column and
// writes the registry row itself: the cached registration is touched and read again, so
// the layer's registration keeps the column. After binary storage, which writes no
// registry row, the cached record serves.
TEST_F(LayerRequests, CreateReadsTheRegistrationTheStorageWrote) {
  struct Case {
    const char* name;
    int32_t eflags;
    // The second read is expected for both of the DBMS's own types and not for binary storage,
    // where it would cost a call without finding anything new.
    bool reread;  // the registry row is read again between the storage and the alteration
  } cases[] = {
      {"geometry type", kGeometryType | kHigh, true},
      {"geography type", 0x8000 | kHigh, true},
      {"binary storage", kBinary, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("dbms_id", std::to_string(VYR_DBMS_SQLSERVER).c_str());
    fake_be_set("names_nocase", "1");  // the registry folds the names it writes
    // A row is registration id, flags and qualified table name. The table starts registered as 12
    // with no flags, so a row-id column seen later can only come from the storage step.
    fake_be_set("registry_rows", "12/0/vyr_user.parcels");
    // The id has to match the registry row above, so that table verification leads to the same
    // registration.
    fake_be_set("verify_registration_id", "12");
    fake_be_set("create_tables_rowid_column", "OBJECTID");
    ReadyServer s(5);
    Client c = s.cl();
    LayerRecord r;
    fill(r, k.eflags);
    // The precision follows kHigh: 64 for the geometry and geography cases, 32 for the binary one,
    // which is a basic layer.
    KxCoordRefSetPrecision(r.layer.coordref, k.eflags & kHigh ? 64 : 32);
    ASSERT_EQ(0, vyr::client::layer_create(c, r.layer, 0, 0)) << fake_be_call_log();
    const std::string log = fake_be_call_log();
    // The storage and alteration calls mark the two ends of the stretch of log in which the second
    // read has to happen. The order is asserted first, because the length of the substring below
    // is computed from both positions.
    const size_t storage = log.find("DB_layer_create_tables 7"), alter = log.find("DB_layer_alter_user_table 7");
    ASSERT_TRUE(storage != std::string::npos && alter != std::string::npos && storage < alter) << log;
    // Reads before the storage step or after the alteration don't count. One read in this stretch
    // shows that the cached record was replaced in time for the alteration to build on it.
    EXPECT_EQ(k.reread ? 1u : 0u, count_layer_calls(log.substr(storage, alter - storage), "registration_get_by_parts"))
        << log;
    DB_REGINFO reg{};
    ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &reg));
    // The layer flag is expected for all three storage kinds; the row-id column is checked below
    // just for those whose storage step wrote it.
    EXPECT_EQ(DB_REG_LAYER, reg.object_flags & DB_REG_LAYER);
    if (k.reread) {
      EXPECT_EQ(0, MUB_wstrcasecmp(u"OBJECTID", reg.rowid_column)) << "the column the storage set up";
      EXPECT_EQ(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED,
                reg.object_flags & (DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED));
    }
  }
}

// A layer made or dropped on a multiversioned table with a view makes the view again
// after the registration's write; where the back-end writes the view's name itself, on
// the drop and on the make, the connection may read the registration in between. The view
// is still the table's afterwards.
TEST_F(LayerRequests, LayerChangeKeepsTheViewOfAVersionedTable) {
  // The flags of a table that can have such a view: multiversioned, with a managed row-id column.
  // The delete case adds DB_REG_LAYER because its table already carries a layer.
  constexpr int32_t kVersioned = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_MULTIVERSION;
  struct Case {
    const char* name;
    int32_t flags;  // of the registration before the request
    std::function<int32_t(Client&)> request;
  } cases[] = {
      {"create", kVersioned,
       [](Client& c) {
         LayerRecord r;
         fill(r);
         return vyr::client::layer_create(c, r.layer, 0, 0);
       }},
      {"delete", kVersioned | DB_REG_LAYER,
       [](Client& c) { return vyr::client::layer_delete(c, u"vyr_user.parcels", u"shape", 1); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // The case's flags go into the middle field of the registry row, which makes the table
    // versioned before the connection first reads it.
    fake_be_set("registry_rows", ("12/" + std::to_string(k.flags) + "/vyr_user.parcels").c_str());
    fake_be_set("view_name_in_registry", "1");
    ReadyServer s(5);
    Client c = s.cl();
    // The view is made through the connection itself, so the registration it holds names
    // parcels_mv before the layer request starts.
    ASSERT_EQ(0, vyr::client::table_create_imv_view(c, u"vyr_user.parcels", u"parcels_mv"));
    fake_be_set("registry_stamp_at_view_make", "2");  // the registry moved since the last read
    // Drops the calls of the setup, so that the view creation looked for below can only be the one
    // made by the layer request.
    fake_be_clear_calls();
    ASSERT_EQ(0, k.request(c)) << fake_be_call_log();
    // The old view has to go before the new one is made under the same name.
    ASSERT_TRUE(in_order(fake_be_call_log(), {"DB_registered_table_delete_imv_view", "DB_registered_table_create_imv_view"}));
    // The moved registry is meant for the layer request alone; the checks that follow run against
    // a registry that stands still.
    fake_be_unset("registry_stamp_at_view_make");
    // Lets the fake recognise parcels_mv as a view of this table. Deleting it by its own name then
    // succeeds, and the table afterwards answers that it has no view, so the link between the two
    // had survived the layer change.
    fake_be_set("mv_view_of", "vyr_user.parcels");
    EXPECT_EQ(0, vyr::client::table_delete(c, u"parcels_mv", 1)) << fake_be_call_log();
    EXPECT_EQ(QO_VIEW_NOEXIST, vyr::client::table_delete_imv_view(c, u"vyr_user.parcels"));
  }
}

// What each failing storage step leaves behind: nothing (a layer id given back leaves a
// gap: the shared state keeps no returned ids).
TEST_F(LayerRequests, CreateUndoesEveryFailedStep) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t rc;
    // Which undo calls are expected. A failed grant comes before the storage tables, so there is
    // nothing to drop; a failure in making the tables still drops them, because the step had
    // begun. The definition was inserted earlier in all of these cases, so its delete is always
    // tried.
    bool drops_tables, deletes_definition;
  } cases[] = {
      {"grant fails", {{"DB_layer_grant_vyr_privileges", "-51"}}, QO_DB_IO_ERROR, false, true},
      {"storage tables fail", {{"DB_layer_create_tables", "-51"}}, QO_DB_IO_ERROR, true, true},
      {"grant fails and the definition stays",
       {{"DB_layer_grant_vyr_privileges", "-51"}, {"DB_sp_layers_def_delete", "-51"}},
       QO_DB_IO_ERROR, false, true},
      {"commit fails", {{"DB_trans_updt_commit", "-51"}}, QO_DB_IO_ERROR, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    LayerRecord r;
    fill(r);
    // The answer is the code of the step that failed first. In the case where the definition
    // delete fails too, that second failure doesn't replace it.
    EXPECT_EQ(k.rc, vyr::client::layer_create(c, r.layer, 0, 0));
    EXPECT_EQ(k.drops_tables, called("DB_layer_drop_tables 7"));
    EXPECT_EQ(k.deletes_definition, called("DB_sp_layers_def_delete 7"));
    EXPECT_TRUE(called("DB_trans_updt_rollback"));
    // Registration waits for the commit, so no registry row can name a layer whose creation was
    // undone.
    EXPECT_FALSE(called("DB_sp_registry_def_insert"));
  }
}

TEST_F(LayerRequests, CreateAnswersAFailedRegistrationAndRemovesTheLayer) {
  // This step runs after the commit, when the layer is already permanent, so it can't be undone by
  // a rollback.
  fake_be_set("DB_sp_registry_def_insert", "-51");
  ReadyServer s(5);
  Client c = s.cl();
  LayerRecord r;
  fill(r);
  EXPECT_EQ(QO_DB_IO_ERROR, vyr::client::layer_create(c, r.layer, 0, 0));
  // The layer is taken away by a delete of its own after the commit. The caller still gets the
  // code of the registration failure, not the result of that clean-up.
  EXPECT_TRUE(in_order(fake_be_call_log(), {"DB_trans_updt_commit", "DB_sp_registry_def_insert",
                                            "DB_sp_layers_def_delete 1"}));
}

// In layer_delete mode 1 removes the layer and mode 0 empties it. Both go through the same owner
// check, which an administrator passes and which ignores the case of the name: VYR_USER owns what
// vyr_user owns.
TEST_F(LayerRequests, DeleteAndTruncateCheckTheOwnerBeforeAnyStep) {
  struct Case {
    const char* name;
    int32_t mode;
    const char* owner;
    const char* admin;
    int32_t rc;
  } cases[] = {
      {"delete, another owner", 1, "gis", "0", QO_NO_PERMISSIONS},
      {"truncate, another owner", 0, "gis", "0", QO_NO_PERMISSIONS},
      {"delete, another owner, administrator", 1, "gis", "1", 0},
      {"truncate, owner in another case", 0, "VYR_USER", "0", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("layer_owner", k.owner);
    fake_be_set("admin", k.admin);
    fake_be_set("layer_eflags", std::to_string(kBinary).c_str());
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, vyr::client::layer_delete(c, u"parcels", u"shape", k.mode));
    // A refusal has to come before the lock as well as before the data steps, so a user without
    // rights can't block others even briefly.
    if (k.rc != 0) {
      EXPECT_FALSE(called("layer_lock_add"));
      EXPECT_FALSE(called("DB_layer_truncate"));
      EXPECT_FALSE(called("DB_layer_drop_tables"));
    }
    expect_locks_released(1);
  }
}

TEST_F(LayerRequests, DeleteGoesOnPastMissingObjectsAndReturnsTheIdOnlyForAGoneDefinition) {
  struct Case {
    const char* name;
    // Several steps can fail in one case. The missing column table and the missing index are
    // passed over, while a definition that can't be deleted decides the answer.
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t rc;
  } cases[] = {
      {"column table missing, index missing: warnings",
       {{"DB_layer_null_spatial_column", "-37"}, {"DB_layer_disable_attr_indices", "-64"}}, 0},
      {"definition already gone", {{"DB_sp_layers_def_delete", "-20"}}, QO_LAYER_NOEXIST},
      {"definition delete fails", {{"DB_sp_layers_def_delete", "-51"}}, QO_DB_IO_ERROR},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("layer_eflags", std::to_string(kBinary).c_str());
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    EXPECT_EQ(k.rc, vyr::client::layer_delete(c, u"parcels", u"shape", 1));
    // The whole sequence is expected in every case, including those where the last step fails,
    // since the definition goes last. Until then the layer can still be looked up by the steps
    // that need it.
    EXPECT_TRUE(in_order(fake_be_call_log(), {"DB_layer_drop_user_trigger 1", "DB_layer_null_spatial_column 1",
                                              "DB_layer_disable_attr_indices 1", "DB_layer_drop_tables 1",
                                              "table_touch 0", "DB_sp_layers_def_delete 1"}));
    // Only a delete that removed the definition is committed; the other two cases end without a
    // commit but still give the lock back.
    EXPECT_EQ(k.rc == 0, called("DB_trans_updt_commit"));
    expect_locks_released(1);
  }
}

// Truncation runs under the whole-layer update lock and keeps the layer's definition, so the
// emptied layer stays usable under the same id.
TEST_F(LayerRequests, TruncateRestartsFeatureIdsAtTheMinimum) {
  fake_be_set("layer_eflags", std::to_string(kBinary).c_str());
  fake_be_set("layer_minimum_id", "100");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, vyr::client::layer_delete(c, u"parcels", u"shape", 0));
  EXPECT_TRUE(in_order(fake_be_call_log(),
                       {"layer_lock_add 1 1", "DB_layer_truncate 1", "layer_lock_delete 1"}));
  EXPECT_FALSE(called("DB_sp_layers_def_delete"));
}

// Views built on views: a cycle in the catalogue ends the walk, each view layer goes once.
TEST_F(LayerRequests, ViewLayerWalkEndsOnACycle) {
  fake_be_set("layer_eflags", std::to_string(kBinary).c_str());
  // Each pair is a layer and a view layer built on it. From layer 1 the walk reaches 2, then 3; 3
  // leads back to 2, already visited, and to 1, where it started. Without a record of visited
  // layers it would never end.
  fake_be_set("view_layers", "1:2,2:3,3:2,3:1");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, vyr::client::layer_delete(c, u"parcels", u"shape", 1));
  std::string log = fake_be_call_log();
  EXPECT_EQ(1u, count_layer_calls(log, "DB_layer_drop_views 2"));
  EXPECT_EQ(1u, count_layer_calls(log, "DB_layer_drop_views 3"));
  // Layer 1 is the one being deleted, so it must not be handled as one of its own views when the
  // cycle leads back to it.
  EXPECT_EQ(0u, count_layer_calls(log, "DB_layer_drop_views 1"));
}

// The fake holds the layer's present flags and the request carries the new ones; the refusal
// depends on the difference between them. The owner is checked before locking, the changes
// themselves only under the lock.
TEST_F(LayerRequests, AlterRefusalsReleaseTheLock) {
  struct Case {
    const char* name;
    int32_t dbms;
    int32_t current_eflags, new_eflags;
    double gsize1;
    const char* owner;
    int32_t rc;
    // The other user's layer is the one case refused without a lock. Comparing flags needs the
    // lock, since another connection could otherwise alter the layer between the read and the
    // decision.
    bool locked;  // the refusal came after the lock was taken
  } cases[] = {
      {"storage kind changed", 11, kGeometryType | kHigh, kBinary | kHigh, 0, "vyr_user", QO_STORAGE_CHANGE_REFUSED, true},
      {"z values added", 11, kGeometryType | kHigh, kGeometryType | kHigh | 0x10000, 0, "vyr_user",
       QO_SHAPE_KINDS_FIXED, true},
      {"grid on an index the DBMS keeps", 11, kGeometryType | kHigh, kGeometryType | kHigh, 100, "vyr_user",
       QO_INVALID_SPATIAL_INDEX, true},
      {"shape kinds on a DBMS that keeps them", 8, kBinary | kHigh | 0x3, kBinary | kHigh | 0x1, 0, "vyr_user",
       QO_SHAPE_KINDS_FIXED, true},
      {"annotation removed from a layer that may not lose 0x400000", 11, kGeometryType | kHigh | 0x400000,
       kGeometryType | kHigh, 0, "vyr_user", QO_STORAGE_CHANGE_REFUSED, true},
      {"another user's layer", 11, kGeometryType | kHigh, kGeometryType | kHigh | 0x100000, 0, "gis",
       QO_NO_PERMISSIONS, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("dbms_id", std::to_string(k.dbms).c_str());
    fake_be_set("layer_eflags", std::to_string(k.current_eflags).c_str());
    fake_be_set("layer_owner", k.owner);
    ReadyServer s(5);
    Client c = s.cl();
    LayerRecord r;
    fill(r, k.new_eflags);
    r.layer.gsize1 = k.gsize1;
    EXPECT_EQ(k.rc, vyr::client::layer_alter(c, r.layer));
    EXPECT_EQ(k.locked, called("layer_lock_add 1 1"));
    // No definition update, no feature removal and no commit: a refused change leaves the layer as
    // it was.
    EXPECT_FALSE(called("DB_sp_layers_def_update"));
    EXPECT_FALSE(called("DB_layer_delete_feat_by_entity"));
    EXPECT_FALSE(called("DB_trans_updt_commit"));
    expect_locks_released(1);
  }
}

// The difference between stored and requested flags picks the step. Adding 0x100000 starts
// load-only mode and dropping it ends that mode; dropping shape kind 0x4 while keeping 0x1 deletes
// the features of kind 4 alone.
TEST_F(LayerRequests, AlterSwitchesLoadOnlyAndBackAndRemovesShapeKinds) {
  struct Case {
    const char* name;
    int32_t current_eflags, new_eflags;
    const char* call;
  } cases[] = {
      {"to load-only", kGeometryType | kHigh, kGeometryType | kHigh | 0x100000, "DB_layer_set_load_only_mode 1"},
      {"back to normal", kGeometryType | kHigh | 0x100000 | 0x40000000, kGeometryType | kHigh,
       "DB_layer_set_normal_io_mode 1"},
      {"lines removed", kGeometryType | kHigh | 0x1 | 0x4, kGeometryType | kHigh | 0x1,
       "DB_layer_delete_feat_by_entity 1 4"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("layer_eflags", std::to_string(k.current_eflags).c_str());
    ReadyServer s(5);
    Client c = s.cl();
    LayerRecord r;
    fill(r, k.new_eflags);
    // Marks the layer as having no grid index, so that no index is rebuilt and the mode or shape
    // change stands alone.
    r.layer.gsize1 = -2;
    ASSERT_EQ(0, vyr::client::layer_alter(c, r.layer));
    // The definition is updated after the step it describes and in the same commit, and the lock
    // is given back last, so other connections can't change the layer while the two disagree.
    EXPECT_TRUE(in_order(fake_be_call_log(), {"layer_lock_add 1 1", k.call, "DB_sp_layers_def_update",
                                              "DB_trans_updt_commit", "layer_lock_delete 1"}));
    expect_locks_released(1);
  }
}

// A grid-indexed layer altered on SQL Server: grid sizes the client leaves at 0 are
// proposed by the back-end, and the index is built again with new sizes, both through a
// stream of the connection.
TEST_F(LayerRequests, AlterProposesGridSizesAndRebuildsTheGridIndex) {
  struct Case {
    const char* name;
    // A first grid size of 0 asks the back-end for a proposal; 50 is taken as given. Both differ
    // from the stored index, so both rebuild it.
    double gsize1;
    bool proposed;
  } cases[] = {
      {"sizes proposed", 0, true},
      {"sizes given", 50, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("dbms_id", std::to_string(VYR_DBMS_SQLSERVER).c_str());
    fake_be_set("layer_eflags", std::to_string(kBinary | kHigh).c_str());
    ReadyServer s(5);
    Client c = s.cl();
    LayerRecord r;
    fill(r, kBinary | kHigh);
    r.layer.gsize1 = k.gsize1;
    ASSERT_EQ(0, vyr::client::layer_alter(c, r.layer));
    const std::string log = fake_be_call_log();
    EXPECT_EQ(k.proposed, log.find("DB_layer_calculate_grid_sizes") != std::string::npos) << log;
    // The index is generated and enabled before the definition with the new sizes is written, and
    // all of it happens before the commit and under the lock.
    EXPECT_TRUE(in_order(log, {"layer_lock_add 1 1", "DB_layer_generate_spix 1", "DB_layer_enable_spix_indices 1",
                               "DB_sp_layers_def_update", "DB_trans_updt_commit", "layer_lock_delete 1"}));
    expect_locks_released(1);
  }
}

TEST_F(LayerRequests, LookupRepliesFollowTheClientRelease) {
  struct Case {
    int32_t release;
    // Releases below 89312 receive this id in 32 bits, unsigned: 4294967295 still passes and
    // 4294967296 is refused instead of being cut off. It is text because the fake's settings are.
    const char* minimum_id;
    int32_t rc;
  } cases[] = {
      {89311, "4294967296", QO_VALUE_TOO_LARGE_FOR_CLIENT},
      {89311, "4294967295", 0},
      {89312, "4294967296", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.release) + " " + k.minimum_id);
    SetUp();
    fake_be_set("layer_minimum_id", k.minimum_id);
    fake_be_set("layer_id", "12");
    ReadyServer s(5);
    Client c = s.cl();
    // The release belongs to the connection and has to be set before the lookups, whose replies
    // are shaped by it.
    ASSERT_EQ(0, c.client_release_set(k.release));
    LayerRecord by_id, by_name;
    EXPECT_EQ(k.rc, vyr::client::layer_get_info_by_id(c, 12, &by_id));
    EXPECT_EQ(k.rc, vyr::client::layer_get_info_by_name(c, u"parcels", u" ", &by_name));
    if (k.rc == 0) {
      EXPECT_EQ(12, by_id.layer.layer_id);
      EXPECT_EQ(std::u16string(u"parcels"), std::u16string(by_name.layer.table_name));
      EXPECT_EQ(std::strtoll(k.minimum_id, nullptr, 10), by_name.layer.minimum_id);
    }
    // A column of one blank looks the layer up by table alone.
    EXPECT_TRUE(called("DB_layer_get_info_by_table_name parcels \n") || called("DB_layer_get_info_by_table_name parcels "));
    // Two blanks after the table name would mean that the blank column had been passed on to the
    // back-end as a name.
    EXPECT_FALSE(called("DB_layer_get_info_by_table_name parcels  "));
  }
}

TEST_F(LayerRequests, ListSkipsUnreadableAndHiddenRowsAndDiscoversOnlyWhenWritable) {
  struct Case {
    const char* name;
    // The number of layers the back-end reports, which may be higher than the rows that can be
    // read. A gap that the hidden rows don't explain, such as 3 layers against rows a and b, is
    // what starts the discovery.
    const char* count;
    const char* rows;
    const char* discovered;
    const char* readonly;
    std::vector<std::u16string> tables;
  } cases[] = {
      {"no layers", "0", "", "0", "0", {}},
      {"three of five readable", "5", "a,hidden,b,hidden,c", "0", "0", {u"a", u"b", u"c"}},
      {"an unlisted spatial table becomes a layer", "3", "a,b", "1", "0", {u"a", u"b", u"found0"}},
      {"read-only: listed, nothing created", "3", "a,b", "1", "1", {u"a", u"b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    fake_be_set("layer_count", k.count);
    fake_be_set("layer_rows", k.rows);
    fake_be_set("discovered", k.discovered);
    // The discovered table belongs to the connected user, so its registration as a layer isn't
    // stopped by ownership.
    fake_be_set("discovered_owner", "vyr_user");
    fake_be_set("readonly", k.readonly);
    StartParams p;
    p.refusal_code = kLayerRefusal;
    ReadyServer s(5, p);
    Client c = s.cl();
    std::vector<std::unique_ptr<LayerRecord>> list;
    ASSERT_EQ(0, vyr::client::layer_get_list(c, &list));
    std::vector<std::u16string> got;
    for (auto& l : list) got.emplace_back(l->layer.table_name);
    EXPECT_EQ(k.tables, got);
    // Registration needs both a table to be found and a writable connection; the last case finds
    // one on a read-only connection and leaves it alone.
    EXPECT_EQ(k.readonly[0] == '0' && k.discovered[0] != '0', called("DB_layer_register_spatial_table"));
    // Discovery is expected when there are layers, the connection can write and no row was hidden.
    // With a,hidden,b,hidden,c all 5 layers are accounted for, so the search is skipped.
    EXPECT_EQ(k.count[0] != '0' && k.readonly[0] == '0' && std::string(k.rows).find("hidden") == std::string::npos,
              called("DB_layer_discover_spatial_tables"));
  }
}

TEST_F(LayerRequests, StatisticsRepliesAndRefusals) {
  struct Case {
    const char* name;
    int32_t release;
    const char* total;
    const char* simple_lines;
    const char* date;  // what the back-end's statistics carry
    double gsize1;
    // The two requests answer independently: a total too large for an old client refuses the
    // statistics, yet the index statistics of the same layer still succeed.
    int32_t stats_rc, si_rc;
    int64_t date_seen;
  } cases[] = {
      {"grid index, small counts", 89312, "3", "0", "0", 100, 0, 0, 1700000000},
      {"an old client and a count above 32 bits", 89311, "3000000000", "0", "0", 100, QO_VALUE_TOO_LARGE_FOR_CLIENT,
       0, 0},
      {"an old client and simple lines above 32 bits", 89311, "3", "3000000000", "0", 100,
       QO_VALUE_TOO_LARGE_FOR_CLIENT, 0, 0},
      {"a date of its own is kept", 89311, "3", "0", "1600000000", 100, 0, 0, 1600000000},
      {"no grid index", 89312, "3", "0", "0", -2, 0, QO_REDUCED_BUILD, 1700000000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // The large totals are 3000000000, which an old client is refused although the number is below
    // 2^32. The limit for these counts is thus lower than for a layer's minimum id, which passes
    // up to 4294967295.
    fake_be_set("stats_total", k.total);
    fake_be_set("stats_simple_lines", k.simple_lines);
    fake_be_set("stats_date", k.date);
    fake_be_set("layer_cdate", "1700000000");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(k.release));
    DB_LAYER_STATS st{};
    EXPECT_EQ(k.stats_rc, vyr::client::layer_get_stats(c, u"parcels", u"shape", &st));
    if (k.stats_rc == 0) {
      EXPECT_EQ(std::strtoll(k.total, nullptr, 10), st.total_count);
      EXPECT_EQ(k.date_seen, st.stats_date) << "a date of 0 gives the layer's creation date";
    }
    // The grid index's counts are read on the connection's instance.
    fake_be_set("layer_gsize1", k.gsize1 > 0 ? std::to_string(int64_t(k.gsize1)).c_str() : "-2");
    QO_SI_STATS si{};
    EXPECT_EQ(k.si_rc, vyr::client::layer_get_spatial_index_stats(c, u"parcels", u"shape", &si));
    // Without a grid index the request is refused before the back-end is asked for index
    // statistics.
    EXPECT_EQ(k.si_rc == 0, fake_be_call_log().find("DB_layer_sp_stats") != std::string::npos);
    if (k.si_rc == 0) {
      EXPECT_EQ(1, si.levels);
      EXPECT_EQ(4, si.level[0][0]);
    }
  }
}

TEST_F(LayerRequests, TimeLastModifiedIsTheLatestOfAllLayers) {
  ReadyServer s(5);
  Client c = s.cl();
  // Starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t t = 1;
  ASSERT_EQ(0, vyr::client::layer_time_last_modified(c, &t));
  EXPECT_EQ(0u, t);  // no layer ids handed out
}

}  // namespace
