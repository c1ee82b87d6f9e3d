// DB2's versioned SELECT of the normal filter: the derived table in its plain and its
// log-file form with the parameter groups of its markers in the text's order, literal
// lineage values where the source lineage is literal, a keyset on the table, the kinds
// that select nothing refused; and the client's WHERE text without its keyword. Each
// derived table is read by the DB2 grammar inside a query.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "connection/db2_param_groups.h"
#include "db2_open_fixture.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/query_info.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace {

// select_ describes the normal filter at state 7 of lineage 5 over the table registered as 12,
// hence A12 and D12 in the texts. A test changes the fields it needs, calls generate(), then reads
// the recorded markers with groups().
class Db2VersionSql : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    vyr::core::wcopy(entry_.alias, DB_STATE_SELECT_ALIAS_LEN, u"V12");
    vyr::core::wcopy(entry_.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry_.registration_id = 12;
    entry_.column_count = 3;
    entry_.columns = columns_;
    select_.filter_type = 2;
    select_.lineage_name = 5;
    select_.state_id = 7;
    // The lineage predicate follows this text: its markers or its literals reappear in the
    // generated SQL under the alias SL.
    select_.lineage_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
    select_.table_count = 1;
    select_.tables = &entry_;
  }
  // The texts generated with success are parsed here in one pass, so a test that only compares
  // fragments still has its whole SQL checked.
  void TearDown() override {
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(queries_, &why)) << why;
    Db2OpenTest::TearDown();
  }
  // Runs the generator and keeps the text for the grammar only when it succeeds. The derived table
  // is no statement by itself, so it is wrapped in SELECT * FROM. A call that yields no text sets
  // out to empty, so nothing from an earlier call remains in it.
  int generate(DB_STREAM* stream, std::string* out, const vyr::db2::Db2VersionEnvelope* envelope = nullptr) {
    SQL_STRING s;
    db_sql_string_init(&s);
    const int rc = vyr::db2::db_state_select_generate_sql(inst_, stream, select_, envelope, u"GIS.PARCELS", nullptr,
                                                          0, &s);
    *out = s.text ? vyr::core::narrow(s.text) : "";
    db_sql_string_free(&s);
    if (rc == 0) queries_ += "SELECT * FROM " + *out + "\n";
    return rc;
  }
  // The kinds are stored under registration id 12 and follow the text's markers from left to
  // right. A missing entry and an entry without kinds both come back empty.
  std::vector<int32_t> groups() {
    const vyr::db2::Db2ParamGroupEntry* e = vyr::db2::db_param_list_find(inst_->param_groups, 12);
    return e ? e->kinds : std::vector<int32_t>{};
  }
  const VYRWCHAR* columns_[3] = {u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  DB_STATE_SELECT_TABLE entry_{};
  DB_STATE_SELECT select_{};
  std::string queries_;
};

