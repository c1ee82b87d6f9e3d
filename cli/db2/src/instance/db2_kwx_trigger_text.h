// The CREATE TRIGGER text of one of the data model's change-count triggers.
#pragma once

#include <string>

#include "vyr/cli/instance/kwx_item_triggers.h"

namespace vyr::db2 {

// 0 with the text; -1 (invalid parameter) when the build has no text for it.
int db_kwx_trigger_text(const vyr::cli::KwxItemTable& table, const std::u16string& trigger,
                        const vyr::cli::KwxTriggerEvent& event, std::u16string* text);

}  // namespace vyr::db2
