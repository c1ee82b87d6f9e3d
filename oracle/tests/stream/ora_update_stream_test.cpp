// Updates through the stream's exports over the scripted Oracle client: the UPDATE texts
// of a condition and of one row, every bind of every execute, the joined retry of a
// condition on a binary layer's feature table, -1005 for no row, and the refusals made
// before anything is sent. The caller's transaction is never ended.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/log_files.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_update_stream_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  return c;
}

// The caller's condition: malloc'ed, freed by the init.
VYRWCHAR* owned(const char16_t* text) {
  if (!text) return nullptr;
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(out, text, n * sizeof(VYRWCHAR));
  return out;
}

class OraUpdateStreamTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg.registration_id = 12;
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    if (layer_cached) db_layer_cache_free(&inst);
    db_log_state_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A log file of GIS.PARCELS open for writing, keyed as `flags` say: its entry, whose
  // buffered ids show what an update added.
  vyr::common::LogFileEntry* open_log(int32_t flags) {
    if (!db_log_state(&inst)) {
      inst.common.backend = services();
      log_config = DB_SERVER_CONFIG{};
      inst.config = &log_config;
      EXPECT_EQ(DB_log_init(&inst), 0);
    }
    DB_LOGFILE_INFO r{};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, u"GIS.VYRTMP_1");
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
    vyr::core::wcopy(r.column_name, DB_LOG_COLUMN_LEN, u"OBJECTID");
    r.flags = flags;
    r.registration_id = r.reginfo.registration_id = 12;
    r.logfile_id = r.data_id = 41;
    return vyr::common::db_log_entry_add(db_log_state(&inst), r, 1, 1);
  }
  DB_SERVER_CONFIG log_config{};
  // PARCELS as a binary layer of id 7 in the layer cache, with the privileges given.
  void cache_layer(int32_t privileges, int32_t eflags = 0x1000000) {
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    layer_cached = true;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = eflags;
    row.privileges = privileges;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
    // The user's privileges on the layer as the cache keeps them.
    cached->privileges = privileges;
    reg.object_flags |= DB_REG_LAYER;
  }
  void describe(const char* sql) {
    script.expect(sql);
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NUM, 22, 10, 0);
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  int execute(const char16_t* name, bool null_shape = true) {
    std::u16string n = name;
    COMPRESSED_FEATURE shape{};
    shape.fid = 5;
    int16_t ind[2] = {DB_IND_VALUE, null_shape ? int16_t(DB_IND_NULL) : int16_t(DB_IND_VALUE)};
    void* values[2] = {n.data(), null_shape ? nullptr : &shape};
    return DB_stream_execute_update_table(stream, ind, values, 0);
  }
  DB_STREAM* stream = nullptr;
  DB_REGINFO reg{};
  bool layer_cached = false;
  const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
};

TEST_F(OraUpdateStreamTest, ByConditionOnABinaryLayerWithANullShape) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(QO_PRIV_SELECT | QO_PRIV_UPDATE));
  describe("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL WHERE (AREA > 10)");
  // Prepared once; each execute binds its own values.
  script.binds({":a1 1/22=North"});
  script.binds({":a1 1/22=South"});
  script.row_count(3);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 2, names, owned(u" where AREA > 10")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0);
  EXPECT_EQ(execute(u"North"), 0);
  EXPECT_EQ(execute(u"South"), 0);
  EXPECT_EQ(script.counts().executes, 2);
  next();
  // A new shape reads the condition's rows with and without a feature first (their
  // writes are the layer insert tests'): none matches, so nothing is written.
  script.expect(
      "SELECT GIS.PARCELS.ROWID, GIS.PARCELS.SHAPE, SHAPE.ROWID FROM GIS.PARCELS, GIS.F7 SHAPE WHERE (AREA > 10) AND "
      "GIS.PARCELS.SHAPE IS NOT NULL AND GIS.PARCELS.SHAPE = SHAPE.FID");
  script.expect("SELECT ROWID, -1 FROM GIS.PARCELS WHERE (AREA > 10) AND SHAPE IS NULL");
  EXPECT_EQ(execute(u"East", false), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUpdateStreamTest, AConditionOnTheFeatureTableRunsJoined) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(QO_PRIV_UPDATE));
  describe("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL WHERE (SHAPE.numofpts > 4)");
  script.binds({":a1 1/22=North"});
  script.fail(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  const char* joined =
      "UPDATE GIS.PARCELS SET NAME = :a1, SHAPE = NULL WHERE ROWID IN (SELECT GIS.PARCELS.ROWID FROM GIS.PARCELS, "
      "GIS.F7 SHAPE WHERE GIS.PARCELS.SHAPE = SHAPE.FID AND (SHAPE.numofpts > 4))";
  script.expect(joined);
  script.binds({":a1 1/22=North"});
  script.row_count(1);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 2, names, owned(u"SHAPE.numofpts > 4")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0);
  EXPECT_EQ(execute(u"North"), 0);
  next();
  // The next execute starts from the first form again; a second invalid column is -38.
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL WHERE (SHAPE.numofpts > 4)");
  script.binds({":a1 1/22=South"});
  script.fail(904, "ORA-00904: \"SHAPE\".\"NUMOFPTS\": invalid identifier");
  script.expect(joined);
  script.binds({":a1 1/22=South"});
  script.fail(904, "ORA-00904: \"NUMOFPTS\": invalid identifier");
  EXPECT_EQ(execute(u"South"), QO_COLUMN_NOEXIST);
  EXPECT_EQ(stream->common.xerr.dbms_code, 904);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUpdateStreamTest, ConditionsValuesAndCodes) {
  DB_COLUMN_DEF plain[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"AREA", DB_CT_DOUBLE),
                            column(u"NOTE", DB_CT_BLOB)};
  const VYRWCHAR* plain_names[3] = {u"NAME", u"ROADS.AREA", u"NOTE"};
  auto describe_plain = [&](const char* sql) {
    script.expect(sql);
    script.column("NAME", SQLT_CHR, 10);
    script.column("AREA", SQLT_NUM, 22, 38, 8);
    script.column("NOTE", 113, 4000);
  };
  auto run = [&](const char16_t* name, double area, const char* note) {
    std::u16string n = name;
    DB_BLOB_VALUE lob{int32_t(std::strlen(note)), int32_t(std::strlen(note)),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(note))};
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, note[0] ? int16_t(DB_IND_VALUE) : int16_t(DB_IND_NULL)};
    void* values[3] = {n.data(), &area, &lob};
    return DB_stream_execute_update_table(stream, ind, values, 0);
  };
  // An unregistered table; its condition's markers bound by the rewritten names, the
  // large object with each execute.
  describe_plain("SELECT NAME,AREA,NOTE FROM  OTHER.ROADS ");
  script.expect("UPDATE OTHER.ROADS SET NAME = :a1,AREA = :a2,NOTE = :a3 WHERE (ID = :i1 AND NAME <> 'x ?')");
  script.binds({":a1 1/22=A; :a2 4/8=2.5; :i1 3/4=7; :a3 24/4=x'6c6f6e67'"});
  script.binds({":a1 1/22=B; :a2 4/8=3.5; :i1 3/4=7; :a3 24/0=<null>"});
  script.row_count(1);
  int32_t id = 7;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&id, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"other.roads", 3, plain_names,
                                        owned(u"ID = ? AND NAME <> 'x ?'")),
            0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, plain), 0);
  EXPECT_EQ(run(u"A", 2.5, "long"), 0);
  EXPECT_EQ(run(u"B", 3.5, ""), 0);
  next();
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
  // No condition: every row; no row changed: -1005; a failure: its code, and the next
  // execute prepares again.
  describe_plain("SELECT NAME,AREA,NOTE FROM  GIS.ROADS ");
  script.expect("UPDATE GIS.ROADS SET NAME = :a1,AREA = :a2,NOTE = :a3");
  script.binds({":a1 1/22=A; :a2 4/8=1; :a3 24/1=x'78'"});
  script.row_count(0);
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"ROADS", 3, plain_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, plain), 0);
  EXPECT_EQ(run(u"A", 1, "x"), QO_NO_ROWS_UPDATED);
  next();
  describe_plain("SELECT NAME,AREA,NOTE FROM  GIS.ROADS ");
  script.expect("UPDATE GIS.ROADS SET NAME = :a1,AREA = :a2,NOTE = :a3");
  script.binds({":a1 1/22=A; :a2 4/8=1; :a3 24/1=x'78'"});
  script.fail(1, "ORA-00001: unique constraint (GIS.ROADS_UK) violated");
  script.expect("UPDATE GIS.ROADS SET NAME = :a1,AREA = :a2,NOTE = :a3");
  script.binds({":a1 1/22=A; :a2 4/8=1; :a3 24/1=x'78'"});
  script.row_count(2);
  ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"ROADS", 3, plain_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, plain), 0);
  EXPECT_EQ(run(u"A", 1, "x"), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  // On a plain table an invalid column is no cue for a join.
  EXPECT_EQ(run(u"A", 1, "x"), 0);
  next();
  // A condition that is not one piece: nothing described, nothing sent.
  EXPECT_EQ(DB_stream_init_update_table(stream, nullptr, u"ROADS", 3, plain_names, owned(u"1 = 1; DELETE FROM X")),
            QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUpdateStreamTest, RefusalsBeforeAnythingIsSent) {
  // A layer the user may insert into but not update (one the user may update but not
  // insert into passes, above).
  ASSERT_NO_FATAL_FAILURE(cache_layer(QO_PRIV_SELECT | QO_PRIV_INSERT));
  EXPECT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 2, names, owned(u"AREA > 1")),
            QO_NO_PERMISSIONS);
  db_layer_cache_free(&inst);
  // Without an init, or before the buffers, nothing runs.
  DB_stream_close(stream, 1, 1);
  int16_t ind[1] = {DB_IND_VALUE};
  int32_t v = 1;
  void* values[1] = {&v};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), QO_NOT_SET_UP);
  // An unregistered row without the no-registration mode.
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", k[DB_COLUMN_NAME_LEN] = u"";
  VYRWCHAR* noreg[2] = {a, k};
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream, u"NOTES", 2, noreg), QO_NOT_SET_UP);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

