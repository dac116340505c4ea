#pragma once
// The COM ports that this machine has now, for listing them to the operator.
#include <string>
#include <vector>

namespace tarnlink {

// The names ("COM1", "COM5", ...) of the COM ports present, in the order of their numbers, each
// once. On Windows the ports that the serial drivers announce; elsewhere the COMn names whose
// device (platform/port_names.h) exists.
std::vector<std::string> PresentComPorts();

}  // namespace tarnlink
