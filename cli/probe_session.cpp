#include "cli/probe_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "link/link.h"
#include "loader/loader_codes.h"
#include "platform/port_names.h"
#include "platform/serial_devices.h"

namespace tarnlink::cli {
namespace {

std::string ComName(int portNumber) { return "COM" + std::to_string(portNumber); }

// Why a COM port could not be opened, and what to do about it. Both usual fixes are named: the
// dialout group for permissions and the device map for a COM name that points at the wrong device.
void ExplainSerialOpenFailure(const ChannelChoice& channel, std::ostream& err) {
  const std::string com = channel.device.empty() ? ComName(channel.portNumber) : "COMn";
  const std::filesystem::path device = channel.device.empty() ? ResolvePortName(com) : std::filesystem::path(channel.device);
  const std::string mapLink = (PortMapDirectory() / com).string();
  std::error_code ec;
  if (!channel.device.empty() && !std::filesystem::exists(device, ec)) {
    err << "  " << device.string() << " does not exist.\n"
        << "  Next step: 'tarnlink-cli ports' lists the serial devices present and the COM names that reach them.\n";
    return;
  }
  if (const auto holder = SerialDeviceHolder(device)) {
    // Two programs on one port would both lose: the port stays with the one that has it.
    err << "  " << device.string() << " is held by process " << *holder
        << " (another Tarnlink, or a terminal program); only one program at a time may use a port.\n"
        << "  Next step: wait for it to finish, or end it, and try again.\n";
    return;
  }
  if (!std::filesystem::exists(device, ec)) {
    err << "  " << com << " resolves to " << device.string() << ", which does not exist.\n"
        << "  Next step: point " << com << " at the probe's serial device in the device map,\n"
        << "    mkdir -p " << PortMapDirectory().string() << " && ln -sfn /dev/ttyUSB0 " << mapLink << "\n"
        << "  ('tarnlink-cli ports' lists the devices present). If the device exists but you may not\n"
        << "  open it, add yourself to the dialout group: sudo usermod -aG dialout $USER, then log in again.\n";
    return;
  }
  if (access(device.c_str(), R_OK | W_OK) != 0) {
    err << "  " << com << " resolves to " << device.string() << ", which you may not open ("
        << std::strerror(errno) << ").\n"
        << "  Next step: add yourself to the dialout group (sudo usermod -aG dialout $USER, then log in\n"
        << "  again), or point " << com << " at another device in the device map (" << mapLink << ").\n";
    return;
  }
  err << "  " << com << " (" << device.string() << ") opened, but the loader did not confirm the line speed.\n"
      << "  Next step: check the cable and that the probe is powered and in its loader; try another --speed.\n"
      << "  If " << device.string() << " is not the probe's port, point " << com
      << " at the right device in the device map (" << mapLink << ");\n"
      << "  a port you may not open needs the dialout group (sudo usermod -aG dialout $USER).\n";
}

void ExplainFailure(const ChannelChoice& channel, int openResult, int result, int attempts, std::ostream& err) {
  err << "  Channel " << channel.Describe() << ", " << attempts << (attempts == 1 ? " attempt" : " attempts")
      << "; last result " << ResultText(result) << ".\n";
  if (channel.portNumber != 0 && openResult == kSerialPortError) {
    ExplainSerialOpenFailure(channel, err);
  } else if (channel.portNumber == 0 && openResult == kBadArgument) {
    err << "  Next step: \"" << channel.address << "\" cannot be resolved; give the probe's IPv4 address with --address.\n";
  } else if (channel.portNumber == 0 && openResult == kNetSocketError) {
    err << "  Next step: check that this machine has a network route to " << channel.address << ".\n";
  } else if (result == kLoaderEchoedR) {
    err << "  Next step: the probe is running its firmware; reset it into its loader and try again.\n";
  } else if (channel.portNumber == 0) {
    err << "  Next step: check the address (--address " << channel.address
        << "), the network cable and that the probe is powered and in its loader (UDP port 2001).\n"
        << "  Only this address was tried: unlike the dialog, tarnlink-cli never turns to the loader's\n"
        << "  fallback address; pass it with --address to use it.\n";
  } else {
    err << "  Next step: check the cable, the line speed (--speed) and that the probe is powered and in its loader.\n";
  }
}

}  // namespace

std::string ChannelChoice::PortName() const {
  if (portNumber == 0) return "NETWORK";
  return device.empty() ? ComName(portNumber) : device;
}

std::string ChannelChoice::Describe() const {
  if (portNumber == 0) return "NETWORK " + address;
  return PortName() + " at " + std::to_string(kSpeedTable[static_cast<size_t>(speedIndex)]) + " bit/s";
}

ChannelResolution ResolveChannel(const Options& options, const SetupSettings& stored) {
  ChannelResolution result;
  ChannelChoice& choice = result.choice;
  if (options.portDevice) {
    choice.portNumber = -1;
    choice.device = *options.portDevice;
  } else if (options.portNumber) {
    choice.portNumber = *options.portNumber;
  } else if (stored.portIndex >= 0 && stored.portIndex <= 19) {
    choice.portNumber = stored.portIndex;
  } else {
    result.error = "the stored Port choice (" + std::to_string(stored.portIndex) +
                   ") names no port; pass --port NETWORK or --port COMn";
    return result;
  }
  if (options.speedIndex) {
    choice.speedIndex = *options.speedIndex;
  } else if (stored.speedIndex >= 0 && stored.speedIndex < static_cast<int>(kSpeedTable.size())) {
    choice.speedIndex = stored.speedIndex;
  } else if (choice.portNumber != 0) {
    result.error = "the stored Speed choice (" + std::to_string(stored.speedIndex) +
                   ") names no line speed; pass --speed 9600, 19200, 38400, 57600 or 115200";
    return result;
  }
  if (choice.portNumber != 0) return result;
  if (options.address) {
    choice.address = *options.address;
  } else if (stored.tarnIp.empty() || stored.tarnIp == kFallbackLoaderAddress) {
    // The stored value is the fallback address when nothing was stored: it was never given.
    result.error = std::string("no probe address: none is stored (or only the loader's fallback address ") +
                   kFallbackLoaderAddress + "); pass --address A";
  } else {
    choice.address = stored.tarnIp;
  }
  return result;
}

ProbeSession::~ProbeSession() { OpClose(context_); }

int ProbeSession::Connect(const ChannelChoice& channel, int attempts, StatusLine& status, std::ostream& err) {
  ConnectRequest request;
  request.portIndex = channel.portNumber;
  request.speedIndex = channel.speedIndex;
  request.device = channel.device;
  // A ChannelSpec carries no spaces and only so many characters: a long by-id name is opened
  // through the node it leads to.
  if (request.device.find(' ') != std::string::npos || request.device.size() > kMaxDeviceSpecChars) {
    std::error_code ec;
    const auto node = std::filesystem::canonical(request.device, ec);
    if (!ec) request.device = node.string();
  }
  request.address = channel.address;
  request.attempts = attempts;
  const ConnectResult result = OpConnect(context_, status, request, identity_);
  identity_ = result.identity;
  connectCode_ = result.code;
  if (result.Passed()) {
    status.SetText(result.statusText);
    return kExitOk;
  }
  status.SetText(result.messageText);
  if (result.code == 0) {
    err << "  The loader on " << channel.Describe() << " answered without an identity.\n"
        << "  Next step: check that the device on this channel is a TARNIX probe in its loader.\n";
  } else {
    ExplainFailure(channel, result.openCode, result.code, result.attemptsMade, err);
  }
  status.SetText(result.statusText);
  return kExitNoProbe;
}

}  // namespace tarnlink::cli