// A layer of a storage kind whose shapes no writer here takes: its other columns are
// updated as a table's; its shape column is refused when the buffers are set up, -196
// as its envelopes answer, before any UPDATE.
TEST_F(OraUpdateStreamTest, ALayerOfAnotherStorageHasOnlyItsOtherColumnsUpdated) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(QO_PRIV_SELECT | QO_PRIV_UPDATE, 0x10));
  describe("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 2, names, owned(u"AREA > 1")), 0);
  EXPECT_EQ(DB_stream_init_update_buffer(stream, 2, defs), QO_UNSUPPORTED_STORAGE);
  EXPECT_EQ(execute(u"N"), QO_NOT_SET_UP);
  next();
  const VYRWCHAR* one[1] = {u"NAME"};
  script.expect("SELECT NAME FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE (AREA > 1)");
  script.binds({":a1 1/22=N"});
  script.row_count(3);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"GIS.PARCELS", 1, one, owned(u"AREA > 1")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
  std::u16string n = u"N";
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {n.data()};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

// A plain update of a multiversioned table would change its base rows under every
// version: it is refused before anything is sent, unless the stream is in schema-edit
// mode or the registration moves the table's edits to the base table.
TEST_F(OraUpdateStreamTest, AMultiversionedTableIsUpdatedInPlaceOnlyInSchemaEditModeOrToItsBase) {
  const VYRWCHAR* cond_names[1] = {u"NAME"};
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME";
  VYRWCHAR* row_names[1] = {a};
  int16_t ind[1] = {DB_IND_VALUE};
  std::u16string value = u"N";
  void* values[1] = {value.data()};
  const struct Case {
    const char* what;
    int32_t flags;
    int32_t schema_edit;
    int expected;
  } cases[] = {
      {"versioned", DB_REG_MULTIVERSION, 0, QO_NOT_SET_UP},
      {"versioned, schema-edit mode", DB_REG_MULTIVERSION, 1, 0},
      {"versioned, edits to the base", DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 0, 0},
      {"not versioned", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = reg;
    r.object_flags = c.flags;
    ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, c.schema_edit), 0);
    if (c.expected != 0) {
      EXPECT_EQ(DB_stream_init_update_table(stream, &r, u"GIS.PARCELS", 1, cond_names, owned(u"AREA > 1")),
                c.expected);
      EXPECT_EQ(DB_stream_init_set_row(stream, &r, 5, 1, row_names, nullptr), c.expected);
      EXPECT_EQ(script.counts().executes, 0);
      next();
      continue;
    }
    script.expect("SELECT NAME FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE (AREA > 1)");
    script.binds({":a1 1/22=N"});
    script.row_count(2);
    ASSERT_EQ(DB_stream_init_update_table(stream, &r, u"GIS.PARCELS", 1, cond_names, owned(u"AREA > 1")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
    EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
    next();
    script.expect("SELECT NAME FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = 5");
    script.binds({":a1 1/22=N"});
    script.row_count(1);
    ASSERT_EQ(DB_stream_init_set_row(stream, &r, 5, 1, row_names, nullptr), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
    EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), 0);
    next();
  }
}

// A table with XML columns the engine stores: an update that names none of them runs as
// for any table, by condition and by row, versioned or not. One that names one is
// refused (-1008) before any row is touched where its documents have no writer here:
// beside a shape, and in a table whose archived or other row versions may hold the
// document an in-place write would change.
TEST_F(OraUpdateStreamTest, XmlColumnsOfTheTableDecideOnlyWhenTheUpdateNamesThem) {
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME";
  VYRWCHAR* row_names[1] = {a};
  const VYRWCHAR* cond_names[1] = {u"NAME"};
  int16_t ind[1] = {DB_IND_VALUE};
  std::u16string value = u"N";
  void* values[1] = {value.data()};
  for (int32_t flags : {DB_REG_XML, DB_REG_XML | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE}) {
    SCOPED_TRACE(flags);
    DB_REGINFO r = reg;
    r.object_flags = flags;
    script.expect("SELECT NAME FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE (AREA > 1)");
    script.binds({":a1 1/22=N"});
    script.row_count(2);
    ASSERT_EQ(DB_stream_init_update_table(stream, &r, u"GIS.PARCELS", 1, cond_names, owned(u"AREA > 1")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
    EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
    next();
    script.expect("SELECT NAME FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = 5");
    script.binds({":a1 1/22=N"});
    script.row_count(1);
    ASSERT_EQ(DB_stream_init_set_row(stream, &r, 5, 1, row_names, nullptr), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
    EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), 0);
    next();
  }
  const struct Case {
    const char* what;
    int32_t flags;
    bool with_shape;
    bool by_row_too;
  } refused[] = {// A versioned or an archiving table's rows, one or of a condition, are written
                 // (ora_xml_stream_insert_test), and a layer's beside its shapes
                 // (ora_layer_insert_test, ora_sdo_stream_test, ora_stgeom_insert_test); an
                 // XML column of a table registered without any is a type its columns do
                 // not take (-114, logged).
                 {"a table registered without XML columns", 0, false, true},
                 {"the same beside a shape", DB_REG_ARCHIVING, true, true}};
  const DB_COLUMN_DEF xml_defs[2] = {column(u"BODY", DB_CT_XML), column(u"SHAPE", DB_CT_SHAPE)};
  stream->archive.archive_time = 1;
  // The XML code present: the refusal is the table's, not a missing writer's.
  static int g_xml_calls;
  g_xml_calls = 0;
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    ++g_xml_calls;
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&, int64_t,
                            const int16_t*, void* const*, int32_t*) -> int32_t { return 0; };
  inst.xml_update_state_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&,
                                  const std::u16string&, int64_t, int64_t, int64_t, const int16_t*, void* const*,
                                  int32_t*) -> int32_t { return 0; };
  static std::vector<std::vector<int32_t>> g_held;
  g_held.clear();
  inst.xml_update_rows_docs = [](DB_STREAM*, int32_t, const std::vector<std::vector<int32_t>>& held, const int16_t*,
                                 void* const*, std::vector<std::vector<int32_t>>*) -> int32_t {
    g_held = held;
    return 0;
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = reg;
    r.object_flags = c.flags;
    const int16_t count = c.with_shape ? 2 : 1;
    const VYRWCHAR* xml_names[2] = {u"BODY", u"SHAPE"};
    for (bool by_row : {false, true}) {
      if (by_row && !c.by_row_too) continue;
      script.expect(c.with_shape ? "SELECT BODY,SHAPE FROM  GIS.PARCELS " : "SELECT BODY FROM  GIS.PARCELS ");
      script.column("BODY", SQLT_NUM, 22, 10, 0);
      if (c.with_shape) script.column("SHAPE", SQLT_NUM, 22, 10, 0);
      VYRWCHAR b[DB_COLUMN_NAME_LEN] = u"BODY", sh[DB_COLUMN_NAME_LEN] = u"SHAPE";
      VYRWCHAR* by_row_names[2] = {b, sh};
      if (by_row)
        ASSERT_EQ(DB_stream_init_set_row(stream, &r, 5, count, by_row_names, nullptr), 0);
      else
        ASSERT_EQ(DB_stream_init_update_table(stream, &r, u"GIS.PARCELS", count, xml_names, owned(u"AREA > 1")), 0);
      EXPECT_EQ(DB_stream_init_update_buffer(stream, count, xml_defs), QO_INVALID_COLUMN_KIND) << by_row;
      EXPECT_NE(log_text().find("DB_init_update_buffer::Invalid column data type (10)"), std::string::npos);
      // The columns' describe, and nothing run.
      EXPECT_EQ(script.counts().executes, 0) << by_row;
      next();
    }
  }
  EXPECT_EQ(g_xml_calls, 0);
  // The same XML column of a table edited in place takes the XML code's set-up.
  DB_REGINFO r = reg;
  r.object_flags = DB_REG_XML;
  const VYRWCHAR* body[1] = {u"BODY"};
  script.expect("SELECT BODY FROM  GIS.PARCELS ");
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  ASSERT_EQ(DB_stream_init_update_table(stream, &r, u"GIS.PARCELS", 1, body, owned(u"AREA > 1")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, xml_defs), 0);
  EXPECT_EQ(g_xml_calls, 1);
  next();
  // Set NULL alone, the rows' column is still set NULL: the documents the XML code
  // deletes leave no row holding their ids.
  script.expect("SELECT DISTINCT GIS.PARCELS.BODY,GIS.PARCELS.ROWID FROM GIS.PARCELS WHERE (AREA > 1)");
  script.row({"12", "AAAR1"});
  script.row({nullptr, "AAAR2"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("UPDATE GIS.PARCELS SET BODY = :a1 WHERE ROWID in (:row1, :row2)");
  script.binds({":a1 3/4=<null>; :row1 1/10=AAAR1; :row2 1/10=AAAR2"});
  script.row_count(2);
  int16_t null_ind[1] = {DB_IND_NULL};
  void* no_values[1] = {nullptr};
  EXPECT_EQ(DB_stream_execute_update_table(stream, null_ind, no_values, 0), 0);
  ASSERT_EQ(g_held.size(), 1u);
  EXPECT_EQ(g_held[0], (std::vector<int32_t>{12, -1}));
  next();
  // A column the XML code does not know as the table's holds no documents: -114.
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 0;
    return 0;
  };
  script.expect("SELECT BODY FROM  GIS.PARCELS ");
  script.column("BODY", SQLT_NUM, 22, 10, 0);
  ASSERT_EQ(DB_stream_init_update_table(stream, &r, u"GIS.PARCELS", 1, body, owned(u"AREA > 1")), 0);
  EXPECT_EQ(DB_stream_init_update_buffer(stream, 1, xml_defs), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUpdateStreamTest, OneRowOfARegisteredTable) {
  DB_COLUMN_DEF row_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"OBJECTID", DB_CT_INTEGER)};
  auto describe_row = [&](const char* sql) {
    script.expect(sql);
    script.column("NAME", SQLT_CHR, 10);
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  };
  auto row = [&](const char16_t* name, int32_t id, int32_t log = 0) {
    std::u16string n = name;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {n.data(), &id};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, log);
  };
  // Row id -1: the last value is the id, and the last name becomes the row-id column.
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"ID_GIVEN";
  VYRWCHAR* row_names[2] = {a, b};
  describe_row("SELECT NAME,OBJECTID FROM  GIS.PARCELS ");
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = :a2");
  script.binds({":a1 1/22=A; :a2 3/4=41"});
  script.binds({":a1 1/22=B; :a2 3/4=42"});
  script.row_count(1);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 2, row_names, nullptr), 0);
  EXPECT_EQ(std::u16string(row_names[1]), u"OBJECTID");
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, row_defs), 0);
  EXPECT_EQ(row(u"A", 41), 0);
  EXPECT_EQ(row(u"B", 42), 0);
  next();
  // A given row id is kept in the text; every column is set.
  VYRWCHAR c[DB_COLUMN_NAME_LEN] = u"NAME";
  VYRWCHAR* one[1] = {c};
  script.expect("SELECT NAME FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = 42");
  script.binds({":a1 1/22=C"});
  script.row_count(0);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 42, 1, one, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, row_defs), 0);
  std::u16string name = u"C";
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {name.data()};
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.faults(), "");
}

