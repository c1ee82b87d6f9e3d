#include "vyr/core/instance_control.h"

#include "vyr/errors.h"

int32_t QO_instance_controlW(const VYRWCHAR* host, const VYRWCHAR* service, const VYRWCHAR* password,
                             int32_t, int32_t) {
  if (!host || !service || !password) return QO_INVALID_POINTER;
  // No listener of this system takes control requests: the request finds no one to
  // carry it out, as when the listener cannot be reached.
  return QO_INSTANCE_NOT_AVAILABLE;
}
