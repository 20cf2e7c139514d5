// Working memory lent to the module for the length of one call.
#include <cstdlib>

#include "host/host_kernel.h"
#include "hostkernel/service_watch.h"

extern "C" HOST_EXPORT void* HOST_CALL hostAllocate(std::uint32_t size) {
  using hostkernel::HostOperation;
  if (hostkernel::detail::NextCall(HostOperation::kAllocate)) return nullptr;
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory != nullptr) hostkernel::detail::NoteAllocation();
  return memory;
}

extern "C" HOST_EXPORT void HOST_CALL hostRelease(void* memory) {
  if (memory == nullptr) return;
  hostkernel::detail::NoteRelease();
  std::free(memory);
}