// An archive import records a row whose update fails, by the id its last value carries,
// and the next row goes on.
TEST_F(OraUpdateStreamTest, AnImportRecordsAFailedRowUpdate) {
  DB_COLUMN_DEF row_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"OBJECTID", DB_CT_INTEGER)};
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"ID_GIVEN";
  VYRWCHAR* row_names[2] = {a, b};
  script.expect("SELECT NAME,OBJECTID FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = :a2");
  script.binds({":a1 1/22=A; :a2 3/4=41"});
  script.fail(12899, "ORA-12899: value too large for column");
  // A statement that failed is prepared again for the next row.
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = :a2");
  script.binds({":a1 1/22=B; :a2 3/4=42"});
  script.row_count(1);
  ASSERT_EQ(DB_stream_archive_import_edit(stream), 0);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 2, row_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, row_defs), 0);
  auto row = [&](const char16_t* name, int32_t id) {
    std::u16string n = name;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {n.data(), &id};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0);
  };
  EXPECT_EQ(row(u"A", 41), 0) << "swallowed";
  EXPECT_EQ(row(u"B", 42), 0);
  int64_t row_id = 0;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  ASSERT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), 0);
  EXPECT_EQ(row_id, 41);
  EXPECT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUpdateStreamTest, OneRowOfAnUnregisteredTableByItsKey) {
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream, u"NOTES", u"NOTE_ID", 1), 0);
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"TITLE", k[DB_COLUMN_NAME_LEN] = u"";
  VYRWCHAR* noreg[2] = {a, k};
  // The user's own table: every privilege without a read; the key is not described.
  script.expect("SELECT TITLE FROM  GIS.NOTES ");
  script.column("TITLE", SQLT_CHR, 20);
  script.expect("UPDATE GIS.NOTES SET TITLE = :a1 WHERE GIS.NOTES.NOTE_ID = :a2");
  script.binds({":a1 1/42=Hello; :a2 3/4=9"});
  script.fail(1031, "ORA-01031: insufficient privileges");
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream, u"notes", 2, noreg), 0);
  EXPECT_EQ(std::u16string(noreg[1]), u"NOTE_ID");
  DB_COLUMN_DEF d[2] = {column(u"TITLE", DB_CT_STRING, 20), column(u"NOTE_ID", DB_CT_INTEGER)};
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, d), 0);
  std::u16string title = u"Hello";
  int32_t key = 9;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {title.data(), &key};
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), QO_NO_PERMISSIONS);
  // A failure leaves the caller's transaction open.
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "");
  DB_trans_user_rollback(&inst);
}

