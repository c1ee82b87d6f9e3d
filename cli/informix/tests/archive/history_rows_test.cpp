// Rows copied into a history table on Informix: each row the FROM text selects (its six
// markers bound as BIGINT) an open version with a history row id of its own, from the
// archive time in local time to "9999-12-31 23:59:59"; ids drawn 100 at a time, what the
// last range left handed back; a select that finds nothing touches nothing; a failing
// insert ends the copy with its code and still hands the ids back.
#include <sql.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_scripted.h"
#include "archive/ifx_history_rows.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"
#include "vyr/testing/time_zone.h"

namespace history_rows_cases {
namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

constexpr const char* kSelect = "SELECT objectid, name  FROM editor1.parcels WHERE objectid > ? AND objectid <= ? AND "
                                "? < ? AND ? < ? ";
constexpr const char* kInsert =
    "INSERT INTO editor1.parcels_h (objectid, name, h_id, valid_from, valid_to) VALUES (?,?,?,?,?)";

// The DBMS as the copy meets it: `rows` rows of the business table, the history's id
// routines handing out ranges of 100 from 1001, the n-th insert failing when asked.
class Tables final : public vyr::odbc::ScriptedModel {
 public:
  int rows = 0;
  int fail_insert = 0;
  int inserts = 0;
  int64_t next_id = 1001;
  std::vector<std::string> ran;
  std::vector<std::vector<ScriptedValue>> bound;
  std::map<std::string, ScriptedAnswer> answers;  // whole texts answered as given
  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, false); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& values,
                         const std::string&) override {
    ran.push_back(sql);
    bound.push_back(values);
    return answer(sql, true);
  }

 private:
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    if (auto k = answers.find(sql); k != answers.end()) return k->second;
    ScriptedAnswer a;
    a.known = true;
    if (starts(sql, "SELECT objectid, name")) {
      a.columns = {{"objectid", SQL_INTEGER, 10, 0, false, ""}, {"name", SQL_VARCHAR, 20, 0, true, ""}};
      for (int i = 1; i <= rows; ++i) a.rows.push_back({std::to_string(i), i == 2 ? "" : "lot" + std::to_string(i)});
    } else if (starts(sql, "{call VYRSCRIPT:editor1.i14_get_ids")) {
      a.columns = {{"(expression)", SQL_BIGINT, 19, 0, false, ""}, {"(expression)", SQL_BIGINT, 19, 0, false, ""}};
      if (executing) {
        a.rows = {{std::to_string(next_id), "100"}};
        next_id += 100;
      }
    } else if (starts(sql, "INSERT") && executing && ++inserts == fail_insert) {
      a.fails = true;
      a.sqlstate = "23000";
      a.native = -268;
      a.message = "Unique constraint violated.";
    }
    return a;
  }
};

DB_REGINFO reg(int32_t id, const char16_t* table, const char16_t* rowid) {
  DB_REGINFO r{};
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  r.object_flags = 1 | 0x100000;
  return r;
}

class InformixHistoryRows : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    zone_.set("America/New_York");
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  void TearDown() override {
    odbc_.model(nullptr);
    Scripted::TearDown();
    zone_.restore();
  }
  int run(const VYRWCHAR* const* columns = kColumns) {
    db_.ran.clear();
    db_.bound.clear();
    odbc_.model(&db_);
    const std::vector<int64_t> values = {0, 500, 5, 7, 5, 7};
    // 2038-03-16 07:00:00 UTC, after 2038 and after New York's spring change: 03:00 EDT.
    const int rc = vyr::informix::S_history_table_insert(inst_, 2, columns, u"valid_from", u"valid_to",
                                                         u" FROM editor1.parcels WHERE objectid > ? AND objectid <= ? "
                                                         u"AND ? < ? AND ? < ?",
                                                         business_, history_, 2152335600, values);
    odbc_.model(nullptr);
    return rc;
  }
  // The statements that ran, each with its bound values.
  std::vector<std::string> ran() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < db_.ran.size(); ++i) {
      std::string line = db_.ran[i];
      for (const ScriptedValue& v : db_.bound[i]) line += " | " + (v.null ? std::string("<null>") : v.bytes);
      out.push_back(line);
    }
    return out;
  }
  std::string insert_of(int objectid, const std::string& name, int64_t id) const {
    return std::string(kInsert) + " | " + std::to_string(objectid) + " | " + name + " | " + std::to_string(id) +
           " | 2038-03-16 03:00:00.0 | 9999-12-31 23:59:59";
  }
  static constexpr const VYRWCHAR* kColumns[2] = {u"objectid", u"name"};
  Tables db_;
  DB_REGINFO business_ = reg(12, u"parcels", u"objectid");
  DB_REGINFO history_ = reg(14, u"parcels_h", u"h_id");
  vyr::testing::ZoneOfTheCase zone_;
};

const std::string kBoundSelect = std::string(kSelect) + " | 0 | 500 | 5 | 7 | 5 | 7";

TEST_F(InformixHistoryRows, EachRowBecomesAnOpenVersionWithAHistoryRowIdOfItsOwn) {
  db_.rows = 2;
  ASSERT_EQ(run(), 0) << odbc_.faults();
  const std::vector<std::string> want = {
      kBoundSelect,
      "{call VYRSCRIPT:editor1.i14_get_ids (?,?)} | 2 | 100",
      insert_of(1, "lot1", 1001),
      insert_of(2, "", 1002),
      // What the range did not use goes back.
      "{call VYRSCRIPT:editor1.i14_return_ids (?,?,?)} | 2 | 1003 | 98",
  };
  EXPECT_EQ(ran(), want);
}

