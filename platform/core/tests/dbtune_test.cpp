/*
 * Checks the reader and writer of dbtune files, which hold keyword blocks of named values. Lists
 * are written from plain C++ containers through the C interface, read back and compared, and
 * hand-written texts cover the accepted syntax and the error messages. Further tests fill the
 * system table storage record from a keyword with DEFAULTS as fallback. Generated input checks
 * that any value survives a round trip and that odd text is either read or refused with a line
 * number.
 */
#include "vyr/core/dbtune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

namespace fs = std::filesystem;
using Params = std::vector<std::pair<std::string, std::string>>;
using Keywords = std::vector<std::pair<std::string, Params>>;

std::u16string w(const std::string& s) { return vyr::core::utf8_to_utf16(s); }
// Needs a terminated, non-null string, since the view measures it.
std::string n(const VYRWCHAR* s) { return vyr::core::utf16_to_utf8(std::u16string_view(s)); }

class DbtuneFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vyr_dbtune_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string path(const std::string& name) { return w((dir_ / name).string()); }
  // Each call replaces the same in.vyr, so a path returned earlier refers to the new text from
  // then on. Binary mode keeps line ends and the byte order mark as given.
  std::u16string write_text(const std::string& text) {
    std::ofstream(dir_ / "in.vyr", std::ios::binary) << text;
    return path("in.vyr");
  }
  std::string read_text(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads a file into plain strings; the code is returned in *rc.
  Keywords read(const std::u16string& p, int32_t* rc) {
    // Both outputs start with values that would be wrong to use, so a failing read has to reset
    // them to null and 0 itself.
    DBTUNE_KEYWORD_INFO** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(1);
    int32_t count = -1;
    *rc = MUB_dbtuneinfo_read_file(&list, &count, p.c_str(), 0);
    Keywords out;
    for (int32_t i = 0; i < count; ++i) {
      Params ps;
      for (int32_t j = 0; j < list[i]->num_parameters; ++j)
        ps.emplace_back(n(list[i]->parameters[j].parameter_name), n(list[i]->parameters[j].config_string));
      out.emplace_back(n(list[i]->keyword), ps);
    }
    if (*rc != 0) {
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(count, 0);
    }
    // Runs after a failed read as well, then with a null list and a count of 0.
    MUB_dbtunekeywordinfo_free_list(list, count);
    return out;
  }
  int32_t write(const Keywords& kws, const std::u16string& p) {
    // Laid out the way the back-ends hand lists over: pointers to separate records.
    std::vector<DBTUNE_KEYWORD_INFO> recs(kws.size());
    // The outer vectors have their full size from the start, because ptrs keeps addresses of their
    // elements.
    std::vector<std::vector<DBTUNE_PARAM_INFO>> params(kws.size());
    std::deque<std::u16string> texts;  // elements stay in place as it grows
    std::vector<DBTUNE_KEYWORD_INFO*> ptrs;
    for (size_t i = 0; i < kws.size(); ++i) {
      std::u16string k = w(kws[i].first);
      // Cut to leave room for the terminator in the fixed keyword array.
      k.resize(std::min<size_t>(k.size(), DBTUNE_NAME_LEN - 1));
      std::copy(k.begin(), k.end(), recs[i].keyword);
      recs[i].keyword[k.size()] = 0;
      for (const auto& [name, value] : kws[i].second) {
        // The braces zero the record, and that supplies the terminator for the name copied below.
        // The name is not cut, so tests must pass one shorter than the array.
        DBTUNE_PARAM_INFO pi{};
        std::u16string pn = w(name);
        std::copy(pn.begin(), pn.end(), pi.parameter_name);
        texts.push_back(w(value));
        // Points into the string held by texts. A vector could move short strings, and their
        // characters with them, when it grows.
        pi.config_string = texts.back().data();
        params[i].push_back(pi);
      }
      recs[i].num_parameters = static_cast<int32_t>(params[i].size());
      // Taken only after all parameters are added, as each push_back may move the array.
      recs[i].parameters = params[i].data();
      ptrs.push_back(&recs[i]);
    }
    return MUB_dbtuneinfo_write_file(ptrs.data(), static_cast<int32_t>(ptrs.size()), p.c_str());
  }
  fs::path dir_;
};