TEST_F(OraUpdateStreamTest, TheRowsOfAConditionReachTheRowLocksBeforeTheUpdate) {
  // The stream unlocks the rows it updates: the ids the condition selects are unlocked
  // before the UPDATE runs.
  reg.object_flags = DB_REG_ROW_LOCKING | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x010), 0);
  const VYRWCHAR* one[1] = {u"NAME"};
  DB_COLUMN_DEF d[1] = {column(u"NAME", DB_CT_STRING, 10)};
  script.expect("SELECT NAME FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 1, one, owned(u"AREA > 1")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, d), 0);
  next();
  script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 1)");
  script.row({"5"});
  script.row({"6"});
  script.expect("SELECT   ROW_ID FROM     GIS.L12 WHERE    USER_NAME != :user_name AND (ROW_ID IN (5,6)) ");
  script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":user_name 1/6=GIS"});
  script.expect("DELETE FROM GIS.L12 WHERE USER_NAME = :user_name  AND (ROW_ID IN (5,6)) ");
  script.binds({":user_name 1/6=GIS"});
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE (AREA > 1)");
  script.binds({":a1 1/22=A"});
  script.row_count(2);
  std::u16string n = u"A";
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {n.data()};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
  next();
  // A log file the connection does not hold: its code, and no UPDATE.
  EXPECT_NE(DB_stream_execute_update_table(stream, ind, values, 3), 0);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

// A log file given to an update is attached to its stream: the ids of the rows each
// later execute changes go to it too, whether given again or not, by condition and by
// row; a log file keyed otherwise than by row id takes none from a condition.
TEST_F(OraUpdateStreamTest, ALogFileGivenOnceTakesTheIdsOfTheLaterUpdatesToo) {
  reg.object_flags = DB_REG_ROWID_COLUMN;
  vyr::common::LogFileEntry* by_rowid = open_log(DB_LOG_ROWID);
  ASSERT_NE(by_rowid, nullptr);
  const VYRWCHAR* one[1] = {u"NAME"};
  DB_COLUMN_DEF d[1] = {column(u"NAME", DB_CT_STRING, 10)};
  std::u16string n = u"A";
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {n.data()};
  // Two updates of the stream, the log file given to the first only.
  for (int32_t given : {by_rowid->descriptor, 0}) {
    SCOPED_TRACE(given);
    script.expect("SELECT NAME FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 1, one, owned(u"AREA > 1")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, d), 0);
    next();
    script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 1)");
    script.row({given ? "5" : "7"});
    script.row({"6"});
    script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE (AREA > 1)");
    script.binds({":a1 1/22=A"});
    script.row_count(2);
    EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, given), 0);
    next();
  }
  EXPECT_EQ(by_rowid->inserts, (std::vector<int64_t>{5, 6, 7, 6}));
  EXPECT_EQ(stream->archive.auto_log, by_rowid->descriptor);

  // One row, the log file attached before: its id goes there.
  DB_COLUMN_DEF row_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"OBJECTID", DB_CT_INTEGER)};
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"OBJECTID";
  VYRWCHAR* row_names[2] = {a, b};
  script.expect("SELECT NAME,OBJECTID FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 2, row_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, row_defs), 0);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE GIS.PARCELS.OBJECTID = :a2");
  script.binds({":a1 1/22=B; :a2 3/4=9"});
  script.row_count(1);
  std::u16string nb = u"B";
  int32_t id = 9;
  int16_t row_ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* row_values[2] = {nb.data(), &id};
  EXPECT_EQ(DB_stream_execute_update_row(stream, row_ind, row_values, 1, nullptr, 0), 0);
  next();
  EXPECT_EQ(by_rowid->inserts, (std::vector<int64_t>{5, 6, 7, 6, 9}));

  // A log file keyed by a layer's feature ids: the condition's rows are not read for it.
  vyr::common::LogFileEntry* by_layer = open_log(DB_LOG_LAYER);
  ASSERT_NE(by_layer, nullptr);
  stream->archive.auto_log = 0;
  script.expect("SELECT NAME FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 1, one, owned(u"AREA > 1")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, d), 0);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE (AREA > 1)");
  script.binds({":a1 1/22=A"});
  script.row_count(2);
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, by_layer->descriptor), 0);
  EXPECT_TRUE(by_layer->inserts.empty());
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUpdateStreamTest, AKeyColumnThatIsNoNameNeverReachesAStatement) {
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream, u"NOTES", u"NOTE_ID = NOTE_ID OR 1", 1), 0);
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"TITLE", k[DB_COLUMN_NAME_LEN] = u"";
  VYRWCHAR* noreg[2] = {a, k};
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream, u"notes", 2, noreg), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_update_stream_test

