/*
 * Maps each named stage and progress phase to its fixed text from the header, and gives
 * OperatorStatusLine its wording. Stage replaces the whole line with the stage's text. Progress
 * goes through ShowPercent, so a percentage equal to the last one shown does not rewrite the line.
 */
#include "ops/operator_texts.h"

namespace tarnlink {

const char* StageText(StatusStage stage) {
  switch (stage) {
    case StatusStage::kCheckingBootSectors:
      return kCheckingBootSectorsText;
    case StatusStage::kErasingFirmware:
      return kErasingFirmwareText;
    case StatusStage::kEraseFirmwareFailed:
      return kEraseFirmwareFailedText;
    case StatusStage::kProgrammingFirmware:
      return kProgrammingFirmwareText;
    case StatusStage::kProgramBlockFailed:
      return kProgramBlockFailedText;
    case StatusStage::kProgrammingFailed:
      return kProgrammingFailedText;
    case StatusStage::kInvalidFirmwareFile:
      return kInvalidFirmwareFileText;
    case StatusStage::kProgrammingPassed:
      return kProgrammingPassedText;
  }
  // A value outside the enumerators gets an empty text.
  return "";
}

const char* ProgressFormat(ProgressPhase phase) {
  switch (phase) {
    case ProgressPhase::kEraseFlash:
      return kEraseFlashProgressFormat;
    case ProgressPhase::kEraseFirmware:
      return kEraseFirmwareProgressFormat;
    case ProgressPhase::kProgramFirmware:
      return kProgramFirmwareProgressFormat;
    case ProgressPhase::kVerifyFlash:
      return kVerifyFlashProgressFormat;
    case ProgressPhase::kReadFirmware:
      return kReadFirmwareProgressFormat;
  }
  return "";
}

std::string ProgressText(ProgressPhase phase, uint64_t percent) {
  // FormatPercent fills in the number and cuts the result to the status line's 79 characters.
  return FormatPercent(ProgressFormat(phase), percent);
}

void OperatorStatusLine::Stage(StatusStage stage) { SetText(StageText(stage)); }

void OperatorStatusLine::Progress(ProgressPhase phase, uint64_t done, uint64_t total) {
  ShowPercent(ProgressFormat(phase), done, total);
}

}  // namespace tarnlink
