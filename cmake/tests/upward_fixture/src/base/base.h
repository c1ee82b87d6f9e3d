// Declarations of the lowest folder: some are defined above it.
#pragma once
#include <string>

namespace vyr::fx {

// defined in mid/: an upward call
int planted_free(int n);
// defined here, overloaded in mid/
int scale(int v);
// defined here; mid/ has a file-private helper of that name
int helper(int v);
// defined in top/, written there with a qualifier from vyr
int qualified(const std::string& s);

class Planted {
public:
  Planted();
  // defined in top/
  int method(const std::string& s) const;

private:
  int value_ = 0;
};

namespace base_ns {
void open();
}

}  // namespace vyr::fx

extern "C" {
// defined in top/
int FX_planted_export(int code);
// an export of the list, defined in top/: the interface, not read
int FX_listed_export(int code);
}
