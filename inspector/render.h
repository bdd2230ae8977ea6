// Output helpers shared by the dumps: visible byte texts and a minimal JSON
// writer (values are rendered texts, members keep their order).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::inspector {

std::string_view asChars(std::span<const std::uint8_t> bytes);

// visible() between double quotes.
std::string quoted(std::string_view bytes);

// A field of blank-padded text with its trailing blanks dropped.
std::string paddedText(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width);

std::string jsonString(std::string_view bytes);
std::string jsonBool(bool value);
std::string jsonObject(std::initializer_list<std::pair<std::string_view, std::string>> members);
std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& members);
std::string jsonArray(const std::vector<std::string>& items);

}  // namespace tw::inspector
