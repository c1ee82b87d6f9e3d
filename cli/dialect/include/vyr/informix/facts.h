// The facts of Informix as the common code and the server read them, written once for the
// back-end and for the test back-end that plays Informix.
#pragma once

#include "vyr/backend/dbms_facts.h"
#include "vyr/common/backend_facts.h"

namespace vyr::informix {

// The SQL dialect is the back-end's own and is left unset.
vyr::common::BackendFacts ifx_facts();
// The server's facts of Informix (the whole struct is written).
void ifx_server_facts(DB_SERVER_FACTS* facts);

}  // namespace vyr::informix