namespace ora_update_stream_test {

// 2026-12-30 01:02:03.5 UTC.
constexpr int64_t kArchiveMoment = 1798592523500;
const std::string kAt = "180/11=2026-12-30 01:02:03.500000000";
const std::string kOpen = "12/7=9999-12-31 23:59:59";

// An archiving table keeps the versions an update changes: the current ones are closed
// and copied first, the UPDATE changes the copies, and a failure takes both back.
class OraArchiveUpdateTest : public OraUpdateStreamTest {
 protected:
  void SetUp() override {
    OraUpdateStreamTest::SetUp();
    reg.object_flags = DB_REG_ARCHIVING;
    stream->archive.archive_time = kArchiveMoment;
  }
  void init() {
    script.expect("SELECT NAME FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 1, one, owned(u"AREA > 10")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
    next();
  }
  // The current versions of the condition: (archive id, row id) pairs.
  void lock(const std::vector<std::pair<const char*, const char*>>& rows) {
    script.expect(
        "select kwx_archive_oid,OBJECTID FROM GIS.PARCELS WHERE (AREA > 10) AND kwx_from_date != :kwx1 and "
        "kwx_to_date = :max_date for update of kwx_archive_oid");
    script.binds({":kwx1 " + kAt + "; :max_date " + kOpen});
    for (auto [oid, id] : rows) script.row({oid, id});
  }
  void columns() {
    script.expect("SELECT * FROM GIS.PARCELS");
    for (const char* c : {"OBJECTID", "NAME", "KWX_ARCHIVE_OID", "KWX_FROM_DATE", "KWX_TO_DATE", "AREA"})
      script.column(c, SQLT_NUM, 22);
  }
  void close(const std::vector<const char*>& oids) {
    script.expect("update GIS.PARCELS set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id");
    for (const char* oid : oids) script.binds({std::string(":sync_id 3/8=") + oid + "; :kwx2 " + kAt});
  }
  void copy(const std::vector<const char*>& oids) {
    script.expect(
        "INSERT INTO GIS.PARCELS (OBJECTID,NAME,AREA) SELECT OBJECTID,NAME,AREA FROM GIS.PARCELS WHERE "
        "KWX_ARCHIVE_OID = :sync_id");
    for (const char* oid : oids) script.binds({std::string(":sync_id 3/8=") + oid});
  }
  void undo(const std::vector<const char*>& ids, const std::vector<const char*>& oids) {
    if (!ids.empty()) {
      script.expect("delete from GIS.PARCELS where OBJECTID = :oid and kwx_to_date = :max_date");
      for (const char* id : ids) script.binds({std::string(":oid 3/8=") + id + "; :max_date " + kOpen});
    }
    script.expect("update GIS.PARCELS set kwx_to_date = :max_date where kwx_archive_oid = :sync_id");
    for (const char* oid : oids) script.binds({std::string(":sync_id 3/8=") + oid + "; :max_date " + kOpen});
  }
  void update(const char* name) {
    script.expect(
        "UPDATE GIS.PARCELS SET NAME = :a1,kwx_from_date = :kwx1  WHERE (AREA > 10) AND KWX_TO_DATE = :max_date");
    script.binds({std::string(":a1 1/22=") + name + "; :kwx1 " + kAt + "; :max_date " + kOpen});
  }
  int run(const char16_t* name) { return run_with_log(name, 0); }
  int run_with_log(const char16_t* name, int32_t log) {
    std::u16string n = name;
    int16_t ind[1] = {DB_IND_VALUE};
    void* values[1] = {n.data()};
    return DB_stream_execute_update_table(stream, ind, values, log);
  }
  const VYRWCHAR* one[1] = {u"NAME"};
  DB_COLUMN_DEF defs[1] = {column(u"NAME", DB_CT_STRING, 10)};
};

TEST_F(OraArchiveUpdateTest, TheChangedVersionsAreClosedAndCopiedFirst) {
  ASSERT_NO_FATAL_FAILURE(init());
  lock({{"1001", "5"}, {"1002", "6"}});
  columns();
  close({"1001", "1002"});
  copy({"1001", "1002"});
  update("North");
  script.row_count(2);
  EXPECT_EQ(run(u"North"), 0);
  next();
  // Nothing current to archive: the UPDATE alone, which changes nothing.
  lock({});
  update("South");
  script.row_count(0);
  EXPECT_EQ(run(u"South"), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraArchiveUpdateTest, AFailedUpdateTakesItsArchivingBack) {
  ASSERT_NO_FATAL_FAILURE(init());
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  lock({{"1001", "5"}, {"1002", "6"}});
  columns();
  close({"1001", "1002"});
  copy({"1001", "1002"});
  update("North");
  script.fail(12899, "ORA-12899: value too large for column \"GIS\".\"PARCELS\".\"NAME\"");
  undo({"5", "6"}, {"1001", "1002"});
  EXPECT_EQ(run(u"North"), QO_DB_IO_ERROR);
  // The update's failure is what the caller sees, and the transaction stays the caller's.
  EXPECT_EQ(stream->common.xerr.dbms_code, 12899);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  next();
  // A copy that fails: the copy made before it goes, both closed versions open again,
  // and the UPDATE is never sent.
  lock({{"1001", "5"}, {"1002", "6"}});
  columns();
  close({"1001", "1002"});
  copy({"1001", "1002"});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (GIS.UUID_12) violated");
  undo({"5"}, {"1001", "1002"});
  EXPECT_EQ(run(u"North"), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  EXPECT_EQ(script.faults(), "");
  DB_trans_user_rollback(&inst);
}

// One row of an archiving table: its current version, found by the row's id, is closed
// and copied before the UPDATE changes the copy; a version that became current at the
// archive time is changed in place; a failed UPDATE takes the archiving back.
TEST_F(OraArchiveUpdateTest, OneRowIsArchivedByItsIdBeforeItsUpdate) {
  DB_COLUMN_DEF row_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"OBJECTID", DB_CT_INTEGER)};
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"ID_GIVEN";
  VYRWCHAR* row_names[2] = {a, b};
  script.expect("SELECT NAME,OBJECTID FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 2, row_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, row_defs), 0);
  next();
  auto lock_row = [&](const char* id, const char* oid) {
    script.expect(
        "select kwx_archive_oid from GIS.PARCELS where OBJECTID = :id and kwx_from_date != :kwx1 and kwx_to_date = "
        ":max_date for update of kwx_archive_oid");
    script.binds({std::string(":id 3/8=") + id + "; :kwx1 " + kAt + "; :max_date " + kOpen});
    if (oid) script.row({oid});
  };
  auto update_row = [&](const char* name, const char* id) {
    script.expect(
        "UPDATE GIS.PARCELS SET NAME = :a1,KWX_FROM_DATE = :kwx1  WHERE GIS.PARCELS.OBJECTID = :a2 AND KWX_TO_DATE "
        "= :max_date");
    script.binds({std::string(":a1 1/22=") + name + "; :a2 3/4=" + id + "; :kwx1 " + kAt + "; :max_date " + kOpen});
  };
  auto row = [&](const char16_t* name, int32_t id) {
    std::u16string n = name;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {n.data(), &id};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0);
  };
  lock_row("41", "1001");
  columns();
  close({"1001"});
  copy({"1001"});
  update_row("A", "41");
  script.row_count(1);
  EXPECT_EQ(row(u"A", 41), 0);
  next();
  // The version became current at this archive time: no second archiving.
  lock_row("42", nullptr);
  update_row("B", "42");
  script.row_count(1);
  EXPECT_EQ(row(u"B", 42), 0);
  next();
  lock_row("43", "1003");
  columns();
  close({"1003"});
  copy({"1003"});
  update_row("C", "43");
  script.fail(12899, "ORA-12899: value too large for column \"GIS\".\"PARCELS\".\"NAME\"");
  undo({"43"}, {"1003"});
  EXPECT_EQ(row(u"C", 43), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 12899);
  EXPECT_EQ(script.faults(), "");
}

// A log file and the stream's row locks of an archiving table's update by condition
// take the ids of the current versions the update changes, read before they are
// archived; a log file the connection does not hold stops the update before anything
// is sent, archiving included.
TEST_F(OraArchiveUpdateTest, TheCurrentVersionsIdsReachTheLogFileAndTheRowLocksFirst) {
  reg.object_flags |= DB_REG_ROW_LOCKING | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  vyr::common::LogFileEntry* log = open_log(DB_LOG_ROWID);
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(DB_row_lock_init(stream, &reg, 0, 0, 0, 0x010), 0);
  ASSERT_NO_FATAL_FAILURE(init());
  EXPECT_EQ(run_with_log(u"North", log->descriptor + 1), QO_INVALID_LOG_DESCRIPTOR);
  EXPECT_EQ(script.statements(), "");
  next();
  script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 10) AND KWX_TO_DATE = :max_date");
  script.binds({":max_date " + kOpen});
  script.row({"5"});
  script.row({"6"});
  script.expect("SELECT   ROW_ID FROM     GIS.L12 WHERE    USER_NAME != :user_name AND (ROW_ID IN (5,6)) ");
  script.column("ROW_ID", SQLT_NUM, 22, 38, 0);
  script.binds({":user_name 1/6=GIS"});
  script.expect("DELETE FROM GIS.L12 WHERE USER_NAME = :user_name  AND (ROW_ID IN (5,6)) ");
  script.binds({":user_name 1/6=GIS"});
  lock({{"1001", "5"}, {"1002", "6"}});
  columns();
  close({"1001", "1002"});
  copy({"1001", "1002"});
  update("North");
  script.row_count(2);
  EXPECT_EQ(run_with_log(u"North", log->descriptor), 0);
  EXPECT_EQ(log->inserts, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(script.faults(), "");
}

// Without an archive time of the stream the update reads the DBMS's moment once: the
// version closes at the moment its copy opens with, never at 1970 nor at a second read.
TEST_F(OraArchiveUpdateTest, WithoutAnArchiveTimeOneDbmsMomentClosesAndOpens) {
  stream->archive.archive_time = 0;
  DB_COLUMN_DEF row_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"OBJECTID", DB_CT_INTEGER)};
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"ID_GIVEN";
  VYRWCHAR* row_names[2] = {a, b};
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2026-12-30 01:02:03.500", "2026-12-29 20:02:03"});
  script.expect("SELECT NAME,OBJECTID FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 2, row_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, row_defs), 0);
  next();
  script.expect(
      "select kwx_archive_oid from GIS.PARCELS where OBJECTID = :id and kwx_from_date != :kwx1 and kwx_to_date = "
      ":max_date for update of kwx_archive_oid");
  script.binds({":id 3/8=41; :kwx1 " + kAt + "; :max_date " + kOpen});
  script.row({"1001"});
  columns();
  close({"1001"});
  copy({"1001"});
  script.expect(
      "UPDATE GIS.PARCELS SET NAME = :a1,KWX_FROM_DATE = :kwx1  WHERE GIS.PARCELS.OBJECTID = :a2 AND KWX_TO_DATE "
      "= :max_date");
  script.binds({":a1 1/22=A; :a2 3/4=41; :kwx1 " + kAt + "; :max_date " + kOpen});
  script.row_count(1);
  std::u16string n = u"A";
  int32_t id = 41;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {n.data(), &id};
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_update_stream_test

namespace ora_update_stream_test {

// The areas an update or delete by condition touches, for the automatic area lock: the
// rows about to change (the stream's parameters bound) grown by the new shape.
TEST_F(OraUpdateStreamTest, TheEditEnvelopesOfAnUpdateAndADeleteByCondition) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(QO_PRIV_SELECT | QO_PRIV_UPDATE));
  int32_t area = 10;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&area, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  describe("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 2, names, owned(u"AREA > ?")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0);
  next();
  const char* rows =
      "SELECT MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
      "MAX(SHAPE.emaxz) FROM GIS.F7 SHAPE, GIS.PARCELS  where (AREA > :i1) and SHAPE.fid = GIS.PARCELS.SHAPE and "
      "SHAPE.entity != 0";
  script.expect(rows);
  script.binds({":i1 3/4=10"});
  script.row({"10", "20", "30", "40", "0", "0"});
  // A new shape widens the rows' area.
  COMPRESSED_FEATURE shape{};
  shape.minx = 5, shape.miny = 25, shape.maxx = 50, shape.maxy = 35;
  std::u16string name = u"N";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &shape};
  int64_t env[4] = {};
  int32_t layer_id = 0;
  ASSERT_EQ(DB_envelope_get_update(stream, ind, values, env, &layer_id), 0);
  EXPECT_EQ(layer_id, 7);
  EXPECT_EQ(env[0], 5);
  EXPECT_EQ(env[1], 20);
  EXPECT_EQ(env[2], 50);
  EXPECT_EQ(env[3], 40);
  next();
  // No row and no new shape: nothing to lock, nothing written.
  script.expect(rows);
  script.binds({":i1 3/4=10"});
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  ind[1] = DB_IND_NULL;
  int64_t untouched[4] = {1, 2, 3, 4};
  layer_id = 0;
  ASSERT_EQ(DB_envelope_get_update(stream, ind, values, untouched, &layer_id), 0);
  EXPECT_EQ(untouched[0], 1);
  EXPECT_EQ(layer_id, 0);
  next();
  // A delete by condition takes the area of its rows as an update does.
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"AREA > ?"), 0);
  script.expect(rows);
  script.binds({":i1 3/4=10"});
  script.row({"10", "20", "30", "40", "0", "0"});
  ASSERT_EQ(DB_envelope_get_delete(stream, &reg, env, &layer_id), 0);
  EXPECT_EQ(layer_id, 7);
  EXPECT_EQ(env[0], 10);
  EXPECT_EQ(env[3], 40);
  next();
  // One row by its id; a row without a shape is -22.
  const char* one =
      "SELECT MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
      "MAX(SHAPE.emaxz) FROM GIS.F7 SHAPE, GIS.PARCELS  where (GIS.PARCELS.OBJECTID = 42) and SHAPE.fid = "
      "GIS.PARCELS.SHAPE and SHAPE.entity != 0";
  script.expect(one);
  script.row({"1", "2", "3", "4", "0", "0"});
  layer_id = 0;
  ASSERT_EQ(DB_envelope_get_delete_by_id(stream, &reg, 42, env, &layer_id), 0);
  EXPECT_EQ(layer_id, 7);
  EXPECT_EQ(env[0], 1);
  EXPECT_EQ(env[3], 4);
  script.expect(one);
  script.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(DB_envelope_get_delete_by_id(stream, &reg, 42, env, &layer_id), QO_ROW_NOEXIST);
  next();
  // The stored envelope of a row an update by key changes, its key bound.
  script.expect(
      "SELECT MIN(SHAPE.eminx), MIN(SHAPE.eminy), MAX(SHAPE.emaxx), MAX(SHAPE.emaxy), MIN(SHAPE.eminz), "
      "MAX(SHAPE.emaxz) FROM GIS.F7 SHAPE, GIS.PARCELS  where (GIS.PARCELS.OBJECTID = :a1) and SHAPE.fid = "
      "GIS.PARCELS.SHAPE and SHAPE.entity != 0");
  script.binds({":a1 3/8=42"});
  script.row({"1.5", "2", "3", "4", "0", "0"});
  const int64_t id = 42;
  const int64_t* idp = &id;
  double old[4] = {};
  layer_id = 0;
  ASSERT_EQ(DB_envelope_get_rows_update(stream, 0, old, 0, &idp, u"OBJECTID", &layer_id), 0);
  EXPECT_EQ(layer_id, 7);
  EXPECT_EQ(old[0], 1.5);
  EXPECT_EQ(old[3], 4);
  EXPECT_EQ(DB_envelope_get_rows_update(stream, 0, old, 0, &idp, u"OBJECTID = 1 OR 1", &layer_id), QO_INVALID_NAME);
  EXPECT_EQ(script.faults(), "");
}

