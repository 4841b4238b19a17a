#include "app/user_interface.h"

namespace pel {

userInterfaceRecord userInterface;

}  // namespace pel
