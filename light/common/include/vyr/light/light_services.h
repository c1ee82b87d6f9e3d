// The root of a light back-end over the shared light records: every such build answers the
// common library alike (LightRoot); what differs is its facts, its spatial-reference
// catalogue and the texts below. A build makes one object of this and its registration.
#pragma once

#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/light/light_instance.h"
#include "vyr/light/light_sm_store.h"
#include "vyr/light/odbc/backend.h"

namespace vyr::light {

class LightServices final : public LightRoot<> {
 public:
  // session_user_sql: the query of the session's user (DB_instance_get_real_user);
  // pagination_suffix: what follows a query to page it, with the support value the
  // build reports (null: no pagination); current_time_sql: the query of the DBMS's time;
  // reduced_build: the server paired with the build is the reduced one, without versioning.
  LightServices(const vyr::common::BackendFacts& facts, const char16_t* srid_table,
                const char16_t* session_user_sql = u"SELECT CURRENT_USER",
                const char16_t* pagination_suffix = nullptr, int32_t pagination_support = 0,
                const char16_t* current_time_sql = u"SELECT CURRENT_TIMESTAMP", bool reduced_build = false)
      : LightRoot(facts, srid_table),
        session_user_sql_(session_user_sql),
        pagination_suffix_(pagination_suffix),
        pagination_support_(pagination_support),
        current_time_sql_(current_time_sql),
        reduced_build_(reduced_build) {}

  vyr::sm::SharedStateStore& shared_state_store() override { return db_shared_state_store(); }
  const VYRWCHAR* session_user_sql() const { return session_user_sql_; }
  const VYRWCHAR* current_time_sql() const { return current_time_sql_; }
  bool reduced_build() const { return reduced_build_; }
  // The group paging's answers: the build's suffix, none for a build that pages nothing.
  vyr::common::QueryPaging query_paging(DB_INSTANCE*) const override {
    return {pagination_support_, pagination_suffix_};
  }

 private:
  const char16_t* session_user_sql_;
  const char16_t* pagination_suffix_;
  int32_t pagination_support_;
  const char16_t* current_time_sql_;
  bool reduced_build_;
};

}  // namespace vyr::light