// A GeoRaster column of a registered table: the update set-up finds the raster column it
// names and binds the stream's object, which each row's execute fills from its value (a
// NULL value sends the object NULL). Without the update privilege on the raster column's
// table the set-up is refused before anything is sent.
namespace {
DB_REGINFO g_update_images_reg{};
int32_t update_images_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t != u"IMAGES" && t != u"GIS.IMAGES") return QO_TABLE_NOREGISTERED;
  *out = g_update_images_reg;
  return 0;
}
}  // namespace

// An object-kind raster column's set-row update binds the stream's object and fills it
// from the row's value (a NULL value sends NULL); without the update privilege the
// set-ups refuse before anything is sent.
TEST_F(OraUpdateStreamTest, AnObjectRasterColumnTakesEachRowsOwnValue) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = update_images_registration;
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  reg.object_flags = DB_REG_RASTER;
  g_update_images_reg = reg;
  QO_RASTERBAND band{};
  band.rasterband_id = 31;
  band.raster_id = 3;
  band.rastercolumn_id = 7;
  band.sequence_nbr = 1;
  band.band_types = 64 << 16;
  band.band_width = 300;
  band.band_height = 200;
  band.block_width = band.block_height = 256;
  band.eminx = band.eminy = 1;
  std::string doc;
  ASSERT_EQ(db_geor_metadata_text(&band, 1, 0, &doc), 0);
  const struct {
    int32_t mask, kind;
    const char *type, *schema;
    std::string bind;
  } kinds[] = {
      {0x20000, 2, "SDO_GEORASTER", "MDSYS",
       "MDSYS.SDO_GEORASTER(20001, MDSYS.SDO_GEOMETRY(2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 300, 200)), 'VYR_RDT_7', 3, SYS.XMLTYPE(" + doc + "))"},
      {0x30000, 3, "ST_RASTER", "VYR",
       "VYR.ST_RASTER(3, -1, NULL, VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY('rastercolumnID', 7, NULL)), "
       "VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(31, 1, 4194304, 300, 200, 1, 1, 0, 0, 0, 0, 256, 256, 0)), NULL, "
       "NULL)"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.type);
    QO_RASTERCOLUMN column_rec{};
    column_rec.rastercolumn_id = 7;
    vyr::core::wcopy(column_rec.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(column_rec.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(column_rec.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    column_rec.rastercolumn_mask = k.mask;
    column_rec.permissions = QO_PRIV_SELECT | QO_PRIV_UPDATE;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
    script.expect("SELECT IMG FROM  GIS.IMAGES ");
    script.column("IMG", SQLT_NTY, 0);
    script.column_object(k.type, k.schema);
    script.expect("UPDATE GIS.IMAGES SET IMG = :a1 WHERE GIS.IMAGES.OBJECTID = 5");
    script.binds({":a1 108/0=" + k.bind});
    script.binds({":a1 108/0=<null>"});
    script.row_count(1);
    VYRWCHAR img[DB_COLUMN_NAME_LEN] = u"IMG";
    VYRWCHAR* names_img[1] = {img};
    const DB_COLUMN_DEF defs_img[1] = {column(u"IMG", DB_CT_RASTER)};
    ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, names_img, nullptr), 0);
    EXPECT_EQ(stream->raster.position, 0);
    EXPECT_EQ(stream->raster.kind, k.kind);
    ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 7), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs_img), 0);
    QO_RASTERATTR value{};
    value.raster_id = 3;
    value.band_count = 1;
    value.bands = &band;
    for (int16_t indicator : {int16_t(DB_IND_VALUE), int16_t(DB_IND_NULL)}) {
      int16_t ind[1] = {indicator};
      void* values[1] = {&value};
      EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), 0)
          << vyr::core::narrow(stream->common.xerr.message);
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();

    // Insert and read, but no update: refused at the set-up.
    db_rastercolumn_cache_free(&inst);
    column_rec.permissions = QO_PRIV_SELECT | QO_PRIV_INSERT;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
    const VYRWCHAR* where_names[1] = {u"IMG"};
    EXPECT_EQ(DB_stream_init_update_table(stream, &reg, u"IMAGES", 1, where_names, owned(u"OBJECTID = 1")),
              QO_NO_PERMISSIONS);
    EXPECT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, names_img, nullptr), QO_NO_PERMISSIONS);
    EXPECT_EQ(script.counts().executes, 0);
    EXPECT_EQ(script.faults(), "");
    db_rastercolumn_cache_free(&inst);
  }
}

