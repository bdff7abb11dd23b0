/*
 * Loads libcurl at run time and hands out its functions as a table of pointers. The first call to
 * httpTransferLibrary() opens the library, looks up each function and starts libcurl; later calls
 * return the same table. A failure at one of these steps ends in the error text, so usable() has
 * to be checked before calling through a pointer.
 */
#include "platform/kits/http_transfer_library.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace lifespan {

namespace {

HttpTransferLibrary open() {
  HttpTransferLibrary lib;
  // The ABI's name, which every libcurl since 2006 answers to.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror() may return null, and a std::string must not be built from a null pointer.
    const char* why = dlerror();
    lib.error = "HTTPS is not available: " + std::string(why ? why : "libcurl.so.4 cannot be opened");
    return lib;
  }
  bool missing = false;
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
    // The first missing name is the one reported; later lookups still run.
    if (!fn && !missing) {
      missing = true;
      lib.error = std::string("HTTPS is not available: libcurl.so.4 has no ") + name;
    }
  };
  find(lib.globalInit, "curl_global_init");
  find(lib.easyInit, "curl_easy_init");
  find(lib.easySetopt, "curl_easy_setopt");
  find(lib.easyGetinfo, "curl_easy_getinfo");
  find(lib.easyStrerror, "curl_easy_strerror");
  find(lib.easyCleanup, "curl_easy_cleanup");
  find(lib.multiInit, "curl_multi_init");
  find(lib.multiAddHandle, "curl_multi_add_handle");
  find(lib.multiRemoveHandle, "curl_multi_remove_handle");
  find(lib.multiPerform, "curl_multi_perform");
  find(lib.multiInfoRead, "curl_multi_info_read");
  find(lib.multiTimeout, "curl_multi_timeout");
  find(lib.multiPoll, "curl_multi_poll");
  find(lib.multiWakeup, "curl_multi_wakeup");
  find(lib.multiCleanup, "curl_multi_cleanup");
  // Leaves before globalInit is called, as it may itself be the null pointer.
  if (missing) return lib;
  if (lib.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) lib.error = "HTTPS is not available: libcurl did not start";
  return lib;
}

}  // namespace

const HttpTransferLibrary& httpTransferLibrary() {
  // A static local is initialised once even when threads race here. A failed open is kept too, so
  // it is not retried.
  static const HttpTransferLibrary lib = open();
  return lib;
}

}  // namespace lifespan
