// Save to base and the single version of a multiversioned table, over the scripted
// client: the statements in their order with the saved lineage's values bound by its
// markers, the updated rows written back one UPDATE a row from array fetches, a failure
// at any step rolled back with its code, tables whose columns are not moved yet refused
// before a row changes; the single version's two statements with their values written
// in, and Oracle's answers judged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "../statement/ora_test_instance.h"
#include "layers/ora_sdo_layer.h"
#include "logfile/ora_log.h"
#include "ora_log_model.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/kept_copies.h"
#include "versioning/ora_base_save.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_states.h"
#include "versioning/ora_version_query.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace vyr::ora {
vyr::common::BackendServices* services();

namespace ora_base_save_test {

using testing::OraInstanceTest;

const char kLineage[] =
    "SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
    ":lineage_name1 AND l.lineage_id <= :state_id1";
const char kBinds[] = ":lineage_name1 6/22=3; :state_id1 6/22=9";

class OraBaseSaveTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    config = DB_SERVER_CONFIG{};
    config.attrbufsize = 50000;
    config.maxarraysize = 2;  // two rows a fetch
    inst.config = &config;
    reg.registration_id = 7;
    reg.object_flags = 0x1 | 0x2 | 0x8;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    lineage = vyr::core::widen(kLineage);
    a.identifier = '1';
    a.bind = 1;
    a.high_id = 9;
    a.lineage_name = 3;
    a.text = lineage.data();
  }
  void TearDown() override {
    if (layers) db_layer_cache_free(&inst);
    db_versioning_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The base table as "SELECT * FROM" describes it, with the shape column of a layer
  // kept in the table's own values.
  void describe(bool photo = false) {
    script.expect("SELECT * FROM GIS.PARCELS");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    if (photo) {
      script.column("PHOTO", photo_type, photo_type == SQLT_LBI ? 0 : photo_type == SQLT_NTY ? 1 : 4000);
      if (photo_type == SQLT_NTY)
        script.column_object(photo_object, photo_object == std::string("XMLTYPE") ? "SYS" : "MDSYS");
    }
    if (storage == kSdo) {
      script.column("SHAPE", SQLT_NTY, 1);
      script.column_object("SDO_GEOMETRY", "MDSYS");
    } else if (storage == kSt) {
      script.column("SHAPE", SQLT_NTY, 1);
      script.column_object("ST_GEOMETRY", "VYR");
    }
    if (raster) {
      script.column("IMG", SQLT_NTY, 1);
      script.column_object("ST_RASTER", "VYR");
    }
  }
  // PARCELS as a point layer whose shapes are SDO_GEOMETRY or ST_Geometry values of its
  // column SHAPE, in a reference of whole millionths.
  static constexpr int32_t kSdo = 0x8000000, kSt = 0x4000000;
  void native_layer(int32_t kind) {
    storage = kind;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    layers = true;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    QO_LAYER l{};
    l.layer_id = 3;
    l.eflags = kind | 0x2;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(l.coordref, -180, -90, 1000000, 0, 1, 0, 1), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    reg.object_flags |= 0x4;
    cols = {u"OBJECTID", u"NAME", u"SHAPE"};
  }
  // PARCELS's raster column IMG (id 9) of the given mask, in the connection's cache.
  void raster_column(int32_t mask) {
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = 9;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = mask;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
  }
  int32_t storage = 0;
  int photo_type = SQLT_BLOB;  // PHOTO's type when the table has it
  const char* photo_object = "XMLTYPE";  // its object type when an object
  bool layers = false;
  bool raster = false;  // the table has the ST_Raster column IMG
  // A selection of the saved lineage as the versioned-query generator writes it.
  std::string selection(int32_t kind, const char16_t* alias, std::vector<const VYRWCHAR*> columns) {
    DB_STATE_SELECT_TABLE e{};
    e.registration_id = 7;
    vyr::core::wcopy(e.alias, DB_STATE_SELECT_ALIAS_LEN, alias);
    vyr::core::wcopy(e.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    e.column_count = int16_t(columns.size());
    e.columns = columns.data();
    DB_STATE_SELECT ss{};
    ss.filter_type = kind;
    ss.state_id = 9;
    ss.lineage_name = 3;
    // The part after the base state: a base row the lineage updated is an update.
    const std::u16string edits = lineage + u" AND l.lineage_id > 0";
    ss.lineage_text = lineage.c_str();
    ss.source_only_text = edits.c_str();
    ss.table_count = 1;
    ss.tables = &e;
    OraVersionedRead read;
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(db_state_select_generate_sql(&inst, &read, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, &t, 0, nullptr), 0);
    std::string out = t ? vyr::core::narrow(t) : "";
    std::free(t);
    return out;
  }
  // What head state 12 (lineage 5), the one other version, reads: its lineage written
  // out.
  std::string head_view() {
    DB_STATE_INFO head{};
    head.state_id = 12;
    head.lineage_name = 5;
    VYRWCHAR* written = nullptr;
    EXPECT_EQ(DB_state_lineage_string(&inst, &head, nullptr, 0, &written, 0, 0, 0), 0);
    const std::u16string lineage_12 = written ? written : u"";
    std::free(written);
    std::vector<const VYRWCHAR*> columns = with_state();
    DB_STATE_SELECT_TABLE e{};
    e.registration_id = 7;
    vyr::core::wcopy(e.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
    vyr::core::wcopy(e.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    e.column_count = int16_t(columns.size());
    e.columns = columns.data();
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.state_id = 12;
    ss.lineage_name = 5;
    ss.lineage_text = lineage_12.c_str();
    ss.source_only_text = lineage_12.c_str();
    ss.table_count = 1;
    ss.tables = &e;
    OraVersionedRead read;
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(db_state_select_generate_sql(&inst, &read, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, &t, 0, nullptr), 0);
    head_lineage = vyr::core::narrow(lineage_12);
    std::string out = t ? vyr::core::narrow(t) : "";
    std::free(t);
    return out;
  }
  // Every statement of the save in its order: the other heads found (kHeads), head 12's
  // view kept, then the lineage's own edits (kUpdates is the selection whose rows are
  // written back one UPDATE a row), the repair's heads (kRepair) and the delta rows.
  static constexpr size_t kHeads = 0, kUpdates = 8, kRepair = 10;
  std::vector<std::string> texts() {
    vyr::common::KeptCopyNames k;
    k.adds = u"GIS.A7";
    k.deletes = u"GIS.D7";
    k.rowid = u"OBJECTID";
    k.states = u"VYR.states";
    k.lineages = u"VYR.state_lineages";
    for (const VYRWCHAR* c : cols) k.columns.push_back(c);
    if (placed) k.copied_values = {u"", u"", u"NULL"};
    const std::string L(kLineage);
    const std::u16string wide = vyr::core::widen(L);
    const std::string view = head_view();
    const auto own = [&](const char16_t* alias) { return vyr::core::narrow(vyr::common::db_kept_own_edit(k, alias)); };
    std::vector<std::string> out = {
        "SELECT DISTINCT s.state_id,s.lineage_name FROM VYR.states s, VYR.versions v WHERE s.state_id = v.state_id "
        "AND s.state_id NOT IN (" + L + ") ORDER BY 1"};
    for (const std::u16string& kept :
         vyr::common::db_kept_view_statements(k, wide, 12, vyr::core::widen(view), vyr::core::widen(head_lineage)))
      out.push_back(vyr::core::narrow(kept));
    const std::vector<std::string> edits = {
        "DELETE FROM GIS.PARCELS WHERE OBJECTID IN " + selection(13, u"", {u"OBJECTID"}) +
            vyr::core::narrow(vyr::common::db_kept_hidden_by_lineage(k, wide)),
        "INSERT INTO GIS.PARCELS SELECT " + listed("i") + " FROM " + selection(11, u"i", with_state()) + " WHERE " +
            own(u"i"),
        "SELECT " + (update_list.empty() ? listed("V__7") : update_list) + " FROM " +
            selection(12, u"V__7", with_state()) + ", GIS.PARCELS b WHERE b.OBJECTID = V__7.OBJECTID AND " +
            own(u"V__7"),
        "INSERT INTO GIS.PARCELS SELECT " + listed("u") + " FROM " + selection(12, u"u", with_state()) +
            " WHERE u.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ OBJECTID FROM GIS.PARCELS) AND " + own(u"u"),
        "SELECT s.state_id,s.lineage_name FROM VYR.states s, VYR.versions v, VYR.mvtables_modified m WHERE "
        "s.state_id = v.state_id AND s.state_id = m.state_id AND m.registration_id = :registration_id AND "
        "s.state_id NOT IN (" + L + ")",
        "DELETE FROM GIS.A7 WHERE VYR_STATE_ID IN (" + L + ")",
        "DELETE FROM GIS.D7 WHERE DELETED_AT IN (" + L + ")"};
    out.insert(out.end(), edits.begin(), edits.end());
    return out;
  }
  // The save's statements up to `last` expected with their binds and answers: head 12
  // found, one fetched row written back; `fail` (an index, or kUpdate for the update of
  // the row) fails with ORA-`ora`.
  static constexpr size_t kUpdate = 100;
  void expect_save(const std::vector<std::string>& t, size_t last, size_t fail = 1000, int ora = 0) {
    for (size_t s = 0; s <= last && s < t.size(); ++s) {
      if (s == kUpdates && before_updates) before_updates();
      script.expect(t[s].c_str());
      script.binds({s == kRepair ? ":registration_id 3/4=7; :lineage_name1 6/22=3; :state_id1 6/22=9" : kBinds});
      if (s == fail) {
        script.fail(ora, "ORA-0: failure");
        // The update is prepared with the selection, before the selection runs.
        if (s == kUpdates) script.expect(update_text.c_str());
        continue;
      }
      if (s == kHeads) {
        script.fetch_rows(100);
        script.row({"12", "5"});
      }
      if (s == kUpdates) {
        script.fetch_rows(rows_a_fetch);
        for (const auto& r : updated_rows) script.row(r);
        script.expect(update_text.c_str());
        if (fail == kUpdate) {
          script.binds({update_binds.front()});
          script.fail(ora, "ORA-0: failure");
          return;
        }
        for (const std::string& b : update_binds) script.binds({b});
      }
    }
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  // The base table's columns, what the lineage's updated rows read, and how each is
  // written back: a plain table's unless a case sets its own.
  // With a LONG RAW PHOTO the selections and views that move whole rows carry its
  // placeholder in its place.
  std::vector<const VYRWCHAR*> with_state() const {
    std::vector<const VYRWCHAR*> out = cols;
    if (placed)
      for (const VYRWCHAR*& c : out)
        if (std::u16string(c) == u"PHOTO") c = u"NULL";
    out.push_back(u"VYR_STATE_ID");
    return out;
  }
  std::string listed(const std::string& alias) const {
    std::string out;
    for (const VYRWCHAR* c : cols)
      out += (out.empty() ? "" : ",") +
             (placed && std::u16string(c) == u"PHOTO" ? std::string("NULL") : alias + "." + vyr::core::narrow(c));
    return out;
  }
  bool placed = false;
  std::vector<const VYRWCHAR*> cols = {u"OBJECTID", u"NAME"};
  std::string update_list;  // the updated rows' select list, when not the columns
  std::string update_text = "UPDATE GIS.PARCELS SET NAME = :2 WHERE OBJECTID = :vyr_row_id";
  int rows_a_fetch = 2;
  std::function<void()> before_updates;  // what the updates read before their selection
  std::vector<std::vector<const char*>> updated_rows = {{"5", "Main Street"}, {"6", "Mill Lane"}, {"8", nullptr}};
  std::vector<std::string> update_binds = {":2 5/82=Main Street; :vyr_row_id 3/8=5", ":2 5/82=Mill Lane; :vyr_row_id 3/8=6",
                                           ":2 5/82=<null>; :vyr_row_id 3/8=8"};
  DB_SERVER_CONFIG config;
  DB_REGINFO reg{};
  std::u16string lineage;
  DB_LINEAGE_SUBQUERY a{};
  std::string head_lineage;
};

// Every step in its order: the updated rows come two a fetch and each is written back
// with its own values; nothing is committed (the caller commits the save).
TEST_F(OraBaseSaveTest, TheLineagesEditsReachTheBaseTable) {
  const std::vector<std::string> t = texts();
  describe();
  expect_save(t, t.size() - 1);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0);
  EXPECT_EQ(script.transactions(), "");
  next();
}

// Another version's view is kept before any base row changes: its copies are marked
// before they are made, a row it never saw is hidden at its head, and the lineage's own
// edits leave out the copies and marks earlier saves kept in it.
TEST_F(OraBaseSaveTest, OtherVersionsKeepTheirViewAndOnlyOwnEditsAreSaved) {
  const std::vector<std::string> t = texts();
  const std::string view = head_view();
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(t[1].rfind("INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT 12, "
                       "d.VYR_DELETES_ROW_ID, d.DELETED_AT FROM GIS.D7 d INNER JOIN " + view, 0), 0u);
  EXPECT_EQ(t[2].rfind("INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT -1, "
                       "v.OBJECTID,12 FROM " + view, 0), 0u);
  EXPECT_EQ(t[3].rfind("INSERT INTO GIS.A7 (OBJECTID,NAME,VYR_STATE_ID) SELECT v.OBJECTID,v.NAME,12 FROM " + view, 0), 0u);
  EXPECT_NE(t[4].find("e.DELETED_AT IN (" + head_lineage + ")"), std::string::npos) << "the head's own deletes";
  EXPECT_NE(head_lineage.find("l.lineage_name = 5 AND l.lineage_id <= 12"), std::string::npos) << head_lineage;
  // The saved lineage's values are bound wherever its subquery stands; the head's are
  // written in.
  for (size_t s = 1; s <= 5; ++s) EXPECT_NE(t[s].find(kLineage), std::string::npos) << t[s];
  for (size_t s = 6; s <= 9; ++s)
    EXPECT_NE(t[s].find("p.VYR_STATE_ID = -1"), std::string::npos) << "own edits only: " << t[s];
  next();
}

// A failure at any step after the describe: rolled back, its code returned, nothing
// committed, no later step run.
TEST_F(OraBaseSaveTest, AFailedStepRollsTheSaveBack) {
  const std::vector<std::string> t = texts();
  struct Case {
    size_t step;
    int ora, rc;
  };
  // The heads' query reads rows: any failure of it is -51; a statement's keeps
  // Oracle's meaning.
  std::vector<Case> cases = {{kHeads, 942, QO_DB_IO_ERROR}, {1, 1031, QO_NO_PERMISSIONS},
                             {6, 942, QO_TABLE_NOEXIST},    {kUpdate, 60, QO_DB_IO_ERROR}};
  for (size_t s = 2; s < t.size(); ++s)
    if (s != 6) cases.push_back({s, 60, QO_DB_IO_ERROR});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    describe();
    expect_save(t, c.step == kUpdate ? kUpdates : c.step, c.step, c.ora);
    EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), c.rc);
    const std::string ends = script.transactions();
    EXPECT_NE(ends.find("rollback"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
    if (c.step == kUpdate)
      EXPECT_NE(log_text().find("DB_registered_table_save_to_base Error updating base table, Error (60)."),
                std::string::npos);
    next();
  }
}

// Save to base is one transaction, the caller's: with another version that would see a
// row twice, the repair's log of duplicated ids and its delete entries go in without a
// commit of their own, so that a failure after them (removing the lineage's adds rows)
// rolls the base changes back with the entries; without a failure nothing is committed
// either.
TEST_F(OraBaseSaveTest, ARepairedSaveCommitsOnlyWithTheCaller) {
  inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
  ASSERT_EQ(DB_log_init(&inst), 0);
  testing::LogModel logs;
  logs.install(script);
  const std::vector<std::string> t = texts();
  // Head 12 (lineage 5) of another version sees row 5 in the base and as its own copy.
  const std::string L = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :bind_value2 AND "
                        "l.lineage_id <= :bind_value1";
  VYRWCHAR* written = nullptr;
  ASSERT_EQ(S_build_lineage_query(&inst, &reg, u"GIS.PARCELS", u"GIS.A7", u"GIS.D7", 1, nullptr, &written), 0);
  const std::string duplicates = vyr::core::narrow(written);
  std::free(written);
  const std::string lf =
      "(SELECT /*+ USE_HASH (vyr_logfile_data) */ DISTINCT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
      "GIS.vyr_logfile_data.logfile_data_id = 41) LF_";
  const std::string copies =
      "SELECT V__7.OBJECTID,V__7.VYR_STATE_ID FROM (SELECT b.OBJECTID,0 VYR_STATE_ID FROM GIS.PARCELS b, " + lf +
      " WHERE b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" + L +
      ") AND VYR_STATE_ID = 0) AND LF_.vyr_row_id = b.OBJECTID UNION ALL SELECT a.OBJECTID,a.VYR_STATE_ID FROM GIS.A7 "
      "a,VYR.state_lineages sl, " + lf +
      " WHERE (a.OBJECTID,a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 "
      "WHERE DELETED_AT IN (" + L +
      ")) AND a.VYR_STATE_ID = sl.lineage_id AND sl.lineage_name = :bind_value2 AND sl.lineage_id <= :bind_value1 AND "
      "LF_.vyr_row_id = a.OBJECTID) V__7 ORDER BY V__7.OBJECTID ASC,V__7.VYR_STATE_ID DESC";
  const char* head_binds = ":bind_value1 6/22=12; :bind_value2 6/22=5";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the adds rows' removal fails" : "");
    describe();
    expect_save(t, kRepair - 1);
    script.expect(t[kRepair].c_str());
    script.binds({":registration_id 3/4=7; :lineage_name1 6/22=3; :state_id1 6/22=9"});
    script.fetch_rows(100);
    script.row({"12", "5"});
    script.expect(duplicates.c_str());
    script.binds({head_binds});
    script.row({"5", "2"});
    script.expect(copies.c_str());
    script.binds({head_binds});
    for (const char* st : {"12", "0"}) script.row({"5", st});
    script.expect("INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (:d1,:d2,:d3)");
    script.binds({":d1 6/22=0; :d2 3/8=5; :d3 6/22=12"});
    script.expect(t[kRepair + 1].c_str());
    script.binds({kBinds});
    if (fails) {
      script.fail(60, "ORA-00060: deadlock detected");
    } else {
      script.expect(t[kRepair + 2].c_str());
      script.binds({kBinds});
    }
    logs.next_id = 41;
    EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), fails ? QO_DB_IO_ERROR : 0);
    const std::string ends = script.transactions();
    EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("rollback") != std::string::npos, fails) << ends;
    EXPECT_TRUE(logs.catalogue.empty());
    next();
    logs.install(script);
  }
  db_log_state_free(&inst);
  vyr::common::db_dbtune_cache_free(&inst);
}

