#include "base/base.h"
#include "mid/mid.h"
#include "vyr/errors.h"
int top_value() { return base_value() + mid_value(); }
