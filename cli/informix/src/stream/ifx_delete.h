// Deletes through a stream on Informix: the delete a stream sets up (its table and
// condition) and runs with the stream's parameters, plainly or in a version's state.
#pragma once

#include <memory>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/cli/versioning/state_deletes.h"

namespace vyr::informix {

struct DeleteState {
  std::u16string table;
  std::u16string where;  // the client's condition, "" for none
  // The delete in a state: its read prepared once, its tables and batches.
  std::unique_ptr<vyr::cli::StateDeleteContext> in_state;
};

// The family's versioned delete with Informix's names and texts.
const vyr::cli::StateEditPolicy& db_state_edit_policy();

}  // namespace vyr::informix
