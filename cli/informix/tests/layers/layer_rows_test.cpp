// A layer's rows through the engine's routines on Informix: what the insert and the
// update bind, how a routine's answer and a driver's failure come back, and which
// connection commits what.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

constexpr const char* kInsert =
    "{call VYRSCRIPT:vyr.insert_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)}";
constexpr const char* kUpdate = "{ call VYRSCRIPT:vyr.update_layer (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)}";
// Yields three rows, one count each: layers on this layer's srid, raster columns on it, and layers
// having it as secondary srid. UNION ALL matters because equal counts must stay separate: 1, 1, 0
// merged to 1, 0 would add up to a single user and a shared row would be rewritten.
constexpr const char* kUsers =
    "SELECT COUNT (DISTINCT a.layer_id) FROM VYRSCRIPT:vyr.layers a, OUTER      VYRSCRIPT:vyr.raster_columns b WHERE "
    "a.srid = b.srid AND (a.srid = (SELECT srid FROM VYRSCRIPT:vyr.layers WHERE layer_id = ?)) UNION ALL SELECT COUNT "
    "(DISTINCT b.rastercolumn_id) FROM VYRSCRIPT:vyr.layers a, OUTER      VYRSCRIPT:vyr.raster_columns b WHERE a.srid "
    "= b.srid AND (a.srid = (SELECT srid FROM VYRSCRIPT:vyr.layers WHERE layer_id = ?)) UNION ALL SELECT COUNT (*) "
    "FROM VYRSCRIPT:vyr.layers WHERE secondary_srid = (SELECT srid FROM VYRSCRIPT:vyr.layers WHERE layer_id = ?)";
// Used when the layer is the reference's sole user; otherwise the layer is pointed at another srid
// through the routine below.
constexpr const char* kSharedRow = "{ call VYRSCRIPT:vyr.update_spatial_references (?,?,?,?,?)}";
constexpr const char* kLayerSrid = "{ call VYRSCRIPT:vyr.update_layer_srid (?,?)}";

// An area layer of multipart shapes whose z range is empty and whose m range is one value.
constexpr int32_t kEflags = 0x10 | 0x20 | 0x40000;

// Fixture with one layer record whose mixed-case names, empty z range and single-valued m range
// each show up in what is bound. The helpers script a statement, its binds and its answer in the
// order the code under test must issue them.
class InformixLayerRows : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // Without an offset the creation date is the present time, which the expected binds write as
    // <now>.
    inst_->clock_offset = 0;
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -400, -400, 1e9, 0, 1, 0, 1), 0);
    std::strcpy(text_, "UNKNOWN");
    ref_->xy_cluster_tol = ref_->z_cluster_tol = ref_->m_cluster_tol = 0;
    layer_.layer_id = 3;
    copy(layer_.database_name, u"VyrScript");
    copy(layer_.owner, u"Editor1");
    copy(layer_.table_name, u"PARCELS");
    copy(layer_.spatial_column, u"Shape");
    copy(layer_.layer_config, u"DEFAULTS");
    layer_.eflags = kEflags;
    layer_.layer_mask = 0x8 | 0x1;
    layer_.maxx = 100, layer_.maxy = 50;
    // The minimum above the maximum marks the z range as empty, so it is bound as nulls. Equal m
    // limits are a range of one value and are bound as 1 and 1.
    layer_.minz = 5, layer_.maxz = 4;
    layer_.minm = layer_.maxm = 1;
    layer_.minimum_id = 1;
    layer_.coordref = ref_;
  }
  // Copies the terminator too, so the text plus one character must fit the array.
  template <size_t N>
  static void copy(VYRWCHAR (&to)[N], const char16_t* from) {
    std::u16string s(from);
    std::memcpy(to, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  }
  using ScriptedEngine::expect;
  // Also pins the statement to a connection. The using declaration above keeps the inherited
  // one-argument form visible, which this overload would otherwise hide.
  void expect(const char* sql, int on) {
    odbc_.expect(sql);
    odbc_.on_connection(on);
  }
  // Looks for a stored reference equal to the layer's. A null srid scripts an empty result, that
  // is, no such reference.
  void expect_find(const char* srid) {
    expect(ifxtest::kSridFind);
    odbc_.binds({"-400", "-400", "1000000000", "0", "1", "0", "1", "UNKNOWN", "2", "0", "0", "0"});
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    if (srid) odbc_.row({srid});
  }
  // A stored routine reports through a result set of one row and one column: 0 for success, a
  // negative code for a refusal.
  void answer(const char* value) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({value});
  }
  // The srid lookup comes first because its result, 5, is itself bound to the insert. The test
  // then adds the routine's answer or a driver failure to the insert, the last statement expected.
  void expect_insert(const char* value) {
    expect_find("5");
    expect(kInsert);
    // The flags are bound as 262160, the record's 262192 without 0x20, while the mask keeps its
    // full value 9.
    odbc_.binds({"3",      "<null>", "vyrscript", "Editor1", "parcels", "shape",  "262160", "9",      "0",
                 "0",      "100",    "50",        "<null>",  "1",       "<null>", "1",      "<now>",  "DEFAULTS",
                 "<null>", "<null>", "1",         "5",       "0",       "<null>", "11"});
  }
  std::string ends(const char* kind, int on) { return std::string(kind) + " " + std::to_string(on) + ";"; }
  // Must stay declared before the two pointers below, which are initialised from it in declaration
  // order.
  ifxtest::TextCoordRef cr_;
  KxCoordRef* const ref_ = cr_.ref;
  char* const text_ = cr_.text;
  QO_LAYER layer_{};
};

