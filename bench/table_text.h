#pragma once
// Number texts for the benchmark table.
#include <string>

namespace tarnlink::bench {

std::string Seconds(double seconds);  // "1.234 s" or "12.3 ms"
std::string Ratio(double ratio);      // "1.07x"
std::string Percent(double share);    // "2.4%"
std::string KiB(long kib);            // "5.1 MiB" or "812 KiB"

}  // namespace tarnlink::bench