// A multiversioned table's raster column in its base rows (its edits moved to the base,
// or schema-edit mode): a block-table column takes the new raster's id as any table's;
// the other columns of a GeoRaster or ST_Raster column's table are updated as any table's.
TEST_F(OraUpdateStreamTest, AVersionedTablesRasterColumnInItsBaseRows) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = update_images_registration;
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  VYRWCHAR img[DB_COLUMN_NAME_LEN] = u"IMG", name[DB_COLUMN_NAME_LEN] = u"NAME";
  VYRWCHAR* names_img[1] = {img};
  VYRWCHAR* names_name[1] = {name};
  const DB_COLUMN_DEF defs_img[1] = {column(u"IMG", DB_CT_RASTER)};
  const struct {
    int32_t flags;
    bool schema_edit;
  } tables[] = {{DB_REG_RASTER | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, false},
                {DB_REG_RASTER | DB_REG_MULTIVERSION, true}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.schema_edit);
    reg.object_flags = t.flags;
    g_update_images_reg = reg;
    ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, t.schema_edit ? 1 : 0), 0);
    for (int32_t mask : {0x10000, 0x20000, 0x30000}) {
      SCOPED_TRACE(mask);
      QO_RASTERCOLUMN column_rec{};
      column_rec.rastercolumn_id = 7;
      vyr::core::wcopy(column_rec.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
      vyr::core::wcopy(column_rec.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
      vyr::core::wcopy(column_rec.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
      column_rec.rastercolumn_mask = mask;
      column_rec.permissions = QO_PRIV_SELECT | QO_PRIV_UPDATE;
      ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
      if (mask != 0x10000) {
        // Its object values: AVersionedTablesObjectRastersAreReplacedOnlyWhenNoOtherRowNamesThem.
        script.expect("SELECT NAME FROM  GIS.IMAGES ");
        script.column("NAME", SQLT_CHR, 10);
        EXPECT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, names_name, nullptr), 0);
      } else {
        script.expect("SELECT IMG FROM  GIS.IMAGES ");
        script.column("IMG", SQLT_NUM, 22, 38, 0);
        script.expect("UPDATE GIS.IMAGES SET IMG = :a1 WHERE GIS.IMAGES.OBJECTID = 5");
        script.binds({":a1 3/4=3"});
        script.row_count(1);
        ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, names_img, nullptr), 0);
        ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs_img), 0);
        QO_RASTERATTR value{};
        value.raster_id = 3;
        int16_t ind[1] = {DB_IND_VALUE};
        void* values[1] = {&value};
        EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), 0)
            << vyr::core::narrow(stream->common.xerr.message);
      }
      EXPECT_EQ(script.faults(), "");
      script.reset();
      db_rastercolumn_cache_free(&inst);
    }
  }
}

