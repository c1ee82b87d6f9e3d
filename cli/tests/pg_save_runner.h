// A save to base's statements run on the PostgreSQL test bed (the CLI builds' save,
// vyr/cli/versioning/save_to_base.h): each text put in the bed's name forms by the
// caller's rewrite, its "?" numbered, its values bound, a query's first two columns
// its rows. The first failure is kept in `failure`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pq.h"
#include "vyr/cli/versioning/save_to_base.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli::testing {

class PgSaveRunner : public vyr::cli::SaveRunner {
 public:
  // `kept`, when given, collects every text as generated, one a line.
  PgSaveRunner(PGconn* c, std::function<std::string(const std::string&)> rewrite, std::string* kept = nullptr)
      : c_(c), rewrite_(std::move(rewrite)), kept_(kept) {}
  int run(const std::u16string& sql, int, const std::vector<int64_t>& values,
          std::vector<std::pair<int64_t, int64_t>>* rows) override {
    const std::string generated = vyr::core::narrow(sql);
    if (kept_) *kept_ += generated + "\n";
    const std::string t = rewrite_(generated);
    std::string numbered;
    int n = 0;
    for (char ch : t) numbered += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
    if (n != int(values.size())) {
      failure = "markers " + std::to_string(n) + " for " + std::to_string(values.size()) + " values: " + t;
      return QO_INVALID_PARAM_VALUE;
    }
    std::vector<std::string> text;
    for (int64_t v : values) text.push_back(std::to_string(v));
    std::vector<const char*> ptrs;
    for (const std::string& v : text) ptrs.push_back(v.c_str());
    PGresult* r = PQexecParams(c_, numbered.c_str(), n, nullptr, ptrs.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) failure = std::string(PQresultErrorMessage(r)) + numbered;
    for (int i = 0; ok && rows && i < PQntuples(r); ++i)
      rows->emplace_back(std::stoll(PQgetvalue(r, i, 0)), std::stoll(PQgetvalue(r, i, 1)));
    PQclear(r);
    return ok ? 0 : QO_DB_IO_ERROR;
  }
  std::string failure;

 private:
  PGconn* c_;
  std::function<std::string(const std::string&)> rewrite_;
  std::string* kept_;
};

}  // namespace vyr::cli::testing
