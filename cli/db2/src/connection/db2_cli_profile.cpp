#include "connection/db2_cli_profile.h"

#include "connection/db2_attrs.h"
#include "connection/db2_instance.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

int32_t db2_connection_role(int32_t role) {
  switch (role) {
    case vyr::odbc::kCursorAutonomous:
    case vyr::odbc::kCursorOwnTrans:
    case vyr::odbc::kCursorAutocommit:
    case vyr::odbc::kCursorTrace:
      return vyr::odbc::kCursorAutonomous;
    default:
      return vyr::odbc::kCursorPrimary;
  }
}

namespace {

class Db2Profile final : public vyr::odbc::CliProfile {
 public:
  Db2Profile() {
    xml_type = driver::kSqlXml;
    udt_name_attribute = driver::kColUdtTypeName;
    // Both connections keep autocommit off: the autonomous cursors commit themselves.
    autonomous_autocommit = false;
  }
  vyr::odbc::CliSession* session(DB_INSTANCE* inst) const override { return inst; }
  VYR_ERRLOG* log(DB_INSTANCE* inst) const override { return inst ? inst->common.log : nullptr; }
  int32_t adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t role) const override {
    return db2_connection_role(role);
  }
};

const Db2Profile profile_object;
const vyr::odbc::CliProfileRegistration profile_registration(profile_object);

}  // namespace

const vyr::odbc::CliProfile& db2_cli_profile() { return profile_object; }

}  // namespace vyr::db2
