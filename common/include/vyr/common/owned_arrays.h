#pragma once
// Kept while callers move to the one header.
#include "vyr/common/free_and_clear.h"
