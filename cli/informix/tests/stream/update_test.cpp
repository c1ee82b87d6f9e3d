// Updates through a stream on Informix: the set columns' markers first, the condition's
// after them, the statement prepared once and run for each row of values; no row changed
// is -1005; a failed prepare binds nothing.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "connection/ifx_large_objects.h"
#include "stream/ifx_shape_transfer.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// Gives a malloc'd copy of a condition. The tests hand it to DB_stream_init_update_table and do
// not free it themselves, so make a fresh copy for each call.
VYRWCHAR* owned(const char16_t* text) {
  // The extra unit is the terminator, which the copy below must carry along.
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(out, text, n * sizeof(VYRWCHAR));
  return out;
}

class InformixUpdate : public ifxtest::ScriptedStream {
 protected:
  // The names and defs_ run in parallel: entry i of both, and of a row's values and indicators,
  // describes the same column, and the SET list follows this order.
  const VYRWCHAR* columns_[2] = {u"name", u"kind"};
  DB_COLUMN_DEF defs_[2] = {};
  // Tests call this themselves before they use defs_; until then the definitions are all zero.
  void SetUpDefs() {
    vyr::core::wcopy(defs_[0].name, DB_COLUMN_NAME_LEN, u"name");
    defs_[0].type = DB_CT_STRING;
    defs_[0].size = 40;
    vyr::core::wcopy(defs_[1].name, DB_COLUMN_NAME_LEN, u"kind");
    defs_[1].type = DB_CT_INTEGER;
    defs_[1].size = 4;
  }
};

TEST_F(InformixUpdate, EachRowOfValuesUpdatesTheRowsTheConditionSelects) {
  SetUpDefs();
  // The leading "where" of the condition is dropped and the rest put in parentheses. The question
  // mark inside quotes is text and not a marker, so the statement takes three values, not four.
  odbc_.expect("UPDATE ann.roads SET name = ?, kind = ? WHERE (objectid = ? AND note <> '?')");
  odbc_.on_connection(first_);
  odbc_.binds({"North", "3", "17"});
  odbc_.row_count(1);
  // The second row reuses the prepared statement: the script expects another execution here, not
  // another statement text.
  odbc_.next_execution();
  odbc_.binds({"<null>", "4", "18"});
  odbc_.row_count(0);
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_,
                                        owned(u"where objectid = ? AND note <> '?'")),
            0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), 0);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  int32_t id = 17;
  DB_PARAM_VALUE params[] = {{&id, 0}};
  // The parameter points at id, which is changed to 18 before the second run and is bound with its
  // new value then. The variable must therefore outlive both executions.
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  VYRWCHAR name[41] = u"North";
  int32_t kind = 3;
  void* values[] = {name, &kind};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);
  // The name buffer still holds "North"; the indicator alone makes the marker NULL.
  indicators[0] = DB_IND_NULL;
  kind = 4;
  id = 18;
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), QO_NO_ROWS_UPDATED) << "no row changed";
}

TEST_F(InformixUpdate, AFailedPrepareBindsNothing) {
  SetUpDefs();
  // The native code is the same in all three cases, so here the state makes the difference:
  // "S0022", the older ODBC spelling of "42S22", is a missing column, while "HY000" falls back to
  // an I/O error.
  const struct {
    const char* state;
    int rc;
  } cases[] = {{"S0022", QO_COLUMN_NOEXIST}, {"42S02", QO_TABLE_NOEXIST}, {"HY000", QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    // A null condition gives a statement without WHERE. No values are scripted after it, because
    // the prepare fails before the markers are bound.
    odbc_.expect("UPDATE ann.roads SET name = ?, kind = ?");
    odbc_.on_connection(first_);
    odbc_.fail_prepare(c.state, -217, "refused");
    // The stream is set up again on every pass without being closed, so a failed prepare must
    // leave it fit for a new update.
    ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_, nullptr), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), 0);
    VYRWCHAR name[41] = u"x";
    int32_t kind = 1;
    void* values[] = {name, &kind};
    int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), c.rc) << c.state;
  }
}

