#include <vyr/common/uuid_text.h>

#include <vyr/core/uuid.h>
#include <vyr/errors.h>

#include <cstdlib>
#include <memory>

int32_t db_uuid_generate_string(MUB_UUID_GENERATOR* generator, int32_t count, void* state, VYRWCHAR* out) {
  if (!out) return QO_INVALID_POINTER;
  if (count < 1) return QO_INVALID_PARAM_VALUE;
  std::unique_ptr<uint8_t, decltype(&std::free)> room(
      static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), MUB_UUID_SIZE)), &std::free);
  if (!room) return QO_NO_CONVERTER;
  int32_t rc = MUB_UUID_generate(generator, count, room.get(), state);
  char text[48];
  if (rc == 0) rc = MUB_UUID_to_string(room.get(), text, sizeof text);
  if (rc == QO_CORE_OUT_OF_MEMORY) return QO_NO_CONVERTER;
  if (rc) return rc;
  // The text is plain ASCII hex digits, dashes and braces.
  int i = 0;
  for (; text[i]; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
  return 0;
}
