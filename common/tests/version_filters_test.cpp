// The step lists of the versioned-read generator as a back-end writes them: names and
// lineage texts placed, conditions and their other branches (nested, negated, with text
// that must vanish), lineage copies counted only where written, the group ends of a
// pretty text, a back-end's pieces and their failures, unknown kinds and broken lists,
// a full buffer, and the log line of the whole text or of this table's part.
#include <vyr/common/version_filters.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

namespace {

using vyr::common::VersionFilterKind;
using vyr::common::VersionFilterNames;
using vyr::common::VersionFilterPolicy;

std::string utf8(const VYRWCHAR* t) {
  std::string out;
  for (; t && *t; ++t) out += char(*t);
  return out;
}

// Pieces that record what the generator asked for.
class Recorder : public vyr::common::VersionFilterPieces {
 public:
  int piece(std::string_view name, std::string_view arg, SQL_STRING* s) override {
    calls.push_back(std::string(name) + "(" + std::string(arg) + ")");
    if (name == "fail") return QO_OUT_OF_MEMORY;
    return db_sql_string_append(s, ("<" + std::string(name) + ":" + std::string(arg) + ">").c_str());
  }
  bool condition(std::string_view name) override {
    asked.push_back(std::string(name));
    return name == "yes";
  }
  void count(const VYRWCHAR* text) override { counted.push_back(text ? utf8(text) : "<null>"); }
  std::vector<std::string> calls, asked, counted;
};

struct Fixture {
  DB_STATE_SELECT ss{};
  VersionFilterNames names{u"gis.parcels", u"gis.a7", u"gis.d7", u"vyr.lineages", u"pid", u"v7"};
  Fixture() {
    ss.filter_type = 2;
    ss.state_id = 3;
    ss.difference_state_id = 0;
    ss.lineage_text = u"SELECT id FROM vyr.lineages WHERE name = 1";
    ss.difference_lineage_text = u"LD";
    ss.source_only_text = u"";
    ss.difference_only_text = nullptr;
    ss.past_text = u"LP";
  }
  int write(const char* steps, std::string* out, Recorder* r, bool empty_is_missing = false, int pretty = 0) {
    const VersionFilterKind kinds[] = {{2, steps, nullptr, false}};
    const VersionFilterPolicy policy{kinds, 1, empty_is_missing, false};
    SQL_STRING s;
    db_sql_string_init(&s);
    s.pretty = pretty;
    int rc = vyr::common::db_version_filter_write(policy, *r, names, ss, &s, nullptr);
    *out = utf8(s.text);
    db_sql_string_free(&s);
    return rc;
  }
};

TEST(VersionFilters, StepsPlaceNamesTextsAndBranches) {
  struct {
    const char* steps;
    bool empty_is_missing;
    std::string text;
    std::vector<std::string> counted;
  } cases[] = {
      {"(SELECT * FROM {T} b UNION ALL {A} a JOIN {D} d JOIN {SL} l ON a.{r}) {alias}", false,
       "(SELECT * FROM gis.parcels b UNION ALL gis.a7 a JOIN gis.d7 d JOIN vyr.lineages l ON a.pid) v7", {}},
      {"IN ({L}) AND {W L} AND [{LX}] [{LS}] {LD}{LP}", false,
       "IN (SELECT id FROM vyr.lineages WHERE name = 1) AND name = 1 AND [] [] LDLP", {}},
      // A count is the back-end's business: the generator only reports the copy.
      {"({L}){+L} {+LX}", false, "(SELECT id FROM vyr.lineages WHERE name = 1) ", {"SELECT id FROM vyr.lineages WHERE name = 1", "<null>"}},
      // S holds for state 3, DS not for the base state; a null part is missing, an empty
      // one only under the policy's rule.
      {"{?S}s{:}no s{/} {?DS}ds{:}no ds{/} {?LX}lx{:}no lx{/} {?LS}ls{:}no ls{/}", false, "s no ds no lx ls", {}},
      {"{?LS}ls{:}no ls{/}|{?!LS}gone{/}", true, "no lsgone", {}},
      // Nothing of a branch not taken is written or counted, however deep.
      {"a{?DS}b{+L}{?S}c{:}d{/}{list x}{:}e{?!S}f{:}g{+LD}{/}{/}h", false, "aegh", {"LD"}},
      {"{?yes}Y{/}{?no}N{:}n{/}", false, "Yn", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    Fixture f;
    Recorder r;
    std::string out;
    ASSERT_EQ(f.write(c.steps, &out, &r, c.empty_is_missing), 0);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(r.counted, c.counted);
    EXPECT_TRUE(r.calls.empty());
  }
}

TEST(VersionFilters, PiecesConditionsAndGroupEnds) {
  Fixture f;
  Recorder r;
  std::string out;
  // A piece takes its name and the rest of its braces; a condition the generator does
  // not know goes to the back-end only where it is reached.
  ASSERT_EQ(f.write("x |{lf_on a )}|{?S}{?log}L{/}{/}{?DS}{?probe}P{/}{/}y|", &out, &r, false, 1), 0);
  EXPECT_EQ(out, "x \n<lf_on:a )>\ny\n");
  EXPECT_EQ(r.calls, std::vector<std::string>({"lf_on(a ))"}));
  EXPECT_EQ(r.asked, std::vector<std::string>({"log"}));
  // Without pretty printing "|" writes nothing.
  Recorder r2;
  ASSERT_EQ(f.write("a|b|{list b}|", &out, &r2), 0);
  EXPECT_EQ(out, "ab<list:b>");
  // A piece's failure ends the generation with what was written before it.
  Recorder r3;
  EXPECT_EQ(f.write("before {fail now} after", &out, &r3), QO_OUT_OF_MEMORY);
  EXPECT_EQ(out, "before ");
}

TEST(VersionFilters, UnknownKindsBrokenListsAndFullBuffers) {
  Fixture f;
  for (const char* broken : {"{?S}open", "{/}", "{:}", "a {T", "{}", "{+Q}", "{W Q}"}) {
    Recorder r;
    std::string out;
    EXPECT_EQ(f.write(broken, &out, &r), QO_INVALID_PARAM_VALUE) << broken;
  }
  const VersionFilterKind kinds[] = {{2, "{T} b", nullptr, false}, {5, nullptr, nullptr, false}};
  const VersionFilterPolicy policy{kinds, 2, false, false};
  EXPECT_TRUE(vyr::common::db_version_filter_known(policy, 2));
  EXPECT_FALSE(vyr::common::db_version_filter_known(policy, 3));
  Recorder r;
  SQL_STRING s;
  db_sql_string_init(&s);
  for (int32_t kind : {0, 3, 5, 16}) {
    f.ss.filter_type = kind;
    EXPECT_EQ(vyr::common::db_version_filter_write(policy, r, f.names, f.ss, &s, nullptr), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(s.used, 0u);
  }
  f.ss.filter_type = 2;
  EXPECT_EQ(vyr::common::db_version_filter_write(policy, r, f.names, f.ss, nullptr, nullptr), QO_INVALID_POINTER);
  VYRWCHAR small[8];
  db_sql_string_init_fixed(&s, small, sizeof(small));
  EXPECT_EQ(vyr::common::db_version_filter_write(policy, r, f.names, f.ss, &s, nullptr), QO_SQL_BUFFER_FULL);
}

TEST(VersionFilters, LogLineOfTheWholeTextOrOfThisPart) {
  const char* path = "version_filters_test.log";
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path(path, "w", &log), 0);
  Fixture f;
  Recorder r;
  for (bool whole : {true, false}) {
    const VersionFilterKind kinds[] = {{2, "({T})", whole ? "whole %d %U\n" : "part %d %U\n", true}};
    const VersionFilterPolicy policy{kinds, 1, false, whole};
    SQL_STRING s;
    db_sql_string_init(&s);
    db_sql_string_append(&s, "SELECT * FROM ");
    ASSERT_EQ(vyr::common::db_version_filter_write(policy, r, f.names, f.ss, &s, log), 0);
    db_sql_string_free(&s);
  }
  MUB_errlog_close(log);
  FILE* in = std::fopen(path, "r");
  ASSERT_NE(in, nullptr);
  std::string all;
  char buf[512];
  while (std::fgets(buf, sizeof(buf), in)) all += buf;
  std::fclose(in);
  std::remove(path);
  EXPECT_NE(all.find("whole 27 SELECT * FROM (gis.parcels)"), std::string::npos) << all;
  EXPECT_NE(all.find("part 13 (gis.parcels)"), std::string::npos) << all;
}

}  // namespace
