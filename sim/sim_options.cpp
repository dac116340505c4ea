#include "sim/sim_options.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "sim/sim_media.h"

namespace tarnlink::sim {
namespace {

// Decimal, or hexadecimal after 0x; the whole text must be the number.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
  // Numbers start at index 0 in decimal; a leading "0x" or "0X" moves both the base and the start
  // index.
  size_t i = 0;
  int base = 10;
  // Only applies when a digit follows: "0x" alone stays decimal and then fails on 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  }
  // Rejects an empty text and a bare prefix, so the empty string never parses as 0.
  if (i == text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    // Lowercased, so hexadecimal digits may be given in either case.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      // Any other character, such as a sign, a space or 'a' in decimal, makes the whole text
      // invalid.
      return false;
    }
    // Refuses before multiplying, so the value can never go past max or wrap around. With max 255
    // and "0x100", v reaches 16 before the last digit, and 16 > (255 - 0) / 16 = 15 fails.
    if (v > (max - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

bool ParseRate(const std::string& text, double* rate) {
  try {
    size_t used = 0;
    // std::stod skips leading white space and throws on text that has no number or is out of
    // range; both throws end in the catch below.
    const double v = std::stod(text, &used);
    // used must cover the whole text, so "0.5x" fails. The negated range test also rejects NaN,
    // which fails every comparison.
    if (used != text.size() || !(v >= 0 && v <= 1)) return false;
    *rate = v;
    return true;
  } catch (...) {
    return false;
  }
}

// "0x2000,0x4000" into a set of addresses.
bool ParseAddressList(const std::string& text, std::set<uint32_t>* addresses) {
  size_t start = 0;
  // Splits the text at each comma; an empty piece fails ParseNumber, so a leading, trailing or
  // doubled comma makes the whole list invalid.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    uint64_t v;
    if (!ParseNumber(text.substr(start, comma - start), 0xFFFFFFFF, &v)) return false;
    // Addresses are added to the set, so a repeated option or a duplicate address just merges into
    // it.
    addresses->insert(static_cast<uint32_t>(v));
    start = comma + 1;
  }
  return true;
}

bool ParseUdp(const std::string& text, SimOptions* o) {
  const auto colon = text.find(':');
  // Without a colon the whole text is the address and the port keeps its default of 2001.
  o->udpAddress = text.substr(0, colon);
  if (colon != std::string::npos) {
    uint64_t port;
    // Port 0 is refused, so a fixed port is always given or defaulted.
    if (!ParseNumber(text.substr(colon + 1), 65535, &port) || port == 0) return false;
    o->udpPort = static_cast<uint16_t>(port);
  }
  o->udp = true;
  return IsLoopbackAddress(o->udpAddress);
}

bool ParseProbeBytes(const std::string& text, std::array<uint8_t, 8>* bytes) {
  // Exactly 16 characters: two hexadecimal digits for each of the 8 bytes.
  if (text.size() != 16) return false;
  for (size_t i = 0; i < 8; ++i) {
    uint64_t v;
    // A "0x" prefix forces each pair to be read as hexadecimal with ParseNumber, so a pair such as
    // "1g" fails.
    if (!ParseNumber("0x" + text.substr(2 * i, 2), 0xFF, &v)) return false;
    (*bytes)[i] = static_cast<uint8_t>(v);
  }
  return true;
}

using Handler = std::function<bool(const std::string&, SimOptions&)>;

// Wraps a setter so that it runs only when the text parses within max; the setter is captured by
// value and outlives the call.
Handler Number(uint64_t max, const std::function<void(SimOptions&, uint64_t)>& set) {
  return [=](const std::string& text, SimOptions& o) {
    uint64_t v;
    if (!ParseNumber(text, max, &v)) return false;
    set(o, v);
    return true;
  };
}

// Takes a pointer to a rate field of Faults, so one parser serves every rate option; ParseRate
// writes the field only on success.
Handler Rate(double Faults::*field) {
  return [=](const std::string& text, SimOptions& o) { return ParseRate(text, &(o.config.faults.*field)); };
}

Handler Delay() {
  return [](const std::string& text, SimOptions& o) {
    uint64_t ms;
    // The form is letter, '=', milliseconds: "g=800" sets letter 'g' to 800 ms. Anything shorter
    // than three characters or without '=' second is refused.
    if (text.size() < 3 || text[1] != '=' || !ParseNumber(text.substr(2), 3'600'000, &ms)) return false;
    // Keyed by the letter, so a second --delay for the same letter replaces the earlier value.
    o.config.faults.commandDelayMs[text[0]] = static_cast<uint32_t>(ms);
    return true;
  };
}

const std::map<std::string, Handler>& ValueOptions() {
  using O = SimOptions;
  // Built once on first use; each handler parses its text and writes the result into the options.
  static const std::map<std::string, Handler> options{
      {"--udp", [](const std::string& t, O& o) { return ParseUdp(t, &o); }},
      {"--com", Number(255,
                       [](O& o, uint64_t v) {
                         // A COM number implies a pty, so --com alone turns on serial serving.
                         o.comNumber = static_cast<int>(v);
                         o.pty = true;
                       })},
      {"--speed",
       Number(4'000'000, [](O& o, uint64_t v) { o.config.startSpeedBps = static_cast<uint32_t>(v); })},
      {"--answer-speed",
       Number(4'000'000, [](O& o, uint64_t v) { o.config.answeredSpeedBps = static_cast<uint32_t>(v); })},
      {"--serial",
       [](const std::string& t, O& o) {
         o.config.serialNumber = t;
         // The serial number is stored before the length check, but a false result ends parsing
         // with an error anyway.
         return t.size() == 8;
       }},
      {"--loader-version",
       Number(0xFFFF, [](O& o, uint64_t v) { o.config.loaderVersion = static_cast<uint16_t>(v); })},
      {"--firmware-version",
       Number(0xFFFF, [](O& o, uint64_t v) { o.config.firmwareVersion = static_cast<int>(v); })},
      {"--boot-code-bytes",
       Number(0x10000, [](O& o, uint64_t v) { o.config.bootCodeBytes = static_cast<uint32_t>(v); })},
      {"--loader-words",
       Number(0xFFFFFFFF, [](O& o, uint64_t v) { o.config.loaderWordCount = static_cast<uint32_t>(v); })},
      {"--probe-bytes", [](const std::string& t, O& o) { return ParseProbeBytes(t, &o.config.probeBytes); }},
      {"--flash",
       [](const std::string& t, O& o) {
         o.config.flashFile = t;
         // An empty file name is refused, so a flash file option always names a path.
         return !t.empty();
       }},
      {"--reset-after-ms",
       Number(3'600'000, [](O& o, uint64_t v) { o.config.resetAfterQuitMs = static_cast<uint32_t>(v); })},
      {"--seed",
       Number(std::numeric_limits<uint64_t>::max(), [](O& o, uint64_t v) { o.config.faults.seed = v; })},
      {"--drop-requests", Rate(&Faults::dropRequests)},
      {"--drop-replies", Rate(&Faults::dropReplies)},
      {"--corrupt-bytes", Rate(&Faults::corruptBytes)},
      {"--stale-sequence", Rate(&Faults::staleSequence)},
      {"--wrong-length", Rate(&Faults::wrongLength)},
      {"--notices", Rate(&Faults::notices)},
      {"--reply-delay-ms",
       Number(3'600'000, [](O& o, uint64_t v) { o.config.faults.replyDelayMs = static_cast<uint32_t>(v); })},
      {"--erase-fail",
       [](const std::string& t, O& o) { return ParseAddressList(t, &o.config.faults.eraseFailAt); }},
      {"--program-fail",
       [](const std::string& t, O& o) { return ParseAddressList(t, &o.config.faults.programFailAt); }},
      {"--delay", Delay()},
      {"--stop-after",
       Number(std::numeric_limits<int64_t>::max(),
              [](O& o, uint64_t v) { o.config.faults.stopAfterRequests = static_cast<int64_t>(v); })},
  };
  // Each later occurrence of an option overwrites the earlier one, except the fail address lists
  // and per-letter delays, which accumulate.
  return options;
}

const std::map<std::string, std::function<void(SimOptions&)>>& Flags() {
  using O = SimOptions;
  // These options take no value; a value attached with '=' makes the lookup fall through to the
  // value options, which reject the name as unknown.
  static const std::map<std::string, std::function<void(SimOptions&)>> flags{
      {"--help", [](O& o) { o.help = true; }},
      {"-h", [](O& o) { o.help = true; }},
      {"--pty", [](O& o) { o.pty = true; }},
      {"--verbose", [](O& o) { o.config.verbose = true; }},
      {"--allow-loader-erase", [](O& o) { o.config.protectLoaderSectors = false; }},
      {"--echo-r", [](O& o) { o.config.faults.echoR = true; }},
      {"--short-identity", [](O& o) { o.config.faults.shortIdentity = true; }},
      {"--pace-line", [](O& o) { o.config.faults.paceLine = true; }},
      {"--pace-requests", [](O& o) { o.config.faults.paceLine = o.config.faults.paceRequests = true; }},
  };
  // --pace-requests also turns on --pace-line, so request pacing never runs without reply pacing.
  return flags;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options, std::string* error) {
  // Parsed into a local copy, so on any failure *options is left as it was.
  SimOptions o;
  bool probeBytesGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only arguments starting with "--" are split at the first '=': "--speed=115200" becomes the
    // name "--speed" and the value "115200".
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (const auto flag = Flags().find(name); flag != Flags().end() && !value) {
      flag->second(o);
      continue;
    }
    const auto option = ValueOptions().find(name);
    if (option == ValueOptions().end()) {
      *error = "unknown option " + args[i] + " (see --help)";
      return false;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        *error = name + " needs a value (see --help)";
        return false;
      }
      // Without '=' the value is the next argument, which is consumed so the loop skips it.
      value = args[++i];
    }
    if (!option->second(*value, o)) {
      *error = name == "--udp" ? "refusing --udp " + *value + ": only addresses in 127.0.0.0/8 are served"
                               : "bad value for " + name + ": " + *value + " (see --help)";
      return false;
    }
    // Recorded only after a successful parse, so the default probe bytes are kept unless
    // --probe-bytes was accepted.
    probeBytesGiven |= name == "--probe-bytes";
  }
  // No medium chosen means UDP at the default address and port.
  if (!o.udp && !o.pty) o.udp = true;
  // Each simulated probe differs in its boot sector's bytes 32 to 39, as real ones do.
  if (!probeBytesGiven) std::copy_n(o.config.serialNumber.begin(), 8, o.config.probeBytes.begin());
  *options = std::move(o);
  return true;
}

// The text is a raw string literal returned as it stands, so its contents can hold quotes and '$'
// without escapes.
std::string SimHelpText() {
  return R"(Usage: tarnix-sim [options]

The simulated TARNIX probe: its boot loader over UDP and/or a pty, with a 4 MiB NOR flash.
Without --udp and --pty it serves UDP at 127.0.0.1:2001. Ctrl-C (SIGINT) or SIGTERM ends it;
SIGHUP resets it into the loader (after 'q' it runs "firmware" and no longer answers).
On standard output it names what it serves: "udp ADDR:PORT", "pty PATH", "com COMn PATH".
Numbers are decimal or hexadecimal with 0x.

Media:
  --udp ADDR[:PORT]      serve UDP on ADDR (only 127.0.0.0/8), port 2001 unless given
  --pty                  serve a new pty and print its device path
  --com N                with a pty (implied): make ports/COMN of the per-user port map
                         ($XDG_CONFIG_HOME/Korvane/Tarnlink/ports) a link to it
  --speed BPS            serial: the line speed the loader listens at first (9600)
  --answer-speed BPS     serial: the speed named in the speed-change answer
                         (default: the one the tool asked for)

Probe:
  --serial TEXT          serial number, exactly 8 characters (12345678)
  --loader-version N     loader version in the identity (102, shown as 1.02)
  --firmware-version N   firmware version in the identity (default: the version of a
                         marked image header at 0x100000, else 0)
  --boot-code-bytes N    boot code from address 0, the rest of its sector erased (0x510)
  --loader-words N       loader length word N at 0x1000C; the loader fills 64 + 4*N bytes
                         from 0x10000 (0x1000)
  --probe-bytes HEX      boot sector bytes 32 to 39 as 16 hex digits (default: the serial
                         number's characters)
  --flash FILE           load the flash image from FILE (made if missing) and save it
                         after every change, atomically, before the reply leaves; an
                         existing image decides the contents, the four options above
                         only shape a new one
  --reset-after-ms MS    after 'q', back in the loader MS later (default: only on SIGHUP)
  --allow-loader-erase   let 'g' erase the boot sector and the loader sectors (refused
                         with status 1 by default)
  --verbose              one line per command on standard error

Faults (seeded and reproducible; a RATE is a fraction from 0 to 1):
  --seed N               seed of the fault generator (1)
  --drop-requests RATE   request frames ignored as if never received
  --drop-replies RATE    replies worked out (and acted on) but not sent
  --corrupt-bytes RATE   serial: per byte sent, one bit flipped
  --stale-sequence RATE  replies sent with the previous request's sequence bits
  --wrong-length RATE    replies whose header length disagrees with the frame
  --notices RATE         requests answered first with the notice frame (busy)
  --reply-delay-ms MS    every reply sent this much later
  --echo-r               answer 'r' with 'r' (the tool then reports a failed probe)
  --short-identity       a 'd' reply of 20 bytes instead of 21
  --erase-fail ADDR,...  sectors whose erase reports status 1 (repeatable)
  --program-fail ADDR,...  block addresses whose programming reports status 1 (repeatable)
  --delay L=MS           the loader works MS on command letter L, e.g. g=800; a request
                         arriving meanwhile gets the notice frame (repeatable)
  --pace-line            serial: bytes leave at 10 bit times each at the line speed
  --pace-requests        serial: --pace-line, and a request counts as received only once its
                         bytes would have crossed the line at 10 bit times each
  --stop-after N         stop answering after N requests (a probe that dies)

  --help                 this text
)";
}

}  // namespace tarnlink::sim
