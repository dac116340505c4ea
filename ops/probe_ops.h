#pragma once
// The operator's actions on the probe, one function each, shared by the dialog and tarnlink-cli.
// Each writes its opening text and any progress into the status line and returns what happened:
// the result code (0 passed, else the failing layer's negative code), the texts the front end
// shows for it (ops/operator_texts.h), and what it learned about the probe. The front ends only
// present results; the order in which they show the texts and message boxes is theirs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loader/loader_codes.h"
#include "loader/status_line.h"

namespace tarnlink {

struct FirmwareScan;
class FwReader;
class Link;
class Loader;

// What every action works through: the link to the probe, the loader commands over it, the
// reader of firmware files, and the folders in which firmware files are looked for. The front end
// builds these once and hands them down; one action at a time may use a context.
struct ProbeContext {
  ProbeContext(Link& link, Loader& loader, FwReader& reader,
               std::vector<std::filesystem::path> firmwareDirectories);
  Link& link;
  Loader& loader;
  FwReader& reader;
  // The tool's own folder first, then the per-user folder: the newest version over all of them
  // is offered, and on equal versions the file beside the tool is the one programmed.
  std::vector<std::filesystem::path> firmwareDirectories;
};

// What the loader tells about the probe. The serial number stays as it was when the loader gives
// no identity, so callers pass in what they knew before.
struct ProbeIdentity {
  uint16_t loaderVersion = 0;
  uint16_t loadedVersion = 0;  // the firmware in the flash; 0 when none is valid
  std::string serialNumber;
  std::string MacAddress() const;
};

inline constexpr int kConnectAttempts = 10;
// On the network, the attempts after this many turn to the fallback address.
inline constexpr int kAttemptsAtConfiguredAddress = 6;

// The longest device path a ChannelSpec carries beside its speed.
inline constexpr size_t kMaxDeviceSpecChars = 73;

struct ConnectRequest {
  int portIndex = 0;   // 0 = NETWORK, 1 to 19 = COMn
  int speedIndex = 0;  // index into the speed table; unused on the network
  // A serial device path (/dev/ttyUSB0) to open in place of the COM name of portIndex; the
  // speed is still speedIndex's.
  std::string device;
  std::string address;
  std::string fallbackAddress;  // empty: only address is ever tried
  int attempts = kConnectAttempts;
};

// Told before each attempt; returning false stops the attempts there (the connect then fails).
struct ConnectAttempt {
  int number = 0;  // 1-based
  int of = 0;
  std::string address;  // the address this attempt opens on the network
};
using AttemptObserver = std::function<bool(const ConnectAttempt& attempt)>;

struct ConnectResult {
  int code = 0;      // of the last attempt: its open's code, else its identify's
  int openCode = 0;  // the last attempt's Link::OpenChannel code
  int attemptsMade = 0;
  bool stopped = false;     // the observer or the status line's stop ended the attempts
  bool identified = false;  // an attempt's identify returned 0 (the version texts are then set)
  bool identifyCalled = false;  // some attempt's channel opened and its identify was asked
  ProbeIdentity identity;   // as the last attempt left it
  std::string loaderVersionText;
  std::string loadedVersionText;
  std::string messageText;  // on failure: kCannotConnectText or kNoTarnixText
  std::string statusText;   // kConnectPassedText or kConnectFailedText
  // A probe answered with its identity; the channel stays open. Otherwise it is closed.
  bool Passed() const { return code == 0 && identity.loaderVersion != 0; }
};

// Connect: up to request.attempts rounds of open and identify; on the network, after six the
// fallback address (when one is given). Writes kConnectingText first. status.StopRequested() ends
// the attempts too, inside the running one's start-up.
ConnectResult OpConnect(ProbeContext& context, StatusLine& status, const ConnectRequest& request,
                        const ProbeIdentity& known, const AttemptObserver& observer = {});

struct IdentifyResult {
  int code = 0;
  ProbeIdentity identity;
  std::string loaderVersionText;  // set when code is 0
  std::string loadedVersionText;  // set when code is 0
  std::string messageText;        // on failure: kCommunicationFailedText
  std::string statusText;         // kReadingVersionsPassedText or kReadingVersionsFailedText
  bool Passed() const { return code == 0; }
};

// Current: asks the loader for its identity and versions again, with its status texts.
IdentifyResult OpReadVersions(ProbeContext& context, StatusLine& status, const ProbeIdentity& known);

// The same question without texts (after programming, for instance).
IdentifyResult OpIdentify(ProbeContext& context, const ProbeIdentity& known);

struct EraseResult {
  int code = 0;  // 0, -4008 for illegal data in the boot/loader sectors, or another failure
  uint16_t crc = 0;
  std::string statusText;  // ErasePassedText(crc), kIllegalDataText, kEraseFailedText or kEraseStoppedText
  bool Passed() const { return code == 0; }
  bool Stopped() const { return code == kStoppedByOperator; }
};

// Erase: erases the whole flash, checks the boot and loader sectors and gives their CRC. Writes
// kErasingFlashText first. Whatever the outcome, the probe then holds no firmware to vouch for.
// Stopped through the status line, it ends between two sectors and closes the channel.
EraseResult OpEraseFlash(ProbeContext& context, StatusLine& status);

struct UpdateRequest {
  // The file to program, as the newest-version search found it; empty: the file of `version` in
  // the first firmware folder that holds it.
  std::filesystem::path file;
  uint16_t version = 0;
  bool program = true;  // false: nothing to program, the probe is only identified again
  bool verify = false;  // read the whole image back and compare it with the file, before the marker
  // The file already read and checked: its blocks are what is programmed and verified, the file
  // is not read again. Null: the file is read and checked here.
  const FirmwareScan* scan = nullptr;
};

enum class UpdateStage { kNone, kProgram, kVerify, kIdentify };

struct UpdateResult {
  int code = 0;
  UpdateStage failedStage = UpdateStage::kNone;
  ProbeIdentity identity;  // loaded version 0 after any failure
  std::string loadedVersionText;
  // Verify: where reading back failed, or how the flash differs from the file.
  uint32_t readFailedAddress = 0;
  uint64_t differingBytes = 0;
  uint32_t firstDifferenceAddress = 0;
  uint8_t firstDifferenceFlash = 0;
  uint8_t firstDifferenceFile = 0;
  std::string messageText;  // kFirmwareUpdateFailedText when programming failed (not when stopped)
  std::string statusText;   // kUpdatePassedText, kUpdateFailedText or kUpdateStoppedText
  bool Passed() const { return code == 0; }
  bool Stopped() const { return code == kStoppedByOperator; }
};

// What decides whether Update programs the file or only identifies the probe again.
struct ProgramChoice {
  uint16_t fileVersion = 0;  // the file's version; the dialog's 0 means no firmware file was found
  // false: the file carries no version (tarnlink-cli's file named neither KV7LNKFW.ddd nor with a
  // version in its header), so it can never be the one the probe holds.
  bool fileVersionKnown = true;
  uint16_t loadedVersion = 0;  // the probe's; 0 when it holds no valid image
  bool force = false;          // program even when the probe holds that version
};

// Update programs unless the probe already holds the file's version; the dialog and
// tarnlink-cli both ask here.
bool NeedsProgramming(const ProgramChoice& choice);

// Update: checks the whole file first and refuses a bad one with -4003 and "Invalid Firmware
// File!" before anything is erased; programs it (its progress texts go to status); with verify,
// reads the whole image back before the marker and leaves it unmarked when any byte differs;
// then identifies the probe again.
// Stopped through the status line, it ends between two sectors or blocks with the image unmarked,
// and closes the channel.
UpdateResult OpUpdate(ProbeContext& context, StatusLine& status, const UpdateRequest& request,
                      const ProbeIdentity& known);

// Verify alone: reads back every byte the scanned file programs and compares. Writes
// kVerifyingFlashText, its percentages and kVerifyPassedText or kVerifyFailedText. 0, the failing
// read's code, or -4008 when the flash differs.
int OpVerifyFlash(ProbeContext& context, StatusLine& status, const FirmwareScan& scan, UpdateResult& result);

struct SetupValues {
  std::string tarnIp;
  std::string subnet;
  std::string gateway;
  std::string hostIp;
  std::string configFile;
};

struct WriteSetupResult {
  int code = 0;
  std::string statusText;   // kWriteSetupPassedText or kWriteSetupFailedText
  std::string messageText;  // on failure: kTransferFailedText, caption kTransferFailedCaption
  bool Passed() const { return code == 0; }
};

// Transmit: writes the setup record and reads it back. Writes kWritingSetupText first.
WriteSetupResult OpWriteSetup(ProbeContext& context, StatusLine& status, const SetupValues& values);

// OK, Cancel and `start`: tells the loader to start the firmware (also when no channel is open;
// the request then fails) and closes the channel. Writes kStartingFirmwareText first. Returns
// the start request's code.
int OpStartFirmware(ProbeContext& context, StatusLine& status);

// Closes the channel, if one is open.
void OpClose(ProbeContext& context);

}  // namespace tarnlink
