#include "ops/system_probe.h"

#include <utility>

namespace tarnlink {

SystemProbe::SystemProbe(std::filesystem::path firmwareDirectory)
    : context_(link_, loader_, reader_, std::move(firmwareDirectory)) {}

}  // namespace tarnlink
