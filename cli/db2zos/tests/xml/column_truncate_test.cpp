// An XML column emptied on z/OS: the keys dropped, the documents truncated without
// IMMEDIATE, the rows' ids nulled, then the keys made again, in that order.
#include <string>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Registers GIS.BOOKS under the id 12, from which the name of its second table, A12, is made.
class Db2ZosXmlTruncate : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"BOOKS");
  }
  DB_REGINFO reg_{};
};

TEST_F(Db2ZosXmlTruncate, TheKeysGoTheDocumentsAreTruncatedTheIdsNulledAndTheKeysComeBack) {
  auto& o = scripted_db2();
  // This flag brings A12 into the run; its key is dropped, its ids nulled and its key made again
  // beside those of BOOKS.
  reg_.object_flags = DB_REG_MULTIVERSION;
  o.expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND UPPER(column_name) = "
           "UPPER(?)");
  o.binds({"12", "doc"});
  o.column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  // The column id 5 ends the names of the column's tables and constraints in the statements below.
  o.row({"5"});
  // Three foreign keys point at the document table, and DB2 does not truncate a table that is the
  // parent of such a key, so they go first. The ids are nulled before the keys return, or rows
  // would refer to documents that are gone.
  const char* const statements[] = {
      "TRUNCATE TABLE GIS.VYR_XML_IDX5",
      "ALTER TABLE GIS.VYR_XML_IDX5 DROP CONSTRAINT xmlix5_fk1",
      "ALTER TABLE GIS.BOOKS DROP CONSTRAINT vyr_xmlid_fk5",
      "ALTER TABLE GIS.A12 DROP CONSTRAINT vyr_xmlid_afk5",
      "TRUNCATE TABLE GIS.VYR_XML_DOC5",
      "UPDATE GIS.BOOKS SET DOC = NULL WHERE DOC IS NOT NULL",
      "UPDATE GIS.A12 SET DOC = NULL WHERE DOC IS NOT NULL",
      "ALTER TABLE GIS.VYR_XML_IDX5 ADD CONSTRAINT xmlix5_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES GIS.VYR_XML_DOC5 "
      "(vyr_xml_id) ON DELETE CASCADE",
      "ALTER TABLE GIS.BOOKS ADD CONSTRAINT vyr_xmlid_fk5 FOREIGN KEY (DOC) REFERENCES GIS.VYR_XML_DOC5 (vyr_xml_id)",
      "ALTER TABLE GIS.A12 ADD CONSTRAINT vyr_xmlid_afk5 FOREIGN KEY (DOC) REFERENCES GIS.VYR_XML_DOC5 (vyr_xml_id)",
  };
  // The steps are expected one after another and on the primary connection, so a step moved or
  // sent elsewhere does not match.
  for (const char* sql : statements) {
    o.expect(sql);
    o.on_connection(primary_);
  }
  EXPECT_EQ(DB_xml_column_truncate(inst_, &reg_, u"doc"), 0);
}

}  // namespace
