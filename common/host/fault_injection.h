// A seam for tests that make the k-th file operation fail. The host file
// layer asks it before every operation. Which definition a program gets is
// chosen when it is linked: the installed programs link common/host/no_faults.cpp
// (every operation allowed), the test builds of the programs link the fault
// plan of common/host/fault_injection.cpp instead. common/ itself is compiled once
// for both.
#pragma once

#include <cstddef>

namespace tw::fault {

enum class Operation { Open, Read, Write, Resize, Flush, Remove };

bool allow(Operation operation);
// The reason the host layer gives for an operation the seam refused.
inline constexpr const char* kRefusedReason = "Injected fault";
// May shorten chunk to make a short write; false means the write fails after
// chunk bytes (possibly 0) have been written.
bool allowWrite(std::size_t& chunk);

}  // namespace tw::fault
