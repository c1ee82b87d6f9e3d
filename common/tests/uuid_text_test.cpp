#include <vyr/common/uuid_text.h>

#include <gtest/gtest.h>
#include <vyr/core/uuid.h>
#include <vyr/errors.h>
#include "vyr/column_def.h"
#include "vyr/testing/scripted_cursor.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

struct Generator {
  MUB_UUID_GENERATOR* gen = nullptr;
  Generator() { EXPECT_EQ(MUB_UUID_create_generator(&gen), 0); }
  ~Generator() { MUB_UUID_free_generator(gen); }
};

bool looks_like_uuid(const std::u16string& t) {
  if (t.size() != 38 || t.front() != u'{' || t.back() != u'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash != (t[i] == u'-')) return false;
    if (!dash && !std::isxdigit(static_cast<int>(t[i]))) return false;
  }
  return true;
}

TEST(UuidText, EachCallGivesANewTextOf38Units) {
  Generator g;
  std::set<std::u16string> seen;
  for (int count : {1, 1, 5}) {  // more than one still yields only the first text
    VYRWCHAR out[48];
    ASSERT_EQ(db_uuid_generate_string(g.gen, count, nullptr, out), 0);
    std::u16string t(out);
    EXPECT_TRUE(looks_like_uuid(t)) << std::string(t.begin(), t.end());
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(UuidText, FailureLeavesTheBufferAlone) {
  VYRWCHAR out[48] = u"untouched";
  EXPECT_EQ(db_uuid_generate_string(nullptr, 1, nullptr, out), QO_INVALID_POINTER);
  EXPECT_EQ(std::u16string(out), u"untouched");
  Generator g;
  EXPECT_EQ(db_uuid_generate_string(g.gen, 0, nullptr, out), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(std::u16string(out), u"untouched");
}

const std::u16string kFill = u"UPDATE t SET uuid = $1 WHERE rowid = $2";

// The texts bound to marker 1: the script expected '' there, so each one is a fault
// that names it; a fault of any other marker (the row id) is returned as it is.
std::vector<std::string> uuids_bound(vyr::testing::CursorScript& script) {
  std::vector<std::string> out;
  for (const std::string& f : script.take_faults()) {
    const size_t at = f.find("marker 1: bound '");
    out.push_back(at == std::string::npos ? f : f.substr(at + 17, 38));
  }
  return out;
}

TEST(UuidFill, EachRowGetsItsOwnUuidThenTheCallersStep) {
  struct Case {
    int fail_step_at;  // the after-row call that fails (0: none)
    int execute_fails; // the row whose update fails (0: none)
    int want;
    size_t sent, steps;
  } cases[] = {
      {0, 0, 0, 3, 3},
      {2, 0, QO_DB_IO_ERROR, 2, 2},             // the caller's commit step ends the run
      {0, 2, QO_SQL_BUFFER_FULL, 2, 1},         // the cursor's failure, no step after it
  };
  const std::vector<int64_t> ids = {11, 12, 13};
  for (const Case& c : cases) {
    vyr::testing::CursorScript script;
    for (size_t i = 0; i < c.sent; ++i) {
      auto& st = script.expect(kFill).bind({u"", ids[i]});
      if (int(i) + 1 == c.execute_fails) st.fails(QO_SQL_BUFFER_FULL, "22001", 8, u"too long");
      else if (i == 1) st.no_rows();  // an update that touches no row goes on
    }
    auto cur = script.new_cursor();
    const vyr::common::CursorParam markers[] = {{DB_CT_STRING, 39}, {DB_CT_INT64, 8}};
    ASSERT_EQ(0, cur->prepareWithParams(nullptr, nullptr, kFill, markers));
    Generator g;
    size_t steps = 0;
    const auto step = [&] { return int(++steps) == c.fail_step_at ? QO_DB_IO_ERROR : 0; };
    EXPECT_EQ(c.want, vyr::common::db_uuid_fill_rows(*cur, ids, g.gen, step));
    EXPECT_EQ(c.steps, steps);
    const std::vector<std::string> bound = uuids_bound(script);
    ASSERT_EQ(c.sent, bound.size());
    std::set<std::string> distinct(bound.begin(), bound.end());
    EXPECT_EQ(c.sent, distinct.size());
    for (const std::string& t : bound) EXPECT_TRUE(looks_like_uuid(std::u16string(t.begin(), t.end()))) << t;
  }
}

TEST(UuidFill, TheGeneratorIsOwnedAndFreedByItsHolder) {
  vyr::common::UuidGenerator gen;
  EXPECT_EQ(nullptr, gen.get());
  ASSERT_EQ(0, gen.create());
  ASSERT_NE(nullptr, gen.get());
  VYRWCHAR out[48];
  EXPECT_EQ(0, db_uuid_generate_string(gen.get(), 1, nullptr, out));
  EXPECT_TRUE(looks_like_uuid(out));
}

}  // namespace
