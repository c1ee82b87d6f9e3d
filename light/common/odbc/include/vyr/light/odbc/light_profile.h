// The CLI profile of the light family (Teradata, SAP HANA, Netezza, Altibase): every
// statement runs on the instance's one connection, whatever the role asked (there are no
// pooled, own, autonomous or trace connections), with no statement attributes, no
// identity to carry and no database to switch to. The session is the one the instance
// embeds; the client calls are its connection's (the driver manager's or the client
// library's); a failure maps through the build's SQLSTATE rules and becomes the extended
// error as the light builds have always kept it. Each build makes one object of it and
// its registration.
#pragma once

#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::light {

class LightCliProfile : public vyr::odbc::CliProfile {
 public:
  // The light builds have always fetched by SQLFetchScroll, which every client of theirs
  // has, sent a text whole, a number unsized and a text declared without a size so.
  explicit LightCliProfile(const LightSqlstateMap& rules) {
    sqlstates = &rules;
    fetch_by_scroll = true;
    text_fits_value = true;
    numbers_unsized = true;
    texts_unsized = true;
  }

  vyr::odbc::CliSession* session(DB_INSTANCE* inst) const override;
  VYR_ERRLOG* log(DB_INSTANCE* inst) const override;
  const vyr::odbc::CliCalls& calls(DB_INSTANCE* inst) const override { return light_cli(inst); }
  int diagnose(DB_INSTANCE* inst, DB_STREAM* stream, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed,
               int report, vyr::common::CursorError* record) const override;
  int32_t adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t) const override {
    return int32_t(vyr::common::CursorRole::kPrimary);
  }
  int commit_primary(DB_INSTANCE* inst) const override { return db_commit_ddlsql(inst); }
  int rollback_primary(DB_INSTANCE* inst) const override { return db_rollback_ddlsql(inst); }
  // The SQL trace of the light builds: the text of each prepare in the log.
  int trace_record(DB_INSTANCE* inst, std::u16string_view sql, SQLHSTMT statement, int32_t role) const override;
};

}  // namespace vyr::light