// A multiversioned table's GeoRaster or ST_Raster value replaced in its base rows: the
// trigger removes the old raster's data, so the rows that keep their values (the adds
// rows above all: a version's copy of a row keeps the source's value) are asked first
// whether they name an old raster of the rows about to change. Named: -1008 with nothing
// written; else the update runs.
TEST_F(OraUpdateStreamTest, AVersionedTablesObjectRastersAreReplacedOnlyWhenNoOtherRowNamesThem) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.common.hooks.registration_by_name_hook = update_images_registration;
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  QO_RASTERBAND band{};
  band.rasterband_id = 31;
  band.raster_id = 3;
  band.rastercolumn_id = 7;
  band.sequence_nbr = 1;
  band.band_types = 64 << 16;
  band.band_width = 300;
  band.band_height = 200;
  band.block_width = band.block_height = 256;
  band.eminx = band.eminy = 1;
  std::string doc;
  ASSERT_EQ(db_geor_metadata_text(&band, 1, 0, &doc), 0);
  const struct {
    int32_t mask;
    const char *type, *schema, *id;
    std::string bind;
  } kinds[] = {
      {0x20000, "SDO_GEORASTER", "MDSYS", "rasterid",
       "MDSYS.SDO_GEORASTER(20001, MDSYS.SDO_GEOMETRY(2003, NULL, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
       "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 300, 200)), 'VYR_RDT_7', 3, SYS.XMLTYPE(" + doc + "))"},
      {0x30000, "ST_RASTER", "VYR", "raster_id",
       "VYR.ST_RASTER(3, -1, NULL, VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY('rastercolumnID', 7, NULL)), "
       "VYR.ST_RASTERBAND_LIST(VYR.ST_RASTERBAND(31, 1, 4194304, 300, 200, 1, 1, 0, 0, 0, 0, 256, 256, 0)), NULL, "
       "NULL)"},
  };
  // The check of the base rows `going` selects: every adds row keeps its value.
  const auto check = [](const std::string& id, const std::string& going) {
    return "SELECT raster_id FROM (SELECT k.IMG." + id + " raster_id FROM GIS.IMAGES k WHERE k.ROWID NOT IN (SELECT " +
           "ROWID FROM GIS.IMAGES WHERE " + going + ") UNION ALL SELECT k.IMG." + id + " raster_id FROM GIS.A12 k) " +
           "WHERE raster_id IN (SELECT g.IMG." + id + " FROM GIS.IMAGES g WHERE g.ROWID IN (SELECT ROWID FROM " +
           "GIS.IMAGES WHERE " + going + "))";
  };
  VYRWCHAR img[DB_COLUMN_NAME_LEN] = u"IMG";
  VYRWCHAR* names_img[1] = {img};
  const DB_COLUMN_DEF defs_img[1] = {column(u"IMG", DB_CT_RASTER)};
  QO_RASTERATTR value{};
  value.raster_id = 3;
  value.band_count = 1;
  value.bands = &band;
  void* values[1] = {&value};
  int16_t given[1] = {DB_IND_VALUE}, null[1] = {DB_IND_NULL};
  for (bool schema_edit : {false, true}) {
    reg.object_flags = DB_REG_RASTER | DB_REG_MULTIVERSION | (schema_edit ? 0 : DB_REG_EDITS_TO_BASE);
    g_update_images_reg = reg;
    ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, schema_edit ? 1 : 0), 0);
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(k.type) + (schema_edit ? ", schema-edit" : ", edits to the base"));
      QO_RASTERCOLUMN column_rec{};
      column_rec.rastercolumn_id = 7;
      vyr::core::wcopy(column_rec.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
      vyr::core::wcopy(column_rec.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
      vyr::core::wcopy(column_rec.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
      column_rec.rastercolumn_mask = k.mask;
      column_rec.permissions = QO_PRIV_SELECT | QO_PRIV_UPDATE;
      ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
      // One row: its value, then NULL (the old raster goes either way), then a row whose
      // raster an adds row names: refused, nothing written.
      script.expect("SELECT IMG FROM  GIS.IMAGES ");
      script.column("IMG", SQLT_NTY, 0);
      script.column_object(k.type, k.schema);
      script.expect(check(k.id, "OBJECTID = 5").c_str());
      script.expect("UPDATE GIS.IMAGES SET IMG = :a1 WHERE GIS.IMAGES.OBJECTID = 5");
      script.binds({":a1 108/0=" + k.bind});
      script.binds({":a1 108/0=<null>"});
      script.row_count(1);
      // The UPDATE stays prepared: the later checks come after it.
      script.expect(check(k.id, "OBJECTID = 5").c_str());
      script.expect(check(k.id, "OBJECTID = 5").c_str());
      script.row({"3"});
      ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 5, 1, names_img, nullptr), 0);
      ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 7), 0);
      ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs_img), 0);
      EXPECT_EQ(DB_stream_execute_update_row(stream, given, values, 0, nullptr, 0), 0)
          << vyr::core::narrow(stream->common.xerr.message);
      EXPECT_EQ(DB_stream_execute_update_row(stream, null, values, 0, nullptr, 0), 0)
          << vyr::core::narrow(stream->common.xerr.message);
      const int executes = script.counts().executes;
      EXPECT_EQ(DB_stream_execute_update_row(stream, given, values, 0, nullptr, 0), QO_OPERATION_NOT_AVAILABLE);
      EXPECT_EQ(script.counts().executes, executes + 1);
      EXPECT_EQ(script.faults(), "");
      script.reset();

      // By condition: asked as the update asks it.
      script.expect("SELECT IMG FROM  GIS.IMAGES ");
      script.column("IMG", SQLT_NTY, 0);
      script.column_object(k.type, k.schema);
      script.expect(check(k.id, "(AREA > 1)").c_str());
      script.expect("UPDATE GIS.IMAGES SET IMG = :a1 WHERE (AREA > 1)");
      script.binds({":a1 108/0=" + k.bind});
      script.row_count(2);
      const VYRWCHAR* where_names[1] = {u"IMG"};
      ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"IMAGES", 1, where_names, owned(u"AREA > 1")), 0);
      ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 7), 0);
      ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs_img), 0);
      EXPECT_EQ(DB_stream_execute_update_table(stream, given, values, 0), 0)
          << vyr::core::narrow(stream->common.xerr.message);
      EXPECT_EQ(script.faults(), "");
      script.reset();

      // With markers: the rows' ids read with the parameters bound, then checked; a
      // raster named refuses before the UPDATE is sent.
      int32_t area = 1;
      DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
      DB_PARAM_VALUE pvalues[1] = {{&area, DB_IND_VALUE}};
      DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
      script.expect("SELECT IMG FROM  GIS.IMAGES ");
      script.column("IMG", SQLT_NTY, 0);
      script.column_object(k.type, k.schema);
      script.expect("SELECT OBJECTID FROM GIS.IMAGES WHERE (AREA > :i1)");
      script.binds({":i1 3/4=1"});
      script.row({"5"});
      script.row({"6"});
      script.expect(check(k.id, "OBJECTID IN (5,6)").c_str());
      script.row({"3"});
      ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"IMAGES", 1, where_names, owned(u"AREA > ?")), 0);
      ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 7), 0);
      ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs_img), 0);
      EXPECT_EQ(DB_stream_execute_update_table(stream, given, values, 0), QO_OPERATION_NOT_AVAILABLE);
      EXPECT_EQ(script.counts().executes, 2) << "the ids' read and the check only";
      EXPECT_EQ(script.faults(), "");
      script.reset();
      DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
      db_rastercolumn_cache_free(&inst);
    }
  }
}

}  // namespace ora_update_stream_test