TEST_F(InformixUpdate, SetUpsItCannotRunSafelyAreRefused) {
  SetUpDefs();
  // Nothing is scripted on the driver in this test, since the refusals come from the set-up calls
  // themselves. This name would add an assignment of its own to the SET list.
  const VYRWCHAR* bad[] = {u"name = 1, kind"};
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 1, bad, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads x", 2, columns_, nullptr), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_, owned(u"a = 1; DROP TABLE t")),
            QO_SQL_SYNTAX_ERROR);
  // After three refused table set-ups there is no table to attach buffers to, so the order of the
  // two init calls is enforced.
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), QO_NOT_SET_UP);
  // This valid set-up names two columns and stays in force for the rest of the test; the refused
  // buffer calls below do not undo it.
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_, nullptr), 0);
  VYRWCHAR name[41] = u"x";
  int32_t kind = 1;
  void* values[] = {name, &kind};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), QO_NOT_SET_UP) << "no buffers yet";
  // The changes go into a copy so that defs_ stays good for the last check.
  DB_COLUMN_DEF odd[2] = {defs_[0], defs_[1]};
  odd[1].type = 20;
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, odd), QO_INVALID_COLUMN_KIND);
  odd[1].type = DB_CT_SHAPE;
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, odd), QO_FUNCTION_NOT_SUPPORTED) << "a shape without its layer";
  odd[1].type = DB_CT_RASTER;
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, odd), 0) << "a raster column takes its raster's id";
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 1, defs_), QO_NOT_SET_UP) << "two columns were named";
}

