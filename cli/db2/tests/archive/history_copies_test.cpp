// The rows that travel into a history: an XML column's documents and index rows (their
// string values too) for the rows of the source, paired with the history's namesake
// column, and a raster column's four side tables, all of them or on demand only what the
// history lacks, the band table last. Markers are bound from the lineage values; the
// first failing copy ends the run with its code and diagnostics.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/db2_history_copies.h"
#include "db2_open_fixture.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_history_copies_test {

using db2test::scripted_db2;

class Db2HistoryCopies : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    business_ = reg(12, u"PARCELS");
    history_ = reg(13, u"PARCELS_H");
  }
  static DB_REGINFO reg(int32_t id, const char16_t* table) {
    DB_REGINFO r{};
    r.registration_id = id;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
  void expect_xml_columns(int32_t registration, const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect("SELECT column_id, column_name, index_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE "
                          "registration_id = ?");
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({std::to_string(registration)});
    scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // A document table's rows for the source's rows, its two markers bound from the lineage.
  void expect_doc_copy(const std::string& history, const std::string& business, const std::string& column);
  DB_REGINFO business_{}, history_{};
};

const std::u16string kSource = u"OWNER.PARCELS b WHERE b.VYR_STATE_ID IN (SELECT lineage_id FROM VYR.STATE_LINEAGES "
                               u"WHERE lineage_name = ? AND lineage_id <= ?)";

void Db2HistoryCopies::expect_doc_copy(const std::string& history, const std::string& business,
                                       const std::string& column) {
  scripted_db2().expect(("INSERT INTO GISDB.OWNER.VYR_XML_DOC" + history +
                         " (vyr_xml_id,doc_property,xml_doc,xml_doc_val) SELECT vyr_xml_id,doc_property,xml_doc,"
                         "xml_doc_val FROM GISDB.OWNER.VYR_XML_DOC" +
                         business + " WHERE vyr_xml_id IN (SELECT " + column + " FROM " + vyr::core::narrow(kSource) +
                         ")")
                            .c_str());
  scripted_db2().binds({"1", "40"});
}

TEST_F(Db2HistoryCopies, DocumentsAndIndexRowsWithTheirStringValues) {
  // DOC is indexed; NOTE has no index; OTHER is not among the copied columns; MISSING has
  // no namesake in the history.
  expect_xml_columns(12, {{"5", "DOC", "7"}, {"6", "NOTE", nullptr}, {"8", "OTHER", "2"}, {"9", "MISSING", nullptr}});
  // The history's DOC has an index of its own (9): its rows take that index's tags, matched
  // by name with the business index's (7).
  expect_xml_columns(13, {{"16", "NOTE", nullptr}, {"15", "DOC", "9"}, {"18", "OTHER", "2"}});
  expect_doc_copy("15", "5", "DOC");
  scripted_db2().expect("INSERT INTO GISDB.OWNER.VYR_XML_IDX15 (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) "
                        "SELECT x.vyr_xml_id, ht.tag_id, x.double_tag, x.string_tag, x.text_tag FROM "
                        "GISDB.OWNER.VYR_XML_IDX5 x JOIN GISDB.VYR.VYR_XML_INDEX_TAGS bt ON bt.index_id = 7 AND "
                        "bt.tag_id = x.tag_id JOIN GISDB.VYR.VYR_XML_INDEX_TAGS ht ON ht.index_id = 9 AND ht.tag_name "
                        "= bt.tag_name WHERE x.vyr_xml_id IN (SELECT vyr_xml_id FROM GISDB.OWNER.VYR_XML_DOC15)");
  expect_doc_copy("16", "6", "NOTE");
  scripted_db2().no_data();
  EXPECT_EQ(vyr::db2::S_populate_history_xmls(inst_, business_, history_, kSource, {u"OBJECTID", u"doc", u"NOTE",
                                                                                     u"MISSING"},
                                              1, 40),
            0);

  // A business table without XML columns reads nothing more; a failing copy ends the run.
  expect_xml_columns(12, {});
  EXPECT_EQ(vyr::db2::S_populate_history_xmls(inst_, business_, history_, kSource, {u"DOC"}, 1, 40), 0);
  expect_xml_columns(12, {{"5", "DOC", "7"}});
  expect_xml_columns(13, {{"15", "DOC", "7"}});
  expect_doc_copy("15", "5", "DOC");
  scripted_db2().fail("57011", -964, "log full");
  EXPECT_LT(vyr::db2::S_populate_history_xmls(inst_, business_, history_, kSource, {u"DOC"}, 1, 40), 0);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, -964);
}

