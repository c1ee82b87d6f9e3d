// A layer's shapes emptied on a CLI build: its spatial column set to NULL in the
// business table and, for a multiversioned registration, in its adds table, as one unit
// of work on the primary connection. The names as the statements write them, how an
// UPDATE runs and the adds table's name are the build's.
#pragma once

#include <functional>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct NullShapesForm {
  // The primary's unit of work.
  const PrimaryCalls* calls;
  // A statement on the primary connection, its unit of work left open; one that touches
  // no row answers 0.
  int (*run)(DB_INSTANCE* inst, const std::u16string& sql);
  // Whether the client holds a transaction open: then nothing is ended here.
  bool (*in_user_transaction)(DB_INSTANCE* inst);
};

// "UPDATE <table> SET <column> = NULL" under the client's filter (null: the whole table;
// a filter given must be one condition without markers, else -66), then the same on the
// adds table (`adds_table`, asked only for a multiversioned registration with an id);
// committed together, the first failure logged, rolled back and returned.
int db_layer_null_shapes(const NullShapesForm& f, DB_INSTANCE* inst, const std::u16string& table,
                         const std::u16string& column, const DB_REGINFO* registration, const VYRWCHAR* filter,
                         const std::function<std::u16string()>& adds_table);

}  // namespace vyr::cli