// Nothing selected: no id drawn, no insert; more than a range's worth draws a second
// range and hands back the rest of it; a failing insert ends the copy with its code and
// the ids it did not use still go back.
TEST_F(InformixHistoryRows, IdRangesFollowTheRowsAndGoBackOnEveryEnd) {
  struct Case {
    const char* what;
    int rows, fail_insert, rc;
    size_t statements;
    std::string last;
  } cases[] = {
      {"no row", 0, 0, 0, 1, kBoundSelect},
      {"101 rows", 101, 0, 0, 1 + 1 + 100 + 1 + 1 + 1,
       "{call VYRSCRIPT:editor1.i14_return_ids (?,?,?)} | 2 | 1102 | 99"},
      {"the second insert fails", 3, 2, QO_DB_IO_ERROR, 1 + 1 + 2 + 1,
       "{call VYRSCRIPT:editor1.i14_return_ids (?,?,?)} | 2 | 1003 | 98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_ = Tables{};
    db_.rows = c.rows;
    db_.fail_insert = c.fail_insert;
    EXPECT_EQ(run(), c.rc);
    const std::vector<std::string> got = ran();
    ASSERT_EQ(got.size(), c.statements);
    EXPECT_EQ(got.back(), c.last);
    if (c.rows == 101) {
      EXPECT_EQ(got[102], "{call VYRSCRIPT:editor1.i14_get_ids (?,?)} | 2 | 100");
      EXPECT_EQ(got[103], insert_of(101, "lot101", 1101));
    }
    odbc_.reset();
  }
}

// A history layer's shape is read through QO_AsVyr under its own name and written through
// the layer's constructor with the layer's srid, its second value NULL; a NULL shape stays
// NULL.
TEST_F(InformixHistoryRows, AHistoryLayersShapeTravelsInItsTransferForm) {
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  TestRef ref;
  ref.ref->srid = 2000000001;
  QO_LAYER layer{};
  layer.layer_id = 9;
  layer.privileges = QO_PRIV_SELECT | QO_PRIV_INSERT;
  layer.eflags = KX_TYPE_AREA_FLAG;
  layer.coordref = ref.ref;
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"editor1");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"parcels_h");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  // The cache reads the connected user's rights on the table (again when it hands the
  // layer out).
  odbc_.standing(ifxtest::kTableGrants);
  odbc_.binds({"editor1", "parcels_h", "editor1", "editor1", "editor1", "editor1"});
  odbc_.binds({"editor1", "", "editor1", "editor1", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"siud-----"});
  int16_t counter = 0;
  ASSERT_EQ(db_layer_cache_add_bulk(inst_, &layer, &counter), 0);
  db_layer_cache_end_bulk(inst_);
  history_.object_flags |= DB_REG_LAYER;

  TestShape square(ref.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  std::vector<unsigned char> fetched;
  ASSERT_EQ(vyr::cli::db_shape_parameter_encode(square.s, &fetched), 0);
  ScriptedAnswer rows;
  rows.known = true;
  rows.columns = {{"objectid", SQL_INTEGER, 10, 0, false, ""}, {"shape", SQL_LONGVARBINARY, 4194304, 0, true, ""}};
  rows.rows = {{"1", std::string(fetched.begin(), fetched.end())}, {"2", ""}};
  rows.nulls = {{false, false}, {false, true}};
  const std::string select = "SELECT objectid,  QO_AsVyr( shape ) shape  FROM editor1.parcels WHERE objectid > ? AND "
                             "objectid <= ? AND ? < ? AND ? < ? ";
  db_.answers[select] = rows;
  const VYRWCHAR* columns[2] = {u"objectid", u"shape"};
  ASSERT_EQ(run(columns), 0) << odbc_.faults();
  const std::string insert =
      "INSERT INTO editor1.parcels_h (objectid, shape, h_id, valid_from, valid_to) VALUES "
      "(?,QO_PolyFromVyr(?,?,2000000001),?,?,?)";
  const std::vector<std::string> want = {
      select + " | 0 | 500 | 5 | 7 | 5 | 7",
      "{call VYRSCRIPT:editor1.i14_get_ids (?,?)} | 2 | 100",
      insert + " | 1 | " + std::string(fetched.begin(), fetched.end()) +
          " | <null> | 1001 | 2038-03-16 03:00:00.0 | 9999-12-31 23:59:59",
      insert + " | 2 | <null> | <null> | 1002 | 2038-03-16 03:00:00.0 | 9999-12-31 23:59:59",
      "{call VYRSCRIPT:editor1.i14_return_ids (?,?,?)} | 2 | 1003 | 98"};
  EXPECT_EQ(ran(), want);
}

// A name that is not a plain name is refused before any statement.
TEST_F(InformixHistoryRows, NamesThatAreNotPlainAreRefusedFirst) {
  const VYRWCHAR* bad[2] = {u"objectid", u"name) VALUES (1); DROP TABLE x; --"};
  EXPECT_EQ(run(bad), QO_INVALID_PARAM_VALUE);
  vyr::core::wcopy(history_.rowid_column, DB_REGINFO_NAME_LEN, u"h id");
  EXPECT_EQ(run(), QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(db_.ran.empty());
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
}  // namespace history_rows_cases
