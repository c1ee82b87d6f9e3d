// The root of a light back-end: every light build answers the common library alike from
// its light records; what differs is its DBMS id, its facts and its spatial-reference
// catalogue. A build makes one object of this and its registration.
#pragma once

#include <string>

#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/light/light_sm_store.h"
#include "vyr/light/odbc/backend.h"

namespace vyr::light {

class LightServices final : public LightBackend {
 public:
  // session_user_sql: the query of the session's user (DB_instance_get_real_user);
  // pagination_suffix: what follows a query to page it, with the support value the
  // build reports (null: no pagination); current_time_sql: the query of the DBMS's time.
  LightServices(const vyr::common::BackendFacts& facts, const char16_t* srid_table,
                const char16_t* session_user_sql = u"SELECT CURRENT_USER",
                const char16_t* pagination_suffix = nullptr, int32_t pagination_support = 0,
                const char16_t* current_time_sql = u"SELECT CURRENT_TIMESTAMP")
      : facts_(facts),
        srid_table_(srid_table),
        session_user_sql_(session_user_sql),
        pagination_suffix_(pagination_suffix),
        pagination_support_(pagination_support),
        current_time_sql_(current_time_sql) {}

  CommonInstanceState* common_state(DB_INSTANCE* i) override { return &i->common; }
  CommonStreamState* common_state(DB_STREAM* s) override { return &s->common; }
  LIGHT_CONNECTION* light_connection(DB_INSTANCE* i) override { return &i->conn; }
  // The cursor's session follows the connection: its handles are the connection's.
  vyr::odbc::CliSession* cli_session(DB_INSTANCE* i) override {
    i->cli.environment = i->conn.henv;
    i->cli.primary = i->conn.hdbc;
    return &i->cli;
  }
  vyr::sm::SharedStateStore& shared_state_store() override { return db_shared_state_store(); }

  int32_t dbms_id() const override { return facts_.dbms_id; }
  const vyr::common::BackendFacts& facts() const override { return facts_; }
  uint32_t current_vyr_id(DB_INSTANCE* i) override { return i ? static_cast<uint32_t>(i->vyr_id) : 0; }
  std::u16string current_user(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->current_user) : u""; }
  std::u16string current_database(DB_INSTANCE* i) override { return i ? vyr::core::wstr(i->database_name) : u""; }
  std::u16string stream_user(DB_STREAM* s) override {
    return s && s->common.instance ? vyr::core::wstr(s->common.instance->current_user) : u"";
  }
  // The light build has none of the engine's tables (the base's empty names and "not
  // supported" catalogue answers); the spatial-reference catalogue is the DBMS's own.
  std::u16string srid_table(DB_INSTANCE*) override { return srid_table_; }
  const VYRWCHAR* session_user_sql() const { return session_user_sql_; }
  const VYRWCHAR* current_time_sql() const { return current_time_sql_; }
  // The group paging's answers: the build's suffix, none for a build that pages nothing.
  vyr::common::QueryPaging query_paging(DB_INSTANCE*) const override {
    return {pagination_support_, pagination_suffix_};
  }
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override { return light_compare_names(a, b) == 0; }
  // Nothing is registered in a light build.
  int registration_by_name(DB_INSTANCE*, const VYRWCHAR*, vyr::common::RegistrationSummary*) override {
    return QO_TABLE_NOREGISTERED;
  }

 private:
  vyr::common::BackendFacts facts_;
  std::u16string srid_table_;
  const char16_t* session_user_sql_;
  const char16_t* pagination_suffix_;
  int32_t pagination_support_;
  const char16_t* current_time_sql_;
};

}  // namespace vyr::light
