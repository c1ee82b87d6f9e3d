// The facts of DB2 and DB2 for z/OS as the common code reads them, written once for the
// back-end and for the test back-end that plays DB2.
#pragma once

#include "vyr/common/backend_facts.h"

namespace vyr::db2 {

// DB2 for z/OS changes the DBMS id and the privilege refusals. The SQL dialect is the
// back-end's own and is left unset.
vyr::common::BackendFacts db2_facts(bool zos);

}  // namespace vyr::db2
