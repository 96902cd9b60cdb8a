// The log pane's accessible object for screen readers.
#include "ui/win32/log_view_access.h"

#include <algorithm>
#include <iterator>

namespace {

// IAccessible's interface identifier, which oleacc.dll's proxy is asked for.
constexpr GUID AccessibleId = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

}  // namespace

LRESULT AccessibleObject(HWND window, WPARAM flags) {
  using CreateProxy = HRESULT(WINAPI*)(HWND, LPCWSTR, LONG, REFIID, void**);
  using ResultOfObject = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  static CreateProxy createProxy = nullptr;
  static ResultOfObject resultOfObject = nullptr;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) return 0;
    wchar_t path[MAX_PATH] = {};
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0 || folder + 12 >= MAX_PATH) return 0;
    constexpr wchar_t Name[] = L"\\oleacc.dll";
    std::copy(std::begin(Name), std::end(Name), path + folder);  // from the system folder, never one a drop could plant
    const HMODULE oleacc = LoadLibraryW(path);    // kept for the program's life
    if (oleacc == nullptr) return 0;
    createProxy = reinterpret_cast<CreateProxy>(reinterpret_cast<void*>(GetProcAddress(oleacc, "CreateStdAccessibleProxyW")));
    resultOfObject = reinterpret_cast<ResultOfObject>(reinterpret_cast<void*>(GetProcAddress(oleacc, "LresultFromObject")));
  }
  if (createProxy == nullptr || resultOfObject == nullptr) return 0;
  IUnknown* object = nullptr;
  if (FAILED(createProxy(window, L"EDIT", OBJID_CLIENT, AccessibleId, reinterpret_cast<void**>(&object))) || object == nullptr) return 0;
  const LRESULT result = resultOfObject(AccessibleId, flags, object);
  object->Release();  // the result holds its own reference
  return result;
}