// An XML table's save moves the document ids as numbers; then the documents no base or
// adds row holds any more go in the save's transaction, and a failure there rolls the
// save back.
TEST_F(OraBaseSaveTest, AnXmlTablesSaveTakesTheDocumentsNoRowHolds) {
  const std::vector<std::string> t = texts();
  reg.object_flags |= 0x2000;
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "");
    describe();
    expect_save(t, t.size() - 1);
    script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
    script.binds({":registration_id 3/4=7"});
    script.column("COLUMN_ID", SQLT_NUM, 22);
    script.column("COLUMN_NAME", SQLT_CHR, 64);
    script.row({"3", "NAME"});
    script.expect(
        "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT NAME FROM GIS.PARCELS WHERE GIS.PARCELS.NAME = "
        "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT NAME FROM GIS.A7 WHERE GIS.A7.NAME = "
        "GIS.vyr_xml_doc3.VYR_XML_ID)");
    if (fails) script.fail(60, "ORA-00060: deadlock detected");
    EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), fails ? QO_DB_IO_ERROR : 0);
    const std::string ends = script.transactions();
    EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
    EXPECT_EQ(ends.find("rollback") != std::string::npos, fails) << ends;
    next();
  }
}

// Columns whose values the row copy does not convert (an object column of another type
// than the layer's shape, here a table without a layer): -55 as the copy gives, logged,
// before any row changes. Raster tables without the raster code's logs: refused.
TEST_F(OraBaseSaveTest, WhatIsNotMovedYetIsRefusedFirst) {
  photo_type = SQLT_NTY;
  photo_object = "SDO_GEOMETRY";
  describe(true);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_INVALID_DATA_TYPE);
  EXPECT_NE(log_text().find("S_copy_fetch_data() Error in converting Oracle type = 108"), std::string::npos)
      << log_text();
  EXPECT_EQ(script.counts().executes, 0) << "a row changed";
  next();
  // A raster column of block tables without the raster code's logs.
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  raster_column(0x10000);
  DB_REGINFO raster = reg;
  raster.object_flags |= 0x40;
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &raster, 9, 0, &a, u"", 0), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.counts().executes, 0);
  db_rastercolumn_cache_free(&inst);
  next();
}

