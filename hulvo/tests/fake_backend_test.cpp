// The fake back-end's scripting layer, which every suite's checks rest on: queued answers
// before the settings, the call log with arguments, and the set-up model in settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "fake_backend.h"

namespace {

class FakeBackendScript : public ::testing::Test {
 protected:
  void SetUp() override { fake_be_reset(); }
  void TearDown() override {
    for (DB_INSTANCE* i : open_) DB_instance_close(i);
  }
  // An instance as the set-up opens it; the record is kept even when the open fails.
  int open(int32_t flag = 0) {
    DB_INSTANCE_HOOKS hooks{};
    hooks.admin_mode = 1;
    DB_INSTANCE* inst = nullptr;
    int rc = DB_instance_open(nullptr, u"vyr", u"vyrdb", u"vyr", u"pw", &hooks, flag, &inst, nullptr);
    if (inst) open_.push_back(inst);
    return rc;
  }
  DB_INSTANCE* last() { return open_.back(); }
  void close_all() {
    for (DB_INSTANCE* i : open_) DB_instance_close(i);
    open_.clear();
  }

  std::vector<DB_INSTANCE*> open_;
};

TEST_F(FakeBackendScript, QueuedAnswersComeFirstInOrderThenTheSetting) {
  ASSERT_EQ(open(), 0);
  fake_be_set_int("DB_instance_lock", QO_LOCK_CONFLICT);
  fake_be_queue("DB_instance_lock", QO_DB_IO_ERROR);
  fake_be_queue("DB_instance_lock", 0);
  fake_be_queue("DB_log_init", QO_FAILURE);  // another export's queue is its own
  EXPECT_EQ(DB_instance_lock(last()), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_instance_lock(last()), 0);
  EXPECT_EQ(DB_instance_lock(last()), QO_LOCK_CONFLICT);
  EXPECT_EQ(DB_instance_lock(last()), QO_LOCK_CONFLICT);
  EXPECT_EQ(DB_log_init(last()), QO_FAILURE);
  EXPECT_EQ(DB_log_init(last()), 0);
}

TEST_F(FakeBackendScript, ResetDropsQueuedAnswersSettingsAndCalls) {
  ASSERT_EQ(open(), 0);
  fake_be_queue("DB_instance_lock", QO_DB_IO_ERROR);
  fake_be_set_int("DB_log_init", QO_FAILURE);
  fake_be_reset();
  EXPECT_EQ(fake_be_call_log(), "");
  EXPECT_EQ(DB_instance_lock(last()), 0);
  EXPECT_EQ(DB_log_init(last()), 0);
  fake_be_clear_calls();
  EXPECT_EQ(fake_be_call_lines(), std::vector<std::string>{});
}

TEST_F(FakeBackendScript, EachCallIsOneLineWithItsArguments) {
  ASSERT_EQ(open(1), 0);
  EXPECT_EQ(DB_table_rename(last(), u"gis.parcels", u"gis.parcels_old"), 0);
  EXPECT_EQ(DB_instance_set_property(last(), u"QO_INSTALL_POSTGIS_KWX", u"FALSE"), 0);
  EXPECT_EQ(fake_be_call_lines(),
            (std::vector<std::string>{"DB_instance_open schema=vyr flag=1 admin=1 database=vyrdb server= locale=",
                                      "DB_table_rename gis.parcels gis.parcels_old",
                                      "DB_instance_set_property QO_INSTALL_POSTGIS_KWX=FALSE"}));
}

TEST_F(FakeBackendScript, OnlyInstancesOpenedAreCountedUntilClosed) {
  ASSERT_EQ(open(), 0);
  fake_be_queue("DB_instance_open", QO_DB_IO_ERROR);
  ASSERT_EQ(open(), QO_DB_IO_ERROR);
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(fake_be_text("open_instances"), "2");
  close_all();  // the failed one's close does not count
  EXPECT_EQ(fake_be_text("open_instances"), "0");
}

// The set-up's model: what a creator made exists until it is dropped; a programmed answer
// of the existence test overrides the model.
TEST_F(FakeBackendScript, SystemObjectsExistFromCreationToDrop) {
  ASSERT_EQ(open(), 0);
  DB_SYSTAB_STORAGE_CONFIG st{};
  EXPECT_EQ(DB_instance_dbtune_table_exists(last()), QO_TABLE_NOEXIST);
  fake_be_queue("DB_instance_dbtune_table_create", QO_DB_IO_ERROR);
  EXPECT_EQ(DB_instance_dbtune_table_create(last(), &st), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_instance_dbtune_table_exists(last()), QO_TABLE_NOEXIST);  // a failed creator made nothing
  EXPECT_EQ(DB_instance_dbtune_table_create(last(), &st), 0);
  EXPECT_EQ(DB_instance_dbtune_table_exists(last()), 0);
  fake_be_set_int("object.dbtune", QO_INVALID_COLUMN_TYPE);  // present in an older form
  EXPECT_EQ(DB_instance_dbtune_table_exists(last()), QO_INVALID_COLUMN_TYPE);
  fake_be_set_int("DB_instance_dbtune_table_exists", QO_DB_IO_ERROR);
  EXPECT_EQ(DB_instance_dbtune_table_exists(last()), QO_DB_IO_ERROR);
  fake_be_unset("DB_instance_dbtune_table_exists");
  EXPECT_EQ(DB_table_drop(last(), u"vyr.VYR_dbtune"), 0);
  EXPECT_EQ(DB_instance_dbtune_table_exists(last()), QO_TABLE_NOEXIST);
}

TEST_F(FakeBackendScript, ReleaseRowFollowsTheWriters) {
  ASSERT_EQ(open(), 0);
  RELEASE_RECORD r{};
  fake_be_set("release", "none");
  EXPECT_EQ(DB_instance_get_release(last(), &r), QO_RELEASE_TABLE_INVALID);
  RELEASE_RECORD written{};
  written.release = 103004;
  written.release_low = 93001;
  std::u16string desc = u"10.3.0.4";
  std::copy(desc.begin(), desc.end(), written.desc);
  DB_SYSTAB_STORAGE_CONFIG st{};
  ASSERT_EQ(DB_instance_release_table_create(last(), &written, &st), 0);
  ASSERT_EQ(DB_instance_get_release(last(), &r), 0);
  EXPECT_EQ(r.release, 103004);
  EXPECT_EQ(r.major, 10);
  EXPECT_EQ(r.minor, 3);
  EXPECT_EQ(r.bugfix, 4);
  EXPECT_EQ(std::u16string(r.desc), desc);
  written.release = 103006;
  ASSERT_EQ(DB_instance_update_release(last(), 0, &written), 0);
  ASSERT_EQ(DB_instance_get_release(last(), &r), 0);
  EXPECT_EQ(r.release, 103006);
}

}  // namespace