// The first branch takes the adds of the lineage that no delete in it removes; the second takes
// the base rows, shown as state 0 and matched to deletes by that state. Each of the three lineage
// predicates holds two markers but records one group, so six markers give 1, 1, 1.
TEST_F(Db2VersionSql, ThePlainNormalFilterWithItsGroups) {
  std::string text;
  ASSERT_EQ(generate(nullptr, &text), 0);
  const std::string sl = " SL.lineage_name = ? AND SL.lineage_id <= ? ";
  EXPECT_EQ(text,
            "(SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID FROM GISDB.GIS.A12 a WHERE (a.OBJECTID, a.VYR_STATE_ID) "
            "IN (SELECT a.OBJECTID, a.VYR_STATE_ID FROM VYR.state_lineages SL,GISDB.GIS.A12 a WHERE a.VYR_STATE_ID "
            "= SL.lineage_id AND " + sl + "  ) AND NOT EXISTS ( SELECT d.VYR_DELETES_ROW_ID,d.VYR_STATE_ID  FROM "
            "VYR.state_lineages SL,GISDB.GIS.D12 d WHERE d.DELETED_AT = SL.lineage_id AND " + sl +
            " AND a.VYR_STATE_ID = d.VYR_STATE_ID AND a.OBJECTID = d.VYR_DELETES_ROW_ID  ) UNION ALL SELECT "
            "b.OBJECTID,b.NAME,0 VYR_STATE_ID FROM GIS.PARCELS b WHERE  NOT EXISTS (SELECT d.VYR_DELETES_ROW_ID  "
            "FROM VYR.state_lineages SL,GISDB.GIS.D12 d  WHERE d.DELETED_AT = SL.lineage_id AND " + sl +
            " AND 0 = d.VYR_STATE_ID AND b.OBJECTID = d.VYR_DELETES_ROW_ID ) ) V12");
  EXPECT_EQ(groups(), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(vyr::core::utf16_to_utf8(vyr::db2::db_lineage_predicate(inst_, vyr::db2::Db2Lineage::kSource).text), sl);
}

TEST_F(Db2VersionSql, ALiteralLineageRecordsNoLineageGroup) {
  select_.lineage_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 5 AND l.lineage_id <= 7";
  std::string text;
  ASSERT_EQ(generate(nullptr, &text), 0);
  EXPECT_NE(text.find(" SL.lineage_name = 5 AND SL.lineage_id <= 7 "), std::string::npos) << text;
  EXPECT_EQ(text.find('?'), std::string::npos) << text;
  EXPECT_EQ(groups(), std::vector<int32_t>{});
  // A negative id keeps the markers, and their groups.
  select_.state_id = -1;
  // The lineage text is still the literal one, so the markers come back because of the negative id
  // alone.
  ASSERT_EQ(generate(nullptr, &text), 0);
  EXPECT_EQ(groups(), (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(Db2VersionSql, TheLogFileFormAndAnEnvelope) {
  // Only pool table 5 shows in the text, as VYR_LOGPOOL_5; the data id 41 is left to a marker.
  DB_LOGFILE_INFO log{};
  log.registration_id = 12;
  log.pool_table = 5;
  log.data_id = 41;
  select_.log = &log;
  const vyr::db2::Db2VersionEnvelope envelope{u"SHAPE"};
  std::string text;
  ASSERT_EQ(generate(nullptr, &text, &envelope), 0);
  const std::string lf = " (SELECT  DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5  WHERE logfile_data_id = ? ) LF,";
  const std::string sl = " SL.lineage_name = ? AND SL.lineage_id <= ? ";
  // Starts behind the column, which differs between the branches: a.SHAPE in the first, b.SHAPE in
  // the second.
  const std::string env =
      "cast(? as double),cast(? as double),cast(? as double),cast(? as double),cast(? as int)) = 1 SELECTIVITY 0.0001 ";
  EXPECT_EQ(text,
            "(SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID FROM " + lf + "GISDB.GIS.A12 a WHERE  LF.vyr_row_id = "
            "a.OBJECTID  AND EXISTS (SELECT * FROM VYR.state_lineages SL WHERE a.VYR_STATE_ID = SL.lineage_id AND " +
            sl + " ) AND NOT EXISTS ( SELECT * FROM VYR.state_lineages SL,GISDB.GIS.D12 d WHERE d.DELETED_AT = "
            "SL.lineage_id AND " + sl + " AND a.VYR_STATE_ID = d.VYR_STATE_ID AND a.OBJECTID = d.VYR_DELETES_ROW_ID  "
            ") AND DB2GSE.EnvelopesIntersect(a.SHAPE," + env + "UNION ALL SELECT b.OBJECTID,b.NAME,0 VYR_STATE_ID "
            "FROM " + lf + "GIS.PARCELS b WHERE NOT EXISTS (SELECT * FROM VYR.state_lineages SL,GISDB.GIS.D12 d WHERE "
            "d.DELETED_AT = SL.lineage_id AND " + sl + " AND b.OBJECTID = d.VYR_DELETES_ROW_ID )  AND LF.vyr_row_id = "
            "b.OBJECTID AND DB2GSE.EnvelopesIntersect(b.SHAPE," + env + ") V12");
  // 6 is the log file's single marker, 1 a lineage's two, 7 the envelope's five. The first branch
  // gives 6, 1, 1, 7 with ten markers, the second 6, 1, 7 with eight. Values bound in another
  // order would reach the wrong markers.
  EXPECT_EQ(groups(), (std::vector<int32_t>{6, 1, 1, 7, 6, 1, 7}));
}

TEST_F(Db2VersionSql, AKeysetOnTheTableJoinsBothBranches) {
  inst_->keyset_table = u"SESSION.VYR_KEYSETS";
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"VYR", "1_1"};
  DB_STREAM* s = nullptr;
  ASSERT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
  s->query_info = new vyr::cli::QueryInfo();
  s->query_info->keyset.active = true;
  s->query_info->keyset.value_column = u"KEY_ID";
  s->query_info->keyset.column = u"OBJECTID";
  std::string text;
  // The keyset restricts another table of the query: no keyset clause here.
  s->query_info->keyset_table_index = 1;
  ASSERT_EQ(generate(s, &text), 0);
  EXPECT_EQ(text.find("KS"), std::string::npos) << text;
  s->query_info->keyset_table_index = 0;
  ASSERT_EQ(generate(s, &text), 0);
  const std::string ks = " ( SELECT DISTINCT KEY_ID FROM SESSION.VYR_KEYSETS WHERE keyset_id = ? ) KS,";
  EXPECT_NE(text.find("FROM " + ks + "VYR.state_lineages SL,GISDB.GIS.A12 a"), std::string::npos) << text;
  EXPECT_NE(text.find("FROM " + ks + "GIS.PARCELS b"), std::string::npos) << text;
  EXPECT_NE(text.find(" AND ( KS.KEY_ID = a.OBJECTID) "), std::string::npos) << text;
  EXPECT_NE(text.find(" AND ( KS.KEY_ID = b.OBJECTID) "), std::string::npos) << text;
  // This call's groups replace those of the call before it, which used the same registration,
  // instead of joining them. 8 is the keyset's single marker, which comes first because each
  // branch names the keyset first in its FROM.
  EXPECT_EQ(groups(), (std::vector<int32_t>{8, 1, 1, 8, 1}));
  // DB_stream_free leaves the stream's own block, which is therefore freed separately afterwards.
  DB_stream_free(s);
  std::free(s);
}

TEST_F(Db2VersionSql, KindsThatSelectNothingAreRefused) {
  std::string text;
  for (int32_t kind : {3, 5, 16, 0, 18}) {
    select_.filter_type = kind;
    EXPECT_EQ(generate(nullptr, &text), QO_INVALID_PARAM_VALUE) << kind;
    EXPECT_EQ(text, "") << kind;
  }
  // A difference kind without the lineage texts it compares.
  select_.filter_type = 9;
  EXPECT_EQ(generate(nullptr, &text), QO_INVALID_PARAM_VALUE);
}

// A null result means that no condition is left, so null, empty and blank input all answer alike.
// " where   " gives null too, while a bare "where" with nothing behind it is returned whole.
TEST(Db2SkipWhere, TheKeywordAndBlanksGo) {
  struct Case {
    const VYRWCHAR* in;
    const VYRWCHAR* out;
  };
  const Case cases[] = {{u"  \tWHERE   a = 1", u"a = 1"}, {u"where", u"where"}, {u" where   ", nullptr},
                        {u"", nullptr},                     {u"   ", nullptr},   {u"a = 1", u"a = 1"},
                        {nullptr, nullptr},                 {u"Where\tx", u"Where\tx"}};
  for (const Case& c : cases) {
    const VYRWCHAR* got = vyr::db2::db_sql_skip_where(c.in);
    if (!c.out) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(vyr::core::wstr(got), vyr::core::wstr(c.out));
    }
  }
}

}  // namespace
