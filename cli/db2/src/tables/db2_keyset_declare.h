// How the keyset table is declared: DB2 replaces a table of the name in the session;
// the z/OS build has its own file, declaring without that option.
#pragma once

namespace vyr::db2 {

struct KeysetDeclaration {
  const char16_t* options;  // after ON COMMIT PRESERVE ROWS
  bool redeclare_existing;  // a create while the table is there drops and declares it again
};

const KeysetDeclaration& db_keyset_declaration();

}  // namespace vyr::db2