// A nullable LONG RAW column: every statement that moves whole rows (other versions'
// copies, the inserts, the updated rows' selection) carries NULL in its place, and each
// value is copied after, read in pieces (past 1,048,576 bytes here) and written by one
// UPDATE a row: into a head's copies from the versions copied, into the inserted rows
// and into every updated row. A failed write rolls the save back.
TEST_F(OraBaseSaveTest, ALongRawColumnsValuesFollowTheirRows) {
  cols = {u"OBJECTID", u"NAME", u"PHOTO"};
  placed = true;
  update_list = "V__7.OBJECTID,V__7.NAME";
  update_text = "UPDATE GIS.PARCELS SET NAME = :2,PHOTO = NULL WHERE OBJECTID = :vyr_row_id";
  const std::vector<std::string> t = texts();
  // The head's view and the rows its copies took.
  placed = false;
  std::vector<const VYRWCHAR*> long_raw = {u"PHOTO", u"OBJECTID", u"VYR_STATE_ID"};
  placed = true;
  vyr::common::KeptCopyNames k;
  k.adds = u"GIS.A7";
  k.deletes = u"GIS.D7";
  k.rowid = u"OBJECTID";
  k.states = u"VYR.states";
  k.lineages = u"VYR.state_lineages";
  const std::string view = head_view(), L(kLineage);
  const std::string kept = vyr::core::narrow(vyr::common::db_kept_copied_rows(k, vyr::core::widen(L)));
  const std::string from_base = "SELECT b.PHOTO,b.OBJECTID FROM GIS.PARCELS b WHERE b.OBJECTID IN (SELECT v.OBJECTID FROM " +
                                view + kept + " AND v.VYR_STATE_ID = 0)";
  const std::string from_adds = "SELECT a.PHOTO,a.OBJECTID FROM GIS.A7 a WHERE (a.OBJECTID,a.VYR_STATE_ID) IN (SELECT "
                                "v.OBJECTID,v.VYR_STATE_ID FROM " + view + kept + " AND v.VYR_STATE_ID <> 0)";
  const auto own = [&](const char16_t* alias) { return vyr::core::narrow(vyr::common::db_kept_own_edit(k, alias)); };
  const std::string inserted = "SELECT i.PHOTO,i.OBJECTID FROM " + selection(11, u"i", long_raw) + " WHERE " + own(u"i");
  const std::string updated = "SELECT u.PHOTO,u.OBJECTID FROM " + selection(12, u"u", long_raw) + " WHERE " + own(u"u");
  EXPECT_EQ(t[3].rfind("INSERT INTO GIS.A7 (OBJECTID,NAME,PHOTO,VYR_STATE_ID) SELECT v.OBJECTID,v.NAME,NULL,12 FROM", 0),
            0u)
      << t[3];
  EXPECT_EQ(t[7].rfind("INSERT INTO GIS.PARCELS SELECT i.OBJECTID,i.NAME,NULL FROM", 0), 0u) << t[7];
  const std::string big(1048586, 'A');
  std::string big_hex;
  for (size_t i = 0; i < big.size(); ++i) big_hex += "41";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a write fails" : "");
    photo_type = SQLT_LBI;
    describe(true);
    script.expect(t[kHeads].c_str());
    script.binds({kBinds});
    script.fetch_rows(100);
    script.row({"12", "5"});
    for (size_t i = 1; i <= 5; ++i) {
      script.expect(t[i].c_str());
      script.binds({kBinds});
    }
    // Head 12's copies: row 3 of the base, row 4 of state 9's adds (the head's lineage
    // holds neither's replacement).
    script.expect(from_base.c_str());
    script.binds({kBinds});
    script.row({"", "3"});
    script.row_bytes(0, big);
    script.pieces({"@1 first 1048576", "@1 next 10"});
    script.expect("UPDATE GIS.A7 SET PHOTO = :lr WHERE OBJECTID = :vyr_row_id AND VYR_STATE_ID = 12");
    script.binds({":vyr_row_id 3/8=3; :lr 24/1048586=x'" + big_hex + "'"});
    script.expect(from_adds.c_str());
    script.binds({kBinds});
    script.row({nullptr, "4"});
    script.expect(t[6].c_str());
    script.binds({kBinds});
    script.expect(t[7].c_str());
    script.binds({kBinds});
    script.row_count(1);
    script.expect(inserted.c_str());
    script.binds({kBinds});
    script.row({"", "20"});
    script.row_bytes(0, "new");
    script.pieces({"@1 first 3"});
    script.expect("UPDATE GIS.PARCELS SET PHOTO = :lr WHERE OBJECTID = :vyr_row_id");
    script.binds({":vyr_row_id 3/8=20; :lr 24/3=x'6e6577'"});
    if (fails) {
      script.fail(1653, "ORA-01653: unable to extend table");
      EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_DB_IO_ERROR);
      const std::string ends = script.transactions();
      EXPECT_NE(ends.find("rollback"), std::string::npos) << ends;
      EXPECT_EQ(ends.find("commit"), std::string::npos) << ends;
      next();
      continue;
    }
    script.expect(t[kUpdates].c_str());
    script.binds({kBinds});
    script.fetch_rows(rows_a_fetch);
    script.row({"5", "Main Street"});
    script.expect(update_text.c_str());
    script.binds({":2 5/82=Main Street; :vyr_row_id 3/8=5"});
    script.expect(t[kUpdates + 1].c_str());
    script.binds({kBinds});
    script.expect(updated.c_str());
    script.binds({kBinds});
    script.row({"", "5"});
    script.row_bytes(0, "pic");
    script.pieces({"@1 first 3"});
    script.expect("UPDATE GIS.PARCELS SET PHOTO = :lr WHERE OBJECTID = :vyr_row_id");
    script.binds({":vyr_row_id 3/8=5; :lr 24/3=x'706963'"});
    for (size_t i = kRepair; i < t.size(); ++i) {
      script.expect(t[i].c_str());
      script.binds({i == kRepair ? ":registration_id 3/4=7; :lineage_name1 6/22=3; :state_id1 6/22=9" : kBinds});
    }
    EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0) << log_text();
    EXPECT_EQ(script.transactions(), "");
    next();
  }
}

