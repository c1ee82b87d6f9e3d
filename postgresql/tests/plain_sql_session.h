// A plain libpq session, as psql would hold one, that keeps the notices the server
// sends so tests can read the texts of installed functions' refusals: value() answers
// "<null>" for NULL and only the primary message of an error.
#pragma once

#include <string>

#include "pq.h"

namespace vyr::pg::testing {

class PlainSqlSession : public PqSession {
 public:
  explicit PlainSqlSession(const std::string& db, const std::string& user = "")
      : PqSession(db, user, PqStyle{true, "<null>"}) {}
};

}  // namespace vyr::pg::testing
