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

// What a build says of itself beside its facts.
struct LightRootTexts {
  const char* rev_suffix = nullptr;                                // DB_dbms_get_rev's first text
  const char16_t* session_user_sql = u"SELECT CURRENT_USER";       // DB_instance_get_real_user's query
  const char16_t* current_time_sql = u"SELECT CURRENT_TIMESTAMP";  // the query of the DBMS's time
  const char16_t* pagination_suffix = nullptr;  // what follows a query to page it (null: no paging)
  int32_t pagination_support = 0;               // the support value reported with it
  bool reduced_build = false;  // the server paired with the build is the reduced one, without versioning
};

class LightServices final : public LightRoot<> {
 public:
  LightServices(const vyr::common::BackendFacts& facts, const char16_t* srid_table, const LightRootTexts& texts)
      : LightRoot(facts, srid_table), texts_(texts) {}

  vyr::sm::SharedStateStore& shared_state_store() override { return db_shared_state_store(); }
  const VYRWCHAR* session_user_sql() const { return texts_.session_user_sql; }
  const VYRWCHAR* current_time_sql() const { return texts_.current_time_sql; }
  bool reduced_build() const { return texts_.reduced_build; }
  const char* dbms_rev_suffix() const override { return texts_.rev_suffix; }
  // The group paging's answers: the build's suffix, none for a build that pages nothing.
  vyr::common::QueryPaging query_paging(DB_INSTANCE*) const override {
    return {texts_.pagination_support, texts_.pagination_suffix};
  }

 private:
  LightRootTexts texts_;
};

}  // namespace vyr::light
