// The moment of a difference comparison: names checked before any lock, locks in order,
// the clock read under them, the release run whatever happened, the first failure kept.
#include "vyr/common/archive_moment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_services.h"
#include "vyr/errors.h"

namespace archive_moment_test {

// Records each step; a step named in `fail` answers its code (a lock by its table's name).
class Steps final : public vyr::common::ArchiveMomentSteps {
 public:
  Steps(DB_INSTANCE* inst, std::string fail, int code) : inst_(inst), fail_(std::move(fail)), code_(code) {}
  std::vector<std::string> seen;
  bool pairs = false;

  int may_start() override { return step("start"); }
  int target(const VYRWCHAR* table, std::vector<std::u16string>* names) override {
    // A pair: a table locked through a lock table of its own first.
    if (pairs) names->push_back(u"gis." + std::u16string(table) + u"_lock");
    names->push_back(u"gis." + std::u16string(table));
    return step("target " + fake::narrow(table));
  }
  int begin() override { return step("begin"); }
  int lock(const std::u16string& name) override {
    const int rc = step("lock " + fake::narrow(name.c_str()));
    // The failing step leaves its error on the connection; later steps must not win it.
    if (rc) inst_->common.xerr.dbms_code = 54;
    return rc;
  }
  int clock(double* moment) override {
    *moment = 2461000.25;
    return step("clock");
  }
  int release() override {
    inst_->common.xerr.dbms_code = 99;
    return step("release");
  }

 private:
  int step(const std::string& what) {
    seen.push_back(what);
    return what == fail_ ? code_ : 0;
  }
  DB_INSTANCE* inst_;
  std::string fail_;
  int code_;
};

TEST(ArchiveMoment, LocksHoldWhileTheClockIsReadAndTheFirstFailureWins) {
  const std::vector<std::string> all = {"start",           "target parcels", "target roads", "begin",
                                        "lock gis.parcels", "lock gis.roads", "clock",        "release"};
  struct Case {
    std::string fail;
    int code, rc;
    size_t steps;   // how many of `all` run
    bool released;  // the release runs after a cut list
    double moment;
    int32_t dbms_code;  // what the connection's error keeps
  };
  const Case cases[] = {
      {"", 0, 0, 8, false, 2461000.25, 99},
      {"start", QO_TRANS_IN_PROGRESS, QO_TRANS_IN_PROGRESS, 1, false, 0, 0},
      {"target roads", QO_NOT_ARCHIVED, QO_NOT_ARCHIVED, 3, false, 0, 0},
      {"begin", QO_DB_IO_ERROR, QO_DB_IO_ERROR, 4, false, 0, 0},
      {"lock gis.parcels", QO_DB_IO_ERROR, QO_DB_IO_ERROR, 5, true, 0, 54},
      {"lock gis.roads", QO_LOCK_CONFLICT, QO_LOCK_CONFLICT, 6, true, 0, 54},
      {"clock", QO_DB_IO_ERROR, QO_DB_IO_ERROR, 8, false, 0, 0},
      {"release", QO_DB_IO_ERROR, QO_DB_IO_ERROR, 8, false, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    fake::FakeConnection conn;
    Steps steps(&conn.instance, c.fail, c.code);
    const VYRWCHAR* tables[] = {u"parcels", u"roads"};
    double moment = -1;
    EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, 2, tables, &moment, steps), c.rc);
    std::vector<std::string> expected(all.begin(), all.begin() + long(c.steps));
    if (c.released) expected.push_back("release");
    EXPECT_EQ(steps.seen, expected);
    EXPECT_EQ(moment, c.moment);
    EXPECT_EQ(conn.instance.common.xerr.dbms_code, c.dbms_code);
  }
}

TEST(ArchiveMoment, EveryNameOfATableIsLockedInTheOrderGiven) {
  for (const std::string fail : {"", "lock gis.parcels"}) {
    SCOPED_TRACE(fail);
    fake::FakeConnection conn;
    Steps steps(&conn.instance, fail, QO_LOCK_CONFLICT);
    steps.pairs = true;
    const VYRWCHAR* tables[] = {u"parcels", u"roads"};
    double moment = -1;
    EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, 2, tables, &moment, steps),
              fail.empty() ? 0 : QO_LOCK_CONFLICT);
    std::vector<std::string> expected = {"start", "target parcels", "target roads", "begin", "lock gis.parcels_lock",
                                         "lock gis.parcels"};
    if (fail.empty()) expected.insert(expected.end(), {"lock gis.roads_lock", "lock gis.roads", "clock"});
    expected.push_back("release");
    EXPECT_EQ(steps.seen, expected);
    EXPECT_EQ(moment, fail.empty() ? 2461000.25 : 0);
  }
}

TEST(ArchiveMoment, MissingArgumentsRunNoStep) {
  fake::FakeConnection conn;
  Steps steps(&conn.instance, "", 0);
  const VYRWCHAR* tables[] = {u"parcels", nullptr};
  double moment = -1;
  EXPECT_EQ(vyr::common::db_archive_differences_moment(nullptr, 0, nullptr, &moment, steps), QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, 0, nullptr, nullptr, steps),
            QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, 1, nullptr, &moment, steps),
            QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, -1, nullptr, &moment, steps),
            QO_INVALID_POINTER);
  EXPECT_EQ(moment, -1) << "a refused call leaves the moment as it was";
  EXPECT_TRUE(steps.seen.empty());
  // A missing name among the tables: refused before the first lock.
  EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, 2, tables, &moment, steps), QO_INVALID_POINTER);
  EXPECT_EQ(steps.seen, (std::vector<std::string>{"start", "target parcels"}));
  EXPECT_EQ(moment, 0);
  // No tables: the clock alone, still under a begin and a release.
  steps.seen.clear();
  EXPECT_EQ(vyr::common::db_archive_differences_moment(&conn.instance, 0, nullptr, &moment, steps), 0);
  EXPECT_EQ(steps.seen, (std::vector<std::string>{"start", "begin", "clock", "release"}));
  EXPECT_EQ(moment, 2461000.25);
}

}  // namespace archive_moment_test
