#include "app/acc_prop_services.h"

#include <oleacc.h>
#include <wrl/client.h>

#include "app/com_apartment.h"
#include "base/system_library.h"

namespace pel {

namespace {

// The annotation service lives in oleacc. Loaded by name from the system folder and kept for the
// process: the proxies that read the annotations are oleacc's too, and COM may hand out objects
// of it that outlive the call.
HMODULE oleacc() {
  static const HMODULE library = loadSystemLibraryForProcess(L"oleacc.dll");
  return library;
}

// Runs `use` with the annotation service, in a COM apartment of the calling thread for as long as
// the call lasts. The annotations themselves are kept with the window, not in the object, so the
// object goes when the call ends.
template <class F>
void withAccPropServices(F use) {
  if (oleacc() == nullptr) return;
  const comApartment apartment(COINIT_APARTMENTTHREADED);
  auto create = procedureOf<decltype(CoCreateInstance)>(ole32(), "CoCreateInstance");
  if (create == nullptr) return;
  Microsoft::WRL::ComPtr<IAccPropServices> services;
  if (FAILED(create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                    reinterpret_cast<void**>(services.GetAddressOf())))) {
    return;
  }
  use(*services.Get());
}

}  // namespace

void annotateWithAccPropServices(const accessibleAnnotation& annotation) {
  withAccPropServices([&](IAccPropServices& services) {
    const DWORD object = static_cast<DWORD>(OBJID_CLIENT);
    if (const LONG* number = std::get_if<LONG>(&annotation.value)) {
      VARIANT value{};
      value.vt = VT_I4;
      value.lVal = *number;
      (void)services.SetHwndProp(annotation.window, object, CHILDID_SELF, annotation.property,
                                 value);
    } else {
      (void)services.SetHwndPropStr(annotation.window, object, CHILDID_SELF, annotation.property,
                                    std::get<std::wstring>(annotation.value).c_str());
    }
  });
}

void clearWithAccPropServices(HWND window, std::span<const GUID> properties) {
  withAccPropServices([&](IAccPropServices& services) {
    (void)services.ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                  properties.data(), static_cast<int>(properties.size()));
  });
}

}  // namespace pel
