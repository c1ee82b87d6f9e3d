// The routine texts are read below the shared state too (the kwx_util functions are made
// by the catalogue's own export): the one table lives in catalog/.
#pragma once

#include "catalog/ifx_routine_texts.h"
