#include "base/base.h"
#include "mid/mid.h"
int base_value() { return 1; }