// A large object's value, an XMLTYPE document and a text wider than a string bind never
// leave the DBMS: the deletes and inserts move them with their row, and an updated
// row's value is taken from its version's own adds row (the row's state fetched with
// it), so a value of any length arrives whole; the other columns are written back as
// bytes.
TEST_F(OraBaseSaveTest, ALargeObjectsValueComesFromItsVersionsRow) {
  cols = {u"OBJECTID", u"NAME", u"PHOTO"};
  update_list = "V__7.OBJECTID,V__7.NAME,V__7.VYR_STATE_ID";
  update_text =
      "UPDATE GIS.PARCELS SET NAME = :2,PHOTO = (SELECT v.PHOTO FROM GIS.A7 v WHERE v.OBJECTID = :vyr_row_id AND "
      "v.VYR_STATE_ID = :vyr_row_state) WHERE OBJECTID = :vyr_row_id";
  updated_rows = {{"5", "Main Street", "9"}, {"6", nullptr, "4"}};
  update_binds = {":2 5/82=Main Street; :vyr_row_id 3/8=5; :vyr_row_state 3/8=9",
                  ":2 5/82=<null>; :vyr_row_id 3/8=6; :vyr_row_state 3/8=4"};
  const std::vector<std::string> t = texts();
  for (const int type : {int(SQLT_BLOB), int(SQLT_CLOB), int(SQLT_NTY), int(SQLT_CHR)}) {
    SCOPED_TRACE(type);
    photo_type = type;
    describe(true);
    expect_save(t, t.size() - 1);
    EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0) << log_text();
    EXPECT_EQ(script.transactions(), "");
    next();
  }
  // A failed update of a row rolls the save back.
  describe(true);
  expect_save(t, kUpdates, kUpdate, 1653);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_DB_IO_ERROR);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
  next();
}

