#include "app/window_services.h"

#include "install/install_transaction.h"

namespace pel {

windowServices realWindowServices() {
  windowServices services;
  services.install = [](const installOptions& options) { return install(options); };
  return services;
}

}  // namespace pel