// Holds the cases a writer can easily lose: quotes inside a value, an empty value, line breaks
// followed by indentation, a # that is not a comment, non-ASCII text and a keyword without
// parameters.
const Keywords kSample = {
    {"DEFAULTS",
     {{"B_STORAGE", "PCTFREE 0 INITRANS 4"},
      {"B_INDEX_USER", "TABLESPACE \"Index Space\" PCTFREE 10"},
      {"COMMENT", ""},
      {"UI_TEXT", "Multi-line\nvalue # not a comment\n  indented"},
      {"XML_DOC_MODE", "Kompression \xC3\xBC\xE2\x82\xAC"}}},
    {"DATA_DICTIONARY", {{"STATES_TABLE", "INITRANS 4 STORAGE (INITIAL 1M)"}}},
    {"EMPTY_KEYWORD", {}},
};

TEST_F(DbtuneFile, WriteThenReadGivesTheSameList) {
  // Replacing a file keeps its permissions.
  std::ofstream(dir_ / "dbtune.vyr") << "old";
  // The mode is set on the old file, so it can only be there after the write if the writer carried
  // it over.
  fs::permissions(dir_ / "dbtune.vyr", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(write(kSample, path("dbtune.vyr")), 0);
  EXPECT_EQ(fs::status(dir_ / "dbtune.vyr").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  int32_t rc;
  EXPECT_EQ(read(path("dbtune.vyr"), &rc), kSample);
  EXPECT_EQ(rc, 0);
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DbtuneFile, WrittenTextIsStable) {
  // Inside a value each quote is doubled and \r\n is written as \n, so a "q" becomes a ""q"". The
  // comparison below fixes the output byte for byte, including the heading and the blank line
  // before the block.
  ASSERT_EQ(write({{"DEFAULTS", {{"B_STORAGE", "a \"q\"\r\nb"}, {"COMMENT", ""}}}}, path("out.vyr")), 0);
  EXPECT_EQ(read_text("out.vyr"),
            "# dbtune file: ##KEYWORD blocks of PARAMETER \"value\" lines, each closed by END\n"
            "\n##DEFAULTS\nB_STORAGE \"a \"\"q\"\"\nb\"\nCOMMENT \"\"\nEND\n");
}

TEST_F(DbtuneFile, ReadsHandWrittenFiles) {
  // Gathers what a person may type: a byte order mark, both kinds of line end, comments after a
  // header, a value or END, a lower-case end, an unquoted value, and a quoted value directly after
  // its name.
  const std::string text =
      "\xEF\xBB\xBF# storage for the system tables\r\n"
      "\r\n"
      "##DEFAULTS   # defaults for every keyword\r\n"
      "  MAX_CACHED_CURSORS 80\r\n"
      "  B_STORAGE\t\"PCTFREE 0\r\n"
      "   INITRANS 4\"   # two lines\r\n"
      "end\r\n"
      "##LAYER_A\n"
      "B_STORAGE\"\"\n"
      "END # done\n";
  int32_t rc;
  Keywords got = read(write_text(text), &rc);
  ASSERT_EQ(rc, 0) << MUB_dbtune_last_error();
  // The line break inside the quoted value arrives as \n although the file has \r\n, while the
  // three blanks of the second line are kept.
  const Keywords want = {
      {"DEFAULTS", {{"MAX_CACHED_CURSORS", "80"}, {"B_STORAGE", "PCTFREE 0\n   INITRANS 4"}}},
      {"LAYER_A", {{"B_STORAGE", ""}}},
  };
  EXPECT_EQ(got, want);
  // A successful read leaves the message empty.
  EXPECT_STREQ(MUB_dbtune_last_error(), "");
}

TEST_F(DbtuneFile, MalformedLinesAreReportedWithTheirLineNumber) {
  struct Case {
    std::string text;
    std::string where;  // expected in the message
  };
  // One character more than the 31 that a name may have.
  const std::string long_name(32, 'P');
  // Something left open is reported at the line where it began, not at the end of the file. A
  // block that starts inside another is reported at the inner header, with the line of the outer
  // one in brackets. Names are compared without regard to case, so A and a are duplicates.
  const Case cases[] = {
      {"B_STORAGE \"x\"\n", "line 1: line outside a keyword"},
      {"##DEFAULTS\nB_STORAGE\nEND\n", "line 2: parameter B_STORAGE has no value"},
      {"##DEFAULTS\nB_STORAGE \"x\" trailing\nEND\n", "line 2: text after the closing quote"},
      {"##DEFAULTS\nB_STORAGE two words\nEND\n", "line 2: value of B_STORAGE holds blanks"},
      {"##DEFAULTS\nB_STORAGE \"open\nstill open\nEND\n", "line 2: value of parameter B_STORAGE is not closed"},
      {"# c\n##DEFAULTS\nB_STORAGE \"x\"\n", "line 2: keyword DEFAULTS has no END"},
      {"##A\n##B\nEND\n", "line 2: keyword block A (line 1) has no END"},
      {"##A\nEND\n##a\nEND\n", "line 3: keyword a given twice"},
      {"##A\nX \"1\"\nx \"2\"\nEND\n", "line 3: parameter x given twice"},
      {"##\nEND\n", "line 1: keyword: empty name"},
      {"##A\n" + long_name + " \"v\"\nEND\n", "line 2: name longer than 31 characters"},
      {"##A extra\nEND\n", "line 1: text after the keyword name"},
  };
  for (const auto& c : cases) {
    int32_t rc;
    read(write_text(c.text), &rc);
    EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE) << c.text;
    // Looks for a part of the message, so the text around it, such as a file name, does not
    // matter.
    EXPECT_NE(std::string(MUB_dbtune_last_error()).find(c.where), std::string::npos)
        << "message: " << MUB_dbtune_last_error() << "\nwanted: " << c.where;
  }
}

TEST_F(DbtuneFile, MissingFileAndBadArguments) {
  int32_t rc;
  read(path("none.vyr"), &rc);
  EXPECT_EQ(rc, QO_FILE_OPEN_FAILED);
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  // The last argument has to be 0; the file itself would be readable.
  EXPECT_EQ(MUB_dbtuneinfo_read_file(&list, &count, write_text("").c_str(), 1), QO_INVALID_PARAM_VALUE);
  // A file without keywords is a success with no entries, and the list is then null.
  EXPECT_EQ(MUB_dbtuneinfo_read_file(&list, &count, write_text("# only a comment\n").c_str(), 0), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(DbtuneFile, WriterRefusesNamesItCouldNotReadBack) {
  // Each name would be read back as something else: a blank ends a name, a quote starts a value
  // and a # starts a comment.
  const Keywords bad[] = {
      {{"TWO WORDS", {}}},
      {{"", {}}},
      {{"OK", {{"QUO\"TE", "v"}}}},
      {{"OK", {{"#HASH", "v"}}}},
  };
  for (const auto& kws : bad) {
    EXPECT_EQ(write(kws, path("bad.vyr")), QO_INVALID_PARAM_VALUE) << kws[0].first;
    // A refused list must not leave a file behind, not even an empty or partial one.
    EXPECT_FALSE(fs::exists(dir_ / "bad.vyr"));
  }
  EXPECT_EQ(write(kSample, w((dir_ / "no_such_dir" / "x.vyr").string())), QO_FILE_OPEN_FAILED);
}

TEST_F(DbtuneFile, SysconfigTakesTheKeywordThenDefaults) {
  // STATES_TABLE is in both blocks, so the keyword's value has to win, while B_STORAGE is found
  // only in DEFAULTS. The lower-case spellings here and in the call check that case is ignored for
  // keywords and parameters.
  const std::u16string p = write_text(
      "##DEFAULTS\nB_STORAGE \"PCTFREE 0 INITRANS 4\"\nSTATES_TABLE \"default states\"\n"
      "XML_INDEX_TAGS_INDEX \"tags ix\"\nEND\n"
      "##DATA_DICTIONARY\nstates_table \"INITRANS 4 STORAGE (INITIAL 1M)\"\nVERSIONS_INDEX \"\"\nEND\n");
  // Kept on the heap because the record is large: each of its texts has room for 8000 units and a
  // terminator.
  auto cfg = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  ASSERT_EQ(MUB_dbtuneFile_read_sysconfig(u"data_dictionary", p.c_str(), cfg.get()), 0);
  EXPECT_EQ(cfg->state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(n(cfg->text[DB_SYSTAB_B_STORAGE]), "PCTFREE 0 INITRANS 4");
  EXPECT_EQ(n(cfg->text[DB_SYSTAB_STATES_TABLE]), "INITRANS 4 STORAGE (INITIAL 1M)");
  EXPECT_EQ(n(cfg->text[DB_SYSTAB_VERSIONS_INDEX]), "");
  EXPECT_EQ(n(cfg->text[DB_SYSTAB_XML_INDEX_TAGS_INDEX]), "tags ix");
  // Named in neither block, so the entry stays empty.
  EXPECT_EQ(n(cfg->text[DB_SYSTAB_B_INDEX_ROWID]), "");

  // A keyword that is not in the file leaves the record empty and is not an error.
  cfg->state = 55;
  // The record still holds the previous result and an odd state, so this shows that the call
  // resets both. DEFAULTS is in the file but is not used when the keyword itself is absent.
  ASSERT_EQ(MUB_dbtuneFile_read_sysconfig(u"OTHER", p.c_str(), cfg.get()), 0);
  EXPECT_EQ(cfg->state, DB_SYSTAB_STORAGE_EMPTY);
  EXPECT_EQ(cfg->text[DB_SYSTAB_B_STORAGE][0], 0);

  EXPECT_EQ(MUB_dbtuneFile_read_sysconfig(u"DEFAULTS", path("none.vyr").c_str(), cfg.get()), QO_FILE_OPEN_FAILED);
}

TEST_F(DbtuneFile, SysconfigRefusesOverLongValues) {
  const std::u16string p =
      write_text("##DATA_DICTIONARY\nB_STORAGE \"" + std::string(8001, 'x') + "\"\nEND\n");
  auto cfg = std::make_unique<DB_SYSTAB_STORAGE_CONFIG>();
  // 8001 characters are one too many. The call reports an error instead of cutting the value, and
  // the record is marked empty; 8000 characters, tried next, fit exactly.
  EXPECT_EQ(MUB_dbtuneFile_read_sysconfig(u"DATA_DICTIONARY", p.c_str(), cfg.get()), QO_INTEGRITY_VIOLATION);
  EXPECT_EQ(cfg->state, DB_SYSTAB_STORAGE_EMPTY);
  const std::u16string ok =
      write_text("##DATA_DICTIONARY\nB_STORAGE \"" + std::string(8000, 'x') + "\"\nEND\n");
  ASSERT_EQ(MUB_dbtuneFile_read_sysconfig(u"DATA_DICTIONARY", ok.c_str(), cfg.get()), 0);
  EXPECT_EQ(std::u16string(cfg->text[DB_SYSTAB_B_STORAGE]).size(), 8000u);
}

// Values of any content survive a write and a read: quotes, '#', line breaks, blanks at
// both ends, non-ASCII text.
TEST_F(DbtuneFile, ArbitraryValuesSurviveTheRoundTrip) {
  // A fixed seed makes a failure repeat with the same library.
  std::mt19937 gen(7);
  // The pieces imitate the file's own syntax, so joined values contain fake headers, END lines,
  // comments and runs of quotes. There is no \r, because the writer turns \r\n into \n and the
  // comparison would then fail.
  const std::string pieces[] = {"\"", "\"\"", "#", "##X", "\n", "END", " ", "\t", "a", "\xC3\xA9", "\xF0\x9F\x98\x80", "'"};
  Keywords kws;
  for (int k = 0; k < 20; ++k) {
    Params ps;
    for (int p = 0; p < 5; ++p) {
      std::string v;
      // Zero pieces are possible, so empty values are covered too.
      for (int i = std::uniform_int_distribution<int>(0, 12)(gen); i > 0; --i)
        v += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(gen)];
      // Numbered names keep parameters unique within a keyword, as the reader refuses duplicates.
      ps.emplace_back("P" + std::to_string(p), v);
    }
    kws.emplace_back("K" + std::to_string(k), ps);
  }
  ASSERT_EQ(write(kws, path("fuzz.vyr")), 0);
  int32_t rc;
  EXPECT_EQ(read(path("fuzz.vyr"), &rc), kws);
  EXPECT_EQ(rc, 0) << MUB_dbtune_last_error();
}

// Random text never crashes the reader; it is either read or refused with a line.
TEST_F(DbtuneFile, RandomTextIsReadOrRefused) {
  std::mt19937 gen(11);
  // Pieces of headers, ends, quotes and names in random order give mostly broken files: blocks
  // left open, values missing, keywords repeated.
  const std::string pieces[] = {"##K", "\n", "END", "\"", " ", "P", "#", "\r\n", "v", "\n##L\n"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = std::uniform_int_distribution<int>(0, 30)(gen); i > 0; --i)
      text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(gen)];
    int32_t rc;
    read(write_text(text), &rc);
    // No other code is accepted: the file exists, so only its content can be at fault.
    ASSERT_TRUE(rc == 0 || rc == QO_INVALID_PARAM_VALUE) << text;
    if (rc != 0) {
      // Each refusal has to name a line, whichever rule was broken.
      EXPECT_NE(std::string(MUB_dbtune_last_error()).find(": line "), std::string::npos);
    }
  }
}

}  // namespace
