// What every root answers alike from its own records (Instance and Stream are the
// back-end's DB_INSTANCE and DB_STREAM, complete where the root is made): the common
// state inside them, and the session's user, who also owns a stream's unqualified names.
// A root derived from RecordRoot<its base> leaves these to it.
#pragma once

#include <string>

#include "vyr/common/backend.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

template <class Base, class Instance = DB_INSTANCE, class Stream = DB_STREAM>
class RecordRoot : public Base {
 public:
  using Base::Base;

  CommonInstanceState* common_state(Instance* i) override { return i ? &i->common : nullptr; }
  CommonStreamState* common_state(Stream* s) override { return s ? &s->common : nullptr; }
  std::u16string current_user(Instance* i) override { return i ? vyr::core::wstr(i->current_user) : u""; }
  std::u16string stream_user(Stream* s) override {
    return s && s->common.instance ? vyr::core::wstr(s->common.instance->current_user) : u"";
  }
};

}  // namespace vyr::common
