// The generators a registration lacks: made by the table's owner after the highest row
// id in use, never for another user.
#include <string>

#include "../mss_scripted.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_registration_generators.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssRegistrationGenerators = Scripted;

DB_REGINFO registration(const char16_t* owner) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, owner);
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  r.object_flags = DB_REG_ROWID_MANAGED;
  r.minimum_id = 1;
  return r;
}

void expect_procedures(vyr::odbc::ScriptedOdbc& odbc, DB_INSTANCE* inst) {
  for (bool get : {true, false})
    odbc.expect(vyr::core::narrow(mss::db_sql_object_text(inst, get ? "i_get_ids" : "i_return_ids",
                                                          {{"verb", u"CREATE"},
                                                           {"procedure", mss::db_make_ids_procedure_name(inst, 12, get)},
                                                           {"table", mss::db_make_ids_table_name(inst, 12)},
                                                           {"base_type", u"INTEGER"}}))
                    .c_str());
}

TEST_F(MssRegistrationGenerators, TheOwnerMakesTheRowIdGeneratorAfterTheHighestId) {
  open_ready();
  const DB_REGINFO r = registration(u"vyr");
  odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.vyr.parcels");
  odbc_.column("c", SQL_BIGINT, 19, 0, true);
  odbc_.row({"740"});
  odbc_.expect(
      "CREATE TABLE gisdb.vyr.i12 ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT NULL, "
      "last_id INTEGER, CONSTRAINT i12_pk PRIMARY KEY (id_type, num_ids, base_id))");
  expect_procedures(odbc_, inst_);
  odbc_.expect("INSERT INTO gisdb.vyr.i12 (id_type, base_id, num_ids, last_id) VALUES       (2, 741, -1, 741)");
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), 0);
}

TEST_F(MssRegistrationGenerators, AnotherUserMakesNone) {
  open_ready();
  const DB_REGINFO r = registration(u"editor9");
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(mss::db_registration_init_id_generators(inst_, &r), QO_NOT_OWNER);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing is read or made for another user's table";
}

}  // namespace
