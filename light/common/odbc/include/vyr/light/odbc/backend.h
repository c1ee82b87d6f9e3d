// The root object of a light back-end: the common library's root, which also finds the
// ODBC connection the light family's shared code works on inside the back-end's
// instance.
#pragma once

#include "vyr/common/backend.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::light {

class LightBackend : public vyr::common::BackendServices {
 public:
  // The connection inside the instance (never null for an instance).
  virtual LIGHT_CONNECTION* light_connection(DB_INSTANCE* instance) = 0;
  // The CLI session inside the instance, its primary connection the connection's handle.
  virtual vyr::odbc::CliSession* cli_session(DB_INSTANCE* instance) = 0;
};

}  // namespace vyr::light
