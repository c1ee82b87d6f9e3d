/*
 * Fills column definition arrays from the records a server hook hands out, with a fake server
 * standing behind the hook. The fixture wires the hook, its release and a policy that decides how
 * names match and which layer a shape column gets. Each test allocates the arrays before filling
 * them, then checks the answer and how often the records were given back. Records that were handed
 * out must be released once, whether or not every column was found.
 */
#include <vyr/common/column_def_arrays.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace {

using vyr::common::ColumnDefArrays;
using vyr::common::ColumnRecordsPolicy;
using vyr::common::db_column_defs_from_records;

// The server's side: the records of one table, or a code; what it was asked and whether
// the records came back.
struct Server {
  // The vector keeps ownership: the hook lends out its data pointer and the release only counts,
  // so nothing is freed there.
  std::vector<DB_COLUMN_REGINFO> records;
  int32_t code = 0;
  std::u16string asked;
  int released = 0;
};
// The release callback receives no context, unlike the hook, so it reaches the current fixture's
// server through this pointer.
Server* g_server = nullptr;

int32_t column_defs(void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  Server& s = *static_cast<Server*>(ctx);
  s.asked = table;
  // A failing hook returns before it sets the records or their count, which is why no release may
  // follow.
  if (s.code != 0) return s.code;
  *out = s.records.data();
  *count = int16_t(s.records.size());
  return 0;
}
void release(int16_t, DB_COLUMN_REGINFO*) { ++g_server->released; }

// Builds a zeroed record with only the fields these tests look at; the size is 4 whatever the
// type.
DB_COLUMN_REGINFO record(const char16_t* name, int32_t type, int32_t flags) {
  DB_COLUMN_REGINFO r{};
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, name);
  r.vyr_type = type;
  r.column_size = 4;
  r.object_flags = flags;
  return r;
}

class ColumnRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    g_server = &server_;
    hooks_.server_context = &server_;
    hooks_.column_defs_hook = column_defs;
    hooks_.column_defs_release = release;
    // The order here differs from the one the first test asks in, so copying records by position
    // would be noticed.
    server_.records = {record(u"OBJECTID", DB_CT_INTEGER, DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED),
                       record(u"SHAPE", DB_CT_SHAPE, DB_COLREG_NULLABLE), record(u"NAME", DB_CT_NSTRING, 0)};
    // Names match without regard to case; a shape column's layer is the one layer here.
    policy_.same_name = [](const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wequal_nocase(a, b); };
    // Notes which column a layer was asked for, so a test can also prove that none was.
    policy_.shape_layer = [this](const DB_COLUMN_REGINFO& r) {
      shape_asked_ = r.column_name;
      return layer_;
    };
  }
  // The pointer is cleared because it would otherwise outlive the server, a member of this
  // fixture.
  void TearDown() override {
    out_.release();
    g_server = nullptr;
  }

  Server server_;
  DB_INSTANCE_HOOKS hooks_{};
  ColumnRecordsPolicy policy_;
  ColumnDefArrays out_;
  // A recognisable non-null address that is only compared in these tests, never read as a layer.
  QO_LAYER* layer_ = reinterpret_cast<QO_LAYER*>(&server_);
  std::u16string shape_asked_;
};

TEST_F(ColumnRecords, EveryColumnAskedComesFromItsRecordInTheOrderAsked) {
  const VYRWCHAR* columns[] = {u"name", u"shape", u"objectid"};
  // The second argument asks for room for layers as well; with false the layer policy goes unused.
  ASSERT_EQ(out_.allocate(3, true), 0);
  DB_REGINFO reg{};
  reg.object_flags = DB_REG_ROWID_INT64;
  ASSERT_EQ(db_column_defs_from_records(hooks_, u"gis.parcels", &reg, 3, columns, policy_, &out_), 0);
  EXPECT_EQ(server_.asked, u"gis.parcels");
  EXPECT_EQ(server_.released, 1);
  EXPECT_EQ(std::u16string(out_.defs[0].name), u"NAME");
  EXPECT_EQ(out_.defs[0].type, DB_CT_NSTRING);
  // NAME carries no row-id flag and gets kind 3, even though the table itself is flagged for
  // 64-bit ids.
  EXPECT_EQ(out_.defs[0].rowid_kind, 3);
  EXPECT_EQ(out_.defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(out_.defs[1].nullable, 1);
  // The engine's 64-bit ids: the managed row-id column is kind 4.
  EXPECT_EQ(out_.defs[2].rowid_kind, 4);
  // Only the shape column asks for a layer.
  EXPECT_EQ(shape_asked_, u"SHAPE");
  EXPECT_EQ(out_.layers[0], nullptr);
  EXPECT_EQ(out_.layers[1], layer_);
  EXPECT_EQ(out_.layers[2], nullptr);
}

TEST_F(ColumnRecords, AColumnTheRecordsLackIsOneAndTheRecordsGoBack) {
  const VYRWCHAR* columns[] = {u"name", u"area", nullptr};
  ASSERT_EQ(out_.allocate(3, false), 0);
  EXPECT_EQ(db_column_defs_from_records(hooks_, u"parcels", nullptr, 3, columns, policy_, &out_), 1);
  // The missing "area" ends the call with 1, yet the records had been handed out and still have to
  // go back.
  EXPECT_EQ(server_.released, 1);
  // Without layers asked the policy is never asked for one.
  const VYRWCHAR* shape[] = {u"SHAPE"};
  EXPECT_EQ(db_column_defs_from_records(hooks_, u"parcels", nullptr, 1, shape, policy_, &out_), 0);
  EXPECT_TRUE(shape_asked_.empty());
  // The build's own name rule decides: an exact-case rule misses "name".
  policy_.same_name = [](const VYRWCHAR* a, const VYRWCHAR* b) { return std::u16string(a) == b; };
  EXPECT_EQ(db_column_defs_from_records(hooks_, u"parcels", nullptr, 1, columns, policy_, &out_), 1);
}

TEST_F(ColumnRecords, TheHooksCodeIsTheAnswerAndNoHookIsRefused) {
  const VYRWCHAR* columns[] = {u"name"};
  ASSERT_EQ(out_.allocate(1, false), 0);
  server_.code = QO_TABLE_NOREGISTERED;
  EXPECT_EQ(db_column_defs_from_records(hooks_, u"parcels", nullptr, 1, columns, policy_, &out_), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(server_.released, 0);
  // Without a hook there is nobody to ask, so the call is refused with its own code and not with
  // the one the server still holds.
  hooks_.column_defs_hook = nullptr;
  EXPECT_EQ(db_column_defs_from_records(hooks_, u"parcels", nullptr, 1, columns, policy_, &out_), QO_INVALID_POINTER);
}

}  // namespace
