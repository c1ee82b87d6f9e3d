// The shared-state manager's figures on SQL Server through the build's store: one new id
// of each object type a server asks for (registrations, layers, states, versions), the
// counts and largest ids of the engine's tables, and the DEFAULT version's state. A
// store that answered none of them left every registration, layer and version made
// through a server without an id.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/version_rows.h"
#include "shared_state/mss_sm_store.h"

namespace {

using msstest::Scripted;
using vyr::sqlserver::SqlServerSharedStateStore;

class MssSharedNumbers : public Scripted {
 protected:
  SqlServerSharedStateStore store_;
};

TEST_F(MssSharedNumbers, NewIdsComeFromTheObjectIdGeneratorByType) {
  open_ready();
  // The object types of the generator: layers 5, registrations 6, raster columns 7,
  // states 8, versions 9, metadata 10, locators 11.
  const struct {
    int32_t type;
    const char* id;
  } cases[] = {{5, "3"}, {6, "12"}, {7, "2"}, {8, "4000000000"}, {9, "5"}, {10, "6"}, {11, "7"}};
  for (const auto& k : cases) {
    odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
    odbc_.binds({std::to_string(k.type), "1", "<out>"});  // one id of the type
    odbc_.output(3, k.id);
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    int64_t id = 0;
    ASSERT_EQ(store_.object_id_get(inst_, k.type, &id), 0);
    EXPECT_EQ(std::to_string(id), k.id);
  }
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "1=" + std::to_string(cases[i].type) + ";2=1;3=<out>;") << "the type, one id";

  int64_t id = -1;
  EXPECT_EQ(store_.object_id_get(inst_, 4, &id), QO_INVALID_PARAM_VALUE) << "not an object type";
  EXPECT_EQ(id, 0);
  odbc_.expect("{call gisdb.vyr.VYR_get_primary_oid (?,?,?) }");
  odbc_.binds({"6", "1", "<out>"});
  odbc_.fail("42000", 2812, "Could not find stored procedure");
  EXPECT_NE(store_.object_id_get(inst_, 6, &id), 0) << "a generator that fails gives no id";
}

TEST_F(MssSharedNumbers, CountsAndLargestIdsOfTheEngineTables) {
  open_ready();
  odbc_.expect("select count(*) from gisdb.vyr.VYR_layers");
  odbc_.row({"4"});
  odbc_.expect("select count(*) from gisdb.vyr.VYR_state_locks");
  odbc_.row({"0"});
  odbc_.expect("select max(registration_id) from gisdb.vyr.VYR_table_registry");
  odbc_.row({"12"});
  odbc_.expect("select max(rastercolumn_id) from gisdb.vyr.VYR_raster_columns");
  odbc_.row({nullptr});
  int64_t n = -1;
  ASSERT_EQ(store_.row_count(inst_, vyr::sm::SM_COUNT_LAYERS, &n), 0);
  EXPECT_EQ(n, 4);
  ASSERT_EQ(store_.row_count(inst_, vyr::sm::SM_COUNT_STATE_LOCKS, &n), 0);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(store_.largest_id(inst_, vyr::sm::SM_LARGEST_REGISTRATION_ID, &n), 0);
  EXPECT_EQ(n, 12);
  ASSERT_EQ(store_.largest_id(inst_, vyr::sm::SM_LARGEST_RASTERCOLUMN_ID, &n), 0);
  EXPECT_EQ(n, 0) << "an empty table";
  EXPECT_EQ(store_.largest_id(inst_, static_cast<vyr::sm::SmLargestId>(3), &n), QO_INVALID_PARAM_VALUE);
}

TEST_F(MssSharedNumbers, DefaultStateIsTheAdministratorsDefaultVersions) {
  open_ready();
  const std::string read =
      "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
      "creation_time FROM gisdb.vyr.VYR_versions WITH (READCOMMITTED) WHERE owner = ? AND name = ?";
  odbc_.expect(read.c_str());
  odbc_.binds({"VYR", "DEFAULT"});
  msstest::version_columns(odbc_);
  odbc_.row({"DEFAULT", "VYR", "1", "1", "9", "Instance default version.", nullptr, nullptr, nullptr,
             "2026-01-01 10:00:00"});
  odbc_.expect(read.c_str());
  odbc_.binds({"VYR", "DEFAULT"});
  msstest::version_columns(odbc_);
  int64_t state = -1;
  ASSERT_EQ(store_.default_state_get(inst_, &state), 0);
  EXPECT_EQ(state, 9);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=VYR;2=DEFAULT;");
  EXPECT_EQ(store_.default_state_get(inst_, &state), QO_VERSION_NOEXIST);
  EXPECT_EQ(state, 0);
}

}  // namespace