// An ST_Raster column's values move with their rows: the deletes and inserts take them
// inside the DBMS, and an updated row's value is taken by the DBMS from the version's own
// adds row (its state fetched with the row), so the raster moves whole; its triggers
// keep the raster data. A failed update of a row rolls the save back.
TEST_F(OraBaseSaveTest, AnStRasterTablesValuesMoveWithTheirRows) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  raster_column(0x30000);
  reg.object_flags |= 0x40;
  raster = true;
  cols = {u"OBJECTID", u"NAME", u"IMG"};
  update_list = "V__7.OBJECTID,V__7.NAME,V__7.VYR_STATE_ID";
  update_text =
      "UPDATE GIS.PARCELS SET NAME = :2,IMG = (SELECT v.IMG FROM GIS.A7 v WHERE v.OBJECTID = :vyr_row_id AND "
      "v.VYR_STATE_ID = :vyr_row_state) WHERE OBJECTID = :vyr_row_id";
  updated_rows = {{"5", "Main Street", "9"}, {"6", "Mill Lane", "4"}};
  update_binds = {":2 5/82=Main Street; :vyr_row_id 3/8=5; :vyr_row_state 3/8=9",
                  ":2 5/82=Mill Lane; :vyr_row_id 3/8=6; :vyr_row_state 3/8=4"};
  const std::vector<std::string> t = texts();
  describe();
  expect_save(t, t.size() - 1);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0) << log_text();
  EXPECT_EQ(script.transactions(), "");
  next();
  describe();
  expect_save(t, kUpdates, kUpdate, 1653);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_DB_IO_ERROR);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
  next();
  // An object column that is not the registration's ST_Raster column is still refused
  // before a row changes.
  reg.object_flags &= ~0x40;
  describe();
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_INVALID_DATA_TYPE);
  EXPECT_EQ(script.counts().executes, 0);
  db_rastercolumn_cache_free(&inst);
  next();
}

