#include "vyr/core/unpack.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "vyr/errors.h"

namespace {

std::string pack(const std::string& pw, int32_t release) {
  char out[MUB_PACKED_MAX];
  EXPECT_EQ(MUB_string_pack(pw.c_str(), release, out, sizeof out), 0);
  return out;
}

TEST(PasswordPacking, RoundTrips) {
  const std::string passwords[] = {"", "x", "s3cret!", "p\xC3\xA4ss w\xC3\xB6rd \xF0\x9F\x94\x91",
                                   std::string(255, 'z'), "null=password"};
  for (const auto& pw : passwords) {
    std::string packed = pack(pw, VYR_RELEASE_NUMBER);
    EXPECT_EQ(packed.find(pw.size() > 3 ? pw : std::string("\x01")), std::string::npos);  // not in clear
    for (char c : packed) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    char out[300];
    ASSERT_EQ(MUB_string_unpack(packed.c_str(), VYR_RELEASE_NUMBER, out, sizeof out), 0) << pw;
    EXPECT_EQ(std::string(out), pw);
  }
  // A password a client sends within 128 bytes: up to 78 bytes fit.
  EXPECT_LT(pack(std::string(78, 'a'), 103006).size(), 128u);
  // Each packing differs, each unpacks.
  EXPECT_NE(pack("same", 103006), pack("same", 103006));
}

TEST(PasswordPacking, RefusesAnotherReleaseAndDamage) {
  std::string packed = pack("s3cret!", 103006);
  char out[64];
  std::strcpy(out, "garbage");
  EXPECT_EQ(MUB_string_unpack(packed.c_str(), 103005, out, sizeof out), QO_INVALID_USER);
  EXPECT_STREQ(out, "");  // nothing half-unpacked is left behind

  for (size_t i = 0; i < packed.size(); ++i) {
    std::string bad = packed;
    bad[i] = bad[i] == 'A' ? 'B' : 'A';
    EXPECT_EQ(MUB_string_unpack(bad.c_str(), 103006, out, sizeof out), QO_INVALID_USER) << i;
  }
  const char* junk[] = {"", "abc", "not base64 !", "s3cret!", "AAAAAAAAAAAAAAAAAAAAAAAAAAAA"};
  for (const char* j : junk) EXPECT_EQ(MUB_string_unpack(j, 103006, out, sizeof out), QO_INVALID_USER) << j;
  EXPECT_EQ(MUB_string_unpack(packed.substr(0, packed.size() - 2).c_str(), 103006, out, sizeof out),
            QO_INVALID_USER);
  EXPECT_EQ(MUB_string_unpack(std::string(MUB_PACKED_MAX + 4, 'A').c_str(), 103006, out, sizeof out),
            QO_INVALID_USER);
}

// The packed form is frozen: texts packed by an earlier build must still unpack.
// Packed "s3cret!" for release 103006, with the default key and with the key "other".
constexpr const char* kGoldenDefaultKey = "AXB5I1hj71q-2vh7ooiyqbpsVl28sZPf";
constexpr const char* kGoldenOtherKey = "AdbC7kki4UKOUc6dTK6gAgwXWD9GjNjr";

TEST(PasswordPacking, GoldenTextsFollowTheKeySetting) {
  const char* key = std::getenv("VYRPACKKEY");
  bool other = key && std::string(key) == "other";
  if (key && *key && !other) GTEST_SKIP() << "VYRPACKKEY set to a key without golden text";
  char out[64];
  EXPECT_EQ(MUB_string_unpack(other ? kGoldenOtherKey : kGoldenDefaultKey, 103006, out, sizeof out), 0);
  EXPECT_STREQ(out, "s3cret!");
  EXPECT_EQ(MUB_string_unpack(other ? kGoldenDefaultKey : kGoldenOtherKey, 103006, out, sizeof out),
            QO_INVALID_USER);
}

// The key is read once per process: check the other key in a fresh run of this binary.
TEST(PasswordPacking, KeySettingIsHonoured) {
  if (std::getenv("VYRPACKKEY")) GTEST_SKIP() << "already the child run";
  std::string cmd = "VYRPACKKEY=other /proc/" + std::to_string(getpid()) +
                    "/exe --gtest_filter=PasswordPacking.GoldenTextsFollowTheKeySetting >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(PasswordPacking, ArgumentChecks) {
  char out[8];
  char big[MUB_PACKED_MAX];
  EXPECT_EQ(MUB_string_pack(std::string(256, 'a').c_str(), 1, big, sizeof big), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(MUB_string_pack("pw", 1, out, sizeof out), QO_ICU_CAPACITY);
  EXPECT_EQ(MUB_string_pack(nullptr, 1, big, sizeof big), QO_INVALID_POINTER);
  std::string packed = pack("longer than eight", 1);
  EXPECT_EQ(MUB_string_unpack(packed.c_str(), 1, out, sizeof out), QO_ICU_CAPACITY);
  EXPECT_EQ(MUB_string_unpack(nullptr, 1, out, sizeof out), QO_INVALID_POINTER);
}

}  // namespace