TEST_F(InformixLayerRows, TheInsertStoresLowerCasedNamesAndEmptyRangesAsNull) {
  expect_insert("0");
  answer("0");
  ASSERT_EQ(DB_sp_layers_def_insert(inst_, &layer_), 0);
  // The names are folded in the caller's record itself, not just in the values bound.
  EXPECT_EQ(std::u16string(layer_.table_name), u"parcels");
  EXPECT_EQ(std::u16string(layer_.database_name), u"vyrscript");
  EXPECT_EQ(std::u16string(layer_.spatial_column), u"shape");
  EXPECT_EQ(std::u16string(layer_.owner), u"Editor1") << "the owner keeps its case";
  EXPECT_EQ(odbc_.transactions(), "") << "the caller's transaction holds the rows";
}

// A record naming no database is a layer of the current one: its row names it, as the
// lookups by database find it.
TEST_F(InformixLayerRows, ARecordWithoutADatabaseIsTheCurrentDatabasesLayer) {
  layer_.database_name[0] = 0;
  // The binds are the same as for a record that names its database, so the name is filled in
  // before the insert.
  expect_insert("0");
  answer("0");
  ASSERT_EQ(DB_sp_layers_def_insert(inst_, &layer_), 0);
  EXPECT_EQ(std::u16string(layer_.database_name), u"vyrscript");
}

