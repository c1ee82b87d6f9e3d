// Opens sessions against the PostgreSQL test bed named by the PG* variables. Tests
// that need it fail (never skip) when the variables or the server are missing.
#pragma once

#include <memory>
#include <string>

#include "connection/pg_instance.h"
#include "pq.h"

namespace vyr::pg::testing {

struct InstanceDeleter {
  void operator()(DB_INSTANCE* inst) const;
};
using InstancePtr = std::unique_ptr<DB_INSTANCE, InstanceDeleter>;

// A fresh instance record (not connected).
InstancePtr new_instance();
// A connected session (both connections open, each in a transaction); records a test
// failure and returns null when it cannot connect.
InstancePtr open_session();

// Runs a text on a separate plain libpq connection (autocommit) and returns the first
// column of the first row ("" when none); for checks from outside the session.
std::string outside_query(const std::string& sql);

}  // namespace vyr::pg::testing
