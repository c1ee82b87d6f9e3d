// The catalogue read of the family's log-file bodies (LogFileCalls::query) over a
// build's own names: its log user, its owners' catalogue tables and the way a log file
// names a registration's table; the select list is the one the CLI builds share.
#pragma once

#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_rows.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

inline constexpr char16_t kLogCatalogueSelectHead[] =
    u"SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name";

// Catalogue rows of the owner (empty: the log user) matching the condition, which may
// hold one text marker bound to `bound`; -37 without the catalogue.
template <std::u16string (*User)(DB_INSTANCE*), std::u16string (*Catalogue)(DB_INSTANCE*, const std::u16string&),
          std::u16string (*RegistrationTable)(const DB_REGINFO&)>
int log_catalogue_query(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& condition,
                        const std::u16string* bound, bool single, bool with_location,
                        std::vector<DB_LOGFILE_INFO>* out) {
  static const LogQueryPolicy policy{User, Catalogue, RegistrationTable, kLogCatalogueSelectHead};
  return db_log_query_catalogue(policy, inst, owner, condition, bound, single, with_location, out);
}

}  // namespace vyr::cli