TEST_F(InformixLayerRows, ATableNameOfBlanksIsRefusedAndTheRecordLeftAsItWas) {
  copy(layer_.table_name, u"   ");
  EXPECT_EQ(DB_sp_layers_def_insert(inst_, &layer_), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(std::u16string(layer_.table_name), u"   ");
  // The database name still has its capitals, which shows that the check precedes any folding. No
  // statement was sent either, not even the srid lookup.
  EXPECT_EQ(std::u16string(layer_.database_name), u"VyrScript");
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixLayerRows, AnExistingLayerIsAlreadyRegisteredByTheRoutineOrTheUniqueKey) {
  expect_insert("0");
  // The routine's own refusal arrives as an ordinary answer, so the error record holds no driver
  // code.
  answer("-20019");
  EXPECT_EQ(DB_sp_layers_def_insert(inst_, &layer_), QO_ALREADY_REGISTERED);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 0);
  EXPECT_NE(log_text().find("Layer already exists."), std::string::npos);
  odbc_.reset();

  expect_insert("0");
  // Here the driver reports the duplicate key, and the caller gets the same code as for the
  // routine's refusal.
  odbc_.fail("23505", -239, "Could not insert new row - duplicate value in a UNIQUE INDEX column.");
  EXPECT_EQ(DB_sp_layers_def_insert(inst_, &layer_), QO_ALREADY_REGISTERED);
  EXPECT_EQ(inst_->common.xerr.code, QO_ALREADY_REGISTERED);
  EXPECT_NE(log_text().find("Error Creating Editor1.parcels.shape (-19,23505) Layer entry already exists."),
            std::string::npos)
      << log_text();
  odbc_.reset();

  expect_insert("0");
  // Another driver error is not taken for a duplicate: it stays an I/O error and keeps its native
  // code.
  odbc_.fail("HY000", -206, "The specified table is not in the database.");
  EXPECT_EQ(DB_sp_layers_def_insert(inst_, &layer_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixLayerRows, AnUpdateSplitsASharedReferenceAndRewritesAnOwnOne) {
  // With a srid already set, the update goes straight to the row; srid 0 takes the reprojection
  // path tested at the end.
  layer_.coordref->srid = 5;
  // Unlike the insert, the update keeps 0x20 in the flags (262192) and binds the mask as 1, not 9.
  // Names are not among the values.
  const std::vector<std::string> row = {"3", "<null>", "262192", "1",      "0", "0", "100", "50", "<null>",
                                        "1", "<null>", "1",      "DEFAULTS", "<null>", "<null>", "1", "<null>"};
  struct Case {
    std::vector<const char*> users;  // layers, raster columns, secondary srids
    int rc;
  } cases[] = {
      {{"1", "0", "0"}, 0},               // the only user: its row rewritten in place
      {{"1", "1", "0"}, 0},               // a raster column shares it: a reference of its own
      {{"1", "0", "1"}, 0},               // another layer's secondary srid
      {{"0", "0", "0"}, QO_DB_IO_ERROR},  // no user at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.users));
    expect(kUpdate);
    odbc_.binds(row);
    answer("0");
    expect(kUsers);
    odbc_.binds({"3", "3", "3"});
    odbc_.column("(count)", SQL_INTEGER, 10, 0, false);
    for (const char* n : c.users) odbc_.row({n});
    // The three counts are added up and the sum picks the branch. The layer counts itself, so 1
    // means nobody else uses the reference, and 0 means the layer's own row was not counted, which
    // ends in an error.
    int users = 0;
    for (const char* n : c.users) users += std::stoi(n);
    if (users == 1) {
      expect(kSharedRow);
      odbc_.binds({"3", "UNKNOWN", "0", "0", "0"});
      answer("0");
    } else if (users > 1) {
      // With two users, rewriting the row would change the other one's reference too. A reference
      // is looked up instead, giving 6, and layer 3 is moved to it.
      expect_find("6");
      expect(kLayerSrid);
      odbc_.binds({"3", "6"});
      answer("0");
    }
    EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), c.rc);
    EXPECT_EQ(odbc_.transactions(), "") << "neither committed nor rolled back";
    odbc_.reset();
  }
}

TEST_F(InformixLayerRows, TheRoutinesAnswersAreTheProductsCodes) {
  struct Case {
    const char* answer;
    // Answers known as the product's own become its codes and leave the driver code 0. One that is
    // not, such as -746, becomes an I/O error and is kept as the driver code.
    int rc;
    int dbms_code;
  } cases[] = {{"-20025", QO_NO_PERMISSIONS, 0}, {"-20020", QO_LAYER_NOEXIST, 0}, {"-746", QO_DB_IO_ERROR, -746}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    expect("{ call VYRSCRIPT:vyr.change_layer_table_name (?,?)}");
    // The routine takes the new name before the id, the reverse of the function's own parameters.
    odbc_.binds({"roads", "3"});
    answer(c.answer);
    EXPECT_EQ(DB_sp_layers_def_change_table_name(inst_, 3, u"roads"), c.rc);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms_code);
    EXPECT_EQ(std::u16string(inst_->common.xerr.message),
              u"Error executing stored procedure VYRSCRIPT:vyr.change_layer_table_name");
    EXPECT_EQ(odbc_.transactions(), "") << "a refused rename commits nothing";
    odbc_.reset();
  }
}

