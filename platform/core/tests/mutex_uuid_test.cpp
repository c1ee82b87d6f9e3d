#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vyr/core/mutex.h"
#include "vyr/core/uuid.h"
#include "vyr/errors.h"

namespace {

TEST(Mutex, SerialisesThreads) {
  MUB_MUTEX* m = nullptr;
  ASSERT_EQ(MUB_Mutex_Create(MUB_MUTEX_PROCESS, nullptr, &m), 0);
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(MUB_Mutex_Lock(m), 0);
        counter = counter + 1;
        ASSERT_EQ(MUB_Mutex_UnLock(m), 0);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(MUB_Mutex_Destroy(m), 0);
}

TEST(Mutex, MisuseIsReportedNotUndefined) {
  MUB_MUTEX* m = nullptr;
  EXPECT_EQ(MUB_Mutex_Create(MUB_MUTEX_PROCESS, "named", &m), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(MUB_Mutex_Create(7, nullptr, &m), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(MUB_Mutex_Create(MUB_MUTEX_PROCESS, nullptr, &m), 0);
  EXPECT_EQ(MUB_Mutex_UnLock(m), QO_NO_LOCKS);
  ASSERT_EQ(MUB_Mutex_Lock(m), 0);
  EXPECT_EQ(MUB_Mutex_Lock(m), QO_LOCK_CONFLICT);
  int32_t other = 0;
  std::thread([&] { other = MUB_Mutex_UnLock(m); }).join();
  EXPECT_EQ(other, QO_NO_LOCKS);
  EXPECT_EQ(MUB_Mutex_UnLock(m), 0);
  EXPECT_EQ(MUB_Mutex_Destroy(m), 0);
  EXPECT_EQ(MUB_Mutex_Lock(nullptr), QO_INVALID_POINTER);
}

TEST(Uuid, GeneratesDistinctVersion4ValuesAndBracedText) {
  MUB_UUID_GENERATOR* gen = nullptr;
  ASSERT_EQ(MUB_UUID_create_generator(&gen), 0);
  const int n = 64;
  std::vector<uint8_t> bytes(n * MUB_UUID_SIZE);
  ASSERT_EQ(MUB_UUID_generate(gen, n, bytes.data(), nullptr), 0);
  std::set<std::string> seen;
  for (int i = 0; i < n; ++i) {
    const uint8_t* u = &bytes[i * MUB_UUID_SIZE];
    EXPECT_EQ(u[6] >> 4, 4);
    EXPECT_EQ(u[8] >> 6, 2);
    char text[MUB_UUID_STRING_SIZE];
    ASSERT_EQ(MUB_UUID_to_string(u, text, sizeof text), 0);
    std::string s(text);
    ASSERT_EQ(s.size(), 38u);
    EXPECT_EQ(s.front(), '{');
    EXPECT_EQ(s.back(), '}');
    for (size_t k : {9u, 14u, 19u, 24u}) EXPECT_EQ(s[k], '-') << s;
    EXPECT_EQ(s[15], '4');
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(n));
  EXPECT_EQ(MUB_UUID_generate(gen, 0, bytes.data(), nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_UUID_generate(nullptr, 1, bytes.data(), nullptr), QO_INVALID_POINTER);
  MUB_UUID_free_generator(gen);
}

TEST(Uuid, TextFormIsFixed) {
  const uint8_t u[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77,
                         0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  char text[MUB_UUID_STRING_SIZE];
  ASSERT_EQ(MUB_UUID_to_string(u, text, sizeof text), 0);
  EXPECT_STREQ(text, "{00112233-4455-4677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(MUB_UUID_to_string(u, text, MUB_UUID_STRING_SIZE - 1), QO_ICU_CAPACITY);
}

}  // namespace
