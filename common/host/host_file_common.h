// The DOS-name text logic that the host file layers share: how a name in
// DOS form falls apart into its drive prefix, its root and its components.
// Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::host::detail {

// The name begins with a drive letter and a colon ("D:").
bool hasDrivePrefix(std::string_view name);

// The name begins with a separator: it starts at the root.
bool isRooted(std::string_view name);

// The non-empty parts of a name between its separators ('\' and '/').
std::vector<std::string> components(std::string_view name);

// What each host layer gives the shared part, over host paths ("" is the
// current directory).
std::string currentDirectory();
bool isDirectoryPath(const std::string& hostPath);
// The ordinary, non-hidden files of an existing directory whose names match
// the mask, in any order; none, with the host's reason in refusal, when the
// directory cannot be read.
std::vector<std::string> listDirectory(const std::string& hostDirectory, std::string_view mask,
                                       std::string& refusal);

}  // namespace tw::host::detail
