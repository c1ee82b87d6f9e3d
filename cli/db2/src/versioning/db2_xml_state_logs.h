// The documents of rows that a versioning operation removes: one working log file per
// XML column of the table (the CLI family's XmlLogs with DB2's calls), filled with the
// document ids of the adds rows about to go, and the documents no row refers to any more
// deleted after them in the operation's own unit of work.
#pragma once

#include <cstdint>
#include <string>

#include "registry/db2_delta_rows.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

const vyr::cli::DeltaLogPolicy& db_xml_delta_log_policy();

// The registration as the documents' logs take it: without its raster flag, since a log
// on the adds table checks its document column by a describe of that table, which would
// otherwise look for a raster column of the adds table's own and find none.
struct Db2XmlLogRegistration {
  explicit Db2XmlLogRegistration(const DB_REGINFO& registration) : documents_registration(registration) {
    documents_registration.object_flags &= ~DB_REG_RASTER;
  }
  DB_REGINFO documents_registration;
};

class Db2XmlLogs : private Db2XmlLogRegistration, public vyr::cli::XmlLogs {
 public:
  Db2XmlLogs(DB_INSTANCE* inst, const DB_REGINFO& registration)
      : Db2XmlLogRegistration(registration), XmlLogs(db_xml_delta_log_policy(), inst, documents_registration) {}
};

// The adds and business tables as the working logs take them.
vyr::cli::DeltaNames db_xml_delta_names(const Db2DeltaNames& names);

// The documents of the adds rows of `state` whose row ids the log file `rows` holds.
int db_xml_deleted_logfiles_by_logfile(DB_INSTANCE* inst, const Db2DeltaNames& names, const DB_LOGFILE_INFO& rows,
                                       int64_t state, Db2XmlLogs* out);
// The documents of the adds rows the engine's condition selects.
int db_xml_deleted_logfiles_by_sql(const Db2DeltaNames& names, const std::u16string& condition, Db2XmlLogs* out);
// The documents of the adds rows of the listed states ("1,5,9").
int db_xml_deleted_logfiles_by_ids(const Db2DeltaNames& names, const std::u16string& states, Db2XmlLogs* out);
// The documents of the business rows deleted in the first states and of the adds rows
// of the second.
int db_xml_deleted_logfiles_by_states(const Db2DeltaNames& names, const std::u16string& deleted_in,
                                      const std::u16string& added_in, Db2XmlLogs* out);

// The documents of the business rows deleted in the states `deleted_in` and of the adds
// rows under the engine's own condition.
int db_xml_deleted_logfiles_by_replaced(const Db2DeltaNames& names, const std::u16string& deleted_in,
                                        const std::u16string& adds_condition, Db2XmlLogs* out);


}  // namespace vyr::db2
