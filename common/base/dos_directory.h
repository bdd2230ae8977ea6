// The text rules of a directory named in DOS form, as the configuration
// names it: how it ends, and how a file name is put behind it. Nothing here
// touches the file system.
#pragma once

#include <string>

namespace tw::dos {

// A backslash appended unless the directory is empty or ends with ':' or
// '\': the prefix that a file name is put behind.
void appendDirSeparator(std::string& directory);

// A directory as an area keeps it: one trailing backslash dropped, except
// from a three-character root such as D:\.
std::string storedDirectory(std::string directory);

}  // namespace tw::dos