QO_RASTERCOLUMN raster(int32_t id, const char16_t* owner) {
  QO_RASTERCOLUMN r{};
  r.rastercolumn_id = id;
  vyr::core::wcopy(r.owner, QO_RASTERCOLUMN_NAME_LEN, owner);
  vyr::core::wcopy(r.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMAGE");
  return r;
}

TEST_F(Db2HistoryCopies, RasterRowsAllOrOnlyWhatTheHistoryLacks) {
  const QO_RASTERCOLUMN b = raster(3, u"OWNER"), h = raster(4, u"OWNER");
  const std::string s = vyr::core::narrow(kSource);
  const struct {
    bool on_demand;
    std::u16string source;
    std::vector<std::string> texts;
    std::vector<std::string> binds;
  } cases[] = {
      {false,
       kSource,
       {"INSERT INTO OWNER.VYR_RAS_4 SELECT * FROM OWNER.VYR_RAS_3 WHERE raster_id IN (SELECT IMAGE FROM " + s + ")",
        "INSERT INTO OWNER.VYR_BND_4 SELECT * FROM OWNER.VYR_BND_3 WHERE raster_id IN (SELECT IMAGE FROM " + s + ")",
        "INSERT INTO OWNER.VYR_AUX_4 SELECT * FROM OWNER.VYR_AUX_3 WHERE rasterband_id IN (SELECT  rasterband_id FROM "
        "OWNER.VYR_BND_3 WHERE raster_id IN (SELECT IMAGE FROM " +
            s + "))",
        "INSERT INTO OWNER.VYR_BLK_4 SELECT * FROM OWNER.VYR_BLK_3 WHERE rasterband_id IN (SELECT  rasterband_id FROM "
        "OWNER.VYR_BND_3 WHERE raster_id IN (SELECT IMAGE FROM " +
            s + "))"},
       {"1", "40"}},
      {true,
       u" FROM " + kSource + u" AND b.OBJECTID > ? AND ? > 0 AND ? > 0 AND ? > 0",
       {"INSERT INTO OWNER.VYR_RAS_4 SELECT * FROM OWNER.VYR_RAS_3 WHERE raster_id IN (SELECT IMAGE  FROM " + s +
            " AND b.OBJECTID > ? AND ? > 0 AND ? > 0 AND ? > 0) AND raster_id NOT IN (SELECT raster_id FROM "
            "OWNER.VYR_RAS_4)",
        "INSERT INTO OWNER.VYR_AUX_4 SELECT * FROM OWNER.VYR_AUX_3 WHERE rasterband_id IN (SELECT rasterband_id FROM "
        "OWNER.VYR_BND_3 WHERE raster_id IN (SELECT IMAGE  FROM " +
            s +
            " AND b.OBJECTID > ? AND ? > 0 AND ? > 0 AND ? > 0) AND raster_id NOT IN (SELECT raster_id FROM "
            "OWNER.VYR_BND_4))",
        "INSERT INTO OWNER.VYR_BLK_4 SELECT * FROM OWNER.VYR_BLK_3 WHERE rasterband_id IN (SELECT rasterband_id FROM "
        "OWNER.VYR_BND_3 WHERE raster_id IN (SELECT IMAGE  FROM " +
            s +
            " AND b.OBJECTID > ? AND ? > 0 AND ? > 0 AND ? > 0) AND raster_id NOT IN (SELECT raster_id FROM "
            "OWNER.VYR_BND_4))",
        "INSERT INTO OWNER.VYR_BND_4 SELECT * FROM OWNER.VYR_BND_3 WHERE raster_id IN (SELECT IMAGE  FROM " + s +
            " AND b.OBJECTID > ? AND ? > 0 AND ? > 0 AND ? > 0) AND raster_id NOT IN (SELECT raster_id FROM "
            "OWNER.VYR_BND_4)"},
       {"1", "40", "2", "7", "44", "41"}},
  };
  DB_LINEAGE_SUBQUERY records[2] = {};
  records[0].lineage_name = 1, records[0].high_id = 40, records[0].low_id = 2;
  records[1].lineage_name = 7, records[1].high_id = 44, records[1].low_id = 41;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on_demand);
    for (const std::string& t : c.texts) {
      scripted_db2().expect(t.c_str());
      scripted_db2().on_connection(primary_);
      scripted_db2().binds(c.binds);
    }
    EXPECT_EQ(vyr::db2::db_history_raster_copies_run(inst_, b, h, c.source, c.on_demand, 1, 40, records), 0);

    // The second copy fails: the later ones are not run.
    scripted_db2().expect(c.texts[0].c_str());
    scripted_db2().binds(c.binds);
    scripted_db2().expect(c.texts[1].c_str());
    scripted_db2().binds(c.binds);
    scripted_db2().fail("23505", -803, "duplicate key");
    EXPECT_LT(vyr::db2::db_history_raster_copies_run(inst_, b, h, c.source, c.on_demand, 1, 40, records), 0);
  }

  // More markers than lineage values is no copy at all.
  EXPECT_EQ(vyr::db2::S_exec_lineage_copy(inst_, u"INSERT INTO T SELECT * FROM U WHERE a = ? AND b = ? AND c = ? AND "
                                                 u"d = ? AND e = ? AND f = ? AND g = ?",
                                          1, 40, "%d %U"),
            QO_INVALID_PARAM_VALUE);
}

}  // namespace db2_history_copies_test
