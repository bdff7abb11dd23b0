#pragma once
// The coroutine library types under one name. Some standard libraries (the web
// build's) still ship them only as <experimental/coroutine>; the compiler looks
// there by itself, so only our own spelling of the names needs the switch.
#if __has_include(<coroutine>)
#include <coroutine>
namespace lifespan::co {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace lifespan::co
#else
#include <experimental/coroutine>
namespace lifespan::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace lifespan::co
#endif