// ann.parcels is archived in place: objectid its row id.
int32_t archived(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // Any other table counts as unregistered. The name arrives with its owner, so the comparison is
  // with the full "ann.parcels".
  if (vyr::core::wstr(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 4;
  // The roads record in the row update test below has 1 alone in these flags, and its update runs
  // without archiving.
  out->object_flags = 0x40000 | 1;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(out->table_name, DB_REGINFO_NAME_LEN, u"parcels");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

// The end date that marks a version as current. It is written into the statements as a literal and
// not bound, so it adds no marker, and the scripted texts must repeat it exactly.
constexpr char kCurrent[] = "DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";

class InformixArchivedUpdate : public InformixUpdate {
 protected:
  void SetUp() override {
    InformixUpdate::SetUp();
    SetUpDefs();
    // The hook is how the stream learns that ann.parcels is archived, so it is in place before a
    // test sets up its update.
    inst_->common.hooks.registration_by_name_hook = archived;
    // The archive time set here is the one the scripts expect as "2026-03-29 02:30:00.0"; change
    // both together.
    ifxtest::set_archive_time(stream_);
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // The update's statements up to the archiving of versions 71 and 72 of rows 7 and 8.
  void expect_archiving(bool update_fails) {
    // The update must touch only current versions, otherwise it would also rewrite the closed
    // history rows that match the condition.
    const std::string current = std::string(" AND KWX_TO_DATE = ") + kCurrent;
    // The update comes first in the script although its rows are changed only after the archiving
    // that follows, so keep this order when statements are added.
    expect("UPDATE ann.parcels SET name = ?, kind = ? WHERE (code = ?)" + current);
    odbc_.binds({"North", "3", "5"});
    if (update_fails)
      odbc_.fail("HY000", -243, "Could not position within a table.");
    else
      odbc_.row_count(2);
    expect_columns({"objectid", "name", "kind"});
    // The archiving select spells the condition with spaces, "( code = ? )", where the update has
    // "(code = ?)". Texts are compared as written, so the two forms are not interchangeable.
    expect_versions("( code = ? )", "5", {{"7", "71"}, {"8", "72"}}, "objectid, name, kind");
  }
  // The table's columns as "SELECT *" describes them: `columns` and the history's three.
  void expect_columns(const std::vector<const char*>& columns) {
    expect("SELECT * FROM ann.parcels");
    // Only name is described as text; the other columns passed in are integers.
    for (const char* c : columns) odbc_.column(c, std::string(c) == "name" ? SQL_VARCHAR : SQL_INTEGER, 40, 0, true);
    // The three history columns are described too but must be missing from the copied column list:
    // the copy sets its two dates itself and leaves out the archive oid.
    odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    odbc_.column("KWX_FROM_DATE", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 25, 5, false);
  }
  // The current versions the select by `condition` (its value `value`) finds, each (row
  // id, archive oid) closed at the archive time and copied as the new current version.
  void expect_versions(const std::string& condition, const char* value,
                       const std::vector<std::pair<const char*, const char*>>& versions, const std::string& copied) {
    // The first marker is the caller's condition value and the second the archive time, which
    // leaves out versions that began at that time or later. FOR UPDATE holds the found rows until
    // they are closed.
    expect(" SELECT objectid, KWX_ARCHIVE_OID FROM ann.parcels  WHERE " + condition +
           "    AND KWX_FROM_DATE < ?    AND KWX_TO_DATE = " + kCurrent + "  FOR UPDATE ");
    odbc_.binds({value, "2026-03-29 02:30:00.0"});
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    for (const auto& [id, oid] : versions) odbc_.row({id, oid});
    expect(" UPDATE ann.parcels SET KWX_TO_DATE = ? WHERE KWX_ARCHIVE_OID = ? ");
    for (size_t i = 0; i < versions.size(); ++i) {
      // The expected statement covers its first execution, so only later versions need another
      // one: for 71 and 72 this runs once, before 72.
      if (i) odbc_.next_execution();
      odbc_.binds({"2026-03-29 02:30:00.0", versions[i].second});
    }
    // The copy takes its start date from the KWX_TO_DATE of the version it copies. That version
    // must already be closed at the archive time; copied earlier, it would hand on the far-future
    // end date as a start.
    expect(" INSERT INTO ann.parcels ( " + copied + ", KWX_FROM_DATE, KWX_TO_DATE )  SELECT " + copied +
           ", KWX_TO_DATE, " + kCurrent + "  FROM ann.parcels  WHERE KWX_ARCHIVE_OID = ? ");
    for (size_t i = 0; i < versions.size(); ++i) {
      if (i) odbc_.next_execution();
      odbc_.binds({versions[i].second});
    }
  }
  // Runs one row with the member values. The table and its buffers must have been set up before,
  // and the single parameter is the condition's code, 5.
  int update() {
    DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
    DB_PARAM_VALUE params[] = {{&code_, 0}};
    DB_stream_set_parameter_info(stream_, 1, descs, params);
    void* values[] = {name_, &kind_};
    int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
    return DB_stream_execute_update_table(stream_, indicators, values, 0);
  }
  int32_t code_ = 5;
  VYRWCHAR name_[41] = u"North";
  int32_t kind_ = 3;
};

// The versions the update changes are closed at the archive time and copied as the new
// current ones, which alone the update changes; a failed update leaves the table as it
// was: the copies deleted, the closed versions current again, the update's failure the
// answer.
TEST_F(InformixArchivedUpdate, VersionsAreClosedAndCopiedFirstAndRestoredWhenTheUpdateFails) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the update fails" : "the update runs");
    expect_archiving(fails);
    if (fails) {
      // The undo deletes the copies first, by row id among the current versions. At that point the
      // originals are closed and do not match; if they were reopened first, this delete would take
      // them as well.
      for (const char* id : {"7", "8"}) {
        expect(std::string(" DELETE FROM ann.parcels WHERE KWX_TO_DATE = ") + kCurrent + " AND objectid = ? ");
        odbc_.binds({id});
      }
      for (const char* oid : {"71", "72"}) {
        // The originals are found by archive oid, because the row id is shared by every version of
        // a row.
        expect(std::string(" UPDATE ann.parcels SET KWX_TO_DATE = ") + kCurrent + " WHERE KWX_ARCHIVE_OID = ? ");
        odbc_.binds({oid});
      }
    }
    ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.parcels", 2, columns_, owned(u"code = ?")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), 0);
    EXPECT_EQ(update(), fails ? QO_DB_IO_ERROR : 0);
    DB_XERR x{};
    DB_stream_get_xerr(stream_, &x);
    // The undo's own statements succeed after the failure, so -243 must be kept aside and not be
    // overwritten by their results.
    EXPECT_EQ(x.dbms_code, fails ? -243 : 0) << "the update's failure survives the undo";
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}

// A layer's shape is written by its constructor (two markers, so the next column's moves
// on) and widens the stream's edit extent; a NULL shape leaves the shape as it is.
TEST_F(InformixUpdate, AShapeIsWrittenByTheLayersConstructorAndANullOneIsLeftAlone) {
  TestRef ref;
  // The layer's srid reaches the statement as a literal, the 4326 in the constructor call, and not
  // as a marker.
  ref.ref->srid = 4326;
  QO_LAYER layer{};
  layer.layer_id = 7;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"ann");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"roads");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  // The update right is needed for the first part; it is taken away near the end to see the
  // refusal.
  layer.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE;
  layer.eflags = 0x10;
  layer.coordref = ref.ref;
  // The layer is put on the stream directly, so no lookup is scripted. The stream keeps a pointer
  // to this local, which is why it is closed before the test returns.
  stream_->common.layer = &layer;
  TestShape area(ref.ref, "POLYGON ((1 2, 1 10, 10 10, 10 2, 1 2))");
  ASSERT_EQ(MUB_feature_compress(area.s, 0), 0);
  std::vector<unsigned char> bytes;
  // The expected bytes come from the same encoder the update uses, so this test checks that they
  // arrive whole at the marker and not how they are laid out.
  ASSERT_EQ(vyr::informix::db_shape_parameter_encode(area.s, &bytes), 0);

  const VYRWCHAR* columns[] = {u"name", u"shape", u"kind"};
  DB_COLUMN_DEF defs[3] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"name");
  defs[0].type = DB_CT_STRING;
  defs[0].size = 40;
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"shape");
  defs[1].type = DB_CT_SHAPE;
  vyr::core::wcopy(defs[2].name, DB_COLUMN_NAME_LEN, u"kind");
  defs[2].type = DB_CT_INTEGER;
  defs[2].size = 4;
  odbc_.expect("UPDATE ann.roads SET name = ?, shape = QO_PolyFromVyr(?,?,4326), kind = ? WHERE (objectid = ?)");
  odbc_.on_connection(first_);
  // Five values for three columns and a condition: the shape takes two, its bytes and a NULL. The
  // string is built from a range because the bytes may contain zeros.
  odbc_.binds({"North", std::string(bytes.begin(), bytes.end()), "<null>", "3", "17"});
  odbc_.row_count(1);
  // Leaving the shape out changes the text, so the second row cannot reuse the first statement and
  // is expected as a new one with three markers.
  odbc_.expect("UPDATE ann.roads SET name = ?, kind = ? WHERE (objectid = ?)");
  odbc_.on_connection(first_);
  odbc_.binds({"North", "4", "17"});
  odbc_.row_count(1);
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 3, columns, owned(u"objectid = ?")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 3, defs), 0);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  int32_t id = 17;
  DB_PARAM_VALUE params[] = {{&id, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  VYRWCHAR name[41] = u"North";
  int32_t kind = 3;
  void* values[] = {name, area.s, &kind};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);
  // The order is least x, least y, greatest x, greatest y, taken from the polygon's corners (1, 2)
  // and (10, 10).
  const double want[4] = {1, 2, 10, 10};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(stream_->edit_extent[i], want[i]) << i;
  // The shape pointer stays in the values; only the indicator takes the column out of the
  // statement.
  indicators[1] = DB_IND_NULL;
  kind = 4;
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);

  // A layer that refuses updates is not updated.
  layer.privileges = QO_PRIV_SELECT;
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 3, columns, nullptr), 0);
  // The table set-up passes, as it has only names to go on; the right is checked here, where the
  // definitions show that a shape is to be written.
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 3, defs), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
}

