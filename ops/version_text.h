#pragma once
// How the dialog shows a version number: 102 as "1.02"; 0 (none) and anything above 255 as
// "unknown".
#include <cstdint>
#include <string>

namespace tarnlink {

std::string VersionText(uint32_t version);

// The maker's MAC prefix as the MAC address text starts: "0A1F2E".
std::string MacPrefixText();

// The probe's MAC address text: the maker's prefix "0A1F2E" and the serial number's first six
// characters (fewer when it is shorter).
std::string MacAddressText(const std::string& serialNumber);

}  // namespace tarnlink
