// The coordinate-system file: records written by the generator read back the same, and
// malformed or over-long records refuse the whole file instead of being cut.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "spatial_ref/pg_coordsys.h"

namespace vyr::pg {
namespace {

// Writer and reader are held to one literal: the id, then four fields, each between question marks
// and parted by commas. The quotes and the comma inside the definition therefore need no escaping,
// and an empty definition is written as two question marks and read back as an empty string.
TEST(CoordsysFile, RecordsRoundTripAndLineEndsMayBeCrLf) {
  CsysRecord a{0, "version", "TULO", "v 1", ""};
  CsysRecord b{4326, "WGS 84", "EPSG", "WGS 84", "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]"};
  std::string text = db_coordsys_format(a) + db_coordsys_format(b);
  ASSERT_EQ(text, "0,?version?,?TULO?,?v 1?,??\n4326,?WGS 84?,?EPSG?,?WGS 84?,?GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_"
                  "1984\"]]?\n");
  // The second text ends its first record with CR LF, has a blank line between the records and no
  // line end after the last one. It must give the same two records as the writer's own output.
  for (const std::string& t : {text, std::string("0,?version?,?TULO?,?v 1?,??\r\n\r\n4326,?WGS 84?,?EPSG?,?WGS 84?,"
                                                 "?GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]?")}) {
    std::vector<CsysRecord> recs;
    ASSERT_EQ(db_coordsys_parse(t, &recs), 0);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].id, 0);
    EXPECT_EQ(recs[0].description, "v 1");
    EXPECT_EQ(recs[0].definition, "");
    EXPECT_EQ(recs[1].id, 4326);
    EXPECT_EQ(recs[1].name, "WGS 84");
    EXPECT_EQ(recs[1].organization, "EPSG");
    EXPECT_EQ(recs[1].definition, b.definition);
  }
}

TEST(CoordsysFile, BadRecordsRefuseTheFile) {
  // A good record goes before and after the bad one, so a reader that skipped the bad line or kept
  // what it had read so far would fail the checks below.
  const std::string ok = "1,?n?,?o?,?d?,?x?\n";
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"no id", ",?n?,?o?,?d?,?x?"},
      {"id not a number", "4x,?n?,?o?,?d?,?x?"},
      {"negative id", "-1,?n?,?o?,?d?,?x?"},
      {"id beyond 32 bits", "4294967296,?n?,?o?,?d?,?x?"},
      {"missing field", "5,?n?,?o?,?d?"},
      {"unclosed field", "5,?n?,?o?,?d?,?x"},
      {"text after the record", "5,?n?,?o?,?d?,?x?junk"},
      {"blank between fields", "5,?n?, ?o?,?d?,?x?"},
      {"name too long", "5,?" + std::string(kCsysNameMax + 1, 'n') + "?,?o?,?d?,?x?"},
      {"definition too long", "5,?n?,?o?,?d?,?" + std::string(kCsysDefinitionMax + 1, 'x') + "?"},
  };
  for (const auto& c : cases) {
    std::vector<CsysRecord> recs;
    int line = 0;
    EXPECT_EQ(db_coordsys_parse(ok + c.line + "\n" + ok, &recs, &line), -79) << c.name;
    EXPECT_EQ(line, 2) << c.name;
    EXPECT_TRUE(recs.empty()) << c.name;
  }
  // Longest fields that fit are kept whole.
  std::vector<CsysRecord> recs;
  // Name and definition are exactly at their limits here, while the table above goes one character
  // over each.
  std::string longest = "5,?" + std::string(kCsysNameMax, 'n') + "?,?o?,?d?,?" + std::string(kCsysDefinitionMax, 'x') + "?";
  ASSERT_EQ(db_coordsys_parse(longest, &recs), 0);
  EXPECT_EQ(recs[0].definition.size(), kCsysDefinitionMax);
  int none = 0;
  EXPECT_EQ(db_coordsys_parse("\n\r\n", &recs, &none), -79);
  EXPECT_EQ(none, 0);  // no record at all: no line to blame
  // The writer refuses what the reader would.
  EXPECT_EQ(db_coordsys_format({5, "a?b", "o", "d", "x"}), "");
  EXPECT_EQ(db_coordsys_format({5, "n", "o", "d", "line\nend"}), "");
  EXPECT_EQ(db_coordsys_format({5, std::string(kCsysNameMax + 1, 'n'), "o", "d", "x"}), "");
}

// The steps build on one another in a single temporary home, which the reader finds through the
// DIZUVEV environment variable.
TEST(CoordsysFile, LocatedUnderTheInstallationHome) {
  char tmpl[] = "/tmp/vyrcref_XXXXXX";
  std::filesystem::path home = mkdtemp(tmpl);
  setenv("DIZUVEV", home.c_str(), 1);
  std::string text;
  // The home exists but holds no file yet.
  EXPECT_EQ(db_coordsys_read_file(&text), -79);
  const auto put = [&](const std::filesystem::path& dir, const std::string& content) {
    std::filesystem::create_directories(home / dir);
    std::ofstream(home / dir / "gcspcs.cref") << content;
  };
  const struct {
    std::filesystem::path dir;  // folder written (empty: only the Resources folder made)
    std::string expect;
  } steps[] = {
      {"etc", "etc"},
      {"lib", "lib"},
      // The Resources folder wins once it exists; without the file there, etc is read.
      {"", "etc"},
      {"Resources/DatabaseSupport", "res"},
  };
  // Order matters because earlier files stay in place. With both etc and lib written, lib is read;
  // once an empty Resources folder exists, the answer goes back to etc although lib still has its
  // file.
  for (const auto& st : steps) {
    if (st.dir.empty()) {
      std::filesystem::create_directories(home / "Resources" / "DatabaseSupport");
    } else {
      // The content names its folder, so the text read shows which file was chosen.
      put(st.dir, st.dir == "etc" ? "etc" : st.dir == "lib" ? "lib" : "res");
    }
    ASSERT_EQ(db_coordsys_read_file(&text), 0) << st.dir;
    EXPECT_EQ(text, st.expect) << st.dir;
  }
  unsetenv("DIZUVEV");
  // The files are still there, so this failure comes from the unset variable alone.
  EXPECT_EQ(db_coordsys_read_file(&text), -79);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vyr::pg