// A long value's update writes a new object through the column's writer and sets the
// column to its pointer.
TEST_F(InformixUpdate, ALongValueIsSetToANewObjectsPointer) {
  ifxtest::LoStore store;
  // The scripted driver now works on this local store, so it has to be detached before the store
  // goes away.
  ifxtest::use_lo_store(odbc_, &store);
  odbc_.expect("UPDATE ann.docs SET body = ? WHERE (name = 'a')");
  odbc_.on_connection(first_);
  // The marker receives the pointer "lo1" and not the eight bytes of text, which are looked for in
  // the store instead.
  odbc_.binds({"lo1"});
  odbc_.row_count(1);
  const VYRWCHAR* columns[] = {u"body"};
  DB_COLUMN_DEF defs[1] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"body");
  defs[0].type = DB_CT_BLOB;
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.docs", 1, columns, owned(u"name = 'a'")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0);
  std::string body = "new body";
  // The blob refers to the string's own memory, so body must stay unchanged until the update has
  // run.
  DB_BLOB_VALUE blob{int32_t(body.size()), int32_t(body.size()), reinterpret_cast<uint8_t*>(body.data())};
  void* values[] = {&blob};
  int16_t indicators[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);
  EXPECT_EQ(store.objects["lo1"], "new body");
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  // The driver belongs to the fixture and lives longer than the store, so the link is cut here
  // after the stream is closed.
  odbc_.model(nullptr);
}

