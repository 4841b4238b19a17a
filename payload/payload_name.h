// The entry-name rule of the container, and the names that Windows would not keep as given.
#pragma once

#include <string_view>

namespace pel {

// True when `name` is valid UTF-8, holds neither "\" nor ":", and is either "." or one or more
// "/"-separated elements none of which is empty, "." or "..", ends in "." or " ", or is a device
// name. Windows would store an element with a trailing dot or space under a shorter name, and
// would open a device in place of a file of a device name.
bool isValidEntryName(std::string_view name);

// True for an element that Windows opens as a device: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to
// LPT9, COM and LPT followed by a superscript 1, 2 or 3, CONIN$ and CONOUT$, in any ASCII letter
// case, alone or followed by spaces, by "." and anything, or by both ("nul .txt" is NUL too).
bool isDeviceName(std::string_view element);

// True for an element that Windows creates as a file or folder of exactly that name: not empty,
// not "." or "..", no control character and none of < > : " / \ | ? *, no trailing "." or " ",
// and not a device name.
bool isWindowsFileName(std::string_view element);

// The packer's rule: a valid entry name other than "." whose every element is a Windows file
// name. What it lets through extracts on Windows under exactly its own name.
bool isPackableEntryName(std::string_view name);

}  // namespace pel