// A raster column kept in block tables: the rasters of the base rows the lineage
// deleted and of its adds rows are logged first (the bound lineage written out with its
// values), and after the delta rows went, a logged raster no row names any more goes
// while one still held stays, in the caller's transaction: nothing commits. A failed
// step rolls back and leaves no log.
TEST_F(OraBaseSaveTest, ABlockTableRastersNoRowHoldsGoWithTheSave) {
  inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
  ASSERT_EQ(DB_log_init(&inst), 0);
  testing::LogModel logs;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  raster_column(0x10000);
  inst.raster_log_states = &db_rastercolumn_log_raster_ids;
  inst.raster_log_lineage = &db_rastercolumn_log_raster_ids_of_lineage;
  inst.raster_delete_logged = &db_rastercolumn_delete_logged_orphans;
  reg.object_flags |= 0x40;
  const std::string written = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 3 AND l.lineage_id <= 9";
  const std::vector<std::string> t = texts();
  const struct {
    const char* what;
    bool held;
    bool fails;  // the removal of the lineage's deletes rows fails
  } cases[] = {{"a raster no row holds", false, false}, {"a raster still held", true, false}, {"a failed step", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logs.install(script);
    logs.next_id = 41;
    logs.selects.clear();
    describe();
    if (c.fails) {
      expect_save(t, t.size() - 1, t.size() - 1, 60);
    } else {
      expect_save(t, t.size() - 1);
      script.expect(
          "SELECT raster_id FROM GIS.VYR_RAS_9 WHERE raster_id IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE "
          "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT IMG FROM GIS.PARCELS WHERE GIS.PARCELS.IMG = "
          "GIS.VYR_RAS_9.raster_id) AND NOT EXISTS (SELECT IMG FROM GIS.A7 WHERE GIS.A7.IMG = GIS.VYR_RAS_9.raster_id)");
      script.binds({":logfile_data_id 3/4=41"});
      script.column("RASTER_ID", SQLT_CHR, 40);
      if (!c.held) {
        script.row({"12"});
        script.expect(
            "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
            "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
            "GIS.VYR_BND_9 WHERE raster_id = :raster_id ORDER BY rasterband_id");
        script.binds({":raster_id 3/4=12"});
        for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 40);
        script.expect("DELETE FROM GIS.VYR_RAS_9 WHERE raster_id = :raster_id");
        script.binds({":raster_id 3/4=12"});
      }
    }
    EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), c.fails ? QO_DB_IO_ERROR : 0)
        << log_text();
    ASSERT_EQ(logs.selects.size(), 1u);
    EXPECT_EQ(logs.selects[0],
              "INSERT INTO GIS.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT 41, b.IMG FROM GIS.PARCELS b WHERE "
              "b.OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM GIS.D7 WHERE DELETED_AT IN (" + written +
                  ")) AND b.IMG IS NOT NULL UNION SELECT 41, a.IMG FROM GIS.A7 a WHERE VYR_STATE_ID IN (" + written +
                  ") AND a.IMG IS NOT NULL");
    EXPECT_TRUE(logs.catalogue.empty());
    const std::string ends = script.transactions();
    if (c.fails)
      EXPECT_EQ(ends.rfind("rollback", 0), 0u) << ends;
    else
      EXPECT_EQ(ends, "");
    next();
  }
  db_log_state_free(&inst);
  db_rastercolumn_cache_free(&inst);
}

// The updated rows come in array fetches sized from the fetched widths.
TEST(OraBaseSaveRowsPerFetch, AsManyAsTheAttributeBufferHolds) {
  const struct {
    std::vector<int32_t> widths;
    int32_t attr, most, rows;
  } cases[] = {
      {{8, 82}, 50000, 100, 100},       // 8 + 88 bytes a row: 520 rows, the most is 100
      {{8, 82}, 960, 100, 10},          // 960 / 96
      {{8, 82}, 50, 100, 1},            // less than a row: one
      {{8, 4002}, 50000, 1000, 12},     // a wide string: 8 + 4008 bytes a row
      {{1, 1, 1}, 48, 100, 2},          // each value rounded up to 8 bytes
      {{0, 0}, 50000, 7, 7},            // nothing in the arrays (objects, large objects)
      {{8, 0, 82}, 960, 100, 10},       // a large object takes no place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(db_save_rows_per_fetch(c.widths, c.attr, c.most), c.rows);
  }
}

