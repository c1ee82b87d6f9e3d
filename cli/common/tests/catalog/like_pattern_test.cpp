// The catalogue patterns the engine builds from its prefixes, run through a real LIKE
// (SQLite's, which keeps the standard's ESCAPE): a user's table whose name differs from
// the engine's only where `_` stands is not taken for the engine's.
#include "vyr/cli/catalog/like_pattern.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Whether the name is LIKE the quoted pattern and its clause.
bool matches(const std::string& name, const std::u16string& pattern) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  // SQLite's LIKE folds case by default; the catalogues compare names as stored.
  sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  const std::string sql = "SELECT ? LIKE " + narrow(pattern);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << sql;
  const bool hit = sqlite3_column_int(st, 0) != 0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return hit;
}

TEST(LikePattern, EngineNamesMatchAndUsersNamesDifferingAtTheUnderscoreDoNot) {
  struct Case {
    const char* kind;
    std::u16string pattern;
    const char* name;
    bool hit;
  };
  const Case cases[] = {
      // The table lists' exclusion of the engine's tables by prefix.
      {"table prefix", vyr::cli::like_prefix(u"VYR_"), "VYR_LOGFILE_DATA", true},
      {"table prefix", vyr::cli::like_prefix(u"VYR_"), "VYRAPARCELS", false},
      {"table prefix", vyr::cli::like_prefix(u"KEYSET_"), "KEYSETXROADS", false},
      // Side tables by suffix: PARCELSEVW is a user's table.
      {"table suffix", vyr::cli::like_suffix(u"_EVW"), "PARCELS_EVW", true},
      {"table suffix", vyr::cli::like_suffix(u"_EVW"), "PARCELSEVW", false},
      // An archive's own indexes.
      {"index prefix", vyr::cli::like_prefix(u"KWX_CT1_"), "KWX_CT1_17", true},
      {"index prefix", vyr::cli::like_prefix(u"KWX_CT1_"), "KWXACT1_17", false},
      {"index prefix", vyr::cli::like_prefix(u"KWX_CT1_"), "KWX_CT1X17", false},
      // The log-file pool's tables, the prefix as the instance names it.
      {"pool prefix", vyr::cli::like_prefix(u"VYR_LOGPOOL_"), "VYR_LOGPOOL_3", true},
      {"pool prefix", vyr::cli::like_prefix(u"VYR_LOGPOOL_"), "VYR_LOGPOOLS", false},
      {"pool prefix", vyr::cli::like_prefix(u"VYR_LOGPOOL_"), "VYRXLOGPOOL_3", false},
      // `%` and the escape character in a name are literal too.
      {"wild name", vyr::cli::like_prefix(u"A%B"), "A%B1", true},
      {"wild name", vyr::cli::like_prefix(u"A%B"), "AXYB1", false},
      {"wild name", vyr::cli::like_prefix(u"A\\_"), "A\\_1", true},
      {"wild name", vyr::cli::like_prefix(u"A\\_"), "A\\X1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.name, c.pattern), c.hit) << c.kind << ": " << c.name;
}

TEST(LikePattern, TheTextNamesItsEscape) {
  EXPECT_EQ(vyr::cli::like_prefix(u"VYR_LOGPOOL_"), u"'VYR\\_LOGPOOL\\_%' ESCAPE '\\'");
  EXPECT_EQ(vyr::cli::like_suffix(u"_EVW"), u"'%\\_EVW' ESCAPE '\\'");
  EXPECT_EQ(vyr::cli::like_literal(u"PLAIN"), u"PLAIN");
}

}  // namespace
