// A seam for tests that make the k-th file operation fail. It exists only in
// the test build of the programs (TIDEWICK_FAULT_INJECTION); the installed
// programs compile it to nothing.
#pragma once

#include <cstddef>

namespace tw::fault {

enum class Operation { Open, Write, Resize, Flush, Remove };

#ifdef TIDEWICK_FAULT_INJECTION
bool allow(Operation operation);
// May shorten chunk to make a short write; false means the write fails after
// chunk bytes (possibly 0) have been written.
bool allowWrite(std::size_t& chunk);
#else
inline bool allow(Operation) { return true; }
inline bool allowWrite(std::size_t&) { return true; }
#endif

}  // namespace tw::fault
