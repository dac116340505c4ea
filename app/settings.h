#pragma once
// The dialog's side of the persisted settings: it reads them like tarnlink-cli does
// (settings/setup_settings.h) and is the only one that writes them, through QSettings.
#include "settings/setup_settings.h"

namespace tarnlink {

// Writes the seven values. A failed write is not reported: the next start sees the old value.
void StoreSetupSettings(const SetupSettings& settings);

}  // namespace tarnlink
