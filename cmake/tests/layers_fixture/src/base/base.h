#pragma once
#include <cstdint>
int base_value();
