// Control requests to the listener that runs an instance's server processes.
#pragma once

#include <cstdint>

#include "vyr/types.h"

// Commands of QO_instance_controlW.
#define QO_CONTROL_STOP_SERVER 4  // end the server process of one connection

extern "C" {

// Asks the listener of the instance `service` on `host` to carry out `command` for the
// connection `connection_id`, authenticated by the listener's password. Listeners here
// offer no control channel, so every request is answered as an unreachable listener
// answers: QO_INSTANCE_NOT_AVAILABLE (-50). QO_INVALID_POINTER (-65) for a missing host,
// service or password.
VYR_EXPORT int32_t QO_instance_controlW(const VYRWCHAR* host, const VYRWCHAR* service,
                                        const VYRWCHAR* password, int32_t command,
                                        int32_t connection_id);

}  // extern "C"
