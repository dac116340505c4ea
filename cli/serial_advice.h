#pragma once
// What to tell the operator when a COM port could not be opened or its loader did not answer the
// speed search: the reason on this machine and the next step. Each system has its own fixes.
#include <iosfwd>
#include <string>

namespace tarnlink::cli {

// com is the port's name ("COM5"); device the device path the operator gave instead of a COM name
// (empty for a COM name). The tool's channel must be closed.
void ExplainSerialOpenFailure(const std::string& com, const std::string& device, std::ostream& err);

}  // namespace tarnlink::cli
