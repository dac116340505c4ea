#pragma once
// The tool's string resources.

namespace tarnlink {

// The application's title: the settings' application key and the caption of every message box
// that has no caption of its own.
inline constexpr char kAppTitle[] = "Tarnlink";
// The About entry appended to the dialog's window menu.
inline constexpr char kAboutMenuText[] = "&About Tarnlink Setup...";
// The product line of the About box.
inline constexpr char kProductName[] = "Revuda-DUZ";

}  // namespace tarnlink
