// The stand-in for a call into a library the engine opens on first use: until the
// library is found (or when it is missing) a call answers "nothing" (null, 0, false).
#pragma once

namespace vyr {

template <typename F>
struct AbsentCall;
template <typename R, typename... A>
struct AbsentCall<R (*)(A...)> {
  static R call(A...) { return R(); }
};

}  // namespace vyr
