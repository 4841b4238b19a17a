/*
 * Loads bcrypt.dll once, looks up the four functions and hands out the table only when every one
 * of them was found.
 */
#include "base/bcrypt_library.h"

#include "base/system_library.h"

namespace pel {

namespace {

struct loadedBcrypt {
  uniqueModule library = loadSystemLibrary(L"bcrypt.dll");
  bcryptFunctions functions{
      procedureOf<decltype(BCryptOpenAlgorithmProvider)>(library, "BCryptOpenAlgorithmProvider"),
      procedureOf<decltype(BCryptCloseAlgorithmProvider)>(library, "BCryptCloseAlgorithmProvider"),
      procedureOf<decltype(BCryptHash)>(library, "BCryptHash"),
      procedureOf<decltype(BCryptGenRandom)>(library, "BCryptGenRandom"),
  };
  // Members are initialised in declaration order: the lookups need the library loaded, and this
  // flag reads the finished table, so the order must stay.
  bool complete = functions.openAlgorithmProvider != nullptr &&
                  functions.closeAlgorithmProvider != nullptr && functions.hash != nullptr &&
                  functions.genRandom != nullptr;
};

}  // namespace

const bcryptFunctions* bcrypt() {
  // Released only when the program ends, after the last hash.
  static const loadedBcrypt loaded;
  return loaded.complete ? &loaded.functions : nullptr;
}

}  // namespace pel
