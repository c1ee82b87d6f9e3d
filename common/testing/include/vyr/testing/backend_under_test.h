// One back-end as the conformance suite (vyr/testing/backend_conformance.h) drives it:
// a back-end's test bed implements it and defines make_backend_under_test().
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/testing/backend_manifest.h"

namespace vyr::testing {

// One back-end, on a fresh instance with the engine's tables and functions for each test.
class BackendUnderTest {
 public:
  virtual ~BackendUnderTest() = default;
  // Makes the instance; false (with the reason) when the DBMS is not there.
  virtual bool SetUp(std::string* why) = 0;
  // A new connection of the admin that knows the engine's tables are there, with the
  // built-in server settings and a layer cache of 10 layers (an empty layers table's);
  // the back-end under test owns it until Disconnect.
  virtual DB_INSTANCE* Connect() = 0;
  // A connection of editor1 under the given connection id, log files not yet enabled,
  // with neither standalone nor session log-file tables.
  virtual DB_INSTANCE* ConnectEditor(int32_t vyr_id) = 0;
  virtual void DisconnectAll() = 0;
  // The exports the back-end answers without the DBMS (its manifest).
  virtual const std::set<std::string>& unsupported() const = 0;
  // Rows of one of the engine's lock or process tables ("process_information",
  // "layer_locks", "state_locks", "table_locks", "object_locks"), of one connection id
  // or (with -1) of all.
  virtual int64_t CountRows(const std::string& table, int32_t vyr_id) = 0;
};

using BackendFactory = std::unique_ptr<BackendUnderTest> (*)();
// Defined by the back-end's test bed.
std::unique_ptr<BackendUnderTest> make_backend_under_test();

// Skips the case when the back-end's manifest lists one of the exports it needs.
#define VYR_CONFORMANCE_NEEDS(...)                                                                   \
  do {                                                                                               \
    const std::string vyr_missing = ::vyr::testing::first_unsupported(be_->unsupported(), {__VA_ARGS__}); \
    if (!vyr_missing.empty()) GTEST_SKIP() << ::vyr::testing::unsupported_message(vyr_missing); \
  } while (0)

}  // namespace vyr::testing