// One row by its id: the optimizer told to use the index, the row id's marker after the
// columns' (each row's last value, or the row given); an archived table's row archived
// first and its current version alone updated.
TEST_F(InformixArchivedUpdate, ARowByItsIdIsUpdatedThroughItsIndex) {
  DB_REGINFO roads{};
  roads.registration_id = 3;
  roads.object_flags = 1;
  vyr::core::wcopy(roads.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(roads.table_name, DB_REGINFO_NAME_LEN, u"roads");
  vyr::core::wcopy(roads.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  expect("UPDATE /*+AVOID_FULL(ann.roads)*/ ann.roads SET name = ?, kind = ? WHERE objectid = ?");
  odbc_.binds({"North", "3", "17"});
  odbc_.row_count(1);
  odbc_.next_execution();
  odbc_.binds({"North", "3", "18"});
  odbc_.row_count(0);
  // Left empty on purpose: the set-up writes the row id column's name into it, so it needs
  // writable room for a full name.
  VYRWCHAR slot[DB_REGINFO_NAME_LEN] = u"";
  VYRWCHAR name_column[] = u"name", kind_column[] = u"kind";
  VYRWCHAR* names[] = {name_column, kind_column, slot};
  // The row id -1 means that each row brings its own id in the last value, which is why three
  // names are given for two set columns.
  ASSERT_EQ(DB_stream_init_set_row(stream_, &roads, -1, 3, names, nullptr), 0);
  EXPECT_EQ(std::u16string(slot), u"objectid") << "the id's slot is named for the caller's column definitions";
  DB_COLUMN_DEF defs[3] = {defs_[0], defs_[1], {}};
  vyr::core::wcopy(defs[2].name, DB_COLUMN_NAME_LEN, u"objectid");
  defs[2].type = DB_CT_INT64;
  defs[2].size = 8;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), QO_NOT_SET_UP) << "each row carries its id";
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 3, defs), 0);
  int64_t id = 17;
  void* values[] = {name_, &kind_, &id};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, indicators, values, 0, nullptr, 0), 0);
  // Changing the variable is enough to address another row, as the value's pointer is read again
  // at each execution.
  id = 18;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, indicators, values, 0, nullptr, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);

  const std::string current = std::string(" AND KWX_TO_DATE = ") + kCurrent;
  // Here the row id 7 is fixed at set-up, so the values hold the kind alone and 7 is bound after
  // it. The end date keeps the update to the row's current version.
  expect("UPDATE /*+AVOID_FULL(ann.parcels)*/ ann.parcels SET kind = ? WHERE objectid = ?" + current);
  odbc_.binds({"3", "7"});
  odbc_.row_count(1);
  expect_columns({"objectid", "kind"});
  expect_versions("objectid = ?", "7", {{"7", "71"}}, "objectid, kind");
  DB_REGINFO parcels{};
  // The hook is called directly, so that the set-up gets the same record the stream would look up.
  ASSERT_EQ(archived(nullptr, u"ann.parcels", &parcels), 0);
  VYRWCHAR* kind_only[] = {kind_column};
  ASSERT_EQ(DB_stream_init_set_row(stream_, &parcels, 7, 1, kind_only, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs_ + 1), 0);
  void* kind_value[] = {&kind_};
  // The indicators are left from the first part; with one column, just the first of the three
  // counts.
  EXPECT_EQ(DB_stream_execute_update_row(stream_, indicators, kind_value, 0, nullptr, 0), 0);
}

// A shape updated by id looks its layer up by the columns it sets, never the id's slot
// behind them; a table the registry does not list is no layer, so its shape is refused.
TEST_F(InformixUpdate, AShapeUpdatedByIdLooksItsLayerUpByTheColumnsItSets) {
  // The cache has to exist before the buffers are set up, since the shape's layer is looked up
  // through it: this stream was given no layer.
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  DB_REGINFO parcels{};
  parcels.object_flags = 1;
  vyr::core::wcopy(parcels.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(parcels.table_name, DB_REGINFO_NAME_LEN, u"parcels");
  vyr::core::wcopy(parcels.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  VYRWCHAR slot[DB_REGINFO_NAME_LEN] = u"";
  VYRWCHAR shape_column[] = u"shape";
  VYRWCHAR* names[] = {shape_column, slot};
  ASSERT_EQ(DB_stream_init_set_row(stream_, &parcels, -1, 2, names, nullptr), 0);
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"shape");
  defs[0].type = DB_CT_SHAPE;
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"objectid");
  defs[1].type = DB_CT_INT64;
  defs[1].size = 8;
  // The slot is already named "objectid" by now, so a lookup over all the names would include a
  // column that is not being set.
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), QO_FUNCTION_NOT_SUPPORTED);
  // An empty fault list shows that the refusal came about without the driver meeting something it
  // was not scripted for.
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