TEST_F(OraBaseSaveTest, TheSingleVersionTakesTheStatesView) {
  const std::string remove =
      "Delete from GIS.PARCELS b  where b.OBJECTID  IN (select d.vyr_deletes_row_id FROM GIS.D7 d  where deleted_at "
      "IN  (Select l.lineage_id from VYR.state_lineages l  where l.lineage_name = 3 and l.lineage_id <= 9 )) ";
  const std::string insert =
      "Insert into GIS.PARCELS (Select a.OBJECTID, a.NAME FROM GIS.A7 a  Where a.VYR_State_ID IN (Select Lineage_ID "
      "From VYR.State_Lineages Where Lineage_name = 3 And Lineage_id <= 9 ) AND  (a.OBJECTID,a.vyr_state_id) NOT IN "
      "(Select d.vyr_deletes_row_id, d.vyr_state_id FROM GIS.D7 d WHERE d.DELETED_AT IN (SELECT lineage_id FROM "
      "VYR.state_lineages WHERE lineage_name = 3 AND lineage_id <= 9))) ";
  const struct {
    int fail_at;  // 0 none, 1 the delete, 2 the insert
    int ora;
    int rc;
  } cases[] = {{0, 0, 0},
               {1, 942, QO_TABLE_NOEXIST},
               {1, 1403, QO_STATE_NOEXIST},
               {2, 1406, 0},
               {2, 60, QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ora);
    script.expect("SELECT * FROM \"GIS\".\"A7\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
    script.expect(remove.c_str());
    if (c.fail_at == 1) script.fail(c.ora, "ORA-0: failure");
    if (c.fail_at != 1) script.expect(insert.c_str());
    if (c.fail_at == 2) c.ora == 1406 ? script.warn(c.ora, "ORA-01406: truncated") : script.fail(c.ora, "ORA-0: failure");
    EXPECT_EQ(DB_registered_table_make_single_version(&inst, &reg, 9, 3), c.rc);
    // The caller ends the transaction.
    EXPECT_EQ(script.transactions(), "");
    next();
  }
}

// A binary layer: the shapes of the base rows the lineage deleted and of its adds rows
// go into a feature log first (the lineage's adds rows by the record of suffix 3, the
// base rows by one INSERT into the log's data table), committed outside a user
// transaction; after the save the shapes no row holds any more are deleted in the
// caller's transaction, within the log's ids, and the log goes.
TEST_F(OraBaseSaveTest, ABinaryLayersShapesAreLoggedAndCleanedUp) {
  inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
  ASSERT_EQ(DB_log_init(&inst), 0);
  testing::LogModel logs;
  logs.install(script);
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  QO_LAYER l{};
  l.layer_id = 3;
  l.eflags = 0x1000000;  // binary storage
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(l.coordref);
  reg.object_flags |= 0x4;
  const std::vector<std::string> t = texts();
  describe();
  expect_save(t, t.size() - 1);
  for (const char* d : {"DELETE FROM F3 WHERE fid", "DELETE FROM S3 WHERE sp_fid"}) {
    const std::string key = d[12] == 'F' ? "F3.fid" : "S3.sp_fid";
    script.expect((std::string(d) + " IN (SELECT vyr_row_id FROM GIS.vyr_logfile_data WHERE logfile_data_id = "
                   ":logfile_data_id) AND NOT EXISTS (SELECT SHAPE FROM GIS.PARCELS WHERE GIS.PARCELS.SHAPE = " + key +
                   ") AND  NOT EXISTS (SELECT SHAPE FROM GIS.A7 WHERE GIS.A7.SHAPE = " + key + ")")
                      .c_str());
    script.binds({":logfile_data_id 3/4=41"});
  }
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0);
  ASSERT_EQ(logs.selects.size(), 2u);
  EXPECT_EQ(logs.selects[0],
            "INSERT INTO GIS.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ "
            ":logfile_data_id, SHAPE FROM GIS.A7 t  WHERE vyr_state_id IN (SELECT  /*+  INDEX(l LINEAGES_PK) */ "
            "l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name3 AND l.lineage_id <= "
            ":state_id3)  AND SHAPE IS NOT NULL");
  EXPECT_EQ(logs.select_binds[0][":STATE_ID3"], "9");
  EXPECT_EQ(logs.selects[1],
            "INSERT INTO GIS.vyr_logfile_data (logfile_data_id,vyr_row_id) SELECT DISTINCT :logfile_data_id,b.SHAPE  "
            "FROM   GIS.PARCELS b WHERE  b.OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM   GIS.D7 WHERE  "
            "DELETED_AT IN (" + std::string(kLineage) + ")) AND b.SHAPE IS NOT NULL UNION  SELECT "
            ":logfile_data_id,a.SHAPE  FROM GIS.A7 a WHERE  VYR_STATE_ID IN (" + std::string(kLineage) +
            ") AND SHAPE IS NOT NULL");
  EXPECT_EQ(logs.select_binds[1][":LINEAGE_NAME1"], "3");
  EXPECT_EQ(logs.select_binds[1][":LOGFILE_DATA_ID"], "41");
  EXPECT_TRUE(logs.catalogue.empty());
  // The shape log's steps commit nothing: the caller commits the save.
  EXPECT_EQ(script.transactions(), "");
  next();
  db_log_state_free(&inst);
  vyr::common::db_dbtune_cache_free(&inst);
  db_layer_cache_free(&inst);
}

