// The binds of one package block (shared_state/ora_package_call.h) built from values:
// each value lives here until the block has run, and a NULL is its indicator.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "shared_state/ora_package_call.h"

namespace vyr::ora {

// Binds in the order added, by name (without the colon).
class BlockBinds {
 public:
  void integer(const char* name, int32_t v, bool null = false) {
    ints_.push_back(v);
    add({name, &ints_.back(), 4, SQLT_INT}, null);
  }
  void int64(const char* name, int64_t v, bool null = false) {
    longs_.push_back(v);
    add({name, &longs_.back(), 8, SQLT_INT}, null);
  }
  void uint64(const char* name, uint64_t v, bool null = false) {
    longs_.push_back(int64_t(v));
    add({name, &longs_.back(), 8, SQLT_UIN}, null);
  }
  void real(const char* name, double v, bool null = false) {
    doubles_.push_back(v);
    add({name, &doubles_.back(), 8, SQLT_FLT}, null);
  }
  // An Oracle DATE of seven bytes.
  void date(const char* name, const uint8_t (&v)[7], bool null = false) {
    dates_.emplace_back();
    for (int i = 0; i < 7; ++i) dates_.back()[size_t(i)] = v[i];
    add({name, dates_.back().data(), 7, SQLT_DAT}, null);
  }
  // Empty text is NULL when asked.
  void text(const char* name, std::u16string v, bool null_when_empty) {
    texts_.push_back(std::move(v));
    std::u16string& s = texts_.back();
    add({name, s.data(), int32_t((s.size() + 1) * 2), SQLT_STR}, null_when_empty && s.empty());
  }
  std::span<const OraPackageBind> list() const { return binds_; }

 private:
  // Names are given without their colon.
  void add(OraPackageBind b, bool null) {
    names_.push_back(std::string(":") + b.name);
    b.name = names_.back().c_str();
    inds_.push_back(null ? -1 : 0);
    b.ind = &inds_.back();
    binds_.push_back(b);
  }
  std::deque<int32_t> ints_;
  std::deque<int64_t> longs_;
  std::deque<double> doubles_;
  std::deque<std::array<uint8_t, 7>> dates_;
  std::deque<std::u16string> texts_;
  std::deque<int16_t> inds_;
  std::deque<std::string> names_;
  std::vector<OraPackageBind> binds_;
};

}  // namespace vyr::ora
