// A plain libpq session, as psql would hold one, that keeps the notices the server
// sends so tests can read the texts of installed functions' refusals.
#pragma once

#include <string>
#include <vector>

#include <libpq-fe.h>

namespace vyr::pg::testing {

class PlainSqlSession {
 public:
  PlainSqlSession(const std::string& db, const std::string& user = "", const std::string& password = "") {
    std::string conninfo = "dbname=" + db;
    if (!user.empty()) conninfo += " user=" + user + " password=" + password;
    conn_ = PQconnectdb(conninfo.c_str());
    if (conn_) PQsetNoticeReceiver(conn_, &PlainSqlSession::receive, this);
  }
  ~PlainSqlSession() { PQfinish(conn_); }
  PlainSqlSession(const PlainSqlSession&) = delete;
  PlainSqlSession& operator=(const PlainSqlSession&) = delete;

  bool ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
  PGconn* conn() const { return conn_; }

  // First column of the first row; "<null>" for NULL, "" when there is no row, and the
  // message prefixed with "ERROR:" when the statement fails.
  std::string value(const std::string& sql) {
    notices_.clear();
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(r) == PGRES_FATAL_ERROR) out = std::string("ERROR:") + PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    else if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
      out = PQgetisnull(r, 0, 0) ? "<null>" : PQgetvalue(r, 0, 0);
    PQclear(r);
    return out;
  }
  // Notices of the last statement.
  const std::vector<std::string>& notices() const { return notices_; }
  std::string last_notice() const { return notices_.empty() ? "" : notices_.back(); }

 private:
  static void receive(void* self, const PGresult* r) {
    const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    static_cast<PlainSqlSession*>(self)->notices_.push_back(m ? m : "");
  }

  PGconn* conn_ = nullptr;
  std::vector<std::string> notices_;
};

}  // namespace vyr::pg::testing
