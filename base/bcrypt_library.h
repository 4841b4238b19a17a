// bcrypt, loaded at its first use instead of imported: under Wine, loading bcrypt starts its
// crypto back end, several milliseconds of every start of the window, which needs no hash and
// no random name until an install runs.
#pragma once

#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

namespace pel {

struct bcryptFunctions {
  decltype(BCryptOpenAlgorithmProvider)* openAlgorithmProvider;
  decltype(BCryptCloseAlgorithmProvider)* closeAlgorithmProvider;
  decltype(BCryptHash)* hash;
  decltype(BCryptGenRandom)* genRandom;
};

// bcrypt's functions, loaded from the system folder at the first call, from whichever thread
// makes it, and kept for the rest of the program; null when bcrypt or one of them is missing.
const bcryptFunctions* bcrypt();

}  // namespace pel
