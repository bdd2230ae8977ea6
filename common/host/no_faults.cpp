// The fault seam of the installed programs: every file operation goes ahead.
#include "common/host/fault_injection.h"

namespace tw::fault {

bool allow(Operation) { return true; }
bool allowWrite(std::size_t&) { return true; }

}  // namespace tw::fault
