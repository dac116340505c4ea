// tarnix-mkfw: writes a firmware file for the TARNIX probe, an S-record image with a valid image
// header, so that tests, benchmarks and the simulated probe have real files to program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "tools/mkfw.h"

namespace {

using namespace tarnlink;
using namespace tarnlink::mkfw;

// TakeOption checks --record-bytes only against 1 to 252. The format as a whole goes to
// CheckSrecFormat in main before any image is made.
constexpr char kUsage[] = R"(Usage: tarnix-mkfw [options]

Writes a firmware file for the TARNIX probe: Motorola S-records holding an image with a valid
image header (flash address, memory address 0x40000000, word count, image kind 1 and the version
at header offset 16), an S0 header record first and an S7/S8/S9 end record last. The first four
bytes of the image (the image marker) are left erased: the tool programs AA 55 55 AA there last.

Options:
  --version N          firmware version written into the header and the file name (default 1);
                       the tool accepts 1 to 255, 0 to 999 are written for tests
  --data-bytes N       image size in bytes, header included (32 to 3145728, default 65536);
                       the payload behind the header is pseudo-random; Update erases only the
                       firmware region's 1 MiB (0x100000 to 0x1FFFFF) before programming
  --seed N             seed of the payload (default: the version)
  --records S1|S2|S3   record type: 16-, 24- or 32-bit addresses (default S3); S1 records
                       cannot reach the firmware region, so they need --address below 0x10000
  --record-bytes N     data bytes per record (default 32; at most 252, 251 or 250 for S1, S2, S3)
  --line-end crlf|lf   line ends (default crlf)
  --min-file-bytes N   pad with S0 records to exactly N bytes when the file is shorter
                       (default 100000, the smallest file the tool programs; 0: no padding)
  --address A          where the image lies in flash (default 0x100000, the firmware region;
                       the tool checks the header only there)
  --dir DIR            directory of the output file (default: the current directory)
  --output FILE        output path (default: DIR/KV7LNKFW.NNN, NNN the version in three digits)
  --binary FILE        also write the image's raw bytes there
  --help               show this text

Numbers are decimal, or hexadecimal with 0x. Example:
  tarnix-mkfw --version 123 --data-bytes 200000 --dir build/app
)";

// This prints with the program's prefix and returns exit status 2, so callers can write return
// Fail(...). Success and --help give 0.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tarnix-mkfw: %s\n", message.c_str());
  return 2;
}

// A plain text is read as decimal and a text starting with "0x" or "0X" as hexadecimal: "0x1F"
// gives 31. An empty text, a sign, a space or a digit outside the base gives nullopt.
std::optional<uint64_t> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int base = 10;
  // The size must be over 2, so "0x" alone stays decimal and fails on the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    // This check runs before the multiplication, so value * base + digit never exceeds UINT64_MAX.
    // A text one digit too long is rejected instead of wrapping.
    if (digit < 0 || value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
      return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value;
}

// The version is zero-padded to three digits: 7 gives KV7LNKFW.007. TakeOption's limit of 999
// keeps the name at 12 characters, well inside the buffer.
std::string FileName(uint16_t version) {
  char name[16];
  std::snprintf(name, sizeof name, "KV7LNKFW.%03u", static_cast<unsigned>(version));
  return name;
}

// It truncates an existing file. A failed open leaves the stream failed, so the flush result is
// false for that too.
bool WriteFile(const std::filesystem::path& path, const void* data, size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(out.flush());
}

// Everything the command line sets, with its defaults.
struct Settings {
  ImageOptions image;
  // Empty means main uses the version as seed, after every option is read.
  std::optional<uint32_t> seed;
  SrecFormat format;
  uint64_t minFileBytes = 100000;
  std::filesystem::path dir = ".";
  // Empty means the file goes to dir under FileName(version).
  std::filesystem::path output;
  // Empty means no raw image file is written.
  std::filesystem::path binary;
};

