/*
 * Resolves which channel to use from the options and the stored settings, then connects to the
 * probe through it and explains any failure on the error stream. ResolveChannel must run first,
 * and its ChannelChoice feeds ProbeSession::Connect. Connect records the identity and the result
 * code in the session and returns an exit status. The session's context is closed when the session
 * is destroyed.
 */
#include "cli/probe_session.h"

#include <ostream>

#include "cli/exit_codes.h"
#include "cli/result_text.h"
#include "cli/serial_advice.h"
#include "link/link.h"
#include "loader/loader_codes.h"

namespace tarnlink::cli {
namespace {

std::string ComName(int portNumber) { return "COM" + std::to_string(portNumber); }

void ExplainFailure(const ChannelChoice& channel, int openResult, int result, int attempts,
                    std::ostream& err) {
  err << "  Channel " << channel.Describe() << ", " << attempts << (attempts == 1 ? " attempt" : " attempts")
      << "; last result " << ResultText(result) << ".\n";
  // The branches run from most specific to least: a serial open failure, then network resolution
  // and socket failures, a loader in running firmware, and finally generic network or serial
  // advice. A device path has port number -1, so it takes the serial branches.
  if (channel.portNumber != 0 && openResult == kSerialPortError) {
    // With a device path the port has no COM number, so the advice gets the placeholder COMn.
    ExplainSerialOpenFailure(channel.device.empty() ? ComName(channel.portNumber) : "COMn", channel.device,
                             err);
  } else if (channel.portNumber == 0 && openResult == kBadArgument) {
    err << "  Next step: \"" << channel.address
        << "\" cannot be resolved; give the probe's IPv4 address with --address.\n";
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
    err << "  Next step: check the cable, the line speed (--speed) and that the probe is powered and in its "
           "loader.\n";
  }
}

}  // namespace

std::string ChannelChoice::PortName() const {
  if (portNumber == 0) return "NETWORK";
  return device.empty() ? ComName(portNumber) : device;
}

std::string ChannelChoice::Describe() const {
  if (portNumber == 0) return "NETWORK " + address;
  // speedIndex is used as a table position here, so it must be valid for serial channels, as
  // ResolveChannel and ApplySpeed ensure; network channels never read it.
  return PortName() + " at " + std::to_string(kSpeedTable[static_cast<size_t>(speedIndex)]) + " bit/s";
}

ChannelResolution ResolveChannel(const Options& options, const SetupSettings& stored) {
  ChannelResolution result;
  ChannelChoice& choice = result.choice;
  // A device path on the command line outranks a port name, which outranks the stored port index 0
  // to 19; -1 marks the device-path case.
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
  // Only the network channel needs an address; serial choices are complete here.
  if (choice.portNumber != 0) return result;
  if (options.address) {
    choice.address = *options.address;
  } else if (stored.tarnIp.empty() || stored.tarnIp == kFallbackLoaderAddress) {
    // The stored value is the fallback address when nothing was stored: it was never given.
    result.error = std::string("no probe address: none is stored (or only the loader's fallback address ") +
                   kFallbackLoaderAddress + "); pass --address A";
  } else if (const std::string problem = AddressProblem(stored.tarnIp); !problem.empty()) {
    result.error = "the stored TARN IP Address " + problem + "; pass --address A";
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
    // On failure the name is passed on unchanged.
    if (!ec) request.device = node.string();
  }
  request.address = channel.address;
  request.attempts = attempts;
  const ConnectResult result = OpConnect(context_, status, request, identity_);
  // The identity and the code are kept on the session even when the connection fails.
  identity_ = result.identity;
  connectCode_ = result.code;
  if (result.Passed()) {
    status.SetText(result.statusText);
    return kExitOk;
  }
  // The status line shows the message text and is then left at the status text after the
  // explanation.
  status.SetText(result.messageText);
  // Code 0 without a pass means a loader replied but gave no identity, a case the channel advice
  // below does not cover.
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
