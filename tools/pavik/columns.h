// Finding a column of the header by the name the user gave: the one exact
// match, else the one match without regard to case (ASCII letters only).
// A name that fits two columns is an error, never a guess.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pavik {

// True when a and b are the same but for the case of ASCII letters.
bool same_without_case(std::string_view a, std::string_view b);

// The index of column `name` in `header`. Throws DataError naming `source`
// and the kind of column (`what`: "value", "group-by", ...) when there is
// none, when the name is there more than once, or when only other cases
// match and more than one does.
size_t find_column(const std::vector<std::string>& header,
                   const std::string& name, const char* what,
                   const std::string& source);

}  // namespace pavik
