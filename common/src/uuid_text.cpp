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

namespace vyr::common {

UuidGenerator::~UuidGenerator() {
  if (generator_) MUB_UUID_free_generator(generator_);
}

int UuidGenerator::create() {
  if (MUB_UUID_create_generator(&generator_) != 0 || !generator_) return QO_NO_CONVERTER;
  return 0;
}

int db_uuid_fill_rows(Cursor& update, const std::vector<int64_t>& ids, MUB_UUID_GENERATOR* generator,
                      const std::function<int()>& after_row) {
  for (int64_t id : ids) {
    VYRWCHAR text[MUB_UUID_STRING_SIZE] = {};
    if (int rc = db_uuid_generate_string(generator, 1, nullptr, text)) return rc;
    int rc = update.setWString(1, 0, text);
    if (rc == 0) rc = update.setInt64(2, 0, id);
    if (rc == 0) rc = update.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
    if (int step = after_row()) return step;
  }
  return 0;
}

}  // namespace vyr::common