// An SDO_GEOMETRY layer: every other step moves the shape column with the rest inside
// the DBMS; an updated row's object is read into a shape and written back as the
// layer's object (:sdo1) of its base row, one row a fetch, a NULL object as NULL. The
// column's metadata is read once. No shapes of their own are logged or cleaned up. A
// version's object that makes no shape fails the save before its row is written.
TEST_F(OraBaseSaveTest, AnSdoLayersUpdatedShapesReachTheBaseRows) {
  native_layer(kSdo);
  inst.dbms_release = 17;
  inst.sdo_column_facts = &db_sdo_column_facts;
  before_updates = [this] {
    script.expect(
        "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
        "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
    script.binds({":table_name 5/16=PARCELS; :column_name 5/12=SHAPE"});
    script.row({"PARCELS", "SHAPE",
                "MDSYS.SDO_DIM_ELEMENT('X', -180, 180, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -90, 90, 0.5)", "8307"});
  };
  update_text = "UPDATE GIS.PARCELS SET NAME = :2,SHAPE = :sdo1 WHERE OBJECTID = :vyr_row_id";
  rows_a_fetch = 1;
  updated_rows = {{"5", "Main Street", "2001, 8307, MDSYS.SDO_POINT_TYPE(30.5, -31.25, NULL), NULL, NULL"},
                  {"6", "Mill Lane", nullptr},
                  {"8", nullptr, "2001, 8307, MDSYS.SDO_POINT_TYPE(-179.75, 89.5, NULL), NULL, NULL"}};
  update_binds = {
      ":2 5/82=Main Street; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2001, 8307, MDSYS.SDO_POINT_TYPE(30.5, -31.25, NULL), NULL, "
      "NULL); :vyr_row_id 3/8=5",
      ":2 5/82=Mill Lane; :sdo1 108/0=<null>; :vyr_row_id 3/8=6",
      ":2 5/82=<null>; :sdo1 108/0=MDSYS.SDO_GEOMETRY(2001, 8307, MDSYS.SDO_POINT_TYPE(-179.75, 89.5, NULL), NULL, "
      "NULL); :vyr_row_id 3/8=8"};
  const std::vector<std::string> t = texts();
  // The other versions' copies and the inserts carry the shape column as it is.
  EXPECT_NE(t[3].find("INSERT INTO GIS.A7 (OBJECTID,NAME,SHAPE,VYR_STATE_ID) SELECT v.OBJECTID,v.NAME,v.SHAPE,12 FROM"),
            std::string::npos)
      << t[3];
  describe();
  expect_save(t, t.size() - 1);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0) << log_text();
  EXPECT_EQ(script.transactions(), "");
  next();
  EXPECT_EQ(script.objects_live(), 0);

  // A version's value that makes no shape (a vertex without its x): the save stops at
  // that row, before its update runs (which would bind what no entry names), and rolls
  // back.
  updated_rows = {{"5", "Main Street",
                   "2001, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1, 1), MDSYS.SDO_ORDINATE_ARRAY(NULL, 2)"}};
  update_binds.clear();
  describe();
  expect_save(t, kUpdates);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_INVALID_SHAPE);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
  EXPECT_EQ(script.transactions().find("commit"), std::string::npos);
  next();
  EXPECT_EQ(script.objects_live(), 0);
}

// An ST_Geometry layer: an updated row's value is taken by the DBMS from the version's
// own adds row (its state fetched with the row), so its points move whole; the rest as
// a plain table's.
TEST_F(OraBaseSaveTest, AnStGeometryLayersUpdatedValuesComeFromTheirVersionsRows) {
  native_layer(kSt);
  update_list = "V__7.OBJECTID,V__7.NAME,V__7.VYR_STATE_ID";
  update_text =
      "UPDATE GIS.PARCELS SET NAME = :2,SHAPE = (SELECT v.SHAPE FROM GIS.A7 v WHERE v.OBJECTID = :vyr_row_id AND "
      "v.VYR_STATE_ID = :vyr_row_state) WHERE OBJECTID = :vyr_row_id";
  updated_rows = {{"5", "Main Street", "9"}, {"6", "Mill Lane", "4"}};
  update_binds = {":2 5/82=Main Street; :vyr_row_id 3/8=5; :vyr_row_state 3/8=9",
                  ":2 5/82=Mill Lane; :vyr_row_id 3/8=6; :vyr_row_state 3/8=4"};
  const std::vector<std::string> t = texts();
  describe();
  expect_save(t, t.size() - 1);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), 0) << log_text();
  EXPECT_EQ(script.transactions(), "");
  next();
  // A failed update of a row rolls the save back.
  describe();
  expect_save(t, kUpdates, kUpdate, 1653);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 9, 0, &a, u"", 0), QO_DB_IO_ERROR);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
  next();
}

// A nullable LONG RAW column: NULL goes in with the rows, then each value is copied into
// its base row; a failed copy rolls back.
TEST_F(OraBaseSaveTest, TheSingleVersionCopiesLongRawValues) {
  const std::string lineage = "(Select Lineage_ID From VYR.State_Lineages Where Lineage_name = 3 And Lineage_id <= 9 )";
  const std::string deletes = "(Select d.vyr_deletes_row_id, d.vyr_state_id FROM GIS.D7 d WHERE d.DELETED_AT IN "
                              "(SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = 3 AND lineage_id <= 9))";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    script.expect("SELECT * FROM \"GIS\".\"A7\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("PHOTO", SQLT_LBI, 0);
    script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
    script.expect("SELECT PHOTO FROM GIS.PARCELS");
    script.column("PHOTO", SQLT_LBI, 0);
    script.expect(
        "Delete from GIS.PARCELS b  where b.OBJECTID  IN (select d.vyr_deletes_row_id FROM GIS.D7 d  where deleted_at "
        "IN  (Select l.lineage_id from VYR.state_lineages l  where l.lineage_name = 3 and l.lineage_id <= 9 )) ");
    script.expect(("Insert into GIS.PARCELS (Select a.OBJECTID, NULL FROM GIS.A7 a  Where a.VYR_State_ID IN " + lineage +
                   " AND  (a.OBJECTID,a.vyr_state_id) NOT IN " + deletes + ") ")
                      .c_str());
    script.expect(("Select a.PHOTO, a.OBJECTID From GIS.A7 a  Where a.VYR_State_ID IN " + lineage +
                   " AND  (a.OBJECTID, a.vyr_state_id) NOT IN " + deletes)
                      .c_str());
    script.row({"", "12"});
    script.row_bytes(0, "pic");
    script.pieces({"@1 first 3"});
    script.expect("Update GIS.PARCELS SET PHOTO = :1 WHERE OBJECTID = 12");
    script.binds({"#1 24/3=x'706963'"});
    if (fails) script.fail(1653, "ORA-01653: unable to extend table");
    EXPECT_EQ(DB_registered_table_make_single_version(&inst, &reg, 9, 3), fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(script.transactions().find("rollback") != std::string::npos, fails);
    next();
  }
}

}  // namespace ora_base_save_test
}  // namespace vyr::ora
