#pragma once
// Every text the operator reads about an action's course and result, in one place, so that the
// dialog and tarnlink-cli say the same words. Status texts go to the status line; message texts
// are what the dialog puts in a message box (tarnlink-cli shows them as status lines).
#include <cstdint>
#include <string>

#include "loader/status_line.h"

namespace tarnlink {

// Connect
inline constexpr char kConnectingText[] = "Connecting to TARN Loader ...";
inline constexpr char kConnectPassedText[] = "Connecting to TARN Loader passed!";
inline constexpr char kConnectFailedText[] = "Connecting to TARN loader failed!";
inline constexpr char kCannotConnectText[] = "Cannot connect to TARN loader!";  // message: no answer
inline constexpr char kNoTarnixText[] = "There is no TARNIX connected!";        // message: no identity
// The operator stopped the attempts (the dialog's Cancel, Escape or close box while connecting).
inline constexpr char kConnectStoppedText[] = "Connecting to TARN loader stopped!";

// Current
inline constexpr char kReadingVersionsText[] = "Reading current versions, please wait.";
inline constexpr char kReadingVersionsPassedText[] = "Reading current versions passed!";
inline constexpr char kReadingVersionsFailedText[] = "Reading current versions failed!";
inline constexpr char kCommunicationFailedText[] = "Communication with TARN failed!";  // message

// Leaving: OK, Cancel, `start`
inline constexpr char kStartingFirmwareText[] = "Starting firmware please wait....";

// Erase
inline constexpr char kEraseQuestionText[] = "Erase/Check Flash?";  // asked before anything is erased
inline constexpr char kErasingFlashText[] = "Erasing Flash ...";
inline constexpr char kIllegalDataText[] = "Illegal data in boot/loader sectors detected!";
inline constexpr char kEraseFailedText[] = "Erasing Flash failed!";
inline constexpr char kEraseStoppedText[] = "Erasing Flash stopped!";  // the operator stopped it
inline constexpr char kCheckingBootSectorsText[] = "Checking for illegal data in boot/loader sectors";
// "Erasing Flash passed! (CRC=4660)": the CRC in decimal, 0 to 65535.
std::string ErasePassedText(uint16_t crc);

// Update; the first seven are the programming sequence's own
inline constexpr char kErasingFirmwareText[] = "Erasing Firmware ...";
inline constexpr char kEraseFirmwareFailedText[] = "Erasing Firmware ... failed!";
inline constexpr char kProgrammingFirmwareText[] = "Programming Firmware ...";
inline constexpr char kProgramBlockFailedText[] = "Firmware: Programming Flash ... failed!";
inline constexpr char kProgrammingFailedText[] = "Programming Firmware ... failed!";
inline constexpr char kProgrammingPassedText[] = "Programming Firmware ... passed!";
inline constexpr char kInvalidFirmwareFileText[] = "Invalid Firmware File!";
inline constexpr char kFirmwareUpdateFailedText[] = "Firmware update failed!";  // message
inline constexpr char kVerifyingFlashText[] = "Verifying Flash ...";
inline constexpr char kVerifyPassedText[] = "Verifying Flash ... passed!";
inline constexpr char kVerifyFailedText[] = "Verifying Flash ... failed!";
inline constexpr char kUpdatePassedText[] = "Updating firmware passed!";
inline constexpr char kUpdateFailedText[] = "Updating firmware failed!";
inline constexpr char kUpdateStoppedText[] = "Updating firmware stopped!";  // the operator stopped it

// Asked when the operator wants out of a running Erase or Update.
inline constexpr char kStopQuestionText[] =
    "Stop now? The probe will hold no firmware until the next update.";

// Transmit (write setup)
inline constexpr char kWritingSetupText[] = "Writing setup data ....";
inline constexpr char kWriteSetupPassedText[] = "Writing setup data passed";  // no exclamation mark
inline constexpr char kWriteSetupFailedText[] = "Writing setup data failed!";
inline constexpr char kTransferFailedText[] = "Transfer failed!";  // message
inline constexpr char kTransferFailedCaption[] = "Error";          // its caption

// The percentage texts of the long operations' phases: one "%u" for the number, "%%" for a
// percent sign.
inline constexpr char kEraseFlashProgressFormat[] = "Erasing Flash ... ( %u%% )";
inline constexpr char kEraseFirmwareProgressFormat[] = "Erasing Firmware ... ( %u%% )";
inline constexpr char kProgramFirmwareProgressFormat[] = "Firmware: Programming Flash ... ( %u%% )";
inline constexpr char kVerifyFlashProgressFormat[] = "Verifying Flash ... ( %u%% )";
inline constexpr char kReadFirmwareProgressFormat[] = "Reading Firmware ... ( %u%% )";

// The text of a stage the loader or the programming sequence names.
const char* StageText(StatusStage stage);

// The percentage text of a phase, and the same with the number filled in as the status line shows it.
const char* ProgressFormat(ProgressPhase phase);
std::string ProgressText(ProgressPhase phase, uint64_t percent);

// A status line that words the stages and percentages the lower floors name with the texts
// above. Every front end's status line stands on it.
class OperatorStatusLine : public StatusLine {
 public:
  void Stage(StatusStage stage) override;
  void Progress(ProgressPhase phase, uint64_t done, uint64_t total) override;
};

}  // namespace tarnlink