// The layer's row follows its table's rename, which is committed already: committed at
// once outside a user's transaction, left to the user's commit inside one.
TEST_F(InformixLayerRows, ARenamedLayerRowIsCommittedUnlessAUserTransactionHoldsIt) {
  for (const bool user_transaction : {false, true}) {
    SCOPED_TRACE(user_transaction ? "in a user transaction" : "alone");
    inst_->user_trans_active = user_transaction;
    expect("{ call VYRSCRIPT:vyr.change_layer_table_name (?,?)}");
    odbc_.binds({"roads", "3"});
    answer("0");
    EXPECT_EQ(DB_sp_layers_def_change_table_name(inst_, 3, u"roads"), 0);
    EXPECT_EQ(odbc_.transactions(), user_transaction ? "" : ends("commit", first_));
    odbc_.reset();
  }
  inst_->user_trans_active = false;
}

TEST_F(InformixLayerRows, TheDeleteCommitsOnlyWhatSucceededAndTheExtentOnTheSecondary) {
  expect("{ call VYRSCRIPT:vyr.delete_layer (?) }");
  odbc_.binds({"3"});
  answer("0");
  ASSERT_EQ(DB_sp_layers_def_delete(inst_, 3), 0);
  // The commit depends on the routine's answer: 0 is committed, while -20020 below leaves the log
  // empty.
  EXPECT_EQ(odbc_.transactions(), ends("commit", first_));
  odbc_.reset();
  expect("{ call VYRSCRIPT:vyr.delete_layer (?) }");
  odbc_.binds({"3"});
  answer("-20020");
  EXPECT_EQ(DB_sp_layers_def_delete(inst_, 3), QO_LAYER_NOEXIST);
  EXPECT_EQ(odbc_.transactions(), "");
  odbc_.reset();

  // An empty z range (maxz below minz) leaves the stored one; the m range is given.
  const double envelope[] = {1, 2, 3, 4};
  // The z range runs from 9 to 8 and is empty, the m range from 0 to 2 is not. As z and m
  // alternate, the last four binds are null, 0, null, 2.
  const double ranges[] = {9, 0, 8, 2};  // minz, minm, maxz, maxm
  // The extent is written and committed on the second connection, so that commit cannot end a
  // transaction open on the first.
  expect("{ call VYRSCRIPT:vyr.update_layer_extent (?,?,?,?,?, ?, ?, ?,?)}", first_ + 1);
  odbc_.binds({"3", "1", "2", "3", "4", "<null>", "0", "<null>", "2"});
  answer("0");
  ASSERT_EQ(DB_sp_layers_def_update_extent(inst_, 3, envelope, ranges), 0);
  EXPECT_EQ(odbc_.transactions(), ends("commit", first_ + 1));
}

}  // namespace

namespace {

TEST_F(InformixLayerRows, ALayerMovedToANewReferenceIsReprojectedBeforeItsRowChanges) {
  // srid 0 with the new-reference bit: the move runs first and its failure ends the update.
  layer_.coordref->srid = 0;
  // Without a registration lookup the layer's table counts as unregistered, so the move stops
  // there. No statement is scripted, the row update included.
  inst_->common.hooks.registration_by_name_hook = nullptr;
  EXPECT_EQ(DB_sp_layers_def_update(inst_, &layer_), QO_TABLE_NOREGISTERED);
  EXPECT_NE(log_text().find("Upgrading spatial reference for layer 'PARCELS'."), std::string::npos);
}

}  // namespace