// Takes one option and its value: what is wrong with them, or empty when they were taken.
std::string TakeOption(Settings& settings, std::string_view option, std::string_view value) {
  // The value is parsed once for all options; the text options never look at the result.
  const std::optional<uint64_t> number = ParseNumber(value);
  const auto needNumber = [&](uint64_t low, uint64_t high) {
    return number && *number >= low && *number <= high;
  };
  std::string bad = "bad value for " + std::string(option) + ": " + std::string(value);
  if (option == "--version") {
    // The tool accepts only 1 to 255, but 0 to 999 are allowed here for tests, and three digits
    // fit FileName.
    if (!needNumber(0, 999)) return bad + " (0 to 999)";
    settings.image.version = static_cast<uint16_t>(*number);
  } else if (option == "--data-bytes") {
    if (!needNumber(32, kMaxImageBytes)) return bad + " (32 to 3145728)";
    settings.image.imageBytes = static_cast<uint32_t>(*number);
  } else if (option == "--seed") {
    if (!needNumber(0, UINT32_MAX)) return bad;
    settings.seed = static_cast<uint32_t>(*number);
  } else if (option == "--records") {
    if (value != "S1" && value != "S2" && value != "S3") return bad + " (S1, S2 or S3)";
    // "S1", "S2" and "S3" give 2, 3 and 4 address bytes: '1' - '0' + 1 = 2.
    settings.format.addressBytes = value[1] - '0' + 1;
  } else if (option == "--record-bytes") {
    if (!needNumber(1, 252)) return bad + " (1 to 252)";
    settings.format.dataBytesPerRecord = static_cast<int>(*number);
  } else if (option == "--line-end") {
    if (value != "crlf" && value != "lf") return bad + " (crlf or lf)";
    settings.format.lineEnd = value == "crlf" ? SrecLineEnd::kCrLf : SrecLineEnd::kLf;
  } else if (option == "--min-file-bytes") {
    if (!needNumber(0, uint64_t{1} << 40)) return bad;
    settings.minFileBytes = *number;
  } else if (option == "--address") {
    if (!needNumber(0, UINT32_MAX)) return bad;
    // Only the flash address changes; the memory address keeps its default of 0x40000000.
    settings.image.flashAddress = static_cast<uint32_t>(*number);
  } else if (option == "--dir") {
    settings.dir = value;
  } else if (option == "--output") {
    settings.output = value;
  } else if (option == "--binary") {
    settings.binary = value;
  } else {
    return "unknown option: " + std::string(option) + " (see --help)";
  }
  return {};
}

}  // namespace

// Options are taken in pairs, in order, and a repeated option overwrites the earlier one. --help
// or -h prints the usage only if it comes before any failing option.
int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A last argument with no value after it fails here before it is recognised, so an unknown
    // trailing option gets this combined message.
    if (i + 1 >= argc) return Fail("unknown option or missing value: " + std::string(option));
    // ++i consumes the value, so the loop goes on at the next option.
    if (const std::string problem = TakeOption(settings, option, argv[++i]); !problem.empty())
      return Fail(problem);
  }
  ImageOptions& image = settings.image;
  // The seed is resolved only after the loop, so --seed and --version work in either order:
  // "--version 123" alone gives seed 123.
  image.seed = settings.seed.value_or(image.version);
  const std::filesystem::path output =
      settings.output.empty() ? settings.dir / FileName(image.version) : settings.output;

  const std::string problem = CheckSrecFormat(settings.format, image.flashAddress, image.imageBytes);
  if (!problem.empty()) return Fail(problem);

  const std::vector<uint8_t> bytes = MakeFirmwareImage(image);
  const std::string text = SrecFileText(bytes, image.flashAddress, settings.format,
                                        output.filename().string(), settings.minFileBytes);
  // The raw image is written only after the S-record file succeeded, so a failed main file leaves
  // no binary.
  if (!WriteFile(output, text.data(), text.size())) return Fail("cannot write " + output.string());
  if (!settings.binary.empty() && !WriteFile(settings.binary, bytes.data(), bytes.size())) {
    return Fail("cannot write " + settings.binary.string());
  }
  // The summary goes to standard output; every failure goes to standard error through Fail.
  std::printf("%s: version %u, %zu image bytes at 0x%X, %zu file bytes\n", output.string().c_str(),
              static_cast<unsigned>(image.version), bytes.size(), image.flashAddress, text.size());
  return 0;
}
