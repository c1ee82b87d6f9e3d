// The root object of a light back-end: the common library's root, which also finds the
// ODBC connection the light family's shared code works on inside the back-end's
// instance.
#pragma once

#include <string>

#include "vyr/common/backend.h"
#include "vyr/common/backend_facts.h"
#include "vyr/common/record_root.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/light/odbc/names.h"
#include "vyr/odbc/cli_session.h"

struct DB_SERVER_FACTS;

namespace vyr::common {
struct SqlDialect;
}

namespace vyr::light {

class LightBackend : public vyr::common::BackendServices {
 public:
  // The connection inside the instance (never null for an instance).
  virtual LIGHT_CONNECTION* light_connection(DB_INSTANCE* instance) = 0;
  // The CLI session inside the instance, its primary connection the connection's handle.
  virtual vyr::odbc::CliSession* cli_session(DB_INSTANCE* instance) = 0;
};

// What every light root answers alike from the build's own records (Instance and Stream
// are its DB_INSTANCE and DB_STREAM, complete where the root is made), beside what every
// root does (RecordRoot): the connection and the cursor's session inside the instance,
// the session's id and database, names compared the light family's way, and nothing
// registered. A light build keeps none of the engine's tables (the base's empty names and
// "not supported" catalogue answers); its spatial-reference catalogue is the DBMS's own.
// What a build adds is its shared-state store.
template <class Instance = DB_INSTANCE, class Stream = DB_STREAM>
class LightRoot : public vyr::common::RecordRoot<LightBackend, Instance, Stream> {
 public:
  LightRoot(const vyr::common::BackendFacts& facts, const char16_t* srid_table)
      : facts_(facts), srid_table_(srid_table) {}

  LIGHT_CONNECTION* light_connection(Instance* i) override { return &i->conn; }
  // The cursor's session follows the connection: its handles are the connection's.
  vyr::odbc::CliSession* cli_session(Instance* i) override {
    i->cli.environment = i->conn.henv;
    i->cli.primary = i->conn.hdbc;
    return &i->cli;
  }

  int32_t dbms_id() const override { return facts_.dbms_id; }
  const vyr::common::BackendFacts& facts() const override { return facts_; }
  uint32_t current_vyr_id(Instance* i) override { return i ? static_cast<uint32_t>(i->vyr_id) : 0; }
  std::u16string current_database(Instance* i) override { return i ? vyr::core::wstr(i->database_name) : u""; }
  std::u16string srid_table(Instance*) override { return srid_table_; }
  bool compare_names(const VYRWCHAR* a, const VYRWCHAR* b) override { return light_compare_names(a, b) == 0; }
  // Nothing is registered in a light build.
  int registration_by_name(Instance*, const VYRWCHAR*, vyr::common::RegistrationSummary*) override {
    return QO_TABLE_NOREGISTERED;
  }

 private:
  vyr::common::BackendFacts facts_;
  std::u16string srid_table_;
};

// A light build's facts: its id, its name and its dialect record (null: none), the generic
// family of layer texts, and no shared state kept in the DBMS.
vyr::common::BackendFacts light_facts(int32_t dbms_id, const char* dbms_name, const vyr::common::SqlDialect* dialect);

// DB_dbms_get_server_facts of a light build: every fact at its zero but the DBMS's id and
// whether the server paired with the build is the reduced one, without versioning.
int db_light_server_facts(DB_SERVER_FACTS* facts, int32_t dbms_id, bool reduced_build);

}  // namespace vyr::light
