#include <gtest/gtest.h>

#include "vyr/core/instance_control.h"
#include "vyr/errors.h"

// A stop request finds no listener control channel: the caller sees the unreachable
// listener's answer, and a missing argument is refused before anything is tried.
TEST(InstanceControl, StopRequestAnswersAsAnUnreachableListener) {
  struct Case {
    const VYRWCHAR* host;
    const VYRWCHAR* service;
    const VYRWCHAR* password;
    int32_t expected;
  } cases[] = {
      {u"localhost", u"vyr_service", u"secret", QO_INSTANCE_NOT_AVAILABLE},
      {u"localhost", u"vyr_service", u"", QO_INSTANCE_NOT_AVAILABLE},
      {nullptr, u"vyr_service", u"secret", QO_INVALID_POINTER},
      {u"localhost", nullptr, u"secret", QO_INVALID_POINTER},
      {u"localhost", u"vyr_service", nullptr, QO_INVALID_POINTER},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QO_instance_controlW(c.host, c.service, c.password, QO_CONTROL_STOP_SERVER, 12), c.expected);
}
