// The Altibase client's entry points: each of the client's ordinals fills one slot of the
// call table, and a loaded client leaves no slot the build calls empty.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "../ab_scripted_client.h"
#include "connection/ab_cli.h"
#include "vyr/errors.h"

namespace {

using vyr::altibase::AbCliLibrary;
using vyr::altibase::kAbCliEntries;
using vyr::altibase::kAbCliEntryCount;

TEST(AbClientLibrary, EveryOrdinalFillsItsOwnSlot) {
  const std::set<int> ordinals = {80, 87, 98, 95, 106, 109, 9, 45, 121, 120, 125, 12,
                                  112, 133, 72, 4, 86, 16, 85, 18, 108, 83, 43};
  std::set<int> seen;
  std::set<size_t> slots;
  std::set<std::string> names;
  for (size_t i = 0; i < kAbCliEntryCount; ++i) {
    seen.insert(kAbCliEntries[i].ordinal);
    slots.insert(kAbCliEntries[i].slot);
    names.insert(kAbCliEntries[i].name);
  }
  EXPECT_EQ(seen, ordinals);
  EXPECT_EQ(slots.size(), kAbCliEntryCount) << "two ordinals fill one slot";
  EXPECT_EQ(names.size(), kAbCliEntryCount);

  AbCliLibrary* lib = nullptr;
  std::string why;
  ASSERT_EQ(vyr::altibase::db_cli_library_load(vyr::odbc::ScriptedOdbc::altibase_client(), &lib, &why), 0) << why;
  // Every slot but the connection-dead question, which the client has not.
  const size_t pointers = sizeof(LIGHT_CLI_CALLS) / sizeof(void*);
  for (size_t i = 0; i < pointers; ++i) {
    void* p = nullptr;
    std::memcpy(&p, reinterpret_cast<const char*>(&lib->calls) + i * sizeof(void*), sizeof p);
    if (i * sizeof(void*) == offsetof(LIGHT_CLI_CALLS, get_connect_attr))
      EXPECT_EQ(p, nullptr);
    else
      EXPECT_NE(p, nullptr) << "slot " << i;
  }
  vyr::altibase::db_cli_library_free(lib);
}

}  // namespace
